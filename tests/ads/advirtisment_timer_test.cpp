/*
 * Checks that AdvirtismentTimer counts unscaled time from its last start or reset, and that
 * stopping it clears the running flag without ending the count.
 */
#include "ads/advirtisment_timer.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::ElementsAre;

class StopwatchTest : public AdsWorld {};

TEST_F(StopwatchTest, FinishesOnRealTimeSinceTheLastStartOrResetWhetherRunningOrNot) {
    Boot();
    Seconds(1.0);
    AdvirtismentTimer timer(2.f);
    EXPECT_FALSE(timer.IsRunning());
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    Time::SetTimeScale(0.f);  // real time runs on while the game is paused
    // 1.95 s is 117 frames, just under the 2 s limit; the 6 frames after it bring the count to
    // 2.05 s.
    Seconds(1.95);
    EXPECT_FALSE(timer.IsFinished());
    Seconds(0.1);
    EXPECT_TRUE(timer.IsFinished());
    EXPECT_NEAR(timer.GetElapsedTime(), 2.05f, 0.02f);

    // Drops the first start's line, so the closing check also proves that Reset logs nothing.
    Forget();
    timer.Stop();
    EXPECT_TRUE(timer.IsFinished()) << "stopping does not stop the count";
    timer.Reset();
    EXPECT_FALSE(timer.IsRunning()) << "a reset does not start a stopped stopwatch";
    EXPECT_FALSE(timer.IsFinished());
    EXPECT_NEAR(timer.GetElapsedTime(), 0.f, 1e-6f);
    timer.Start();
    EXPECT_THAT(Take({"log"}), ElementsAre("log Avertisment timer has stopped!",
                                           "log Avertisment timer has started!"));
}

}  // namespace
}  // namespace haul::testing
