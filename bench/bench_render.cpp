// Cost of a whole frame of the 3D view while the truck drives, at 1280 x 720 through the headless
// GL ES context (Mesa's software rasteriser on a machine without a GPU), per camera and quality
// level: the frame's wall time until the driver has finished it (goal at medium on the main camera:
// median <= 8 ms, p99 <= 12 ms; with the driver at two threads, as on a two-core phone, median
// <= 16.7 ms), the game thread's whole CPU per frame (reading the world, painting the UI, the
// driver's own work on the calling thread, the copy to the window's buffer; goal <= 3 ms), the draw
// calls, triangles and pixels shaded. Two floors are measured in the same run, so each figure is
// also a ratio a busy machine cannot skew: a frame that only clears, and one whose every pixel runs
// the lit shader with its shadow lookup.
//
// The program runs its benchmarks twice: with the driver's own choice of threads, then again
// in a second process with LP_NUM_THREADS=2 on two cores (unless the caller set LP_NUM_THREADS
// already; HAUL_BENCH_CORES=N keeps any run to N cores).
// Also the still main menu: what a window pays per frame to find that nothing changed.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "frontend/render/gl_context.h"
#include "frontend/render/gl_renderer.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "gameplay/cameras.h"

extern char** environ;

namespace {

using namespace haul;
using namespace haul::frontend;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

constexpr const char* kMainMenu = "start\nwait 10\n";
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

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string DriverThreads() {
    const char* n = std::getenv("LP_NUM_THREADS");
    const char* cores = std::getenv("HAUL_BENCH_CORES");
    return std::string("driver threads ") + (n && *n ? n : "default") +
           (cores && *cores ? std::string(", on ") + cores + " cores" : std::string());
}

// Stands in for the window's back buffer: each frame is copied there as the window would.
class PresentTarget {
  public:
    PresentTarget() {
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        // With depth, as the window's: frames of its size are drawn straight into it.
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    ~PresentTarget() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &color_);
        glDeleteRenderbuffers(1, &depth_);
    }
    PresentTarget(const PresentTarget&) = delete;
    PresentTarget& operator=(const PresentTarget&) = delete;
    unsigned fbo() const { return fbo_; }

  private:
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
};

struct Timing {
    std::vector<double> frame_ms;
    std::vector<double> cpu_ms;
    std::vector<double> prepare_ms;
    double Median() const { return Percentile(frame_ms, 0.5); }
};

// One frame: the game's side (`prepare`), the drawing, the copy to the window's buffer, and
// the wait for the driver.
template <class Prepare, class Draw>
void TimeFrame(Timing& t, GlRenderer& r, const PresentTarget& target, Prepare prepare, Draw draw) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    prepare();
    const double c1 = ThreadCpuMs();
    draw();
    r.Present(target.fbo(), kWidth, kHeight);
    r.Finish();
    const double c2 = ThreadCpuMs();
    const auto t1 = std::chrono::steady_clock::now();
    t.frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    t.cpu_ms.push_back(c2 - c0);
    t.prepare_ms.push_back(c1 - c0);
}

// The floors, measured once per process on the same context and size as the frames.
struct Floors {
    double clear_ms = 0.0;
    double fill_ms = 0.0;
};

// Every pixel covered by one lit box in front of the camera, under a shadowing sun.
WorldFrame FillFrame() {
    WorldFrame f;
    f.has_world = true;
    f.quality = QualityFor(2);
    f.sky = SkyAt(10.5f, 1.f);
    f.camera.eye = {0.f, 2.f, 0.f};
    f.camera.focus = {0.f, 0.f, 10.f};
    f.Add(MeshKind::Box, Mat4::Pose({0.f, 2.f, 12.f}, {}, {200.f, 200.f, 1.f}),
          {0.5f, 0.6f, 0.4f, 1.f});
    return f;
}

const Floors& MeasureFloors() {
    static Floors floors;
    static bool done = false;
    if (done) return floors;
    done = true;
    GlRenderer r;
    std::string error;
    if (!r.Init(error)) return floors;
    PresentTarget target;
    r.DrawInto(target.fbo(), kWidth, kHeight);
    Painter ui;
    auto run = [&](const WorldFrame& world) {
        Timing t;
        const std::vector<WorldFrame> none;
        for (int i = 0; i < 130; ++i) {
            TimeFrame(
                t, r, target,
                [&] {
                    ui.BeginFrame(kWidth, kHeight, {0.f, 0.f, 0.f, 0.f});
                    ui.EndFrame();
                },
                [&] {
                    r.Render(world, none, ui, {0.1f, 0.1f, 0.1f, 1.f});
                });
        }
        t.frame_ms.erase(t.frame_ms.begin(), t.frame_ms.begin() + 30);  // warm-up
        return t.Median();
    };
    floors.clear_ms = run(WorldFrame{});
    floors.fill_ms = run(FillFrame());
    return floors;
}

void AtLastFrame(benchmark::State& state, const char* script, const std::function<void()>& body) {
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    RunScriptToLastFrame(in, "bench", {}, out, err, [&] {
        std::string error;
        if (!HeadlessGl::Shared(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        body();
    });
    if (!err.str().empty()) state.SkipWithError(err.str().c_str());
}

// Args: camera (presses of the camera button: 0 main, 1 top, 2 front), quality level and render
// scale in percent.
void BM_DrivingFrame(benchmark::State& state) {
    World world;  // this benchmark's own
    const auto presses = static_cast<int>(state.range(0));
    const auto quality = static_cast<int>(state.range(1));
    // The share of the window's pixels drawn (the automatic level's render scale), scaled up
    // to the whole window by the copy to it.
    const int w = static_cast<int>(kWidth * state.range(2) / 100);
    const int h = static_cast<int>(kHeight * state.range(2) / 100);
    AtLastFrame(state, kDriving, [&] {
        const Floors& floors = MeasureFloors();
        QualitySettings::SetQualityLevel(quality);
        for (int i = 0; i < presses; ++i)
            Engine::FindFirst<CameraControllScripts>()->CameraControl();
        GameView view;
        PresentTarget target;
        view.renderer().DrawInto(target.fbo(), kWidth, kHeight);
        for (int i = 0; i < 10; ++i) {  // shaders, buffers and text settle
            view.Draw(w, h);
            view.renderer().Finish();
        }
        Timing t;
        for (auto _ : state) {
            // The truck drives on between frames, as in the window: its shadow, the speed,
            // the distance and the minimap change every frame. The game's step is not timed.
            Engine::Frame(1.0 / 60.0);
            TimeFrame(
                t, view.renderer(), target, [&] { view.Prepare(w, h); }, [&] { view.Render(); });
            state.SetIterationTime(t.frame_ms.back() / 1e3);
        }
        const RenderStats timed = view.renderer().stats();
        view.renderer().SetCountShading(true);
        view.Draw(w, h);
        const RenderStats counted = view.renderer().stats();
        view.renderer().SetCountShading(false);

        const double median = t.Median();
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = Percentile(t.frame_ms, 0.99);
        state.counters["game_cpu_ms"] = Percentile(t.cpu_ms, 0.5);
        state.counters["prepare_ms"] = Percentile(t.prepare_ms, 0.5);
        state.counters["draw_calls"] = timed.draw_calls;
        state.counters["triangles"] = static_cast<double>(timed.triangles);
        state.counters["static_shadow_draws"] = timed.static_shadow_draws;
        state.counters["px_shaded"] = static_cast<double>(counted.world_fragments);
        state.counters["px_ui"] = static_cast<double>(counted.ui_pixels);
        state.counters["x_clear"] = floors.clear_ms > 0 ? median / floors.clear_ms : 0.0;
        state.counters["x_fill"] = floors.fill_ms > 0 ? median / floors.fill_ms : 0.0;
        state.SetLabel(DriverThreads());
    });
}

// The floors on their own lines, for reading the ratios against.
void BM_FloorClear(benchmark::State& state) {
    World world;  // this benchmark's own
    AtLastFrame(state, "start\n", [&] {
        for (auto _ : state)
            state.SetIterationTime(MeasureFloors().clear_ms / 1e3);
        state.counters["median_ms"] = MeasureFloors().clear_ms;
        state.SetLabel(DriverThreads());
    });
}
void BM_FloorLitFill(benchmark::State& state) {
    World world;  // this benchmark's own
    AtLastFrame(state, "start\n", [&] {
        for (auto _ : state)
            state.SetIterationTime(MeasureFloors().fill_ms / 1e3);
        state.counters["median_ms"] = MeasureFloors().fill_ms;
        state.SetLabel(DriverThreads());
    });
}

// A still main menu: the UI is looked at and found unchanged, nothing goes to the driver.
void BM_StillMainMenuCheck(benchmark::State& state) {
    World world;  // this benchmark's own
    AtLastFrame(state, kMainMenu, [&] {
        GameView view;
        view.Draw(kWidth, kHeight);
        for (auto _ : state) {
            view.Prepare(kWidth, kHeight);
            if (view.changed()) view.Render();
            benchmark::DoNotOptimize(view.changed());
        }
    });
}

BENCHMARK(BM_FloorClear)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLitFill)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Fixed counts, so each scenario plays once.
BENCHMARK(BM_DrivingFrame)
    ->ArgNames({"camera", "quality", "scale"})
    ->Args({0, 2, 100})
    ->Args({1, 2, 100})
    ->Args({2, 2, 100})
    ->Args({0, 0, 100})
    ->Args({0, 4, 100})
    // What the automatic level picks with the driver at two threads.
    ->Args({0, 2, 75})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillMainMenuCheck)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

// The second run stands for a two-core machine: the driver at two threads, and the whole
// process on two of the cores it may use (HAUL_BENCH_CORES=2), so its threads and the game's
// share them as they would there.
void KeepToCores() {
    const char* n = std::getenv("HAUL_BENCH_CORES");
    if (!n || std::atoi(n) <= 0) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int left = std::atoi(n);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && left > 0; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            --left;
        }
    sched_setaffinity(0, sizeof kept, &kept);
}

int main(int argc, char** argv) {
    std::vector<char*> again(argv, argv + argc);
    again.push_back(nullptr);
    KeepToCores();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (std::getenv("LP_NUM_THREADS")) return 0;
    // Again with the driver at two threads: it reads the count once, when it starts.
    std::fflush(stdout);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("HAUL_BENCH_CORES", "2", 0);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, again.data(), environ) != 0)
        return 1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
