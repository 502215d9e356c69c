// Cost of drawing one frame with the frontend's software rasteriser at 1280 x 720: the main menu
// (with its daily reward panel and the top banner) and the driving view (ground, trucks, HUD,
// minimap). Goal: under 4 ms a frame. Text textures are cached, so the steady frames are what
// count.
#include <benchmark/benchmark.h>

#include <sstream>

#include "frontend/game_view.h"
#include "frontend/shot.h"

namespace {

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
drive throttle 1 steer 0 brake 0
wait 3
)";

void DrawFrames(benchmark::State& state, const char* script) {
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    haul::frontend::RunScriptToLastFrame(in, "bench", {}, out, err, [&state] {
        haul::frontend::GameView view;
        view.Draw(1280, 720);  // fills the text cache
        for (auto _ : state) {
            view.Draw(1280, 720);
            benchmark::DoNotOptimize(view.painter().raster().pixels());
            benchmark::ClobberMemory();
        }
        state.counters["cached_texts"] = static_cast<double>(view.painter().CachedTextCount());
    });
    if (!err.str().empty()) state.SkipWithError(err.str().c_str());
}

void BM_DrawMainMenu(benchmark::State& state) {
    DrawFrames(state, kMainMenu);
}
void BM_DrawDrivingView(benchmark::State& state) {
    DrawFrames(state, kDriving);
}

// A fixed count, so each scenario plays once.
BENCHMARK(BM_DrawMainMenu)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDrivingView)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
