/*
 * Runs a scenario without a window and draws what it ends on, by hanging the drawing on the run's
 * last-frame callback.
 */
#include "frontend/views/shot.h"

#include <functional>

#include "engine/script.h"
#include "frontend/render/gl_context.h"
#include "frontend/views/game_view.h"

namespace haul::frontend {
Picture RenderCurrentFrame(std::string* error, int width, int height) {
    std::string why;
    if (!HeadlessGl::Shared(why)) {
        if (error) *error = why;
        return {};
    }
    // One renderer for the shared context: its shaders are built once per process.
    static GlRenderer renderer;
    // A fresh view carries no painted state over from an earlier picture; only the renderer is
    // kept.
    GameView view(&renderer);
    if (!view.Draw(width, height)) {
        if (error) *error = view.error();
        return {};
    }
    return view.Snapshot();
}

int RunScriptToLastFrame(std::istream& script, const std::string& script_name,
                         const RunOptions& options, std::ostream& out, std::ostream& err,
                         std::function<void()> at_last_frame) {
    // Copied because the caller's options are const; a callback already set in them is replaced.
    RunOptions with_last = options;
    with_last.at_last_frame = std::move(at_last_frame);
    return RunScript(script, script_name, with_last, out, err);
}

int ShootScript(std::istream& script, const std::string& script_name, const RunOptions& options,
                std::ostream& out, std::ostream& err, Picture& picture, int width, int height) {
    // Emptied first, so a run that never gets to its last frame leaves no old picture behind.
    picture = Picture();
    std::string error;
    int status = RunScriptToLastFrame(script, script_name, options, out, err,
                                      [&] { picture = RenderCurrentFrame(&error, width, height); });
    // A failed drawing is reported but does not change the run's exit status.
    if (!error.empty()) err << "haul: cannot draw without a window: " << error << "\n";
    return status;
}

}  // namespace haul::frontend
