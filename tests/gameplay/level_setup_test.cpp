/*
 * Checks what entering a level puts in place and what then keeps running: the truck, the lit
 * markers, cameras, sound volumes, the free-driving stopwatch, the gear lever and the steering
 * choice. Tests enter with a mode, a level and sometimes a truck index, then compare the live
 * scene with the level table and the map's points. Modes 0 and 2 follow the table, and mode 2 adds
 * the countdown; mode 1 is free driving and ignores the level. Enter clears the log, so counted
 * lines belong to the latest entry.
 */
#include <cmath>
#include <set>

#include "ads/level_stopwatch.h"
#include "engine/input.h"
#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/level_flow.h"
#include "gameplay_fixture.h"
#include "scenes/gameplay_scene.h"

namespace haul {
namespace {

using LevelSetup = testing::GameplayWorld;

TEST_F(LevelSetup, EveryRowPlacesTurnsAndLightsWhatItSays) {
    const auto& points = GameplayMap::LevelPoints();
    for (int mode : {0, 2}) {
        for (int level = 1; level <= 18; ++level) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " level " + std::to_string(level));
            Enter(mode, level);
            const LevelRow& row = *LevelRowOf(level);
            Vec3 at = Truck().position();
            EXPECT_FLOAT_EQ(at.x, points[static_cast<std::size_t>(row.start)].x);
            EXPECT_FLOAT_EQ(at.z, points[static_cast<std::size_t>(row.start)].z);
            EXPECT_FLOAT_EQ(Truck().yaw(), row.yaw);
            // ActiveIndex gives an index only when exactly one object is lit (-1 for none, -2 for
            // several), so equality also proves that no other point is lit.
            EXPECT_EQ(ActiveIndex(Game().dropOffPoints), row.destination);
            EXPECT_EQ(ActiveIndex(Game().CargoIndicators), row.start);
            EXPECT_TRUE(Game().target->targetTransform.Is(
                Game().parkingPoints[static_cast<std::size_t>(row.destination)].get()));
            // The icon already has its destination but stays disabled on entry, since the load has
            // not been picked up yet.
            EXPECT_FALSE(Game().target->enabled());
            EXPECT_EQ(Game().timer->activeSelf(), mode == 2);
        }
    }
}

TEST_F(LevelSetup, TheYawBelongsToTheStartPoint) {
    // Indexed by start point: every row starting at point 5 must have yaw 200. Cargo equal to
    // start is also what lets the placement test compare the cargo indicators with row.start.
    const float by_start[6] = {0.f, 90.f, 180.f, 0.f, 180.f, 200.f};
    for (const LevelRow& row : kLevelTable) {
        EXPECT_EQ(row.yaw, by_start[row.start]);
        EXPECT_EQ(row.cargo, row.start);
    }
}

TEST_F(LevelSetup, ALevelOutsideTheTableLightsNothing) {
    // The table covers 1 to 18, so 0 and 19 are its nearest outside neighbours. The chosen truck
    // must still appear, unturned.
    for (int level : {-1, 0, 19}) {
        SCOPED_TRACE(level);
        Enter(0, level, 2);
        EXPECT_EQ(ActiveIndex(Game().dropOffPoints), -1);
        EXPECT_EQ(ActiveIndex(Game().CargoIndicators), -1);
        EXPECT_FLOAT_EQ(Truck().yaw(), 0.f);
        EXPECT_EQ(Truck().name(), Game().vehicles[2]->name());
    }
}

TEST_F(LevelSetup, OnlyTheChosenTruckIsActiveAndTheMinimapFollowsIt) {
    for (int v = 0; v < GameplayMap::kTruckCount; ++v) {
        Enter(0, 1, v);
        int lit = 0;
        for (auto& t : Game().vehicles)
            lit += t->activeSelf() ? 1 : 0;
        EXPECT_EQ(lit, 1);
        EXPECT_TRUE(Game().vehicles[static_cast<std::size_t>(v)]->activeSelf());
        EXPECT_EQ(Game().minimap->followed(), Game().vehicles[static_cast<std::size_t>(v)].get());
        EXPECT_TRUE(Game().cinemachineFL);
        // Cameras and trucks are parallel lists: truck v has to be followed by the chase camera at
        // index v.
        EXPECT_EQ(&Game().cinemachineFL->gameObject(),
                  Game().cameras->MainCamera[static_cast<std::size_t>(v)].get());
    }
}

TEST_F(LevelSetup, FreeDrivingStartsOnAnyPointButTheLastWithNothingToDeliver) {
    const auto& points = GameplayMap::LevelPoints();
    std::set<int> starts;
    // Repeats the random choice often enough to meet all five starts. If they are equally likely,
    // a given one is missed in 40 runs with a chance of 0.8^40, about 0.00013.
    for (int run = 0; run < 40; ++run) {
        Enter(1, 7);
        Vec3 at = Truck().position();
        // All six points are compared, including the last, so that a start there would add a 5 to
        // the set and fail the final check.
        for (int i = 0; i < 6; ++i)
            if (at.x == points[static_cast<std::size_t>(i)].x &&
                at.z == points[static_cast<std::size_t>(i)].z)
                starts.insert(i);
        EXPECT_FLOAT_EQ(Truck().yaw(), 0.f);
        EXPECT_EQ(ActiveIndex(Game().dropOffPoints), -1);
        EXPECT_EQ(ActiveIndex(Game().CargoIndicators), -1);
        EXPECT_FALSE(Game().timer->activeSelf());
        EXPECT_EQ(Count("log timer mode"), 1);
    }
    EXPECT_EQ(starts, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(LevelSetup, TruckSoundsAndHornFollowTheStoredSoundLevel) {
    struct Case {
        int stored;  // -1: absent, read as 5
        float volume;
    };
    // The volume is a tenth of the stored level: 3 gives 0.3, and a missing key counts as 5 and
    // gives 0.5.
    for (Case c : {Case{-1, 0.5f}, Case{3, 0.3f}, Case{0, 0.f}}) {
        SCOPED_TRACE(c.stored);
        if (c.stored < 0) {
            PrefsStore::Get().DeleteKey("Sound");
        } else {
            PrefsStore::Get().SetInt("Sound", c.stored);
        }
        Enter(0, 1, 1);
        GameObject* group = Truck().Find("All Audio Sources");
        ASSERT_TRUE(group);
        for (auto& child : group->children())
            EXPECT_FLOAT_EQ(child->GetComponent<AudioSource>()->volume, c.volume);
        EXPECT_FLOAT_EQ(Game().horn->volume, c.volume);
    }
}

// The advertisement stopwatch fires on real time in free driving only, also while paused.
TEST_F(LevelSetup, AdCountdownEverySixtySecondsOfRealTimeInFreeDrivingOnly) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Enter(mode, 1);
        // Together with the one frame inside Enter this stays just under 60 s; the next second
        // crosses it.
        Seconds(59.5);
        EXPECT_EQ(Count("log Timer finished"), 0);
        Seconds(1);
        EXPECT_EQ(Count("log Timer finished"), mode == 1 ? 1 : 0);
        Game().PauseButtonClicked();
        // With game time at a standstill, the second firing below can only come from real time.
        // The 61 s span one period and not two, so the total is 2.
        EXPECT_EQ(Time::timeScale(), 0.f);
        EXPECT_TRUE(ValuePasser::instance->PausePanel->activeSelf());
        // The pause's interstitial stops the stopwatch while it covers the level; here the
        // stopwatch is restarted by hand to stand for its closing.
        Game().advirtismentTimer.Start();
        Seconds(61);
        EXPECT_EQ(Count("log Timer finished"), mode == 1 ? 2 : 0);
        ValuePasser::instance->ResumeButtonClicked();
    }
}

// The primary client reaches the running level's stopwatch, and nothing once the level is left.
TEST_F(LevelSetup, TheLevelStopwatchIsReachableOnlyWhileTheLevelRuns) {
    Enter(1, -1);
    // Compares addresses: Current() must hand out the level's own stopwatch, so that the Stop
    // below acts on the one the level runs.
    EXPECT_EQ(LevelStopwatch::Current(), &Game().advirtismentTimer);
    EXPECT_TRUE(Game().advirtismentTimer.IsRunning());
    EXPECT_FLOAT_EQ(Game().advirtismentTimer.duration, 60.f);
    LevelStopwatch::Current()->Stop();
    Seconds(61);
    EXPECT_EQ(Count("log Timer finished"), 0);  // stands still while an interstitial is up
    SceneManager::LoadScene("MainMenu");
    Frames(1);
    EXPECT_EQ(LevelStopwatch::Current(), nullptr);
}

TEST_F(LevelSetup, GearLeverSwingsTheChaseCameraAndShiftsTheTruck) {
    Enter(0, 1);
    Frames(1);
    Vehicle& v = *Vehicle::ActivePlayer();
    FreeLookRig& rig = *Game().cameras->MainCamera[0]->GetComponent<FreeLookRig>();
    GearLever& lever = *Engine::FindFirst<GearLever>();
    // The lever reads 1 as reverse, 0.5 as neutral and 0 as drive.
    lever.scrollbar->SetValue(1.f);
    EXPECT_TRUE(v.semiAutomaticGear);
    EXPECT_TRUE(v.changingGear);
    EXPECT_TRUE(Game().isReverse);
    Frames(59);
    // The camera swings 3 degrees a frame: 59 frames give -177, and the 60th reaches -180 and
    // clears isReverse. The way back to 0 takes 60 frames too.
    EXPECT_FLOAT_EQ(rig.headingBias, -177.f);
    Frames(1);
    EXPECT_FLOAT_EQ(rig.headingBias, -180.f);
    EXPECT_FALSE(Game().isReverse);
    EXPECT_EQ(v.currentGear, -1);

    lever.scrollbar->SetValue(0.5f);  // neutral: no gear change, no swing
    EXPECT_TRUE(v.NGear);
    EXPECT_FALSE(Game().isDrive);
    lever.scrollbar->SetValue(0.f);
    EXPECT_FALSE(v.NGear);
    EXPECT_TRUE(Game().isDrive);
    Frames(60);
    EXPECT_FLOAT_EQ(rig.headingBias, 0.f);
    EXPECT_FALSE(Game().isDrive);
    EXPECT_EQ(v.currentGear, 0);

    // Drive to drive is no change; a drive swing from 0 ends after one frame.
    lever.OnLeverMoved(0.2f);
    EXPECT_FALSE(Game().isDrive);
    // Starts a drive swing by hand with the camera already at its goal; one frame must end it
    // without turning past 0.
    Game().isDrive = true;
    Frames(1);
    EXPECT_FALSE(Game().isDrive);
    EXPECT_FLOAT_EQ(rig.headingBias, 0.f);
}

TEST_F(LevelSetup, SteeringToggleGivesWheelOrTouchButtons) {
    Enter(0, 1);
    // Both directions run in one test, so the second call also shows that an earlier choice of the
    // wheel is replaced.
    Game().ChangeSteeringMode(true);
    EXPECT_EQ(VehicleSettings::mobileController(), MobileController::SteeringWheel);
    Game().ChangeSteeringMode(false);
    EXPECT_EQ(VehicleSettings::mobileController(), MobileController::TouchScreen);
}

}  // namespace
}  // namespace haul
