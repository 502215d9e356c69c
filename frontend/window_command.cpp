// The window commands: `haul play` opens the game in an SDL window on the real clock, and
// `haul shot` plays a scenario headless and writes its last frame as a PNG picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include "app/output_path.h"
#include "app/window.h"
#include "frontend/ads_options.h"
#include "frontend/game_view.h"
#include "frontend/input_map.h"
#include "frontend/sdl.h"
#include "frontend/session.h"
#include "frontend/shot.h"
#include "frontend/sound.h"
#include "platform/ads/primary_network.h"
#include "platform/engine.h"
#include "platform/prefs_store.h"

namespace haul {
namespace {

using namespace frontend;

// The shortest time a frame of the play loop may take: a frame done sooner sleeps out the rest,
// which keeps the pace near 60 a second where the swap does not wait for the screen.
constexpr double kFrameSeconds = 1.0 / 60.0;
// A longer gap (a stalled machine, a dragged window) counts as one long frame of this length.
constexpr double kLongestFrame = 0.25;

// Plays the script in `args[0]` and writes the resulting picture to `args[1]`. Wrong usage and
// unusable paths return 2, a run that leaves no picture returns 1, and otherwise the status of
// ShootScript is passed on.
int Shot(const std::vector<std::string>& args, const RunOptions& options) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: haul shot SCRIPT OUT.png [--data-dir DIR]\n");
        return 2;
    }
    std::string why;
    // The output path is tried before the scenario runs, so a bad path is reported at once and not
    // after the whole script has been played.
    if (!CanWriteFile(args[1], why)) {
        std::fprintf(stderr, "haul: cannot write %s: %s\n", args[1].c_str(), why.c_str());
        return 2;
    }
    Picture picture;
    int status = 0;
    // A script named "-" is read from standard input, and the same name is handed on to
    // ShootScript in place of a path.
    if (args[0] == "-") {
        status = ShootScript(std::cin, "-", options, std::cout, std::cerr, picture);
    } else {
        std::ifstream in(args[0]);
        if (!in) {
            std::fprintf(stderr, "haul: cannot open %s\n", args[0].c_str());
            return 2;
        }
        status = ShootScript(in, args[0], options, std::cout, std::cerr, picture);
    }
    if (picture.empty() && status == 0) return 1;  // the reason is already printed
    std::string error;
    if (!picture.WritePng(args[1], error)) {
        std::fprintf(stderr, "haul: cannot write %s: %s\n", args[1].c_str(), error.c_str());
        // A failing status from the scenario outranks the failed write, so the caller still sees
        // the first cause.
        return status != 0 ? status : 1;
    }
    return status;
}

// Owns the SDL window and its GL context, and turns window sizes and mouse positions into what the
// view needs. Create must have succeeded before the other methods are used, since they pass
// `window_` straight to SDL.
class Window {
  public:
    // The context goes first because it belongs to the window. Both checks are needed because
    // Create can stop halfway, with a window but no context.
    ~Window() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool Create(std::string& error) {
        // The API phones run: OpenGL ES 3.0, through EGL where the desktop offers it.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both calls.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        window_ =
            SDL_CreateWindow("Haul", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 480, 270);
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
            error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
            return false;
        }
        // Asks for the swap to wait for the screen's refresh. The result is not checked, because
        // the sleep at the end of the play loop limits the rate when the driver refuses.
        SDL_GL_SetSwapInterval(1);
        return true;
    }
    SDL_Window* window() const { return window_; }
    // The size to draw frames at: the output's, but no more pixels than a 1080p screen has
    // (the blit to the window scales up the rest of the way).
    void DrawSize(int& w, int& h) const {
        SDL_GL_GetDrawableSize(window_, &w, &h);
        const double pixels = static_cast<double>(w) * static_cast<double>(h);
        constexpr double kMost = 1920.0 * 1080.0;
        if (pixels > kMost) {
            // The pixel count falls with the square of the factor, hence the root. A 3840x2160
            // output has four times the pixels allowed, so k is 0.5 and the frame is drawn at
            // 1920x1080. Both sides shrink by the same k, which keeps the shape, and the casts
            // round down, so the limit holds.
            const double k = std::sqrt(kMost / pixels);
            w = static_cast<int>(w * k);
            h = static_cast<int>(h * k);
        }
    }
    void Present(GlRenderer& renderer) {
        renderer.Present(0);
        SDL_GL_SwapWindow(window_);
    }
    // Window coordinates (mouse events) to canvas units.
    Vec2 ToCanvas(int x, int y) const {
        int w = 0;
        int h = 0;
        // Uses the window's size and not the drawable's: on a high-DPI screen the two differ, and
        // mouse events come in window units.
        SDL_GetWindowSize(window_, &w, &h);
        return Viewport::Letterbox(w, h).ToCanvas(static_cast<float>(x), static_cast<float>(y));
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// The app leaves and comes back with the window's focus, as a phone app does with the screen.
void AppState(bool background) {
    Engine::SendApplicationPause(background);
    sim::PrimaryAdNetwork::Shared().ChangeAppState(background ? sim::AppState::Background
                                                              : sim::AppState::Foreground);
}

// Runs the game until the window closes or the session ends. Returns 2 for bad arguments or ads
// options, 1 when there is no usable display, window, data folder or drawing, and 0 otherwise.
int Play(const std::vector<std::string>& args, const RunOptions& options) {
    AdsOptions ads;
    bool verbose = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (args[i] == "--verbose") {
            verbose = true;
        } else if (args[i] == "--ads" && i + 1 < args.size()) {
            // The spec is the next argument, so the index moves past it here. An `--ads` at the
            // very end has no spec and falls through to the usage message.
            if (!ParseAdsSpec(args[++i], ads, error)) {
                std::fprintf(stderr, "haul: --ads: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: haul play [--data-dir DIR] [--ads SPEC] [--verbose]\n");
            return 2;
        }
    }
    // Without a display SDL falls back to drivers that show nothing; those count only when the
    // user asked for them by name.
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without any display named, probing for one only prints the probes' own complaints.
    const bool any_display = set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
    const bool init_ok = any_display && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    const char* driver = init_ok ? SDL_GetCurrentVideoDriver() : nullptr;
    const bool invisible =
        driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
    // With DISPLAY set but SDL settling on "offscreen", the player would see nothing, so the
    // command stops here. With SDL_VIDEODRIVER=dummy the same kind of driver was asked for, and
    // play goes on.
    if (!init_ok || !driver || (invisible && !(wanted && *wanted))) {
        if (init_ok) SDL_Quit();
        const std::string self = ProgramPath();
        std::fprintf(stderr,
                     "haul: no display found; `xvfb-run %s play` plays in a virtual display, "
                     "`%s demo` is a scripted headless run\n",
                     self.c_str(), self.c_str());
        return 1;
    }
    int status = 0;
    {
        Window window;
        std::string error;
        if (!window.Create(error)) {
            std::fprintf(stderr, "haul: cannot open a window: %s\n", error.c_str());
            SDL_Quit();
            return 1;
        }
        PlaySession session;
        session.SetVerbose(verbose);
        const auto dir = options.data_dir.value_or(PrefsStore::DefaultDataDir());
        std::string problem;
        // A failed Open does not end the game by itself: the problem is printed and play goes on,
        // unless the folder is in use by another game.
        if (session.Open(dir, problem)) {
            std::fprintf(stderr, "haul: progress is stored in %s; close the window to quit%s\n",
                         dir.c_str(), verbose ? "" : " (--verbose prints the game's log)");
        } else {
            std::fprintf(stderr, "haul: %s\n", problem.c_str());
            // Two games on one folder would each overwrite the other's progress.
            if (PrefsStore::Get().InUseBy() != 0) {
                SDL_Quit();
                return 1;
            }
        }
        // A new player is asked for consent, as on a first start in a region that needs it.
        if (!ads.consent_given && PrefsStore::Get().All().empty())
            ads.commands.insert(ads.commands.begin(),
                                {{"consent", false}, {"status", false}, {"required", false}});
        // The options are applied before the session starts, while the secondary placements wait
        // until after Start. A bad option skips the whole game but still reaches
        // `session.Close()`.
        problem = ApplyAdsOptions(ads, session.context());
        if (!problem.empty()) {
            std::fprintf(stderr, "haul: --ads: %s\n", problem.c_str());
            status = 2;
        } else {
            session.Start();
            ApplySecondaryPlacements(ads);

            // Declared inside this branch, so the view is destroyed before the window and the GL
            // context it draws with.
            GameView view;
            SoundOutput sound;
            sound.Open();
            KeyState keys;
            bool background = false;
            bool running = true;
            const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
            Uint64 last = SDL_GetPerformanceCounter();
            while (running) {
                const Uint64 start = SDL_GetPerformanceCounter();
                // Time runs from one frame's start to the next, so it includes the sleep. A
                // two-second stall counts as 0.25 s, which keeps the game from leaping ahead.
                const double dt =
                    std::clamp(static_cast<double>(start - last) / freq, 0.0, kLongestFrame);
                last = start;
                SDL_Event e;
                // The queue is emptied before the game advances, so input takes effect in the
                // frame that reads it.
                while (SDL_PollEvent(&e)) {
                    switch (e.type) {
                        case SDL_QUIT:
                            // The loop does not break here: the current frame is still ticked,
                            // drawn and shown before the condition ends it.
                            running = false;
                            break;
                        case SDL_WINDOWEVENT:
                            // The flag lets through just the changes, so a repeated focus event
                            // does not pause or resume the game twice.
                            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !background) {
                                background = true;
                                AppState(true);
                            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
                                       background) {
                                background = false;
                                AppState(false);
                            }
                            break;
                        case SDL_MOUSEBUTTONDOWN:
                            if (e.button.button == SDL_BUTTON_LEFT)
                                view.PointerDown(window.ToCanvas(e.button.x, e.button.y));
                            break;
                        case SDL_MOUSEBUTTONUP:
                            if (e.button.button == SDL_BUTTON_LEFT)
                                view.PointerUp(window.ToCanvas(e.button.x, e.button.y));
                            break;
                        case SDL_MOUSEMOTION:
                            view.PointerMove(window.ToCanvas(e.motion.x, e.motion.y));
                            break;
                        case SDL_MOUSEWHEEL: {
                            int x = 0;
                            int y = 0;
                            // The position comes from the current mouse state, in the window units
                            // that ToCanvas expects.
                            SDL_GetMouseState(&x, &y);
                            view.PointerWheel(window.ToCanvas(x, y), static_cast<float>(e.wheel.y));
                            break;
                        }
                        case SDL_KEYDOWN:
                        case SDL_KEYUP:
                            keys.OnKey(e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0);
                            break;
                        default:
                            break;
                    }
                }
                view.Tick(dt);
                // The session can end the game itself by returning false, and the frame is still
                // drawn before the loop stops.
                if (!session.Frame(dt)) running = false;
                sound.Update();
                int w = 0;
                int h = 0;
                window.DrawSize(w, h);
                if (!view.Draw(w, h)) {
                    std::fprintf(stderr, "haul: cannot draw in the window: %s\n",
                                 view.error().c_str());
                    status = 1;
                    // Leaves the loop but not the function, so the sound and the session are still
                    // closed.
                    break;
                }
                window.Present(view.renderer());
                // The time includes the swap, so a wait for the refresh is not slept twice. After
                // 10 ms of work 6.67 ms remain, cut to a delay of 6 ms.
                const double spent =
                    static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
                if (spent < kFrameSeconds)
                    SDL_Delay(static_cast<Uint32>((kFrameSeconds - spent) * 1000.0));
            }
            sound.Close();
        }
        session.Close();
    }
    SDL_Quit();
    return status;
}

}  // namespace

int RunWindowCommand(const std::string& command, const std::vector<std::string>& args,
                     const RunOptions& options) {
    // Any command other than "shot" is played; the name is not checked further here.
    if (command == "shot") return Shot(args, options);
    return Play(args, options);
}

}  // namespace haul
