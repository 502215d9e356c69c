// What the player does in the window, as the scenario commands that mean the same
// (`pointer down X Y`, `key back`, `drive ...`, `sdk primary close`, ...). The window's session
// runs and records them, so a recording replays them; views used on their own run them at once.
#pragma once

#include <functional>
#include <string>

#include "engine/math.h"

namespace haul::frontend {

// Runs one command line; empty when it ran, else why not.
using CommandSink = std::function<std::string(const std::string& line)>;

// Runs a command straight away, outside any session (a view in a test, say).
std::string RunCommandNow(const std::string& line);

// "X Y" of a canvas position, as the `pointer` commands read it.
std::string PointerText(Vec2 p);

}  // namespace haul::frontend
