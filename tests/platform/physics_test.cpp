/*
 * Checks contact detection, obstacle queries and free fall in a small scene built afresh for each
 * test. SetUp clears the engine and physics state, registers Build and boots the scene; most tests
 * then move objects by hand and run frames. Objects made by Add carry a Recorder that appends to
 * the shared events_ list, so a test can read back who was told of which contact and in what
 * order. Two tests run no frames and query the colliders directly with proposed poses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace haul {
namespace {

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
    void SetUp() override {
        Engine::Reset();
        Physics::Reset();
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
    }
    void TearDown() override {
        // The recorders point into events_, so the scene is reset while the fixture still exists.
        Engine::Reset();
        Physics::Reset();
    }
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
        // Recorder writes through out without a null check, so it is set before any frame can
        // deliver a contact.
        o.AddComponent<Recorder>().out = &events_;
        return o;
    }
    // Boxes are 2 m wide and 4 m long, so along z the mover covers -2 to 2, the pickup 8 to 12 and
    // the rock 19 to 21. Nothing touches at the start, and the tests' positions rely on these
    // gaps.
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
    mover_->SetPosition({0, 0, 8.5f});
    Engine::Frame(0.02);
    Engine::Frame(0.02);
    EXPECT_EQ(events_, (std::vector<std::string>{"mover trigger pickup", "pickup trigger mover"}));
    // At z 0 the mover's front is at 2, well short of the pickup at 8, so the move to 11 is a new
    // contact and adds two more events. Parting itself records nothing, as Recorder handles only
    // the enter calls.
    mover_->SetPosition({0, 0, 0});
    Engine::Frame(0.02);
    mover_->SetPosition({0, 0, 11});
    Engine::Frame(0.02);
    EXPECT_EQ(events_.size(), 4u);

    events_.clear();
    // The front edge is at z 19.5, half a metre from the rock's centre and within its 1 m radius.
    mover_->SetPosition({0.5f, 0, 17.5f});  // box corner region against the circle
    Engine::Frame(0.02);
    EXPECT_EQ(events_, (std::vector<std::string>{"mover collision rock", "rock collision mover"}));
}

TEST_F(Contacts, ShapesAndHeightsDecideOverlap) {
    Collider& m = *mover_->GetComponent<Collider>();
    Collider& rock = *rock_->GetComponent<Collider>();
    Collider& ground = *ground_->GetComponent<Collider>();
    struct Case {
        Vec3 at;
        float yaw;
        const Collider* other;
        bool meets;
    };
    // At x 2.1 the box's near side is at 1.1 and the circle ends at 1; turned by 90 degrees that
    // side moves to 0.1.
    const Case cases[] = {
        {{0, 0, 16.9f}, 0.f, &rock, false},  // the box ends 0.1 m short of the circle
        {{0, 0, 17.1f}, 0.f, &rock, true},
        {{2.1f, 0, 20}, 0.f, &rock, false},  // beside it, the box is 1 m half wide
        {{2.1f, 0, 20}, 90.f, &rock, true},  // turned, it is 2 m half long
        {{30, 0, 0}, 0.f, &ground, false},   // a body riding 0.4 m up clears the plane
        {{30, -0.5f, 0}, 0.f, &ground, true},
    };
    // Heights are relative to the pose: at y -0.5 the underside is at -0.1, just below the
    // ground's top at 0.
    m.bottom = 0.4f;
    for (const Case& c : cases)
        EXPECT_EQ(m.OverlapsAt(c.at, c.yaw, *c.other), c.meets) << c.at.x << " " << c.at.z;
    m.bottom = 0.f;
    EXPECT_TRUE(m.OverlapsAt({30, 0, 0}, 0.f, ground));  // resting on the plane counts
}

TEST_F(Contacts, BlockerReportsSolidObstaclesButNotTriggersOrWhatItAlreadyTouches) {
    Collider& m = *mover_->GetComponent<Collider>();
    EXPECT_EQ(Physics::Blocker(m, {0, 0, 10}, 0.f), nullptr);  // the pickup is a trigger
    EXPECT_EQ(Physics::Blocker(m, {0, 0, 18}, 0.f), rock_->GetComponent<Collider>());
    // At z 18 the front is at 20, the rock's own centre, so the two already overlap when the step
    // back is queried.
    mover_->SetPosition({0, 0, 18});
    EXPECT_EQ(Physics::Blocker(m, {0, 0, 17}, 0.f), nullptr);  // backing out is free
}

TEST_F(Contacts, ADisabledColliderMeetsNothing) {
    pickup_->GetComponent<Collider>()->SetEnabled(false);
    mover_->SetPosition({0, 0, 10});
    Engine::Frame(0.02);
    EXPECT_TRUE(events_.empty());
    pickup_->GetComponent<Collider>()->SetEnabled(true);
    Engine::Frame(0.02);
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(Contacts, AFreeBodyFallsOntoTheGroundAndStops) {
    GameObject& load = SceneManager::GetActiveScene().CreateObject("load");
    load.SetPosition({30, 2, 0});
    FreeBody& fb = load.AddComponent<FreeBody>();
    fb.velocity = {1, 0, 0};
    // Sixty frames are one second. Drifting at 1 m/s throughout would reach x 31, so ending below
    // that shows the sideways motion stopped on landing.
    for (int i = 0; i < 60; ++i)
        Engine::Frame(1.0 / 60.0);
    EXPECT_TRUE(fb.resting);
    EXPECT_FLOAT_EQ(load.position().y, 0.f);
    EXPECT_GT(load.position().x, 30.5f);
    EXPECT_LT(load.position().x, 31.f);
}

}  // namespace
}  // namespace haul
