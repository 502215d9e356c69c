#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/input.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "ui/ui.h"

namespace haul {
namespace {

class Truck : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
        Engine::Frame(1.0 / 60.0);
    }
    void Build(Scene& s) {
        s.CreateObject("World").AddComponent<PhysicsWorld>();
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
        lc.top = 1.f;
        lc.SetEnabled(false);
        load_ = &load;

        GameObject& wall = s.CreateObject("wall");
        wall.SetPosition({0.f, 0.f, 200.f});
        Collider& wc = wall.AddComponent<Collider>();
        wc.size = {40.f, 2.f};
        wc.top = 4.f;
        GameObject& rock = s.CreateObject("rock");
        rock.SetPosition({300.f, 0.f, 100.f});
        Collider& rc = rock.AddComponent<Collider>();
        rc.shape = ColliderShape::Circle;
        rc.radius = 2.5f;
        rc.top = 3.f;

        GameObject& lever = s.CreateObject("lever");
        AddRect(lever);
        slider_ = &lever.AddComponent<Slider>();
        GearLever& gl = lever.AddComponent<GearLever>();
        gl.scrollbar = slider_;
        gl.report = [this](GearLever::Position p) { reports_.push_back(p); };
    }
    void Drive(float seconds, float throttle, float steer = 0.f, float brake = 0.f) {
        DrivingInput::Set(throttle, steer, brake);
        for (int i = 0; i < static_cast<int>(seconds * 60.f + 0.5f); ++i)
            Engine::Frame(1.0 / 60.0);
    }
    void Place(Vec3 at, float yaw) { truck_->Teleport(at, yaw); }

    Vehicle* truck_ = nullptr;
    LoadCarrier* carrier_ = nullptr;
    GameObject* load_ = nullptr;
    Slider* slider_ = nullptr;
    std::vector<GearLever::Position> reports_;
};

TEST_F(Truck, ReachesAndHoldsItsTopSpeedBrakesToAStopAndReversesSlowly) {
    for (float top : {20.f, 28.f}) {
        truck_->maxForwardSpeed = top;
        Place({-300.f, 0.f, -300.f}, 0.f);
        Drive(40.f, 1.f);
        EXPECT_NEAR(truck_->speed(), top, 0.3f) << top;
        Drive(10.f, 1.f);  // held there, not creeping past it
        EXPECT_NEAR(truck_->speed(), top, 0.3f) << top;
        EXPECT_GT(truck_->gameObject().position().z, -300.f + 600.f);
        EXPECT_NEAR(truck_->gameObject().position().x, -300.f, 0.1f);  // straight on
        Drive(8.f, 0.f, 0.f, 1.f);
        EXPECT_NEAR(truck_->speed(), 0.f, 0.05f) << top;  // brakes hold it at a standstill
    }
    slider_->SetValue(1.f);
    Drive(20.f, 1.f);
    EXPECT_EQ(truck_->currentGear, -1);
    EXPECT_NEAR(truck_->speed(), -truck_->maxReverseSpeed, 0.3f);
    EXPECT_GE(truck_->speed(), -truck_->maxReverseSpeed - 0.05f);
}

TEST_F(Truck, TurnsOnAHeavyTrucksCircle) {
    truck_->maxForwardSpeed = 4.f;
    Place({-300.f, 0.f, -300.f}, 0.f);
    Drive(3.f, 0.5f);
    Drive(4.f, 0.5f, 1.f);
    // Full lock at walking pace: the turning circle of a long wheelbase, not a car's.
    const float yaw0 = truck_->gameObject().yaw();
    const float v = std::fabs(truck_->speed());
    Drive(0.5f, 0.5f, 1.f);
    const float rate = DegToRad(truck_->gameObject().yaw() - yaw0) / 0.5f;
    const float radius = v / rate;
    EXPECT_GT(radius, 7.f);
    EXPECT_LT(radius, 40.f);
    Drive(1.f, 0.f, -1.f);
    EXPECT_LT(truck_->steerAngle(), 0.f);  // the wheels turn over at a bounded rate
    EXPECT_LT(truck_->wheels()[0].steerDegrees, 0.f);
    EXPECT_FLOAT_EQ(truck_->wheels()[2].steerDegrees, 0.f);  // the rear pair does not steer
}

TEST_F(Truck, AParkedTruckKeepsItsPlaceExactlyUntilItIsDriven) {
    const Vec3 at{12.25f, 0.f, -40.5f};
    Place(at, 271.5f);
    Drive(5.f, 0.f, 1.f);       // steering and braking alone do not move it
    Drive(1.f, 0.f, 0.f, 1.f);  // nor does the brake
    EXPECT_EQ(truck_->gameObject().position(), at);
    EXPECT_EQ(truck_->gameObject().yaw(), 271.5f);
    EXPECT_EQ(truck_->speed(), 0.f);
    EXPECT_TRUE(truck_->parked());
    for (const WheelState& w : truck_->wheels())
        EXPECT_EQ(w.suspension, 0.f);
    Drive(1.f, 1.f);
    EXPECT_FALSE(truck_->parked());
    EXPECT_GT(truck_->speed(), 0.5f);
}

// Rolling over takes a loaded truck and a reckless turn (handling_test.cpp).
TEST_F(Truck, StaysUprightThroughFullLockUpToTownSpeeds) {
    struct Case {
        float speed;
        bool rolls;
    };
    const Case cases[] = {{3.f, false}, {8.f, false}, {14.f, false}};
    for (const Case& c : cases) {
        truck_->maxForwardSpeed = c.speed;
        Place({-300.f, 0.f, -300.f}, 0.f);
        Drive(30.f, 1.f);
        ASSERT_NEAR(truck_->speed(), c.speed, 0.5f);
        float worst = 0.f;
        for (int i = 0; i < 40; ++i) {  // thrown into full lock, held for four seconds
            Drive(0.1f, 1.f, 1.f);
            worst = std::max(worst, std::fabs(RollOf(truck_->gameObject().rotation())));
        }
        EXPECT_EQ(worst > 60.f, c.rolls) << c.speed << " m/s, worst roll " << worst;
        if (!c.rolls) {
            EXPECT_LT(worst, 10.f) << c.speed;
        }
    }
}

TEST_F(Truck, GearChangeTakesAMomentAndNeutralDoesNotDrive) {
    Place({-300.f, 0.f, -300.f}, 0.f);
    truck_->StartGearChange(-1);
    Drive(0.2f, 1.f);
    EXPECT_TRUE(truck_->changingGear);
    EXPECT_FLOAT_EQ(truck_->speed(), 0.f);  // the clutch is out
    Drive(0.2f, 1.f);
    EXPECT_FALSE(truck_->changingGear);
    EXPECT_EQ(truck_->currentGear, -1);

    slider_->SetValue(0.5f);
    EXPECT_TRUE(truck_->NGear);
    float before = truck_->speed();
    Drive(1.f, 1.f);
    EXPECT_LE(std::fabs(truck_->speed()), std::fabs(before));  // rolls out, no drive
}

TEST_F(Truck, LeverReportsPositionChangesOnly) {
    struct Step {
        float value;
        int gear_after;  // after the change has engaged
        bool neutral;
        std::size_t reports;
    };
    // Each letter holds the third of the track nearest its notch.
    const Step steps[] = {
        {0.2f, 0, false, 0},   // drive to drive: nothing
        {0.8f, -1, false, 1},  // R short of the very end
        {0.99f, -1, false, 1}, {0.6f, -1, true, 2}, {0.3f, -1, true, 2}, {0.2f, 0, false, 3},
    };
    for (const Step& s : steps) {
        slider_->SetValue(s.value);
        Drive(0.5f, 0.f);
        EXPECT_EQ(truck_->currentGear, s.gear_after) << s.value;
        EXPECT_EQ(truck_->NGear, s.neutral) << s.value;
        EXPECT_EQ(reports_.size(), s.reports) << s.value;
        // The knob settles on the notch of the letter it chose.
        EXPECT_FLOAT_EQ(slider_->value(), truck_->NGear      ? 0.5f
                                          : s.gear_after < 0 ? 1.f
                                                             : 0.f)
            << s.value;
    }
    EXPECT_EQ(reports_, (std::vector<GearLever::Position>{GearLever::Reverse, GearLever::Neutral,
                                                          GearLever::Drive}));
}

TEST_F(Truck, ASoftBumpKeepsTheLoadAndACrashThrowsItOffAndBouncesTheTruck) {
    load_->SetActive(true);
    float hardest = 0.f, shook = 0.f;
    truck_->onImpact.push_back([&](float v) {
        hardest = std::max(hardest, v);
        shook = std::max(shook, truck_->shake());
    });
    truck_->maxForwardSpeed = 1.5f;
    Place({0.f, 0.f, 185.f}, 0.f);
    Drive(10.f, 0.3f);  // creeps into the wall
    EXPECT_LT(truck_->gameObject().position().z, 200.f - 1.f - 4.f + 0.05f);
    EXPECT_EQ(hardest, 0.f);
    EXPECT_EQ(load_->parent(), carrier_->owner());  // a soft bump keeps the load
    EXPECT_EQ(carrier_->loadCount(), 1);
    EXPECT_EQ(carrier_->lossCause(), "");

    truck_->maxForwardSpeed = 22.f;
    Place({300.f, 0.f, -60.f}, 0.f);
    Drive(20.f, 1.f);  // into the rock at full speed
    EXPECT_GE(hardest, truck_->hardImpactSpeed);
    EXPECT_EQ(shook, 1.f);
    EXPECT_LT(truck_->gameObject().position().z, 100.f - 2.5f - 4.f + 0.5f);
    EXPECT_EQ(load_->parent(), nullptr);
    EXPECT_EQ(carrier_->loadCount(), 0);
    EXPECT_EQ(carrier_->lossCause(),
              "hit a rock at 78 km/h");  // near its 22 m/s top, just before the blow
    EXPECT_TRUE(load_->GetComponent<Collider>()->enabled());
    Drive(5.f, 0.f);
    // A 1 m cube, whichever face it landed on: its middle is half a metre up.
    const Vec3 middle = load_->position() + load_->rotation().Rotate({0.f, 0.5f, 0.f});
    EXPECT_NEAR(middle.y, 0.5f, 0.05f) << "the load lies on the ground";
    EXPECT_TRUE(load_->GetComponent<RigidBody>()->resting());
}

TEST_F(Truck, GentleDrivingKeepsTheLoadThroughTurnsAndStops) {
    load_->SetActive(true);
    Place({-300.f, 0.f, -300.f}, 0.f);
    struct Leg {
        float seconds, throttle, steer, brake;
    };
    const Leg legs[] = {{8.f, 0.6f, 0.f, 0.f},  {3.f, 0.f, 0.f, 0.6f},  {4.f, 0.4f, 1.f, 0.f},
                        {4.f, 0.6f, 0.f, 0.f},  {3.f, 0.3f, -1.f, 0.f}, {6.f, 0.f, 0.f, 1.f},
                        {10.f, 0.8f, 0.f, 0.f}, {4.f, 0.f, 0.f, 1.f}};
    for (const Leg& l : legs) {
        Drive(l.seconds, l.throttle, l.steer, l.brake);
        EXPECT_EQ(carrier_->loadCount(), 1) << l.seconds << " " << l.steer;
    }
    EXPECT_EQ(load_->parent(), carrier_->owner());
}

TEST_F(Truck, OnlyThePlayersTruckHearsTheDriver) {
    EXPECT_EQ(Vehicle::ActivePlayer(), truck_);
    truck_->gameObject().SetActive(false);
    EXPECT_EQ(Vehicle::ActivePlayer(), nullptr);
    slider_->SetValue(1.f);  // no truck: the lever does nothing
    EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

class Control : public NamedComponent<Control> {
  public:
    static constexpr const char* kTypeName = "Control";
};

// The driving input is one merge of every source's share: the most throttle and brake any of
// them asks for, the sum of their steering held to -1..1. A control's share goes when it lets
// go or is gone; the script's stays until the next `drive` line.
TEST(DrivingInputMerge, MostThrottleAndBrakeSummedSteerSharesGoWithTheirControl) {
    GameObject& a = Engine::RunLongRoot().CreateObject("a");
    Control& pedal = a.AddComponent<Control>();
    Control& wheel = a.AddComponent<Control>();
    auto is = [](float t, float s, float b) {
        const DrivingInput in = DrivingInput::Current();
        return in.throttle == t && in.steer == s && in.brake == b;
    };
    DrivingInput::Set(0.4f, 0.5f, 0.f);
    EXPECT_TRUE(is(0.4f, 0.5f, 0.f));
    DrivingInput::Hold(pedal, {1.f, 0.f, 0.f});
    DrivingInput::Hold(wheel, {0.f, 0.75f, 0.2f});
    EXPECT_TRUE(is(1.f, 1.f, 0.2f));                // 0.5 + 0.75 held to full lock
    DrivingInput::Hold(wheel, {0.f, -0.75f, 0.f});  // a new share replaces the control's last
    EXPECT_TRUE(is(1.f, -0.25f, 0.f));
    Input::SetKeyHeld(Key::Left, true);
    Input::SetKeyHeld(Key::Brake, true);
    EXPECT_TRUE(is(1.f, -1.f, 1.f));
    Input::SetKeyHeld(Key::Left, false);
    Input::SetKeyHeld(Key::Brake, false);
    DrivingInput::Release(pedal);
    EXPECT_TRUE(is(0.4f, -0.25f, 0.f));
    GameObject::DestroyComponentNow(&wheel);  // gone without letting go
    EXPECT_TRUE(is(0.4f, 0.5f, 0.f));
    DrivingInput::Reset();
    EXPECT_TRUE(is(0.f, 0.f, 0.f));
}

}  // namespace
}  // namespace haul
