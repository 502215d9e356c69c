/*
 * Places simple shapes in a small scene, moves them by hand, runs frames and checks what the
 * physics world reports. In the contact tests Recorder components write into one shared list, so
 * the order of calls across objects can be checked as well as their number. A test usually moves
 * an object, runs a frame and compares the list, clearing it when earlier events would get in the
 * way. Other tests count steps, let bodies fall to rest, or sweep a ball against the static shapes
 * without any events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "physics/physics.h"

namespace haul {
namespace {

// Writes each contact as "self kind other". The list belongs to the fixture and must be set before
// the first contact, as the pointer is used unchecked.
struct Recorder : NamedComponent<Recorder> {
    static constexpr const char* kTypeName = "Recorder";
    std::vector<std::string>* out = nullptr;
    void OnTriggerEnter(GameObject& other) override {
        out->push_back(gameObject().name() + " trigger " + other.name());
    }
    void OnCollisionEnter(GameObject& other) override {
        out->push_back(gameObject().name() + " collision " + other.name());
    }
};

class Contacts : public ::testing::Test {
  protected:
    // The build list has to be in place before the boot, which runs Build; from then on the object
    // pointers are set and a test can use them without running a frame.
    void SetUp() override {
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
    }
    // Size and radius are both set whatever the shape. A box reaches 1 m to each side and 2 m to
    // front and back; a circle reaches 1 m all round.
    GameObject& Add(Scene& s, const char* name, Vec3 at, ColliderShape shape, bool trigger,
                    bool dynamic) {
        GameObject& o = s.CreateObject(name);
        o.SetPosition(at);
        Collider& c = o.AddComponent<Collider>();
        c.shape = shape;
        c.size = {2.f, 4.f};
        c.radius = 1.f;
        c.isTrigger = trigger;
        c.dynamic = dynamic;
        o.AddComponent<Recorder>().out = &events_;
        return o;
    }
    // Nothing touches at the start: along z the mover covers -2 to 2, the pickup 8 to 12 and the
    // rock 19 to 21, while the ground lies off at x 29 to 31. The order of creation matters too,
    // since contacts are reported by the order colliders were switched on.
    void Build(Scene& s) {
        s.CreateObject("World").AddComponent<PhysicsWorld>();
        mover_ = &Add(s, "mover", {0, 0, 0}, ColliderShape::Box, false, true);
        pickup_ = &Add(s, "pickup", {0, 0, 10}, ColliderShape::Box, true, false);
        rock_ = &Add(s, "rock", {0, 0, 20}, ColliderShape::Circle, false, false);
        ground_ = &Add(s, "ground", {30, 0, 0}, ColliderShape::Box, false, false);
        ground_->GetComponent<Collider>()->bottom = -1.f;
        ground_->GetComponent<Collider>()->top = 0.f;
    }
    GameObject* mover_ = nullptr;
    GameObject* pickup_ = nullptr;
    GameObject* rock_ = nullptr;
    GameObject* ground_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(Contacts, EnterIsSentToBothObjectsOnceUntilTheyPart) {
    // The mover now covers z 6.5 to 10.5 and overlaps the pickup from 8 on. A frame of 0.02 s is
    // longer than a step of 1/60 s, so each one runs at least one step; the second frame must add
    // nothing while the contact lasts.
    mover_->SetPosition({0, 0, 8.5f});
    Engine::Frame(0.02);
    Engine::Frame(0.02);
    EXPECT_EQ(events_, (std::vector<std::string>{"mover trigger pickup", "pickup trigger mover"}));
    // The frame spent apart is what ends the contact. Moving straight from 8.5 to 11 would keep
    // the two overlapping and send no new pair.
    mover_->SetPosition({0, 0, 0});
    Engine::Frame(0.02);
    mover_->SetPosition({0, 0, 11});
    Engine::Frame(0.02);
    EXPECT_EQ(events_.size(), 4u);

    events_.clear();
    mover_->SetPosition({0.5f, 0, 17.5f});  // box corner region against the circle
    Engine::Frame(0.02);
    EXPECT_EQ(events_, (std::vector<std::string>{"mover collision rock", "rock collision mover"}));
}

TEST_F(Contacts, ShapesAndHeightsDecideWhatTouches) {
    Collider& m = *mover_->GetComponent<Collider>();
    struct Case {
        Vec3 at;
        float yaw;
        const char* meets;  // nullptr: nothing
    };
    // The numbers sit just either side of touching. At z 16.9 the box ends at 18.9 and the rock
    // begins at 19; at 17.1 it ends at 19.1. Beside the rock the box starts at x 1.1, outside the
    // radius of 1, but turned by 90 degrees it starts at 0.1. Over the ground its underside is at
    // 0.4, above the top at 0; lowered by 0.5 it is at -0.1 and touches.
    const Case cases[] = {
        {{0, 0, 16.9f}, 0.f, nullptr},  // the box ends 0.1 m short of the cylinder
        {{0, 0, 17.1f}, 0.f, "rock"},
        {{2.1f, 0, 20}, 0.f, nullptr},  // beside it, the box is 1 m half wide
        {{2.1f, 0, 20}, 90.f, "rock"},  // turned, it is 2 m half long
        {{30, 0, 0}, 0.f, nullptr},     // a body riding 0.4 m up clears the plane
        {{30, -0.5f, 0}, 0.f, "ground"},
    };
    m.bottom = 0.4f;
    m.OnDisabled();  // the new height range is built when it is switched on again
    m.OnEnabled();
    for (const Case& c : cases) {
        // Parks the mover far off for a frame so that a contact from the case before ends; a
        // contact still held would not be sent again. The list is cleared only after that.
        mover_->SetPosition({-100, 0, -100});
        Engine::Frame(1.0 / 60.0);
        events_.clear();
        mover_->SetPosition(c.at);
        mover_->SetYaw(c.yaw);
        Engine::Frame(1.0 / 60.0);
        std::vector<std::string> want;
        if (c.meets)
            want = {std::string("mover collision ") + c.meets,
                    std::string(c.meets) + " collision mover"};
        EXPECT_EQ(events_, want) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
}

TEST_F(Contacts, ContactsAreReportedAfterTheStepInTheOrderCollidersWereSwitchedOn) {
    // Two movers land on the pickup in the same step: each pair speaks in a fixed order, and
    // the earlier-enabled mover's pair first, however the broadphase found them.
    GameObject& second =
        Add(SceneManager::GetActiveScene(), "second", {0, 0, -50}, ColliderShape::Box, false, true);
    Engine::Frame(1.0 / 60.0);
    // Moved in the opposite order to their creation, so the expected order cannot come from the
    // order of the moves.
    second.SetPosition({0.5f, 0, 10});
    mover_->SetPosition({-0.5f, 0, 10});
    Engine::Frame(1.0 / 60.0);
    // With two movers the earlier one speaks first. Against the pickup the mover leads even when
    // it was switched on later, as the last pair shows: the pickup is older than "second" but
    // comes after it.
    EXPECT_EQ(events_,
              (std::vector<std::string>{"mover trigger pickup", "pickup trigger mover",
                                        "mover collision second", "second collision mover",
                                        "second trigger pickup", "pickup trigger second"}));
}

TEST_F(Contacts, TheWorldStepsAtAFixedRateOfScaledTime) {
    struct Case {
        double frame;
        float scale;
        int frames;
        std::uint64_t steps;
    };
    // A step covers 1/60 s of scaled time, so 60 frames at half scale make 30 steps. The last case
    // has a full second in one frame, worth 60 steps, of which only 5 run.
    const Case cases[] = {
        {1.0 / 60.0, 1.f, 60, 60},                      // one step a frame
        {1.0 / 30.0, 1.f, 30, 60},                      // two in a long frame
        {1.0 / 120.0, 1.f, 120, 60},                    // one every other frame
        {1.0 / 60.0, 0.f, 60, 0},                       // none while time stands still
        {1.0 / 60.0, 0.5f, 60, 30},  {1.0, 1.f, 1, 5},  // a stall is not caught up in full
    };
    for (const Case& c : cases) {
        Time::SetTimeScale(c.scale);
        // The counter keeps running from case to case, so only the difference is compared.
        const std::uint64_t before = Physics::StepCount();
        for (int i = 0; i < c.frames; ++i)
            Engine::Frame(c.frame);
        EXPECT_EQ(Physics::StepCount() - before, c.steps) << c.frame << " x" << c.scale;
        // The scale is global and outlives the fixture; left at another value it would change the
        // timing of later tests.
        Time::SetTimeScale(1.f);
    }
}

TEST_F(Contacts, AStaticShapeFollowsItsObjectWhenItIsMoved) {
    rock_->SetPosition({40, 0, 40});
    // Several frames pass before the check, so the test does not demand that a static shape has
    // moved by the very next step.
    for (int i = 0; i < 3; ++i)
        Engine::Frame(1.0 / 60.0);
    events_.clear();
    mover_->SetPosition({40, 0, 38});
    Engine::Frame(1.0 / 60.0);
    EXPECT_EQ(events_, (std::vector<std::string>{"mover collision rock", "rock collision mover"}));
    // The mover covers z 16 to 20 here, and the rock used to begin at 19, so a shape left behind
    // would add another pair. The count stays at 2 because parting records nothing.
    mover_->SetPosition({0, 0, 18});  // where it stood: nothing there now
    Engine::Frame(1.0 / 60.0);
    EXPECT_EQ(events_.size(), 2u);
}

// A level's worth switched on in one frame goes in by another path than a few at a time.
TEST_F(Contacts, ALevelsWorthOfShapesSwitchedOnAtOnceAreAllThere) {
    Scene& s = SceneManager::GetActiveScene();
    std::vector<GameObject*> rocks;
    // Lays out rows of 40 at 6 m spacing, boxes at even numbers and circles at odd ones. As 40 is
    // even, a column holds one kind of shape throughout.
    for (int i = 0; i < 1500; ++i)
        rocks.push_back(&Add(s, ("r" + std::to_string(i)).c_str(),
                             {100.f + static_cast<float>(i % 40) * 6.f, 0.f,
                              100.f + static_cast<float>(i / 40) * 6.f},
                             i % 2 ? ColliderShape::Circle : ColliderShape::Box, false, false));
    // Switched off before the first frame, so this one must be left out when the rest go in
    // together.
    rocks[700]->GetComponent<Collider>()->SetEnabled(false);
    Engine::Frame(1.0 / 60.0);
    // Checks the first and last shapes, the disabled one and its direct neighbour, so a slip that
    // drops or shifts entries around the gap would show.
    for (int i : {0, 699, 700, 1499}) {
        events_.clear();
        const Vec3 at = rocks[static_cast<std::size_t>(i)]->position();
        // The offset lets the mover touch just the shape asked for. For r0 at z 100 it covers 99.5
        // to 103.5, and the box in the next row begins at 104; neighbours in the same row are 6 m
        // away.
        mover_->SetPosition({at.x, 0.f, at.z + 1.5f});
        Engine::Frame(1.0 / 60.0);
        const std::string name = "r" + std::to_string(i);
        if (i == 700) {
            EXPECT_TRUE(events_.empty()) << name;
        } else {
            EXPECT_EQ(events_, (std::vector<std::string>{"mover collision " + name,
                                                         name + " collision mover"}));
        }
        mover_->SetPosition({0, 0, 0});
        Engine::Frame(1.0 / 60.0);
    }
}

TEST_F(Contacts, ADisabledColliderMeetsNothing) {
    pickup_->GetComponent<Collider>()->SetEnabled(false);
    mover_->SetPosition({0, 0, 10});
    Engine::Frame(0.02);
    EXPECT_TRUE(events_.empty());
    // The mover already stands inside the pickup, so switching it on counts as a new contact
    // although nothing moved.
    pickup_->GetComponent<Collider>()->SetEnabled(true);
    Engine::Frame(0.02);
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(Contacts, ABodyFallsOntoTheGroundAndComesToRest) {
    GameObject& load = SceneManager::GetActiveScene().CreateObject("load");
    // Far along z from the "ground" object, which covers only z -2 to 2, so the body lands on the
    // world's own ground at height 0.
    load.SetPosition({30, 3, 40});
    Collider& c = load.AddComponent<Collider>();
    c.size = {2.f, 2.f};
    c.top = 1.f;
    RigidBody& rb = load.AddComponent<RigidBody>();
    rb.SetVelocity({1, 0, 0});
    for (int i = 0; i < 300; ++i)
        Engine::Frame(1.0 / 60.0);
    EXPECT_TRUE(rb.resting());
    EXPECT_NEAR(load.position().y, 0.f, 0.05f);
    // It must drift sideways a little and then be stopped: 5 seconds at an unbraked 1 m/s would
    // carry it to x 35.
    EXPECT_GT(load.position().x, 30.2f);
    EXPECT_LT(load.position().x, 32.f);
    EXPECT_NEAR(PitchOf(load.rotation()), 0.f, 1.f);  // settled flat
}

TEST_F(Contacts, ABodyBelowTheGroundIsPutBackAndThatIsLoggedOnce) {
    std::vector<std::string> logged;
    // The line is a view, so it is copied into a string of its own here. The sink holds a
    // reference to the local list and has to be removed before the test ends.
    Log::SetSink([&logged](LogLevel, std::string_view line) { logged.emplace_back(line); });
    GameObject& load = SceneManager::GetActiveScene().CreateObject("crate");
    load.AddComponent<Collider>();
    load.AddComponent<RigidBody>();
    // The second round must be put right as well but add no line, which shows that only the
    // message is limited to once.
    for (int round = 0; round < 2; ++round) {
        load.SetPosition({5, -40, 5});
        for (int i = 0; i < 120; ++i)
            Engine::Frame(1.0 / 60.0);
        EXPECT_NEAR(load.position().y, 0.f, 0.05f);
        EXPECT_NEAR(load.position().x, 5.f, 0.2f);  // where it was, on the ground
    }
    Log::SetSink({});
    EXPECT_EQ(logged,
              (std::vector<std::string>{"physics: crate fell below the ground and was put back"}));
}

// A ball swept against the static shapes: the valley's long wall, a rock, a barrier turned
// across the way; a trigger, a mover and the ground are never in the way.
class Sweeps : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::SetBuildList({{"Test", {[](Scene& s) {
                                         s.CreateObject("World").AddComponent<PhysicsWorld>();
                                         // Returns the collider so that the caller can still
                                         // change its shape, size and flags; this has to happen
                                         // before the first step below.
                                         auto add = [&s](const char* name, Vec3 at, float yaw) {
                                             GameObject& o = s.CreateObject(name);
                                             o.SetPosition(at);
                                             o.SetYaw(yaw);
                                             return &o.AddComponent<Collider>();
                                         };
                                         // Covers x -232 to -228 and z -62 to 472, so the sweeps
                                         // at z 260 meet its long face at x -228, well away from
                                         // its middle and its ends.
                                         Collider* wall = add("wall", {-230.f, 0.f, 205.f}, 0.f);
                                         wall->size = {4.f, 534.f};
                                         wall->top = 6.f;
                                         Collider* rock = add("rock", {0.f, 0.f, 20.f}, 0.f);
                                         rock->shape = ColliderShape::Circle;
                                         rock->radius = 2.f;
                                         rock->top = 3.f;
                                         Collider* bar = add("barrier", {40.f, 0.f, 0.f}, 45.f);
                                         bar->size = {2.f, 8.f};
                                         add("pickup", {0.f, 0.f, -20.f}, 0.f)->isTrigger = true;
                                         add("mover", {0.f, 0.f, -40.f}, 0.f)->dynamic = true;
                                     }}}});
        Engine::BootScene("Test");
        Physics::Step();  // builds the shapes
    }
};

// A share of 1 means the ball gets the whole way. A path of no length also gives 1, so a caller
// need not treat it apart.
TEST_F(Sweeps, ABallStopsAtTheFirstStaticShapeOnItsWay) {
    struct Case {
        const char* what;
        Vec3 from, to;
        float radius;
        float share;  // of the way it gets
    };
    // On the steep slope the ball's centre is at about 5.5 when it meets the wall, still below the
    // top at 6, so climbing does not change the share. The rock begins at z 18: 8 m from the start
    // less 0.5 makes 7.5 of 20. Passing at x 3 leaves 1 m to its side, more than the radius. The
    // barrier is 1 m half thick, and turned by 45 degrees that is the root of 2 along x.
    const Case cases[] = {
        // From beside the wall out over it, at several slopes: 4 m of the 9.5 to its face,
        // less the ball's radius.
        {"wall, low", {-224.f, 2.f, 260.f}, {-233.5f, 5.75f, 260.f}, 0.6f, 3.4f / 9.5f},
        {"wall, rising", {-224.f, 2.f, 260.f}, {-233.5f, 8.75f, 260.f}, 0.6f, 3.4f / 9.5f},
        {"wall, steep", {-224.f, 2.f, 260.f}, {-233.5f, 11.75f, 260.f}, 0.6f, 3.4f / 9.5f},
        {"over the wall's top", {-224.f, 8.f, 260.f}, {-236.f, 8.f, 260.f}, 0.6f, 1.f},
        {"rock", {0.f, 1.f, 10.f}, {0.f, 1.f, 30.f}, 0.5f, 7.5f / 20.f},
        {"past the rock", {3.f, 1.f, 10.f}, {3.f, 1.f, 30.f}, 0.5f, 1.f},
        {"over the rock", {0.f, 4.f, 10.f}, {0.f, 4.f, 30.f}, 0.5f, 1.f},
        {"barrier turned across",
         {30.f, 1.f, 0.f},
         {50.f, 1.f, 0.f},
         0.f,
         (10.f - std::sqrt(2.f)) / 20.f},
        {"trigger", {0.f, 1.f, -10.f}, {0.f, 1.f, -30.f}, 0.5f, 1.f},
        {"mover", {0.f, 1.f, -30.f}, {0.f, 1.f, -50.f}, 0.5f, 1.f},
        {"down into the ground", {100.f, 5.f, 0.f}, {100.f, -5.f, 0.f}, 0.5f, 1.f},
        {"no way at all", {0.f, 1.f, 10.f}, {0.f, 1.f, 10.f}, 0.5f, 1.f},
    };
    // The tolerance is a share of the path, so on a 20 m sweep it allows 2 cm.
    for (const Case& c : cases)
        EXPECT_NEAR(Physics::SweepStatic(c.from, c.to, c.radius), c.share, 1e-3f) << c.what;
}

}  // namespace
}  // namespace haul
