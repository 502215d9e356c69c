// Pictures without a window: a frame drawn by the frontend's rasteriser at the canvas' size.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "app/runner.h"
#include "frontend/picture.h"

namespace haul::frontend {

// The game as it stands, drawn as one frame of 1280 x 720.
Picture RenderCurrentFrame();

// Plays a scenario headless, as `haul run` does, and calls `at_last_frame` after its last line,
// while the world of the last frame still stands. Returns the run's exit status.
int RunScriptToLastFrame(std::istream& script, const std::string& script_name,
                         const RunOptions& options, std::ostream& out, std::ostream& err,
                         std::function<void()> at_last_frame);

// Plays a scenario headless and keeps its last frame in `picture`.
int ShootScript(std::istream& script, const std::string& script_name, const RunOptions& options,
                std::ostream& out, std::ostream& err, Picture& picture);

}  // namespace haul::frontend
