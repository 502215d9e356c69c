#include <cmath>
#include <set>

#include "gameplay/cargo_collision.h"
#include "gameplay/hud.h"
#include "gameplay_fixture.h"
#include "physics/vehicle.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"

namespace haul {
namespace {

using Cargo = testing::GameplayWorld;

GameObject* FirstTagged(const char* tag) {
    GameObject* found = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy() && o.CompareTag(tag)) found = &o;
    });
    return found;
}

int ShownLoad(GameObject& truck) {
    GameObject* holder = truck.GetChild(0);
    int shown = -1;
    for (std::size_t i = 0; i < holder->childCount(); ++i)
        if (holder->GetChild(i)->activeSelf()) shown = static_cast<int>(i);
    return shown;
}

TEST_F(Cargo, PickupShowsOneOfAllButTheLastLoadAndLightsTheIcon) {
    std::set<int> shown;
    for (int run = 0; run < 30; ++run) {
        Enter(0, 1);
        Frames(1);
        GameObject* pickup = FirstTagged("Cargo");
        ASSERT_TRUE(pickup);
        Physics::SendTrigger(Truck(), *pickup);
        EXPECT_FALSE(pickup->activeSelf());
        EXPECT_TRUE(Game().target->enabled());
        shown.insert(ShownLoad(Truck()));
        // A second pickup in the same level is ignored and leaves that pickup in place.
        pickup->SetActive(true);
        Physics::SendTrigger(Truck(), *pickup);
        EXPECT_TRUE(pickup->activeSelf());
    }
    EXPECT_EQ(shown, (std::set<int>{0, 1, 2}));
}

TEST_F(Cargo, DrivingIntoThePickupAndTheDropOffWinsTheLevel) {
    PrefsStore::Get().SetInt(GameConstants::TotalLevels, 18);
    Enter(0, 1);
    Frames(1);
    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(7);
    EXPECT_EQ(ActiveIndex(Game().CargoIndicators), -1);
    EXPECT_GE(ShownLoad(Truck()), 0);
    // Straight on the truck would miss the drop-off; place it in front of it instead.
    GameObject& drop = *Game().dropOffPoints[1];
    Vec3 at = Truck().position();
    drop.SetPosition({at.x, 0.f, at.z + 15.f});
    Seconds(2);
    EXPECT_FALSE(drop.activeSelf());
    EXPECT_TRUE(ValuePasser::instance->WinPanel->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::TotalCoins, -1), 50);
    EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::UnlockedCareerLevels, -1), 2);
    EXPECT_EQ(Count("log 2"), 1);
}

TEST_F(Cargo, UnlockRuleOpensLevelsButNeverClosesThem) {
    struct Case {
        int mode, level, career, timer, total;
        int want_career, want_timer;  // -1: key absent
    };
    const Case cases[] = {
        {0, 3, 7, -1, 18, 7, -1},     // replaying an early level keeps the progress
        {0, 3, 2, -1, 18, 4, -1},     // the next level opens
        {0, 5, -1, -1, 18, 6, -1},    // a fresh count comes from the won level
        {0, 17, 18, -1, 18, 18, -1},  // all open: no write
        {2, 2, 9, 1, 18, 9, 3},       // the timed mode has its own count
        {1, -1, 4, 4, 18, 4, 4},      // free driving unlocks nothing
        {0, 1, -1, -1, -1, -1, -1},   // both read 0: equal, nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " level " + std::to_string(c.level));
        PrefsStore& prefs = PrefsStore::Get();
        prefs.DeleteKey(GameConstants::UnlockedCareerLevels);
        prefs.DeleteKey(GameConstants::UnlockedTimerLevels);
        prefs.DeleteKey(GameConstants::TotalLevels);
        prefs.SetInt(GameConstants::TotalCoins, 100);
        if (c.career >= 0) prefs.SetInt(GameConstants::UnlockedCareerLevels, c.career);
        if (c.timer >= 0) prefs.SetInt(GameConstants::UnlockedTimerLevels, c.timer);
        if (c.total >= 0) prefs.SetInt(GameConstants::TotalLevels, c.total);
        Enter(c.mode, c.level);
        Frames(1);
        GameObject* drop = FirstTagged("DropOff");
        if (!drop) drop = Game().dropOffPoints[0].get();  // free driving lights none
        Physics::SendTrigger(Truck(), *drop);
        EXPECT_TRUE(ValuePasser::instance->WinPanel->activeSelf());
        EXPECT_EQ(prefs.GetInt(GameConstants::TotalCoins, 0), 150);
        EXPECT_EQ(prefs.HasKey(GameConstants::UnlockedCareerLevels)
                      ? prefs.GetInt(GameConstants::UnlockedCareerLevels, 0)
                      : -1,
                  c.want_career);
        EXPECT_EQ(prefs.HasKey(GameConstants::UnlockedTimerLevels)
                      ? prefs.GetInt(GameConstants::UnlockedTimerLevels, 0)
                      : -1,
                  c.want_timer);
        ValuePasser::instance->WinPanel->SetActive(false);
        Time::SetTimeScale(1.f);
    }
}

TEST_F(Cargo, DeliveryPayNearTheTopKeepsTheBalanceThere) {
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, std::numeric_limits<int>::max() - 20);
    Enter(0, 0);
    Frames(1);
    Physics::SendTrigger(Truck(), *Game().dropOffPoints[0]);
    EXPECT_TRUE(ValuePasser::instance->WinPanel->activeSelf());
    EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::TotalCoins, 0),
              std::numeric_limits<int>::max());
    EXPECT_EQ(Count("error Coin total clamped: TotalCoins 2147483627 + 50 -> 2147483647"), 1);
}

TEST_F(Cargo, ALoadThatTouchesAGuardedColliderLosesOncePerCollider) {
    Enter(0, 1);
    Frames(1);
    Physics::SendTrigger(Truck(), *FirstTagged("Cargo"));
    GameObject& load = *FirstTagged("CargoObject");
    std::vector<CargoCollision*> guards;
    Engine::ForEachObject([&](GameObject& o) {
        if (auto* g = o.GetComponent<CargoCollision>()) guards.push_back(g);
    });
    ASSERT_GE(guards.size(), 2u);
    auto jingles = [] { return SoundAndMusicController::Instance->missionFailed->oneShotCount(); };
    std::uint64_t before = jingles();

    Physics::SendCollision(Truck(), guards[0]->gameObject());  // not a load: nothing
    EXPECT_FALSE(ValuePasser::instance->LosePanel->activeSelf());
    Physics::SendCollision(load, guards[0]->gameObject());
    EXPECT_TRUE(ValuePasser::instance->LosePanel->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.f);
    Physics::SendCollision(load, guards[0]->gameObject());
    EXPECT_EQ(jingles(), before + 1);
    Physics::SendCollision(load, guards[1]->gameObject());
    EXPECT_EQ(jingles(), before + 2);
}

TEST_F(Cargo, AHardImpactThrowsTheLoadOffAndLosesTheLevelWhereverItLands) {
    Enter(0, 1);
    Frames(1);
    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(6.5);
    ASSERT_GE(ShownLoad(Truck()), 0);
    DrivingInput::Set(1.f, 1.f, 0.f);  // swerves into the rock beside the road
    Seconds(1);
    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(3);
    EXPECT_EQ(ShownLoad(Truck()), -1);  // the load left the truck
    GameObject* load = FirstTagged("CargoObject");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->parent(), nullptr);
    EXPECT_TRUE(ValuePasser::instance->LosePanel->activeSelf());
    EXPECT_EQ(FailReason::Reason(), "Cargo lost");
    EXPECT_LT(std::fabs(Vehicle::ActivePlayer()->speed()), 3.f);
    auto* carrier = Truck().GetComponentInChildren<LoadCarrier>();
    EXPECT_EQ(carrier->lossCause().rfind("hit a rock at ", 0), 0u) << carrier->lossCause();
    // Heard: the crash, and the load coming down.
    GameObject& sounds = *Truck().Find("All Audio Sources");
    EXPECT_GE(sounds.Find("Impact")->GetComponent<AudioSource>()->oneShotCount(), 1u);
    EXPECT_EQ(sounds.Find("LoadFall")->GetComponent<AudioSource>()->oneShotCount(), 1u);
}

// Thrown onto the road, the verge or a rock, the load is as lost as on a field: the level
// ends once, with the same lose sequence.
TEST_F(Cargo, ALoadThatLandsOnTheRoadLosesTheLevel) {
    Enter(0, 1);
    Frames(1);
    Physics::SendTrigger(Truck(), *FirstTagged("Cargo"));
    Frames(2);
    auto* carrier = Truck().GetComponentInChildren<LoadCarrier>();
    ASSERT_EQ(carrier->loadCount(), 1);
    auto jingles = [] { return SoundAndMusicController::Instance->missionFailed->oneShotCount(); };
    const std::uint64_t before = jingles();
    ASSERT_EQ(carrier->ThrowLoads(0.f), 1);  // forward and a little to the right
    GameObject* load = FirstTagged("CargoObject");
    ASSERT_TRUE(load);
    for (int i = 0; i < 180 && Time::timeScale() > 0.f; ++i)
        Frames(1);
    EXPECT_TRUE(ValuePasser::instance->LosePanel->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(jingles(), before + 1);
    // Down on the road itself, well clear of the fields.
    EXPECT_LT(std::fabs(load->position().x), 6.f);
    EXPECT_LT(load->position().y, 1.f);
    EXPECT_EQ(FailReason::Reason(), "Cargo lost");
    Time::SetTimeScale(1.f);
    Seconds(2);  // lying there does not lose it again
    EXPECT_EQ(jingles(), before + 1);
}

TEST_F(Cargo, GentleDrivingOverTheRoadsDeliversEveryLoad) {
    PrefsStore::Get().SetInt(GameConstants::TotalLevels, 18);
    Enter(0, 1);
    Frames(1);
    // North Yard up the road to the pickup, slowing for the corner, then east to the depot.
    struct Leg {
        double seconds;
        float throttle, steer, brake;
    };
    const Leg legs[] = {{12.0, 0.5f, 0.f, 0.f}, {2.5, 0.f, 0.f, 0.5f}, {30.0, 0.4f, 0.f, 0.f}};
    bool turned = false;
    for (const Leg& l : legs) {
        DrivingInput::Set(l.throttle, l.steer, l.brake);
        for (int i = 0; i < static_cast<int>(l.seconds * 60.0); ++i) {
            Frames(1);
            if (Time::timeScale() == 0.f) break;
            // Into the corner at the road junction, out of it once heading east.
            Vec3 p = Truck().position();
            if (!turned && p.z > 128.f) {
                DrivingInput::Set(0.3f, 1.f, 0.f);
                turned = true;
            }
            // Out of the corner the driver keeps to the middle of the east road, easing the
            // wheel back before the heading is east: the wheels take a moment to come back.
            if (turned && Truck().yaw() > 60.f) {
                const float want = 90.f + std::clamp((p.z - 140.f) * 3.f, -20.f, 20.f);
                DrivingInput::Set(0.4f, std::clamp((want - Truck().yaw()) / 20.f, -1.f, 1.f), 0.f);
            }
            auto* carrier = Truck().GetComponentInChildren<LoadCarrier>();
            if (ActiveIndex(Game().CargoIndicators) == -1) {
                ASSERT_EQ(carrier->loadCount(), 1) << "lost at " << p.x << " " << p.z;
            }
        }
    }
    EXPECT_TRUE(ValuePasser::instance->WinPanel->activeSelf());
    EXPECT_EQ(Count("log 2"), 1);
}

}  // namespace
}  // namespace haul
