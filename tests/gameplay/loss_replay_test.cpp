// The lose panel's replay: a load thrown off against a rock is shown again from some seconds
// before it came off, in the chase camera at real speed, with the cause under it; then the
// world stands as the loss left it and the lose panel is back.
#include "gameplay/loss_replay.h"

#include <cmath>

#include "gameplay/cameras.h"
#include "gameplay/hud.h"
#include "gameplay/level_flow.h"
#include "gameplay_fixture.h"

namespace haul {
namespace {

class LossReplayTest : public testing::GameplayWorld {
  protected:
    // Level 1 as the cargo-drop scenario drives it: through the pickup, then hard right into
    // the rock beside the road; the load comes off and lands, and the level is lost.
    void CrashIntoTheRock() {
        Enter(0, 1);
        DrivingInput::Set(1.f, 0.f, 0.f);
        Seconds(6.5);
        DrivingInput::Set(1.f, 1.f, 0.f);
        Seconds(1);
        DrivingInput::Set(1.f, 0.f, 0.f);
        Seconds(3);
        DrivingInput::Set(0.f, 0.f, 0.f);
    }
    static LossReplay& Replay() { return *Engine::FindFirst<LossReplay>(); }
    static GameObject& LosePanel() { return *ValuePasser::instance->LosePanel; }
    static GameObject* Load() {
        GameObject* found = nullptr;
        Engine::ForEachObject([&found](GameObject& o) {
            if (!found && o.activeInHierarchy() && o.CompareTag("CargoObject")) found = &o;
        });
        return found;
    }
};

TEST_F(LossReplayTest, ShowsTheSecondsBeforeTheLoadCameOffAndNamesTheCause) {
    CrashIntoTheRock();
    ASSERT_TRUE(LosePanel().activeSelf());
    LossReplay& replay = Replay();
    ASSERT_TRUE(replay.Available());
    const std::string cause = replay.Cause();
    EXPECT_TRUE(cause.starts_with("hit a rock at ") && cause.ends_with(" km/h")) << cause;
    GameObject* button = LosePanel().GetComponent<FailReason>()->replayButton.get();
    ASSERT_TRUE(button && button->activeInHierarchy());
    // It begins seconds before the load came off, as soon as the load was on the bed (it was
    // taken on less than the replay's usual lead before the crash), and runs to the loss.
    EXPECT_GT(replay.offTime() - replay.startTime(), 2.f);
    EXPECT_LE(replay.offTime() - replay.startTime(), LossReplay::kBeforeSeconds + 1e-3f);
    EXPECT_GT(replay.endTime(), replay.offTime());

    GameObject& truck = Truck();
    GameObject& load = *Load();
    const Vec3 truck_end = truck.position();
    const Quat truck_turn = truck.rotation();
    const Vec3 load_end = load.position();
    EXPECT_GT(Length(load_end - truck_end), 2.f);  // down off the bed

    Game().cameras->CameraControl();  // the top camera was on; the replay uses the chase one
    button->GetComponent<Button>()->Click();
    EXPECT_TRUE(replay.playing());
    EXPECT_FALSE(LosePanel().activeSelf());
    GameObject& screen = *replay.screen;
    EXPECT_TRUE(screen.activeInHierarchy());
    EXPECT_EQ(replay.causeText->text, "H" + cause.substr(1));
    EXPECT_TRUE(Game().cameras->MainCamera[0]->activeInHierarchy());
    EXPECT_FALSE(Game().cameras->TopCamera[0]->activeInHierarchy());
    EXPECT_FALSE(replay.hud->activeInHierarchy());

    // Seconds before the crash the truck was well back down the road with the load on its bed.
    const Vec3 truck_start = truck.position();
    EXPECT_GT(Length(truck_start - truck_end), 10.f);
    EXPECT_LT(Length(load.position() - truck_start), 4.f);

    // At real speed: the replay's clock moves with real time, the world's stays stopped.
    int frames = 0;
    float farthest_apart = 0.f;
    const float span = replay.endTime() - replay.startTime();
    while (replay.playing() && frames < 2000) {
        Frames(1);
        ++frames;
        EXPECT_EQ(Time::timeScale(), 0.f);
        if (replay.replayTime() < replay.offTime() - 0.3f) {
            EXPECT_LT(Length(load.position() - truck.position()), 4.f) << replay.replayTime();
        }
        farthest_apart = std::max(farthest_apart, Length(load.position() - truck.position()));
    }
    const float seconds = static_cast<float>(frames) / 60.f;
    EXPECT_NEAR(seconds, span + LossReplay::kHoldSeconds, 0.1f);
    EXPECT_GT(farthest_apart, 2.f);  // it showed the load leaving

    // Over: everything as the loss left it, bit for bit, and the lose panel back.
    EXPECT_FALSE(screen.activeInHierarchy());
    EXPECT_TRUE(LosePanel().activeSelf());
    EXPECT_EQ(truck.position(), truck_end);
    EXPECT_TRUE(truck.rotation() == truck_turn);
    EXPECT_EQ(load.position(), load_end);
    EXPECT_TRUE(Game().cameras->TopCamera[0]->activeInHierarchy());
    EXPECT_TRUE(replay.hud->activeInHierarchy());
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_TRUE(button->activeInHierarchy());  // it can be watched again

    // Skip ends it at once.
    replay.Replay();
    Frames(10);
    replay.Skip();
    EXPECT_FALSE(replay.playing());
    EXPECT_EQ(truck.position(), truck_end);
    EXPECT_TRUE(LosePanel().activeSelf());
}

// A level lost without a load coming off (the countdown ran out, or a guarded collider was hit
// by a load still on the bed) offers no replay.
TEST_F(LossReplayTest, NothingToShowWithoutALoadThatCameOff) {
    Enter(2, 1);
    Frames(1);
    Engine::FindFirst<Timer>()->timer = 0.05f;
    Seconds(0.5);
    ASSERT_TRUE(LosePanel().activeSelf());
    EXPECT_FALSE(Replay().Available());
    EXPECT_FALSE(LosePanel().GetComponent<FailReason>()->replayButton->activeSelf());
    Replay().Replay();
    EXPECT_FALSE(Replay().playing());
    EXPECT_TRUE(LosePanel().activeSelf());
}

}  // namespace
}  // namespace haul
