// The game in a browser page (the web build): the window layer's play session on a canvas, the
// frames handed to the browser's animation loop. What the page asks for comes as arguments
// from index.html:
//   play [DATA_DIR]   the game, its stored keys in DATA_DIR (the page keeps that folder in the
//                     browser's storage)
//   run FILE          a scenario played headless at the fixed step, as `haul run` plays it; its
//                     lines go to the console, then "end EXIT"
//   bench             the driving frame's speed, as bench_render measures it natively
#include <emscripten.h>
#include <emscripten/html5.h>

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/world.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "frontend/window/ads_options.h"
#include "frontend/window/input_map.h"
#include "frontend/window/sdl.h"
#include "frontend/window/session.h"
#include "frontend/window/sound.h"
#include "frontend/window/touch_input.h"
#include "store/prefs_store.h"

namespace haul::web {
namespace {

using namespace frontend;

// The page's canvas: a GL ES 3.0 context is WebGL 2 there.
class Canvas {
  public:
    bool Create(std::string& error) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        int w = 0;
        int h = 0;
        PageSize(w, h);
        window_ =
            SDL_CreateWindow("Haul", 0, 0, w, h,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
            error = std::string("no WebGL 2 context: ") + SDL_GetError();
            return false;
        }
        return true;
    }
    // The page's size in CSS pixels; the canvas follows it (SDL makes the canvas that many
    // device pixels, so text is as sharp as the screen).
    static void PageSize(int& w, int& h) {
        double cw = 0.0;
        double ch = 0.0;
        emscripten_get_element_css_size("#stage", &cw, &ch);
        w = std::max(1, static_cast<int>(std::lround(cw)));
        h = std::max(1, static_cast<int>(std::lround(ch)));
    }
    // True when the size changed.
    bool FollowPage() {
        int w = 0;
        int h = 0;
        PageSize(w, h);
        int cw = 0;
        int ch = 0;
        SDL_GetWindowSize(window_, &cw, &ch);
        if (w == cw && h == ch) return false;
        SDL_SetWindowSize(window_, w, h);
        return true;
    }
    // As the desktop window draws: at the output's size, but no more pixels than a 1080p
    // screen has; the blit to the canvas scales up the rest of the way.
    void DrawSize(int& w, int& h) const {
        SDL_GL_GetDrawableSize(window_, &w, &h);
        CapToFullHd(w, h);
    }
    void Present(GlRenderer& renderer) {
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        renderer.Present(0, w, h);
    }
    Vec2 ToCanvas(int x, int y) const {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return Viewport::Fit(w, h).ToCanvas(static_cast<float>(x), static_cast<float>(y));
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Everything of a played page. It lives as long as the page: the browser owns the loop.
struct Page {
    Canvas canvas;
    PlaySession session{std::cout};
    CommandSink sink = [this](const std::string& line) { return session.Command(line); };
    std::unique_ptr<GameView> view;
    std::unique_ptr<EventRouter> router;
    SoundOutput sound;
    double last = 0.0;
    bool drawn = false;
    bool running = true;
    std::string last_tilt;
};

Page* page = nullptr;

void Frame() {
    Page& p = *page;
    const double now = emscripten_get_now() / 1000.0;
    const double dt = p.last > 0.0 ? now - p.last : 1.0 / 60.0;
    p.last = now;
    bool redraw = p.canvas.FollowPage() || !p.drawn;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        redraw = true;
        p.router->Handle(e);
    }
    p.view->Tick(dt);
    if (p.running && !p.session.Frame(dt)) {
        // A page cannot close itself; the game stops and says so.
        p.running = false;
        EM_ASM(Haul.quit(););
    }
    p.sound.Update();
    int w = 0;
    int h = 0;
    p.canvas.DrawSize(w, h);
    if (!p.view->Prepare(w, h)) {
        std::fprintf(stderr, "haul: cannot draw: %s\n", p.view->error().c_str());
        emscripten_cancel_main_loop();
        return;
    }
    if (redraw || p.view->changed()) {
        p.view->Render();
        p.canvas.Present(p.view->renderer());
        if (!p.drawn) EM_ASM(Haul.firstFrame(););
        p.drawn = true;
    }
    EM_ASM(Haul.afterFrame(););
}

int Play(const std::string& data_dir) {
    TouchInput::PrepareHints();
    // Keys go to the canvas, which the page keeps focused.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "haul: %s\n", SDL_GetError());
        return 1;
    }
    page = new Page;
    std::string error;
    if (!page->canvas.Create(error)) {
        std::fprintf(stderr, "haul: cannot draw here: %s\n", error.c_str());
        EM_ASM({ Haul.fail(UTF8ToString($0)); }, error.c_str());
        return 1;
    }
    PlaySession::Setup setup;
    setup.data_dir = data_dir;
    std::string problem;
    if (!page->session.Open(setup, problem)) {
        std::fprintf(stderr, "haul: %s\n", problem.c_str());
        // Two games on one store would each overwrite the other's progress.
        if (PrefsStore::Get().InUseBy() != 0) {
            EM_ASM({ Haul.fail(UTF8ToString($0)); }, problem.c_str());
            page->session.Close();
            return 1;
        }
    }
    AdsOptions ads;
    // A new player is asked for consent, as on a first start in a region that needs it.
    if (PrefsStore::Get().All().empty())
        ads.commands.insert(ads.commands.begin(),
                            {{"consent", false}, {"status", false}, {"required", false}});
    problem = ApplyAdsOptions(ads, page->sink);
    page->session.Start();
    ApplySecondaryPlacements(ads, page->sink);
    page->view = std::make_unique<GameView>();
    page->view->SetCommands(page->sink);
    page->router = std::make_unique<EventRouter>(
        *page->view, page->sink, [](int x, int y) { return page->canvas.ToCanvas(x, y); });
    page->sound.Open();
    emscripten_set_main_loop(Frame, 0, false);
    return 0;
}

int Run(const std::string& file) {
    std::ifstream in(file);
    int status = 2;
    if (!in) {
        std::fprintf(stderr, "haul: cannot open %s\n", file.c_str());
    } else {
        status = RunScript(in, file, {}, std::cout, std::cerr);
    }
    std::cout << "end " << status << std::endl;
    return status;
}

// The driving frame of bench_render (the main camera at 1280 x 720, medium quality), drawn on
// the page's WebGL 2 context and waited for with glFinish.
constexpr const char* kDriving = R"(start
wait 10
prefs int UnlockedCareerLevels 5
prefs int TotalLevels 18
call ValuePasser.ModeSelected 0
call ValuePasser.LevelSelected 1
call LoadingManager.LoadScene "Gameplay"
wait 12.5
call GameplayButtonsHandler.LevelObjectiveOKButtonPressed
call SkyController.SetHour 10.5
drive throttle 1 steer 0 brake 0
wait 3
)";

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int Bench(int frames) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    static Canvas canvas;
    std::string error;
    if (!canvas.Create(error)) {
        std::fprintf(stderr, "haul: cannot draw here: %s\n", error.c_str());
        return 1;
    }
    std::istringstream in(kDriving);
    std::ostringstream out;
    std::ostringstream err;
    const double t0 = emscripten_get_now();
    RunScriptToLastFrame(in, "bench", {}, out, err, [&] {
        const double t1 = emscripten_get_now();
        QualitySettings::SetQualityLevel(2);
        GameView view;
        for (int i = 0; i < 10; ++i) {
            view.Draw(1280, 720);
            view.renderer().Finish();
        }
        std::vector<double> frame_ms;
        std::vector<double> game_ms;
        for (int i = 0; i < frames; ++i) {
            const double a = emscripten_get_now();
            view.Prepare(1280, 720);
            const double b = emscripten_get_now();
            view.Render();
            view.renderer().Finish();
            const double c = emscripten_get_now();
            frame_ms.push_back(c - a);
            game_ms.push_back(b - a);
        }
        std::printf("bench driving_frame median_ms %.3f p99_ms %.3f game_ms %.3f frames %d\n",
                    Percentile(frame_ms, 0.5), Percentile(frame_ms, 0.99), Percentile(game_ms, 0.5),
                    frames);
        std::printf("bench scripted_run seconds %.2f\n", (t1 - t0) / 1000.0);
    });
    if (!err.str().empty()) std::fprintf(stderr, "%s", err.str().c_str());
    std::printf("end 0\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace haul::web

extern "C" {

int haul_page_held_elsewhere(void);

// The store's lock on its data folder, in a page: refused while another tab of the site holds
// the site's lock (taken by index.html before the program starts), so a second tab says "in use
// by another running game" as a second desktop game does. Only the store locks files.
int __wrap_flock(int, int operation) {
    if ((operation & LOCK_EX) && haul_page_held_elsewhere()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return 0;
}

// The tab hidden and shown again: the app going to the background and coming back, as the
// desktop window's focus is.
EMSCRIPTEN_KEEPALIVE void haul_web_app_state(int foreground) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = foreground ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

// The device's gravity along its long side (m/s²), from the page's orientation events: the
// lean that tilt steering reads, as the desktop's accelerometer gives it.
EMSCRIPTEN_KEEPALIVE void haul_web_tilt(double along_long_side) {
    using namespace haul::web;
    if (!page) return;
    char line[32];
    std::snprintf(
        line, sizeof line, "tilt %.2f",
        static_cast<double>(haul::frontend::LeanFromGravity(static_cast<float>(along_long_side))));
    if (line != page->last_tilt) {
        page->last_tilt = line;
        page->session.Command(line);
    }
}

// A scenario command run between frames, as the window's own input runs (and is recorded):
// for the console and the browser tests (`dump prefs`, `dump scene`). Empty when it ran, else
// why not.
EMSCRIPTEN_KEEPALIVE const char* haul_web_command(const char* line) {
    static std::string error;
    using namespace haul::web;
    error = page ? page->session.Command(line) : std::string("the game is not playing");
    return error.c_str();
}

// The game's unscaled clock (seconds since it started), so a test can wait for the game's time
// rather than the page's: a slow machine runs fewer, longer frames.
EMSCRIPTEN_KEEPALIVE double haul_web_clock() {
    return haul::web::page && haul::World::Exists() ? haul::Time::realtimeSinceStartup() : -1.0;
}

EMSCRIPTEN_KEEPALIVE int haul_web_bench(int frames) {
    return haul::web::Bench(frames);
}
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "run") return haul::web::Run(args[1]);
    if (!args.empty() && args[0] == "bench")
        return haul::web::Bench(args.size() > 1 ? std::stoi(args[1]) : 300);
    return haul::web::Play(args.size() > 1 ? args[1] : "/haul");
}
