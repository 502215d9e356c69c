/*
 * Drives a truck through simulated frames and checks its speed limits, steering, gear changes,
 * impacts and load. Build makes one truck with a load carrier, a wall across its path and a slider
 * that acts as the gear lever. Tests place the truck, then call Drive, which sets the shared
 * driving input and steps the engine; lever moves go through the slider and come back as entries
 * in reports_. Input, engine and physics state outlive a single test, so they are reset both
 * before and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace haul {
namespace {

class Truck : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Reset();
        Physics::Reset();
        DrivingInput::Reset();
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
        Engine::Frame(1.0 / 60.0);
    }
    void TearDown() override {
        Engine::Reset();
        Physics::Reset();
        DrivingInput::Reset();
    }
    void Build(Scene& s) {
        s.CreateObject("World").AddComponent<PhysicsWorld>();
        GameObject& t = s.CreateObject("truck");
        Collider& body = t.AddComponent<Collider>();
        // The half length of 4 m matters to the wall test: the truck's front is at its position's
        // z plus 4.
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
        // The collider stays off while the load rides on the truck; the hard impact test expects
        // it to be on once the load is thrown.
        lc.SetEnabled(false);
        load_ = &load;

        GameObject& wall = s.CreateObject("wall");
        // The wall is 2 m thick, so its near face is at z 199 and a truck facing it stops with its
        // position near 195. It spans x -20 to 20, which leaves the runs at x -300 clear.
        wall.SetPosition({0.f, 0.f, 200.f});
        Collider& wc = wall.AddComponent<Collider>();
        wc.size = {40.f, 2.f};
        wc.top = 4.f;

        GameObject& lever = s.CreateObject("lever");
        AddRect(lever);
        slider_ = &lever.AddComponent<Slider>();
        GearLever& gl = lever.AddComponent<GearLever>();
        gl.scrollbar = slider_;
        gl.report = [this](GearLever::Position p) { reports_.push_back(p); };
    }
    // Adding 0.5 before the cast rounds to the nearest frame: 0.2 s gives 12 frames. The input
    // stays set after the call, and the next call replaces all three values, so an omitted steer
    // or brake goes back to 0.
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

TEST_F(Truck, SpeedIsBoundedAndReverseIsSlowerThanForward) {
    Place({-300.f, 0.f, -300.f}, 0.f);
    Drive(30.f, 1.f);
    EXPECT_NEAR(truck_->speed(), truck_->maxForwardSpeed, 0.05f);
    EXPECT_GT(truck_->gameObject().position().z, -300.f + 200.f);
    Drive(5.f, 0.f, 0.f, 1.f);
    EXPECT_FLOAT_EQ(truck_->speed(), 0.f);  // brakes hold it at a standstill

    // The far end of the lever selects reverse, in which speed() is negative.
    slider_->SetValue(1.f);
    Drive(20.f, 1.f);
    EXPECT_EQ(truck_->currentGear, -1);
    EXPECT_NEAR(truck_->speed(), -truck_->maxReverseSpeed, 0.05f);
    EXPECT_LT(truck_->maxReverseSpeed, truck_->maxForwardSpeed / 2.f);
}

TEST_F(Truck, TurnsOnAHeavyTrucksCircle) {
    Place({-300.f, 0.f, -300.f}, 0.f);
    Drive(4.f, 0.5f);
    Drive(2.f, 0.f, 1.f);
    // Full lock at walking pace: the turning circle of a long wheelbase, not a car's.
    float v = std::fabs(truck_->speed());
    // The speed cancels out, leaving radius = wheelBase / tan(steerAngle). The truck must still be
    // rolling, though: at v = 0 the division gives NaN and both comparisons fail.
    float rate = v / truck_->wheelBase * std::tan(DegToRad(truck_->steerAngle()));
    float radius = v / rate;
    EXPECT_GT(radius, 7.f);
    EXPECT_LT(radius, 40.f);
    float yaw0 = truck_->gameObject().yaw();
    // The throttle is off, so the heading changes only through the speed the truck has left.
    Drive(1.f, 0.f, -1.f);
    EXPECT_LT(truck_->steerAngle(), 0.f);  // the wheels turn over at a bounded rate
    EXPECT_NE(truck_->gameObject().yaw(), yaw0);
}

TEST_F(Truck, GearChangeTakesAMomentAndNeutralDoesNotDrive) {
    Place({-300.f, 0.f, -300.f}, 0.f);
    truck_->StartGearChange(-1);
    // The change is still running after 12 frames and done after 24, so it takes between 0.2 and
    // 0.4 s.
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
    // The steps run in order on one truck and the report counts add up. Only the full 1 gives
    // reverse here; 0.99 is already neutral, which leaves currentGear at -1.
    const Step steps[] = {
        {0.2f, 0, false, 0},  // drive to drive: nothing
        {1.f, -1, false, 1}, {0.99f, -1, true, 2}, {0.5f, -1, true, 2}, {0.f, 0, false, 3},
    };
    for (const Step& s : steps) {
        slider_->SetValue(s.value);
        // Half a second is longer than a gear change, so the new gear has engaged before the
        // checks.
        Drive(0.5f, 0.f);
        EXPECT_EQ(truck_->currentGear, s.gear_after) << s.value;
        EXPECT_EQ(truck_->NGear, s.neutral) << s.value;
        EXPECT_EQ(reports_.size(), s.reports) << s.value;
    }
    EXPECT_EQ(reports_, (std::vector<GearLever::Position>{GearLever::Reverse, GearLever::Neutral,
                                                          GearLever::Drive}));
}

TEST_F(Truck, ASolidObstacleStopsTheTruckAndAHardImpactThrowsItsLoad) {
    load_->SetActive(true);
    float hardest = 0.f;
    truck_->onImpact.push_back([&hardest](float v) { hardest = std::max(hardest, v); });
    // The front starts at z 194, 5 m from the wall, too short a run at half throttle to reach
    // hardImpactSpeed.
    Place({0.f, 0.f, 190.f}, 0.f);
    Drive(4.f, 0.5f);  // creeps into the wall
    EXPECT_FLOAT_EQ(truck_->speed(), 0.f);
    EXPECT_LT(truck_->gameObject().position().z, 200.f - 1.f - 4.f + 0.01f);
    EXPECT_GT(hardest, 0.f);
    EXPECT_LT(hardest, truck_->hardImpactSpeed);
    EXPECT_EQ(load_->parent(), carrier_->owner());  // a soft bump keeps the load

    // Now the run-up is 135 m. hardest still holds the soft bump's value, which was below the
    // limit, so passing the next check takes a new, harder hit.
    Place({0.f, 0.f, 60.f}, 0.f);
    Drive(14.f, 1.f);
    EXPECT_GE(hardest, truck_->hardImpactSpeed);
    EXPECT_EQ(load_->parent(), nullptr);
    EXPECT_TRUE(load_->GetComponent<Collider>()->enabled());
    EXPECT_TRUE(load_->GetComponent<Collider>()->dynamic);
    EXPECT_FLOAT_EQ(load_->position().y, 0.f);
}

TEST_F(Truck, OnlyThePlayersTruckHearsTheDriver) {
    EXPECT_EQ(Vehicle::ActivePlayer(), truck_);
    truck_->gameObject().SetActive(false);
    // The change shows at once, with no frame in between.
    EXPECT_EQ(Vehicle::ActivePlayer(), nullptr);
    slider_->SetValue(1.f);  // no truck: the lever does nothing
    EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace haul
