// The window commands: `haul play` opens the game in an SDL window on the real clock, and
// `haul shot` plays a scenario headless and writes its last frame as a PNG picture.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "ad_services/primary_network.h"
#include "app/demo_script.h"
#include "app/output_path.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "frontend/window/ads_options.h"
#include "frontend/window/input_map.h"
#include "frontend/window/quality_probe.h"
#include "frontend/window/sdl.h"
#include "frontend/window/session.h"
#include "frontend/window/sound.h"
#include "frontend/window/touch_input.h"
#include "frontend/window/window_command.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

using namespace frontend;

constexpr double kFrameSeconds = 1.0 / 60.0;
// How many of a script's frames a watched replay may run for one frame it shows.
constexpr int kMostFramesPerShow = 8;

// "WxH" with both sides within what a screen has.
bool ParseSize(const std::string& text, int& w, int& h) {
    int n = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &n) != 2 ||
        static_cast<std::size_t>(n) != text.size())
        return false;
    return w >= 160 && h >= 120 && w <= 7680 && h <= 4320;
}

int Shot(std::vector<std::string> args, const RunOptions& options) {
    int width = 1280;
    int height = 720;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--size") continue;
        if (i + 1 >= args.size() || !ParseSize(args[i + 1], width, height)) {
            std::fprintf(stderr, "haul shot: --size needs WIDTHxHEIGHT, 160x120 to 7680x4320\n");
            return 2;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: haul shot SCRIPT OUT.png [--size WxH] [--data-dir DIR]\n");
        return 2;
    }
    std::string why;
    std::vector<std::filesystem::path> inputs;
    if (args[0] != "-") inputs.emplace_back(args[0]);
    if (!CanWriteFile(args[1], why, inputs)) {
        std::fprintf(stderr, "haul: cannot write %s: %s\n", args[1].c_str(), why.c_str());
        return 2;
    }
    Picture picture;
    int status = 0;
    if (args[0] == "-") {
        status = ShootScript(std::cin, "-", options, std::cout, std::cerr, picture, width, height);
    } else {
        std::ifstream in;
        if (!OpenInput(args[0], in, why)) {
            std::fprintf(stderr, "haul: cannot open %s: %s\n", args[0].c_str(), why.c_str());
            return 2;
        }
        status = ShootScript(in, args[0], options, std::cout, std::cerr, picture, width, height);
    }
    if (picture.empty() && status == 0) return 1;  // the reason is already printed
    std::string error;
    if (!picture.WritePng(args[1], error)) {
        std::fprintf(stderr, "haul: cannot write %s: %s\n", args[1].c_str(), error.c_str());
        return status != 0 ? status : 1;
    }
    return status;
}

class Window {
  public:
    ~Window() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool Create(std::string& error) {
        // The API phones run: OpenGL ES 3.0. On X11 SDL asks GLX for it where GLX offers ES
        // contexts (else EGL): with a software driver GLX hands frames to the X server through
        // shared memory, where EGL copies every one down the socket, about 1.5 ms a frame on
        // the game's thread at 1280 x 720.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // A depth buffer of its own, so a frame of the window's size is drawn straight into it.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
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
        SDL_GL_SetSwapInterval(1);
        return true;
    }
    SDL_Window* window() const { return window_; }
    // The share of the output's size frames are drawn at (the quality's render scale).
    void SetScale(float scale) { scale_ = std::clamp(scale, 0.25f, 1.f); }
    // The size to draw frames at: the output's at the render scale, but no more pixels than a
    // 1080p screen has (the blit to the window scales up the rest of the way).
    void DrawSize(int& w, int& h) const {
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (scale_ < 1.f) {
            w = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale_)));
            h = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale_)));
        }
        CapToFullHd(w, h);
    }
    void Present(GlRenderer& renderer) {
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        renderer.Present(0, w, h);
        SDL_GL_SwapWindow(window_);
    }
    // Window coordinates (mouse events) to canvas units.
    Vec2 ToCanvas(int x, int y) const {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return Viewport::Fit(w, h).ToCanvas(static_cast<float>(x), static_cast<float>(y));
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    float scale_ = 1.f;
};

// The quality the window plays at: the one kept in the data folder, or on the first start the
// one a few test frames pick (kept when the folder can be used). Said in one line.
QualityChoice ChooseQuality(Window& window, GameView& view, const std::filesystem::path& file,
                            bool keep) {
    if (auto stored = ReadQualityChoice(file)) {
        std::fprintf(stderr, "haul: %s\n", DescribeQuality(*stored, "as chosen before").c_str());
        return *stored;
    }
    QualityChoice choice;
    std::string error;
    if (!view.renderer().ready() && !view.renderer().Init(error)) return choice;
    int w = 0;
    int h = 0;
    window.DrawSize(w, h);
    double ms = 0.0;
    choice = ProbeQuality(view.renderer(), w, h, ms);
    if (keep) WriteQualityChoice(file, choice);
    char why[96];
    std::snprintf(why, sizeof why, "picked on the first start (a test frame took %.1f ms)", ms);
    std::fprintf(stderr, "haul: %s\n", DescribeQuality(choice, why).c_str());
    return choice;
}

// Standard output only with --verbose; otherwise the game's lines go nowhere.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
};

// Opens SDL's video on a display the user can see. Without one it says what to run instead.
bool OpenDisplay() {
    // Without a display SDL falls back to drivers that show nothing; those count only when the
    // user asked for them by name.
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without any display named, probing for one only prints the probes' own complaints.
    const bool any_display = set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
    if (any_display) TouchInput::PrepareHints();
    const bool init_ok = any_display && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    const char* driver = init_ok ? SDL_GetCurrentVideoDriver() : nullptr;
    const bool invisible =
        driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
    if (!init_ok || !driver || (invisible && !(wanted && *wanted))) {
        if (init_ok) SDL_Quit();
        // Named as the player runs it: haul, beside this window program.
        std::string self = ProgramPath();
        const std::string suffix = "-window";
        if (self.size() > suffix.size() &&
            self.compare(self.size() - suffix.size(), suffix.size(), suffix) == 0)
            self.erase(self.size() - suffix.size());
        std::fprintf(stderr,
                     "haul: no display found; `xvfb-run %s play` plays in a virtual display, "
                     "`%s demo` is a scripted headless run\n",
                     self.c_str(), self.c_str());
        return false;
    }
    return true;
}

// Keeps frames to the real clock: waits out what is left of `seconds` since `start`.
void Pace(Uint64 start, double seconds) {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
    if (spent < seconds) SDL_Delay(static_cast<Uint32>((seconds - spent) * 1000.0));
}

// What the window shows, so a still screen is not drawn again: after a few frames without a
// change it is looked at only every few frames (a change then shows within a tenth of a
// second); input, an uncovered window and a new size are looked at at once.
struct Shown {
    int w = 0;
    int h = 0;
    int still_frames = 0;
    long frames = 0;
    long presented = 0;  // frames that reached the screen
    bool exposed = true;
    bool input = false;  // this frame had events
    // The game thread's CPU for each frame that reached the screen: the game's step (input,
    // simulation, sound) and the drawing (the scene read, the UI painted, the driver's work on
    // this thread, the swap).
    std::vector<double> step_ms, draw_ms;
    std::vector<double> world_ms;  // the whole, for the frames over the 3D view
    double step_began = 0.0, step_ended = 0.0;
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}
constexpr int kStillFramesBeforeIdle = 3;
constexpr long kIdleCheckEvery = 3;
// A still screen's game runs at half the rate: nothing on it moves, and the first input or
// change brings the full rate back at once.
constexpr double kIdleFrameSeconds = 2.0 / 60.0;

bool Idle(const Shown& shown) {
    return !shown.input && shown.still_frames >= kStillFramesBeforeIdle;
}

// False when the frame could not be drawn (said on standard error).
bool Show(Window& window, GameView& view, Shown& shown) {
    int w = 0;
    int h = 0;
    window.DrawSize(w, h);
    const bool due = shown.input || shown.still_frames < kStillFramesBeforeIdle ||
                     shown.frames % kIdleCheckEvery == 0;
    ++shown.frames;
    if (!due) return true;
    if (!view.Prepare(w, h)) {
        std::fprintf(stderr, "haul: cannot draw in the window: %s\n", view.error().c_str());
        return false;
    }
    if (!view.changed() && w == shown.w && h == shown.h && !shown.exposed) {
        ++shown.still_frames;
        return true;
    }
    {
        int out_w = 0;
        int out_h = 0;
        SDL_GL_GetDrawableSize(window.window(), &out_w, &out_h);
        view.renderer().DrawInto(0, out_w, out_h);
    }
    view.Render();
    window.Present(view.renderer());
    ++shown.presented;
    shown.step_ms.push_back(shown.step_ended - shown.step_began);
    shown.draw_ms.push_back(ThreadCpuMs() - shown.step_ended);
    if (view.world().has_world)
        shown.world_ms.push_back(shown.step_ms.back() + shown.draw_ms.back());
    shown.w = w;
    shown.h = h;
    shown.exposed = false;
    shown.still_frames = 0;
    return true;
}

// After a run of a set number of frames (--frames), what reached the screen: a check that the
// window really shows the game reads this line.
void ReportFrames(const Shown& shown) {
    std::fprintf(stderr, "haul: %ld frames run, %ld shown in the window\n", shown.frames,
                 shown.presented);
    std::vector<double> whole(shown.step_ms.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = shown.step_ms[i] + shown.draw_ms[i];
    std::fprintf(stderr,
                 "haul: game thread CPU per frame shown: median %.2f ms (game %.2f ms, drawing "
                 "%.2f ms); over the 3D view %.2f ms in %zu frames\n",
                 Median(whole), Median(shown.step_ms), Median(shown.draw_ms),
                 Median(shown.world_ms), shown.world_ms.size());
}

void Notice(const SDL_Event& e, Shown& shown) {
    shown.input = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
        shown.exposed = true;
}

// The window of a play or watch session; false, said on standard error with SDL shut down, when
// none can be made.
bool CreateWindow(Window& window) {
    std::string error;
    if (window.Create(error)) return true;
    std::fprintf(stderr, "haul: cannot open a window: %s\n", error.c_str());
    SDL_Quit();
    return false;
}

// `haul play --replay FILE` and `haul demo --watch`: a script played in the window at real
// speed, a frame per step, in a data folder of its own; the window takes no input but quit.
int Watch(std::istream& script, const std::string& name, bool verbose, long max_frames) {
    if (!OpenDisplay()) return 1;
    int status = 0;
    {
        Window window;
        if (!CreateWindow(window)) return 1;
        NullBuffer null_buffer;
        std::ostream quiet(&null_buffer);
        TempFolder folder;
        if (!folder.Make()) {
            std::fprintf(stderr, "haul: cannot make a data folder\n");
            SDL_Quit();
            return 1;
        }
        ScriptSession session(verbose ? std::cout : quiet, name);
        session.Open(folder.path());
        session.SetFramesDeferred(true);
        ScriptFeed feed(script, name, session, std::cerr);
        GameView view;
        // What the player would answer is in the script; the view only shows.
        view.SetCommands([](const std::string&) { return std::string(); });
        SoundOutput sound;
        sound.Open();
        std::fprintf(stderr, "haul: playing %s; close the window to quit\n", name.c_str());
        bool running = true;
        bool playing = true;
        Shown shown;
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        const Uint64 began = SDL_GetPerformanceCounter();
        double played = 0.0;  // seconds of the script's frames run so far
        while (running) {
            const Uint64 start = SDL_GetPerformanceCounter();
            shown.step_began = ThreadCpuMs();
            SDL_Event e;
            shown.input = false;
            while (SDL_PollEvent(&e)) {
                Notice(e, shown);
                if (e.type == SDL_QUIT) running = false;
            }
            // The script's frames keep to the real clock: a slow machine runs a few of them
            // per frame shown rather than falling behind.
            const double real = static_cast<double>(start - began) / freq;
            int run = 0;
            while (playing && run < kMostFramesPerShow && (run == 0 || played < real)) {
                played += session.step();
                playing = feed.Step();
                ++run;
                if (!playing) {
                    std::fprintf(stderr, "haul: %s has ended; close the window to quit\n",
                                 name.c_str());
                    status = feed.status();
                }
            }
            sound.Update();
            shown.step_ended = ThreadCpuMs();
            if (!Show(window, view, shown)) {
                status = 1;
                break;
            }
            // Ahead of the real clock: wait for it.
            const double now = static_cast<double>(SDL_GetPerformanceCounter() - began) / freq;
            Pace(start, playing ? std::max(0.0, played - now) + (now - real) : kFrameSeconds);
            if (max_frames > 0 && shown.frames >= max_frames) running = false;
        }
        if (max_frames > 0) ReportFrames(shown);
        sound.Close();
        session.Close();
    }
    SDL_Quit();
    return status;
}

// A count of frames from the command line: digits only, 1 up to a day's worth at 60 a second.
bool ParseFrameCount(const std::string& text, long& out) {
    if (text.empty() || text.size() > 7) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 24L * 3600 * 60) return false;
    out = n;
    return true;
}

int Play(const std::vector<std::string>& args, const RunOptions& options) {
    AdsOptions ads;
    bool verbose = false;
    long max_frames = 0;
    std::vector<std::filesystem::path> record_to;
    std::optional<std::string> replay;
    const char* usage =
        "usage: haul play [--data-dir DIR] [--ads SPEC] [--verbose] [--record FILE] "
        "[--replay FILE] [--frames N]\n";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        const bool has_value = i + 1 < args.size();
        const bool takes_value = args[i] == "--record" || args[i] == "--replay" ||
                                 args[i] == "--ads" || args[i] == "--frames";
        if (takes_value && !has_value) {
            std::fprintf(stderr, "haul play: %s needs a value\n%s", args[i].c_str(), usage);
            return 2;
        }
        if (args[i] == "--verbose") {
            verbose = true;
        } else if (args[i] == "--record") {
            record_to.emplace_back(args[++i]);
        } else if (args[i] == "--replay") {
            replay = args[++i];
        } else if (args[i] == "--frames") {
            if (!ParseFrameCount(args[++i], max_frames)) {
                std::fprintf(stderr, "haul play: --frames wants a count of frames, not `%s`\n",
                             args[i].c_str());
                return 2;
            }
        } else if (args[i] == "--ads") {
            if (!ParseAdsSpec(args[++i], ads, error)) {
                std::fprintf(stderr, "haul: --ads: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "haul play: unknown option `%s`\n%s", args[i].c_str(), usage);
            return 2;
        }
    }
    for (const std::filesystem::path& file : record_to) {
        std::string error;
        std::vector<std::filesystem::path> inputs;
        if (replay) inputs.emplace_back(*replay);
        if (!CanWriteFile(file, error, inputs)) {
            std::fprintf(stderr, "haul: cannot record to %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
    }
    // --verbose output is read through a pipe as it comes, and must survive a kill.
    if (verbose) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (replay) {
        std::ifstream in;
        std::string why;
        if (!OpenInput(*replay, in, why)) {
            std::fprintf(stderr, "haul: cannot open %s: %s\n", replay->c_str(), why.c_str());
            return 2;
        }
        return Watch(in, *replay, verbose, max_frames);
    }
    // A second game on a folder in use is refused before it makes a window: a window would take
    // the running game's focus, which sends that game to the background and back.
    const std::filesystem::path data_dir = options.data_dir.value_or(PrefsStore::DefaultDataDir());
    if (const long holder = PrefsStore::FolderHolder(data_dir); holder != 0) {
        std::fprintf(stderr, "haul: %s is in use by another running game (pid %s)\n",
                     data_dir.c_str(), holder > 0 ? std::to_string(holder).c_str() : "unknown");
        return 1;
    }
    if (!OpenDisplay()) return 1;
    int status = 0;
    {
        Window window;
        if (!CreateWindow(window)) return 1;
        NullBuffer null_buffer;
        std::ostream quiet(&null_buffer);
        PlaySession session(verbose ? std::cout : quiet);
        PlaySession::Setup setup;
        setup.data_dir = data_dir;
        setup.record_to = record_to;
        std::string problem;
        const bool folder_ok = session.Open(setup, problem);
        if (folder_ok) {
            std::fprintf(stderr,
                         "haul: progress is stored in %s (this session's recording is %s there); "
                         "close the window to quit%s\n",
                         setup.data_dir.c_str(), kLastSessionFile,
                         verbose ? "" : " (--verbose prints the game's log)");
        } else {
            std::fprintf(stderr, "haul: %s\n", problem.c_str());
            // Two games on one folder would each overwrite the other's progress.
            if (PrefsStore::Get().InUseBy() != 0) {
                session.Close();
                SDL_Quit();
                return 1;
            }
        }
        // A new player is asked for consent, as on a first start in a region that needs it.
        if (!ads.consent_given && PrefsStore::Get().All().empty())
            ads.commands.insert(ads.commands.begin(),
                                {{"consent", false}, {"status", false}, {"required", false}});
        auto sink = [&session](const std::string& line) { return session.Command(line); };
        problem = ApplyAdsOptions(ads, sink);
        if (!problem.empty()) {
            std::fprintf(stderr, "haul: --ads: %s\n", problem.c_str());
            status = 2;
        } else {
            session.Start();
            ApplySecondaryPlacements(ads, sink);

            GameView view;
            view.SetCommands(sink);
            const std::filesystem::path quality_file = QualityFile(setup.data_dir);
            const bool keep_quality = folder_ok;
            QualityChoice quality = ChooseQuality(window, view, quality_file, keep_quality);
            session.Command("quality " + std::to_string(quality.level));
            window.SetScale(quality.scale);
            EventRouter router(
                view, sink, [&window](int x, int y) { return window.ToCanvas(x, y); },
                [&session](const std::string& line) {
                    session.Record(line);
                    return std::string();
                });
            SoundOutput sound;
            sound.Open();
            bool running = true;
            Shown shown;
            const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
            Uint64 last = SDL_GetPerformanceCounter();
            while (running) {
                const Uint64 start = SDL_GetPerformanceCounter();
                shown.step_began = ThreadCpuMs();
                const double dt = static_cast<double>(start - last) / freq;
                last = start;
                SDL_Event e;
                shown.input = false;
                while (SDL_PollEvent(&e)) {
                    Notice(e, shown);
                    if (!router.Handle(e)) running = false;
                }
                view.Tick(dt);
                if (!session.Frame(dt)) running = false;
                // The player chose another preset on the settings screen: kept for next time.
                if (QualitySettings::GetQualityLevel() != quality.level) {
                    quality.level = QualitySettings::GetQualityLevel();
                    if (keep_quality) WriteQualityChoice(quality_file, quality);
                }
                sound.Update();
                shown.step_ended = ThreadCpuMs();
                if (!Show(window, view, shown)) {
                    status = 1;
                    break;
                }
                Pace(start, Idle(shown) ? kIdleFrameSeconds : kFrameSeconds);
                if (max_frames > 0 && shown.frames >= max_frames) running = false;
            }
            if (max_frames > 0) ReportFrames(shown);
            sound.Close();
        }
        session.Close();
    }
    SDL_Quit();
    return status;
}

}  // namespace

int RunInWindow(const std::string& command, const std::vector<std::string>& args,
                const RunOptions& options) {
    if (command == "shot") return Shot(args, options);
    if (command == "demo") {
        std::istringstream in(kDemoScript);
        return Watch(in, "demo", false, 0);
    }
    return Play(args, options);
}

}  // namespace haul
