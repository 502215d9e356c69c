// The engine's own costs: the frame walk per component (all taking their frame, and mostly
// sitting out), a routine's resume, whether a steady
// frame touches the heap, and destroying many objects in one frame (linear in their number).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/routine.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// GCC pairs the replaced operator new with the free below and warns, though both sides are
// replaced together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace haul {
namespace {

class Spinner : public NamedComponent<Spinner> {
  public:
    static constexpr const char* kTypeName = "Spinner";
    void OnFrame() override { angle += Time::deltaTime() * 90.f; }
    float angle = 0.f;
};

class Ticker : public NamedComponent<Ticker> {
  public:
    static constexpr const char* kTypeName = "Ticker";
    long ticks = 0;
    Routine Tick() {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    }
};

void BuildWorld(int objects, int routines) {
    SceneManager::SetBuildList({{"Bench", {}}});
    SceneManager::AddBuilder("Bench", [objects, routines](Scene& s) {
        for (int i = 0; i < objects; ++i) {
            GameObject& o = s.CreateObject("o");
            o.AddComponent<Spinner>();
        }
        for (int i = 0; i < routines; ++i)
            s.CreateObject("r").AddComponent<Ticker>();
    });
    Engine::BootScene("Bench");
    std::vector<Ticker*> tickers;
    Engine::ForEachObject([&](GameObject& o) {
        if (auto* t = o.GetComponent<Ticker>()) tickers.push_back(t);
    });
    for (auto* t : tickers)
        t->StartRoutine(t->Tick());
    for (int i = 0; i < 3; ++i)
        Engine::Frame(1.0 / 60.0);  // past every first frame
}

// Steady frames of the built world: heap allocations per frame and the cost per item.
void RunFrames(benchmark::State& state, int items, const char* per_item) {
    long before = g_allocations.load();
    for (auto _ : state)
        Engine::Frame(1.0 / 60.0);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                           static_cast<double>(state.iterations()));
    state.counters[per_item] =
        benchmark::Counter(static_cast<double>(items) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FramePerComponent(benchmark::State& state) {
    World world;  // this benchmark's own
    const auto n = static_cast<int>(state.range(0));
    BuildWorld(n, 0);
    RunFrames(state, n, "ns_per_component");
}
BENCHMARK(BM_FramePerComponent)->Arg(1000)->Arg(10000)->Arg(100000);

// The walk alone: of N components only one in ten takes its frame (the rest sit on inactive
// objects or are switched off), so what is left is the cost of passing over those that sit out.
void BM_FrameWalkMostlyIdle(benchmark::State& state) {
    World world;  // this benchmark's own
    const auto n = static_cast<int>(state.range(0));
    BuildWorld(n, 0);
    int i = 0;
    Engine::ForEachObject([&](GameObject& o) {
        if (i % 10 == 1)
            o.SetActive(false);
        else if (i % 10 != 0)
            o.GetComponent<Spinner>()->SetEnabled(false);
        ++i;
    });
    RunFrames(state, n, "ns_per_component");
}
BENCHMARK(BM_FrameWalkMostlyIdle)->Arg(10000)->Arg(100000);

void BM_RoutineResume(benchmark::State& state) {
    World world;  // this benchmark's own
    const auto n = static_cast<int>(state.range(0));
    BuildWorld(0, n);
    RunFrames(state, n, "ns_per_resume");
}
BENCHMARK(BM_RoutineResume)->Arg(1000);

// N root objects (half of them with a child), all destroyed at the end of one frame, in an
// order that is neither the scene's nor its reverse. Reported per object, with the fitted
// complexity: a search and erase per object made 100,000 of them take seconds.
void BM_DestroyManyInOneFrame(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::optional<World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset();
        world.emplace();
        SceneManager::SetBuildList({{"Bench", {}}});
        SceneManager::AddBuilder("Bench", [n](Scene& s) {
            for (int i = 0; i < n; ++i) {
                GameObject& o = s.CreateObject("o");
                o.AddComponent<Spinner>();
                if (i % 2 == 0) o.AddChild("c").AddComponent<Spinner>();
            }
        });
        Engine::BootScene("Bench");
        Engine::Frame(1.0 / 60.0);
        std::vector<GameObject*> all;
        for (const auto& r : SceneManager::GetActiveScene().roots())
            all.push_back(r.get());
        for (std::size_t i = 0; i < all.size(); i += 2)
            GameObject::Destroy(all[i]);
        for (std::size_t i = 1; i < all.size(); i += 2)
            GameObject::Destroy(all[all.size() - i]);
        state.ResumeTiming();
        Engine::Frame(1.0 / 60.0);
    }
    state.SetComplexityN(n);
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DestroyManyInOneFrame)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace haul
