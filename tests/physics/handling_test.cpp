#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/world.h"
#include "physics/physics.h"
#include "physics/vehicle.h"

namespace haul {
namespace {

// What a turn held at a steady throttle does to the truck, watched for four seconds.
struct Turn {
    float lateralG = 0.f;  // the most, in g
    float roll = 0.f;      // the most, degrees
    float tipRisk = 0.f;
    float slide = 0.f;
    float tippedAt = -1.f;  // seconds into the turn the truck went past 60° of roll
    float warnedAt = -1.f;  // first moment of a clear lean with the weight well across
};

class Handling : public ::testing::Test {
  protected:
    void SetUp() override { Boot(); }
    void TearDown() override { fresh_.reset(); }
    void Boot() {
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
        Engine::Frame(1.0 / 60.0);
    }
    void Build(Scene& s) {
        PhysicsWorld& world = s.CreateObject("World").AddComponent<PhysicsWorld>();
        world.openGround = openGround_;
        GameObject& road = s.CreateObject("road");
        road.SetPosition({0.f, 0.f, 0.f});
        Collider& rc = road.AddComponent<Collider>();
        rc.size = {12.f, 4000.f};
        rc.isTrigger = true;
        rc.bottom = -3.f;
        rc.top = -2.f;
        road.AddComponent<GroundPatch>();  // all of the grip, no drag
        GameObject& t = s.CreateObject("truck");
        Collider& body = t.AddComponent<Collider>();
        body.size = {2.6f, 8.f};
        body.bottom = 0.4f;
        body.top = 3.4f;
        body.dynamic = true;
        truck_ = &t.AddComponent<Vehicle>();
        truck_->body = &body;
        truck_->semiAutomaticGear = true;
        GameObject& holder = t.AddChild("holder");
        holder.SetLocalPosition({0.f, 1.6f, -1.5f});
        carrier_ = &holder.AddComponent<LoadCarrier>();
        carrier_->vehicle = truck_;
        GameObject& load = holder.AddChild("load");
        Collider& lc = load.AddComponent<Collider>();
        lc.size = {2.2f, 4.f};
        lc.top = 1.2f;
        lc.SetEnabled(false);
        load_ = &load;
    }
    // A fresh world in front of the test's own, for the next case.
    void Restart() {
        fresh_.reset();
        fresh_ = std::make_unique<World>();
        Boot();
    }
    void Drive(float seconds, float throttle, float steer = 0.f, float brake = 0.f) {
        DrivingInput::Set(throttle, steer, brake);
        for (int i = 0; i < static_cast<int>(seconds * 60.f + 0.5f); ++i)
            Engine::Frame(1.0 / 60.0);
    }
    // Loaded, on the road, held at `kmh`.
    void Cruise(float kmh, float x = 0.f) {
        load_->SetActive(true);
        truck_->maxForwardSpeed = kmh / 3.6f;
        truck_->Teleport({x, 0.f, -1900.f}, 0.f);
        Drive(40.f, 1.f);
        ASSERT_NEAR(truck_->speed() * 3.6f, kmh, 1.f);
    }
    // Full throttle against the truck's cap, or a foot holding `hold` m/s.
    Turn HoldTurn(float steer, float hold = -1.f) {
        Turn t;
        for (int i = 0; i < 240; ++i) {
            const float throttle =
                hold < 0.f ? 1.f : std::clamp(2.f * (hold - truck_->speed()), 0.f, 1.f);
            Drive(1.f / 60.f, throttle, steer);
            const float roll = std::fabs(RollOf(truck_->gameObject().rotation()));
            t.lateralG = std::max(t.lateralG, std::fabs(truck_->lateralAcceleration()) / 9.81f);
            t.roll = std::max(t.roll, roll);
            t.tipRisk = std::max(t.tipRisk, truck_->tipRisk());
            t.slide = std::max(t.slide, truck_->slide());
            const float now = static_cast<float>(i) / 60.f;
            if (t.warnedAt < 0.f && roll > 4.f && truck_->tipRisk() > 0.7f) t.warnedAt = now;
            if (t.tippedAt < 0.f && roll > 60.f) t.tippedAt = now;
        }
        return t;
    }
    std::unique_ptr<World> fresh_;
    Surface openGround_{};
    Vehicle* truck_ = nullptr;
    LoadCarrier* carrier_ = nullptr;
    GameObject* load_ = nullptr;
};

// A loaded truck leans and carries its weight over to the outer wheels more the harder it
// turns; its tyres let go before it tips at ordinary speeds, and only a reckless turn rolls
// it, after seconds of lean and sliding.
TEST_F(Handling, TurnsLeanMoreWithSpeedAndOnlyARecklessOneRollsAfterWarnings) {
    struct Case {
        float kmh, steer;
        float minG, maxG;        // the most sideways pull
        float minRoll, maxRoll;  // degrees, while upright
        bool tips;
    };
    const Case cases[] = {
        {30.f, 0.5f, 0.2f, 0.35f, 1.5f, 3.f, false},  // a bend at town speed
        {50.f, 0.5f, 0.4f, 0.55f, 3.f, 5.f, false},
        {50.f, 1.f, 0.65f, 0.8f, 5.f, 7.5f, false},  // full lock: past the tyres' grip
        {60.f, 1.f, 0.65f, 0.85f, 5.f, 8.f, false},
        {70.f, 0.5f, 0.6f, 0.8f, 5.f, 8.f, false},
        {70.f, 1.f, 0.f, 2.f, 0.f, 180.f, true},  // reckless
        {85.f, 0.5f, 0.f, 2.f, 0.f, 180.f, true},
    };
    for (const Case& c : cases) {
        Restart();
        Cruise(c.kmh);
        const Turn t = HoldTurn(c.steer);
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h, steer " << c.steer << ": " << t.lateralG
                                        << " g, roll " << t.roll << ", tip risk " << t.tipRisk
                                        << ", slide " << t.slide << ", tipped at " << t.tippedAt);
        EXPECT_EQ(t.tippedAt >= 0.f, c.tips);
        if (c.tips) {
            // Leaning hard with the weight on the outer wheels, and sliding, for well over a
            // second before it goes.
            ASSERT_GE(t.warnedAt, 0.f);
            EXPECT_GE(t.tippedAt - t.warnedAt, 1.f);
            EXPECT_GT(t.slide, 0.3f);
            // The load went with it, over the side or as it rolled, and the reason says so.
            EXPECT_EQ(carrier_->loadCount(), 0);
            const std::string& cause = carrier_->lossCause();
            EXPECT_TRUE(cause.rfind("rolled at ", 0) == 0 ||
                        cause.rfind("took a turn too fast at ", 0) == 0)
                << cause;
            continue;
        }
        EXPECT_GE(t.lateralG, c.minG);
        EXPECT_LE(t.lateralG, c.maxG);
        EXPECT_GE(t.roll, c.minRoll);
        EXPECT_LE(t.roll, c.maxRoll);
        if (c.steer == 1.f) {
            EXPECT_GT(t.slide, 0.15f);  // the tyres squeal: full lock asks more than they give
            EXPECT_GT(t.tipRisk, 0.85f);
        } else {
            EXPECT_LT(t.slide, 0.15f);
            EXPECT_EQ(carrier_->loadCount(), 1);  // held full lock costs the load (below)
        }
    }
}

// Let go of the steering and the wheels come back over most of a second, not at once; turning
// in takes half a second too.
TEST_F(Handling, SteeringTurnsInAndComesBackAtARate) {
    Cruise(40.f);
    DrivingInput::Set(1.f, 1.f, 0.f);
    Engine::Frame(1.0 / 60.0);
    EXPECT_LT(truck_->steerAngle(), 2.f);
    Drive(1.f, 1.f, 1.f);
    const float lock = truck_->steerAngle();
    EXPECT_NEAR(lock, truck_->maxSteerAngle / (1.f + 40.f / 3.6f / truck_->steerNarrowSpeed), 0.5f);
    struct Mark {
        float seconds, least, most;  // share of the lock still on
    };
    const Mark marks[] = {{0.2f, 0.7f, 0.85f}, {0.45f, 0.45f, 0.6f}, {0.7f, 0.15f, 0.3f}};
    float at = 0.f;
    for (const Mark& m : marks) {
        Drive(m.seconds - at, 1.f, 0.f);
        at = m.seconds;
        EXPECT_GE(truck_->steerAngle() / lock, m.least) << m.seconds;
        EXPECT_LE(truck_->steerAngle() / lock, m.most) << m.seconds;
    }
    Drive(0.3f, 1.f, 0.f);
    EXPECT_NEAR(truck_->steerAngle(), 0.f, 0.01f);  // straight within the return time
}

// Grass and ploughed fields give less grip and hold the truck back: it is slower there and
// slides sooner in a turn.
TEST_F(Handling, FieldAndVergeAreSlowerAndLooserThanTheRoad) {
    struct Ground {
        const char* name;
        Surface surface;
        float x;  // where the truck drives: on the road or beside it
    };
    const Ground grounds[] = {
        {"road", {0.7f, 1.5f}, 0.f}, {"verge", {0.7f, 1.5f}, 60.f}, {"field", {0.5f, 3.f}, 60.f}};
    float top[3] = {}, grip[3] = {}, slide[3] = {};
    for (int g = 0; g < 3; ++g) {
        openGround_ = grounds[g].surface;
        Restart();
        load_->SetActive(true);
        truck_->maxForwardSpeed = 25.f;
        truck_->Teleport({grounds[g].x, 0.f, -1900.f}, 0.f);
        Drive(60.f, 1.f);
        top[g] = truck_->speed() * 3.6f;
        Restart();
        load_->SetActive(true);
        truck_->Teleport({grounds[g].x, 0.f, -1900.f}, 0.f);
        // A driver's foot holding 20 km/h on the truck's own gearbox.
        for (int i = 0; i < 30 * 60; ++i)
            Drive(1.f / 60.f, std::clamp(2.f * (20.f / 3.6f - truck_->speed()), 0.f, 1.f));
        ASSERT_NEAR(truck_->speed() * 3.6f, 20.f, 2.f) << grounds[g].name;
        const Turn t = HoldTurn(1.f, 20.f / 3.6f);
        grip[g] = t.lateralG;
        slide[g] = t.slide;
    }
    EXPECT_NEAR(top[0], 90.f, 1.f);  // the road: the truck's own top speed
    EXPECT_LT(top[1], top[0] * 0.85f);
    EXPECT_LT(top[2], top[1] * 0.8f);
    // The same turn at 20 km/h: the road holds it, softer ground lets the tyres slide.
    EXPECT_LT(slide[0], 0.05f);
    EXPECT_GT(slide[1], slide[0] + 0.1f);
    EXPECT_GT(slide[2], slide[1] + 0.1f);
    EXPECT_LE(grip[2], grip[0]);
}

// Braking dips the nose: more the harder the brakes, and it settles once the truck stands.
TEST_F(Handling, BrakingPitchesTheCabForward) {
    float dip[2] = {};
    const float brakes[2] = {0.3f, 1.f};
    for (int b = 0; b < 2; ++b) {
        Restart();
        Cruise(50.f);
        for (int i = 0; i < 180; ++i) {
            Drive(1.f / 60.f, 0.f, 0.f, brakes[b]);
            dip[b] = std::min(dip[b], PitchOf(truck_->gameObject().rotation()));
        }
        if (brakes[b] == 1.f) {  // stopped: the body settles back on its springs
            EXPECT_NEAR(truck_->speed(), 0.f, 0.05f);
            EXPECT_LT(std::fabs(PitchOf(truck_->gameObject().rotation())), 0.3f);
        }
    }
    EXPECT_LT(dip[0], -0.25f);
    EXPECT_GT(dip[0], -0.8f);
    EXPECT_LT(dip[1], -1.1f);  // nose down
    EXPECT_GT(dip[1], -3.f);
}

// The load lies on the bed: a hard stop slides it up to the cab wall, a gentle one does not
// move it; either way it stays on.
TEST_F(Handling, TheLoadShiftsUnderHardBrakingAndStaysPutUnderGentleDriving) {
    struct Case {
        float brake;
        bool shifts;
    };
    for (const Case c : {Case{0.3f, false}, Case{1.f, true}}) {
        Restart();
        Cruise(50.f);
        const Vec3 before = load_->transform().localPosition;
        EXPECT_GT(carrier_->security(), 0.99f);
        int slides = carrier_->shiftCount();
        Drive(5.f, 0.f, 0.f, c.brake);
        Drive(2.f, 0.f);
        const Vec3 after = load_->transform().localPosition;
        SCOPED_TRACE(testing::Message() << "brake " << c.brake << ": moved " << after.z - before.z
                                        << " m, security " << carrier_->security());
        EXPECT_EQ(carrier_->loadCount(), 1);
        EXPECT_EQ(load_->parent(), carrier_->owner());
        if (c.shifts) {
            EXPECT_NEAR(after.z - before.z, carrier_->frontRoom, 0.03f);  // against the cab
            EXPECT_GT(carrier_->shiftCount(), slides);
            EXPECT_LT(carrier_->security(), 0.95f);
            EXPECT_GT(carrier_->security(), 0.6f);  // the cab wall holds it
        } else {
            EXPECT_NEAR(after.z - before.z, 0.f, 0.01f);
            EXPECT_EQ(carrier_->shiftCount(), slides);
            EXPECT_GT(carrier_->security(), 0.99f);
        }
    }
}

// Cornering hard presses the load on the outer side, which gives by and by: the gauge falls
// for seconds before the load goes over. A town-speed bend does not move it.
TEST_F(Handling, HardCorneringStrainsTheSideUntilTheLoadGoesOver) {
    struct Case {
        float kmh, steer;
        bool lost;
    };
    for (const Case c : {Case{30.f, 0.5f, false}, Case{40.f, 1.f, false}, Case{50.f, 1.f, true}}) {
        Restart();
        Cruise(c.kmh);
        float low = 1.f, warned_at = -1.f, lost_at = -1.f;
        for (int i = 0; i < 240 && lost_at < 0.f; ++i) {
            Drive(1.f / 60.f, 1.f, c.steer);
            const float now = static_cast<float>(i) / 60.f;
            low = std::min(low, carrier_->security());
            if (warned_at < 0.f && carrier_->security() < 0.4f) warned_at = now;
            if (carrier_->loadCount() == 0) lost_at = now;
        }
        SCOPED_TRACE(testing::Message() << c.kmh << " km/h steer " << c.steer << ": lowest " << low
                                        << ", warned " << warned_at << ", lost " << lost_at);
        EXPECT_EQ(lost_at >= 0.f, c.lost);
        if (c.lost) {
            EXPECT_GE(warned_at, 0.f);
            EXPECT_GE(lost_at - warned_at, 0.8f);
            EXPECT_EQ(carrier_->lossCause().rfind("took a turn too fast at ", 0), 0u)
                << carrier_->lossCause();
            EXPECT_EQ(RollOf(truck_->gameObject().rotation()) > 60.f, false);  // still upright
        } else if (c.steer < 1.f) {
            EXPECT_GT(low, 0.99f);
        }
    }
}

}  // namespace
}  // namespace haul
