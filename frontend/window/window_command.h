// The commands of haul-window, the program that `haul` starts for them (app/window.h): `play`
// opens the game in an SDL window on the real clock, `shot` plays a scenario headless and writes
// its last frame as a PNG picture, and `demo` (from `haul demo --watch`) shows the demo played.
#pragma once

#include <string>
#include <vector>

#include "app/runner.h"

namespace haul {

int RunInWindow(const std::string& command, const std::vector<std::string>& args,
                const RunOptions& options);

}  // namespace haul
