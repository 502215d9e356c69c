// Cost of a frame of the 3D view at 1280 x 720 on medium quality, through the headless GL ES
// context (Mesa's software rasteriser on a machine without a GPU), for each of the three
// cameras: the frame's wall time until the driver has finished it (goal: median <= 8 ms, p99
// <= 16.7 ms), the game thread's own CPU time reading the world and painting the UI (goal:
// <= 1 ms), and the draw calls and triangles. Also the still main menu: what a window pays per
// frame to find that nothing changed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "frontend/render/gl_context.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "gameplay/cameras.h"

namespace {

using namespace haul;
using namespace haul::frontend;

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

void DrivingView(benchmark::State& state, int camera_presses) {
    AtLastFrame(state, kDriving, [&] {
        QualitySettings::SetQualityLevel(2);
        for (int i = 0; i < camera_presses; ++i)
            Engine::FindFirst<CameraControllScripts>()->CameraControl();
        GameView view;
        for (int i = 0; i < 10; ++i) {  // shaders, buffers and text settle
            view.Draw(1280, 720);
            view.renderer().Finish();
        }
        std::vector<double> frame_ms;
        std::vector<double> game_ms;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuMs();
            view.Prepare(1280, 720);
            const double c1 = ThreadCpuMs();
            view.Render();
            view.renderer().Finish();
            const auto t1 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            state.SetIterationTime(ms / 1e3);
            frame_ms.push_back(ms);
            game_ms.push_back(c1 - c0);
        }
        state.counters["median_ms"] = Percentile(frame_ms, 0.5);
        state.counters["p99_ms"] = Percentile(frame_ms, 0.99);
        state.counters["game_cpu_ms"] = Percentile(game_ms, 0.5);
        state.counters["draw_calls"] = view.renderer().stats().draw_calls;
        state.counters["triangles"] = static_cast<double>(view.renderer().stats().triangles);
        QualitySettings::Reset();
    });
}

void BM_DrivingMainCamera(benchmark::State& state) {
    DrivingView(state, 0);
}
void BM_DrivingTopCamera(benchmark::State& state) {
    DrivingView(state, 1);
}
void BM_DrivingFrontCamera(benchmark::State& state) {
    DrivingView(state, 2);
}

// A still main menu: the UI is painted and found unchanged, nothing goes to the driver.
void BM_StillMainMenuCheck(benchmark::State& state) {
    AtLastFrame(state, kMainMenu, [&] {
        GameView view;
        view.Draw(1280, 720);
        for (auto _ : state) {
            view.Prepare(1280, 720);
            if (view.changed()) view.Render();
            benchmark::DoNotOptimize(view.changed());
        }
    });
}

// Fixed counts, so each scenario plays once.
BENCHMARK(BM_DrivingMainCamera)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrivingTopCamera)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrivingFrontCamera)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillMainMenuCheck)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
