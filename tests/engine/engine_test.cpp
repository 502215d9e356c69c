/*
 * Steps the engine by hand: a test registers builders for a small scene, boots it with
 * Engine::BootScene, advances it with Engine::Frame and checks what happened. Probe components
 * write their life-cycle calls to the shared g_events list, so comparing it checks order as well
 * as occurrence, while routines and callbacks leave their marks in logs and counters. Builders
 * have to be registered before the boot or load that runs them. Time moves by the step given to
 * each frame, which lets a test stop just before or just after a deadline. The last two tests make
 * a World of their own, whose scenes and clock are separate from the one around it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "ui/ui.h"

namespace haul {
namespace {

// Shared by all probes of all tests in this file, so a test must clear it before the part it wants
// to check.
std::vector<std::string> g_events;

// Logs each hook as its id, a dot and a short word, with OnBeforeFirstFrame as `start`. OnFrame is
// counted and not logged, which keeps the expected lists independent of how many frames run.
class Probe : public NamedComponent<Probe> {
  public:
    static constexpr const char* kTypeName = "Probe";
    explicit Probe(std::string id = "p") : id_(std::move(id)) {}
    void OnCreated() override { g_events.push_back(id_ + ".created"); }
    void OnEnabled() override { g_events.push_back(id_ + ".enabled"); }
    void OnBeforeFirstFrame() override { g_events.push_back(id_ + ".start"); }
    void OnFrame() override {
        ++frames;
        // Lets a test run code in the middle of the engine's walk over the components, for example
        // to destroy another object there.
        if (on_frame) on_frame();
    }
    void OnDisabled() override { g_events.push_back(id_ + ".disabled"); }
    void OnDestroyed() override { g_events.push_back(id_ + ".destroyed"); }
    std::function<void()> on_frame;
    int frames = 0;

  private:
    std::string id_;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_events.clear();
        // The position in this list is the build index, so B is 1. The builder lists start empty
        // and each test adds what it needs with AddBuilder.
        SceneManager::SetBuildList({{"A", {}}, {"B", {}}});
    }
    // With the default step, 60 frames make one second of unscaled time.
    static void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i)
            Engine::Frame(dt);
    }
};

TEST_F(EngineTest, SceneIsBuiltWholeBeforeAnyComponentIsCreated) {
    Ref<Probe> seen_by_a;
    SceneManager::AddBuilder("A", [&](Scene& s) {
        GameObject& a = s.CreateObject("a");
        a.AddComponent<Probe>("a");
        GameObject& b = s.CreateObject("b");
        b.AddComponent<Probe>("b");
        GameObject& hidden = s.CreateObject("hidden");
        hidden.AddComponent<Probe>("hidden");
        // Deactivated after its component was added, yet still within the builder. As creation
        // waits until the whole scene is built, the hidden probe gets no call at boot.
        hidden.SetActive(false);
        g_events.push_back("built");
    });
    Engine::BootScene("A");
    // Each component is created and enabled before the next one is created, rather than all being
    // created first.
    EXPECT_EQ(g_events, (std::vector<std::string>{"built", "a.created", "a.enabled", "b.created",
                                                  "b.enabled"}));
    g_events.clear();
    Frames(2);
    // Two frames ran, but `start` appears once for each probe: it belongs to the first frame
    // alone.
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.start", "b.start"}));
    // An inactive object's components are created when it first becomes active.
    g_events.clear();
    // FindRoot also finds inactive objects. The hooks run inside SetActive, before any further
    // frame, and `start` is still to come.
    SceneManager::GetActiveScene().FindRoot("hidden")->SetActive(true);
    EXPECT_EQ(g_events, (std::vector<std::string>{"hidden.created", "hidden.enabled"}));
}

TEST_F(EngineTest, DestroyAtOnceAndAtEndOfFrame) {
    SceneManager::AddBuilder("A", [](Scene& s) {
        s.CreateObject("now").AddComponent<Probe>("now");
        s.CreateObject("later").AddComponent<Probe>("later");
    });
    Engine::BootScene("A");
    Frames(1);
    Scene& scene = SceneManager::GetActiveScene();
    // A Ref turns false when its object is destroyed, so it can be tested afterwards, where a raw
    // pointer would dangle.
    Ref<GameObject> now = scene.FindRoot("now");
    Ref<GameObject> later = scene.FindRoot("later");
    Ref<Probe> later_probe = later->GetComponent<Probe>();
    g_events.clear();

    // Both hooks have run and the Ref is empty by the time DestroyNow returns.
    GameObject::DestroyNow(now.get());
    EXPECT_FALSE(now);
    EXPECT_EQ(g_events, (std::vector<std::string>{"now.disabled", "now.destroyed"}));

    // Destruction at the end of the frame: the component still gets this frame.
    GameObject::Destroy(later.get());
    EXPECT_TRUE(later);
    Frames(1);
    EXPECT_FALSE(later);
    EXPECT_FALSE(later_probe);
    EXPECT_EQ(g_events.back(), "later.destroyed");
}

TEST_F(EngineTest, EndOfFrameDestructionsRunInCallOrderAndKeepTheSurvivorsInOrder) {
    SceneManager::AddBuilder("A", [](Scene& s) {
        // Five roots with three children each, and a probe on every object, make 20 components.
        for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) {
            GameObject& r = s.CreateObject(name);
            r.AddComponent<Probe>(name);
            for (const char* child : {"c0", "c1", "c2"})
                r.AddChild(child).AddComponent<Probe>(std::string(name) + "." + child);
        }
    });
    Engine::BootScene("A");
    Frames(1);
    Scene& scene = SceneManager::GetActiveScene();
    GameObject* r1 = scene.FindRoot("r1");
    GameObject* r2 = scene.FindRoot("r2");
    // A child before its parent, a parent before its child, siblings out of order and twice the
    // same object.
    GameObject::Destroy(r1->GetChild(1));
    GameObject::Destroy(scene.FindRoot("r3"));
    GameObject::Destroy(r1);
    GameObject::Destroy(r2->GetChild(2));
    GameObject::Destroy(r2->GetChild(0));
    GameObject::Destroy(scene.FindRoot("r3"));
    Ref<GameObject> r4 = scene.FindRoot("r4");
    g_events.clear();
    Frames(1);
    std::vector<std::string> destroyed;
    // `.destroyed` is 10 characters long, so cutting them off leaves the id. The `.disabled`
    // events are left out of the comparison.
    for (const auto& e : g_events)
        if (e.ends_with(".destroyed")) destroyed.push_back(e.substr(0, e.size() - 10));
    // Children go before their parent, as with DestroyNow.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"r1.c1", "r3.c0", "r3.c1", "r3.c2", "r3",
                                                   "r1.c0", "r1.c2", "r1", "r2.c2", "r2.c0"}));
    std::vector<std::string> roots;
    for (const auto& r : scene.roots())
        roots.push_back(r->name());
    // The requests ran in the order of the calls. r1 lost c1 first, so only c0 and c2 went with
    // it, and the second request for r3 did nothing.
    EXPECT_EQ(roots, (std::vector<std::string>{"r0", "r2", "r4"}));
    ASSERT_EQ(r2->childCount(), 1u);
    // c1 was at index 1 and has moved up to 0 now that c0 is gone.
    EXPECT_EQ(r2->GetChild(0)->name(), "c1");
    EXPECT_TRUE(r4);
    // The destroyed list above has ten entries: r1 and r3 with three children each, and two
    // children of r2.
    EXPECT_EQ(Engine::LiveComponentCount(), 20u - 10u);
}

TEST_F(EngineTest, ComponentDestroyedDuringTheWalkIsNotCalledAgain) {
    SceneManager::AddBuilder("A", [](Scene& s) {
        s.CreateObject("killer").AddComponent<Probe>("killer");
        s.CreateObject("victim").AddComponent<Probe>("victim");
    });
    Engine::BootScene("A");
    Scene& scene = SceneManager::GetActiveScene();
    Ref<Probe> victim = scene.FindRoot("victim")->GetComponent<Probe>();
    Probe* killer = scene.FindRoot("killer")->GetComponent<Probe>();
    Frames(1);
    // Set after one frame, so both probes are past their start when the victim goes. The callback
    // follows the victim's Ref, which is empty afterwards, so it must run for one frame and no
    // more.
    killer->on_frame = [&] { GameObject::DestroyNow(&victim->gameObject()); };
    Frames(1);
    EXPECT_FALSE(victim);
}

TEST_F(EngineTest, SceneChangeKeepsRunLongObjectsAndFreshlyBuildsTheScene) {
    SceneManager::AddBuilder("A", [](Scene& s) {
        GameObject& keep = s.CreateObject("keep");
        keep.AddComponent<Probe>("keep");
        // Moves the object under the engine's run-long root, where the check at the end finds it
        // after scene A is gone.
        keep.DontDestroyOnLoad();
        s.CreateObject("gone").AddComponent<Probe>("gone");
    });
    SceneManager::AddBuilder("B", [](Scene& s) { s.CreateObject("b").AddComponent<Probe>("b"); });
    Engine::BootScene("A");
    Ref<GameObject> gone = SceneManager::GetActiveScene().FindRoot("gone");
    Frames(1);
    auto load = SceneManager::LoadSceneAsync("B");
    // Set before the next frame, so the load cannot switch scenes by itself once it is ready.
    load->allowSceneActivation = false;
    Frames(30);
    // Held back: the old scene stays alive however long the load is ready.
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "A");
    EXPECT_TRUE(gone);
    load->allowSceneActivation = true;
    // One frame is enough for the switch, since the 30 frames before it gave the load time to get
    // ready.
    Frames(1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "B");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);
    EXPECT_FALSE(gone);
    EXPECT_NE(Engine::FindFirst<Probe>(), nullptr);
    EXPECT_NE(Engine::RunLongRoot().FindRoot("keep"), nullptr);
}

class Waiter : public NamedComponent<Waiter> {
  public:
    static constexpr const char* kTypeName = "Waiter";
    std::vector<std::string> log;
    // The first entry is logged before any wait, which shows how far StartRoutine runs the body
    // before it returns.
    Routine Scaled() {
        log.push_back("begin");
        co_await WaitForSeconds(1.f);
        log.push_back("scaled");
    }
    Routine Real() {
        co_await WaitForSecondsRealtime(1.f);
        log.push_back("real");
    }
};

TEST_F(EngineTest, RoutinesAndScheduledCallsNameTheirClock) {
    SceneManager::AddBuilder("A", [](Scene& s) { s.CreateObject("w").AddComponent<Waiter>(); });
    Engine::BootScene("A");
    Waiter* w = Engine::FindFirst<Waiter>();
    w->StartRoutine(w->Scaled());
    w->StartRoutine(w->Real());
    w->Invoke("Later", 1.f, [w] { w->log.push_back("invoke"); });
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin"}));  // runs at once up to its wait
    // At scale 0, 120 frames pass 2 s of real time but no scaled time, so of the three one-second
    // waits just the real one ends.
    Time::SetTimeScale(0.f);
    Frames(120);
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin", "real"}));
    Time::SetTimeScale(1.f);
    // 59 frames are about 0.983 s, just short of the second. Two more make about 1.017 s, so the
    // test does not depend on how the sum of 60 steps rounds.
    Frames(59);
    EXPECT_EQ(w->log.size(), 2u);
    Frames(2);
    // The scheduled call and the routine are due at the same moment, and the call is expected
    // first.
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin", "real", "invoke", "scaled"}));
}

TEST_F(EngineTest, DeactivationStopsRoutinesButNotScheduledCalls) {
    SceneManager::AddBuilder("A", [](Scene& s) { s.CreateObject("w").AddComponent<Waiter>(); });
    Engine::BootScene("A");
    Waiter* w = Engine::FindFirst<Waiter>();
    Ref<Waiter> ref(w);
    w->StartRoutine(w->Scaled());
    w->Invoke("Later", 0.5f, [w] { w->log.push_back("invoke"); });
    w->gameObject().SetActive(false);
    // Two seconds cover both the 0.5 s call and the 1 s wait, so the missing `scaled` means the
    // routine was stopped, not that it is late.
    Frames(120);
    EXPECT_EQ(ref->log, (std::vector<std::string>{"begin", "invoke"}));
}

TEST_F(EngineTest, FillTweenCompletesOnScaledTime) {
    // Filled in by the builder, which runs during BootScene, so the pointer is usable from then
    // on.
    Image* img = nullptr;
    SceneManager::AddBuilder("A", [&](Scene& s) {
        img = &s.CreateObject("bar").AddComponent<Image>();
        img->fillAmount = 0.f;
    });
    Engine::BootScene("A");
    bool done = false;
    TweenFillAmount(*img, 1.f, 8.f, [&] { done = true; });
    // 240 frames are 4 of the 8 seconds, so an even fill stands at 0.5. The tolerance of 0.01 is
    // worth 0.08 s, or nearly five frames.
    Frames(240);
    EXPECT_NEAR(img->fillAmount, 0.5f, 0.01f);
    EXPECT_FALSE(done);
    Frames(240);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(img->fillAmount, 1.f);
}

TEST_F(EngineTest, PointerClickGoesToTopmostInteractableButton) {
    int below = 0, above = 0;
    SceneManager::AddBuilder("A", [&](Scene& s) {
        GameObject& root = s.CreateObject("canvas");
        root.AddComponent<Canvas>();
        // The parent covers the whole canvas, so the children's 0.5 anchors put both at the middle
        // of the screen.
        AddRect(root).Stretch();
        GameObject& a = root.AddChild("below");
        AddRect(a).At({0.5f, 0.5f}, {}, {200, 200});
        a.AddComponent<Button>().AddListener([&] { ++below; });
        GameObject& b = root.AddChild("above");
        AddRect(b).At({0.5f, 0.5f}, {}, {100, 100});
        b.AddComponent<Button>().AddListener([&] { ++above; });
    });
    Engine::BootScene("A");
    // A click is a press and a release at the same point. Centred on x 640, the 200 wide button
    // reaches from 540 to 740 and the 100 wide one from 590 to 690. The first click lies in both
    // and goes to the later sibling; the second, at 720, lies in the wide one alone.
    UiPointer::Down({640, 360});
    UiPointer::Up({640, 360});
    UiPointer::Down({640 + 80, 360});
    UiPointer::Up({640 + 80, 360});
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 1);
    Engine::FindFirst<Button>()->interactable = false;  // "below" comes first in the tree
    // The same point as before, where no other button lies, so neither count may change.
    UiPointer::Down({640 + 80, 360});
    UiPointer::Up({640 + 80, 360});
    EXPECT_EQ(below, 1);
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

class MovesItselfOut : public NamedComponent<MovesItselfOut> {
  public:
    static constexpr const char* kTypeName = "MovesItselfOut";
    // Takes the object out of the scene's list of roots while the engine is going through that
    // list.
    void OnCreated() override { gameObject().DontDestroyOnLoad(); }
};

// A root that leaves the scene while the scene creates its components must not make the
// engine skip the root after it.
TEST(EngineCreation, RootLeavingDuringCreationDoesNotSkipItsNeighbour) {
    // This test does not use the fixture, so it has to clear the log and set the build list
    // itself.
    g_events.clear();
    SceneManager::SetBuildList({{"A", {}}});
    SceneManager::AddBuilder("A", [](Scene& s) {
        s.CreateObject("leaves").AddComponent<MovesItselfOut>();
        s.CreateObject("next").AddComponent<Probe>("next");
    });
    Engine::BootScene("A");
    EXPECT_EQ(g_events, (std::vector<std::string>{"next.created", "next.enabled"}));
    EXPECT_NE(Engine::RunLongRoot().FindRoot("leaves"), nullptr);
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

class Typist : public NamedComponent<Typist> {
  public:
    static constexpr const char* kTypeName = "Typist";
    int typed = 0;
    // Counts before it waits, so the tenth character comes after nine waits and not ten.
    Routine Type(int n) {
        for (int i = 0; i < n; ++i) {
            ++typed;
            co_await WaitForSeconds(0.07f);
        }
    }
};

// Waits end on the frame the arithmetic says, however many of them a routine chains: ten
// characters at 0.07 s each are all typed after nine waits, at 0.63 s.
TEST(EngineClock, ChainedWaitsDoNotDrift) {
    // 0.07 s is 7 frames at the first step and 2 at the second, so each wait is due exactly on a
    // frame. If rounding made every wait one frame late, the tenth character would come at frame
    // 72 instead of 63, or 27 instead of 18.
    for (double step : {0.01, 0.035}) {
        SCOPED_TRACE(step);
        World world;  // each step starts from nothing
        SceneManager::SetBuildList({{"A", {}}});
        SceneManager::AddBuilder("A", [](Scene& s) { s.CreateObject("t").AddComponent<Typist>(); });
        Engine::BootScene("A");
        Typist* t = Engine::FindFirst<Typist>();
        t->StartRoutine(t->Type(10));
        // Adding 0.5 rounds to the nearest whole number, 63 or 18, as the division may come out
        // just below it and the cast would then drop a frame.
        int frames_to_063 = static_cast<int>(0.63 / step + 0.5);
        for (int i = 0; i < frames_to_063 - 1; ++i)
            Engine::Frame(step);
        EXPECT_EQ(t->typed, 9);
        Engine::Frame(step);
        EXPECT_EQ(t->typed, 10);
    }
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

class Marker : public NamedComponent<Marker> {
  public:
    static constexpr const char* kTypeName = "Marker";
    // One static object whose value differs by world. Being constexpr it cannot hold the pointer
    // itself, so assigning to it stores the marker for a world.
    static constexpr WorldSlot<Marker> Instance{};
    void OnCreated() override { Instance = this; }
};

// A world made while another lives stands in front of it until it goes: its scenes, clocks and
// registered instances are its own, and the outer world is as it was afterwards.
TEST(WorldOwner, AFreshWorldStartsEmptyAndLeavesTheOuterOneAsItWas) {
    SceneManager::SetBuildList(
        {{"A", {[](Scene& s) { s.CreateObject("m").AddComponent<Marker>(); }}}});
    Engine::BootScene("A");
    // A single frame, so the outer world's frame count is 1 and can be told from the 0 of a fresh
    // one.
    Engine::Frame(0.5);
    World& outer = World::Current();
    Marker* outer_marker = Marker::Instance.get();
    ASSERT_NE(outer_marker, nullptr);
    EXPECT_EQ(&outer_marker->world(), &outer);
    {
        World inner;
        EXPECT_EQ(&World::Current(), &inner);
        // Checked before the inner world is given any scene, so whatever showed here would have
        // leaked in from the outer one.
        EXPECT_FALSE(SceneManager::HasActiveScene());
        EXPECT_EQ(Time::frameCount(), 0u);
        EXPECT_EQ(Marker::Instance.get(), nullptr);
        SceneManager::SetBuildList(
            {{"B", {[](Scene& s) { s.CreateObject("m").AddComponent<Marker>(); }}}});
        // Creates a second Marker, which registers itself in the same slot. The check after the
        // block shows that the outer world's entry was not overwritten.
        Engine::BootScene("B");
        ASSERT_NE(Marker::Instance.get(), nullptr);
        EXPECT_EQ(&Marker::Instance->world(), &inner);
    }
    // Leaving the block destroyed the inner world, and that alone makes the outer one current
    // again.
    EXPECT_EQ(&World::Current(), &outer);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "A");
    EXPECT_EQ(Time::frameCount(), 1u);
    EXPECT_EQ(Marker::Instance.get(), outer_marker);
}

}  // namespace
}  // namespace haul
