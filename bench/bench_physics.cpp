// The physics world's step as the number of bodies grows: boxes resting on the ground, boxes
// moved by their objects every step, and static shapes around a few moving bodies. The
// complexity fit over 100 to 10,000 shows the growth; none of them may be quadratic. (Past a
// few thousand bodies the working set leaves the caches, which shows as a steeper step per
// body on a busy machine; the work per body stays the same.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/malloc_count.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/spread_order.h"

namespace haul {
namespace {

// A square grid of `n` objects 3 m apart, centred on the origin.
Vec3 GridPoint(int i, int n, float y) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    return {static_cast<float>(i % side - side / 2) * 3.f, y,
            static_cast<float>(i / side - side / 2) * 3.f};
}

template <class Fill>
void Boot(Fill fill) {
    SceneManager::SetBuildList({{"Bench", {[fill](Scene& s) {
                                     s.CreateObject("World").AddComponent<PhysicsWorld>();
                                     fill(s);
                                 }}}});
    Engine::BootScene("Bench");
    Engine::Frame(1.0 / 60.0);
}

Collider& Box(GameObject& o, float side) {
    Collider& c = o.AddComponent<Collider>();
    c.size = {side, side};
    c.top = side;
    return c;
}

void Report(benchmark::State& state, long mallocs_before) {
    state.SetComplexityN(state.range(0));
    state.counters["mallocs_per_step"] = benchmark::Counter(
        static_cast<double>(bench::Mallocs() - mallocs_before) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}

// Boxes lying on the ground, settled and asleep: what a field of dropped loads costs.
void BM_RestingBoxes(benchmark::State& state) {
    World world;  // this benchmark's own
    const int n = static_cast<int>(state.range(0));
    Boot([n](Scene& s) {
        for (int i = 0; i < n; ++i) {
            GameObject& o = s.CreateObject("box" + std::to_string(i));
            o.SetPosition(GridPoint(i, n, 0.f));
            Box(o, 1.f);
            o.AddComponent<RigidBody>().mass = 100.f;
        }
    });
    for (int i = 0; i < 240; ++i)  // settle and fall asleep
        Physics::Step();
    const long before = bench::Mallocs();
    for (auto _ : state)
        Physics::Step();
    Report(state, before);
    int awake = 0;
    Physics::ForEachBody(
        [&awake](GameObject& o) { awake += !o.GetComponent<RigidBody>()->resting(); });
    state.counters["awake"] = awake;
}
BENCHMARK(BM_RestingBoxes)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// Boxes their objects move every step, each sliding along its own row: the broadphase and
// the contact step with every collider on the move.
void BM_MovingColliders(benchmark::State& state) {
    World world;  // this benchmark's own
    const int n = static_cast<int>(state.range(0));
    std::vector<GameObject*> movers;
    Boot([n, &movers](Scene& s) {
        for (int i = 0; i < n; ++i) {
            GameObject& o = s.CreateObject("mover" + std::to_string(i));
            o.SetPosition(GridPoint(i, n, 0.f));
            Box(o, 1.f).dynamic = true;
            movers.push_back(&o);
        }
    });
    float t = 0.f;
    const long before = bench::Mallocs();
    for (auto _ : state) {
        t += Physics::kStep;
        const float dx = std::sin(t) * 0.5f;
        for (int i = 0; i < n; ++i) {
            Vec3 p = GridPoint(i, n, 0.f);
            movers[static_cast<std::size_t>(i)]->SetPosition({p.x + dx, 0.f, p.z});
        }
        Physics::Step();
    }
    Report(state, before);
}
BENCHMARK(BM_MovingColliders)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// Rocks and walls by the thousand, with a handful of bodies tumbling among them.
void BM_StaticShapes(benchmark::State& state) {
    World world;  // this benchmark's own
    const int n = static_cast<int>(state.range(0));
    std::vector<RigidBody*> bodies;
    Boot([n, &bodies](Scene& s) {
        for (int i = 0; i < n; ++i) {
            GameObject& o = s.CreateObject("rock" + std::to_string(i));
            o.SetPosition(GridPoint(i, n, 0.f));
            Collider& c = o.AddComponent<Collider>();
            c.shape = i % 2 ? ColliderShape::Circle : ColliderShape::Box;
            c.radius = 0.8f;
            c.top = 2.f;
        }
        for (int i = 0; i < 8; ++i) {
            GameObject& o = s.CreateObject("body" + std::to_string(i));
            o.SetPosition({static_cast<float>(i) * 3.f + 1.5f, 4.f, 1.5f});
            Box(o, 1.f);
            bodies.push_back(&o.AddComponent<RigidBody>());
        }
    });
    int k = 0;
    const long before = bench::Mallocs();
    for (auto _ : state) {
        // Kept awake and bouncing, so the step always has movers among the statics.
        if (++k % 30 == 0)
            for (RigidBody* b : bodies)
                b->SetVelocity({0.f, 4.f, 0.f});
        Physics::Step();
    }
    Report(state, before);
}
BENCHMARK(BM_StaticShapes)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// The level sizes both loading benchmarks are run at.
void LoadingSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
}

// A level's static shapes all switched on in one frame: the step that builds them and the few
// after, while the broadphase takes them in. Must grow in step with the count, not faster.
void BM_AddStaticShapesAtOnce(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::optional<World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset();
        world.emplace();
        SceneManager::SetBuildList({{"Bench", {[n](Scene& s) {
                                         s.CreateObject("World").AddComponent<PhysicsWorld>();
                                         for (int i = 0; i < n; ++i) {
                                             GameObject& o =
                                                 s.CreateObject("rock" + std::to_string(i));
                                             o.SetPosition(GridPoint(i, n, 0.f));
                                             Collider& c = o.AddComponent<Collider>();
                                             c.shape =
                                                 i % 2 ? ColliderShape::Circle : ColliderShape::Box;
                                             c.radius = 0.8f;
                                             c.top = 2.f;
                                         }
                                     }}}});
        Engine::BootScene("Bench");
        state.ResumeTiming();
        for (int i = 0; i < 4; ++i)
            Physics::Step();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddStaticShapesAtOnce)->Apply(LoadingSizes);

// The floor for the one above, in the same run: Bullet alone taking the same shapes in the
// same order, with nothing of ours around them. Past about 10k shapes its trees no longer fit
// in the caches and each shape costs it more; what ours adds on top should stay the same per
// shape.
void BM_AddStaticShapesAtOnceBulletAlone(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Vec3> where;
    for (int i = 0; i < n; ++i)
        where.push_back(GridPoint(i, n, 0.f));
    const std::vector<std::uint32_t> order = SpreadOrder(where);
    btBoxShape box({0.5f, 1.f, 0.5f});
    btCylinderShape cylinder({0.8f, 1.f, 0.8f});
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setForceUpdateAllAabbs(false);
        std::vector<std::unique_ptr<btCollisionObject>> objects(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto& o = objects[static_cast<std::size_t>(i)];
            o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(i % 2 ? static_cast<btCollisionShape*>(&cylinder) : &box);
            const Vec3 p = where[static_cast<std::size_t>(i)];
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, 1.f, p.z}));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            o->setActivationState(ISLAND_SLEEPING);
        }
        state.ResumeTiming();
        for (std::uint32_t i : order)
            world.addCollisionObject(
                objects[i].get(), btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::KinematicFilter);
        for (int i = 0; i < 4; ++i)
            world.stepSimulation(1.f / 60.f, 0, 1.f / 60.f);
        state.PauseTiming();
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddStaticShapesAtOnceBulletAlone)->Apply(LoadingSizes);

}  // namespace
}  // namespace haul
