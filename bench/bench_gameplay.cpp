// The frame cost of the "Gameplay" scene with every component in it and the truck driving,
// and the headless frame rate that follows from it.
#include <benchmark/benchmark.h>

#include "app/runner.h"
#include "bench/malloc_count.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "gameplay/level_flow.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "runlong/value_passer.h"
#include "scenes/build_list.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

constexpr double kStep = 1.0 / 60.0;

// A career level with the truck turning circles in an open field, clear of every obstacle.
void EnterDrivingLevel() {
    PrepareGame();
    Random::Seed(3);
    Log::SetSink([](LogLevel, std::string_view) {});
    PrefsStore::Get().OpenInMemory();
    InstallBuildList();
    Engine::Boot();
    for (int i = 0; i < 3; ++i)
        Engine::Frame(kStep);
    ValuePasser::instance->selectedMode = 0;
    ValuePasser::instance->selectedLevel = 1;
    SceneManager::LoadScene("Gameplay");
    Engine::Frame(kStep);
    GameplayButtonsHandler::Instance->LevelObjectiveOKButtonPressed();
    // Held to a steady 8 m/s, so full lock keeps it on a circle inside the field.
    Vehicle::ActivePlayer()->maxForwardSpeed = 8.f;
    Vehicle::ActivePlayer()->Teleport({-80.f, 0.f, 56.f}, 0.f);
    DrivingInput::Set(0.3f, 1.f, 0.f);
    for (int i = 0; i < 600; ++i)  // up to speed, objective typed, banners settled
        Engine::Frame(kStep);
}

void LeaveLevel() {
    PrefsStore::Get().Close();
    Log::SetSink({});
}

void BM_GameplayFrame(benchmark::State& state) {
    World world;  // this benchmark's own
    EnterDrivingLevel();
    const long before = bench::Mallocs();
    for (auto _ : state)
        Engine::Frame(kStep);
    state.counters["mallocs_per_frame"] =
        static_cast<double>(bench::Mallocs() - before) / static_cast<double>(state.iterations());
    Vehicle* truck = Vehicle::ActivePlayer();
    state.counters["speed_m_s"] = truck ? static_cast<double>(truck->speed()) : -1.0;
    state.counters["components"] = static_cast<double>(Engine::LiveComponentCount());
    state.counters["colliders"] = static_cast<double>(Physics::ColliderCount());
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    LeaveLevel();
}
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the gameplay scene's objects switched off: what is left is the engine,
// the run-long objects and the simulated ad services, so the difference is the scene's share.
void BM_FrameWithoutTheScene(benchmark::State& state) {
    World world;  // this benchmark's own
    EnterDrivingLevel();
    for (auto& root : SceneManager::GetActiveScene().roots())
        root->SetActive(false);
    for (auto _ : state)
        Engine::Frame(kStep);
    LeaveLevel();
}
BENCHMARK(BM_FrameWithoutTheScene)->Unit(benchmark::kMicrosecond);

// The physics step alone (bodies, the truck's wheels, contacts), over the same scene.
void BM_ContactStep(benchmark::State& state) {
    World world;  // this benchmark's own
    EnterDrivingLevel();
    const long before = bench::Mallocs();
    for (auto _ : state)
        Physics::Step();
    state.counters["mallocs_per_step"] =
        static_cast<double>(bench::Mallocs() - before) / static_cast<double>(state.iterations());
    LeaveLevel();
}
BENCHMARK(BM_ContactStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace haul
