// Pictures without a window: a frame drawn through a headless GL ES context at the canvas' size.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "app/runner.h"
#include "frontend/paint/picture.h"

namespace haul::frontend {

// The game as it stands, drawn as one frame of 1280 x 720 (or the size given); an empty picture
// with the reason in `error` when no GL context can be made.
Picture RenderCurrentFrame(std::string* error = nullptr, int width = 1280, int height = 720);

// Plays a scenario headless, as `haul run` does, and calls `at_last_frame` after its last line,
// while the world of the last frame still stands. Returns the run's exit status.
int RunScriptToLastFrame(std::istream& script, const std::string& script_name,
                         const RunOptions& options, std::ostream& out, std::ostream& err,
                         std::function<void()> at_last_frame);

// Plays a scenario headless and keeps its last frame in `picture`, drawn at that size: a screen
// of another shape than 16:9 shows more or less of the world, the interface on its edges.
int ShootScript(std::istream& script, const std::string& script_name, const RunOptions& options,
                std::ostream& out, std::ostream& err, Picture& picture, int width = 1280,
                int height = 720);

}  // namespace haul::frontend
