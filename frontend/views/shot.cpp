#include "frontend/views/shot.h"

#include <functional>

#include "engine/script.h"
#include "frontend/render/gl_context.h"
#include "frontend/views/game_view.h"

namespace haul::frontend {
namespace {

// Runs just before a scripted run tears its world down, while the last frame still stands.
std::function<void()>& LastFrameHook() {
    static std::function<void()> hook;
    return hook;
}

void AddLastFrameModule() {
    // Added after the game's subsystems: modules end in reverse order, so this one sees the
    // world before any subsystem clears its part of it.
    GameModules::Add(GameModule{"frontend-last-frame", {}, {}, {}, [] {
                                    if (LastFrameHook()) LastFrameHook()();
                                }});
}

}  // namespace

Picture RenderCurrentFrame(std::string* error, int width, int height) {
    std::string why;
    if (!HeadlessGl::Shared(why)) {
        if (error) *error = why;
        return {};
    }
    // One renderer for the shared context: its shaders are built once per process.
    static GlRenderer renderer;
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
    PrepareGame();
    AddLastFrameModule();
    LastFrameHook() = std::move(at_last_frame);
    int status = RunScript(script, script_name, options, out, err);
    LastFrameHook() = nullptr;
    return status;
}

int ShootScript(std::istream& script, const std::string& script_name, const RunOptions& options,
                std::ostream& out, std::ostream& err, Picture& picture) {
    picture = Picture();
    std::string error;
    int status = RunScriptToLastFrame(script, script_name, options, out, err,
                                      [&] { picture = RenderCurrentFrame(&error); });
    if (!error.empty()) err << "haul: cannot draw without a window: " << error << "\n";
    return status;
}

}  // namespace haul::frontend
