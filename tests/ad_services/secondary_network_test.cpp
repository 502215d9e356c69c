/*
 * Drives the simulated secondary ad network by hand and checks what it reports back. The fixture
 * supplies the clock and the online flag, and its listeners turn callbacks into text lines in one
 * shared recorder. A test makes its game calls, moves the clock with SettleAt and takes the lines,
 * which pins both the moment and the order of a result. Some checks read the network directly
 * instead, through its journal or what it has on screen.
 */
#include "ad_services/secondary_network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "ad_services/recorder.h"

namespace haul::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Recorder;

class SecondaryNetworkTest : public ::testing::Test {
  protected:
    SecondaryNetworkTest() {
        network.SetClock([this] { return now.load(); });
        network.SetReachability([this] { return online.load(); });
    }

    // Stores the time before settling, because the network reads the clock through the lambda set
    // in the constructor and both must agree on t. Passing the current time again delivers what is
    // already due without moving the clock.
    void SettleAt(double t) {
        now = t;
        network.SettleUntil(t);
    }

    SecondaryInitListener InitRecorder() {
        return {
            .completed = [this] { seen.Add("init ok"); },
            .failed =
                [this](SecondaryError kind, const std::string& message) {
                    seen.Add("init " + std::string(ErrorName(kind)) + " " + message);
                },
        };
    }

    SecondaryLoadListener LoadRecorder() {
        return {
            .loaded = [this](const std::string& unit) { seen.Add("loaded " + unit); },
            .failed =
                [this](const std::string& unit, SecondaryError kind, const std::string& message) {
                    seen.Add("load failed " + unit + " " + std::string(ErrorName(kind)) + " " +
                             message);
                },
        };
    }

    SecondaryShowListener ShowRecorder() {
        return {
            .failed =
                [this](const std::string& unit, SecondaryError kind, const std::string& message) {
                    seen.Add("show failed " + unit + " " + std::string(ErrorName(kind)) + " " +
                             message);
                },
            .started = [this](const std::string& unit) { seen.Add("started " + unit); },
            .clicked = [this](const std::string& unit) { seen.Add("clicked " + unit); },
            .completed =
                [this](const std::string& unit, CompletionState state) {
                    seen.Add(std::string(state == CompletionState::Completed ? "completed "
                                                                             : "skipped ") +
                             unit);
                },
        };
    }

    // Atomic because callbacks run off the test thread, so these lambdas may be read there while a
    // test writes. Members are destroyed in reverse order, so the flags and the recorder outlive
    // the network whose callbacks refer to them.
    std::atomic<double> now{0.0};
    std::atomic<bool> online{true};
    Recorder seen;
    SecondaryAdNetwork network;
};

TEST_F(SecondaryNetworkTest, InitializationThenLoadsReportPerPlacementOutcome) {
    network.Initialize("1234567", true, InitRecorder());
    EXPECT_FALSE(network.IsInitialized());
    SettleAt(0.1);
    EXPECT_TRUE(network.IsInitialized());

    network.SetPlacementOutcome("Interstitial_Android",
                                SecondaryFailure{SecondaryError::NoFill, "nothing to serve"});
    network.Load("Interstitial_Android", LoadRecorder());
    network.Load("Rewarded_Android", LoadRecorder());
    // Reachability counts at the moment of the call: the two earlier loads keep their own outcomes
    // although the flag is down when they finish, and only the banner load fails for it.
    online = false;
    network.Load("Banner_Android", LoadRecorder());
    // Loads issued at 0.1 take 0.5 s, so 0.59 is just too early and 0.6 delivers all three in call
    // order.
    SettleAt(0.59);
    EXPECT_THAT(seen.Take(), ElementsAre("init ok"));
    SettleAt(0.6);
    EXPECT_THAT(seen.Take(), ElementsAre("load failed Interstitial_Android NoFill nothing to serve",
                                         "loaded Rewarded_Android",
                                         "load failed Banner_Android NoConnection No connection."));
    EXPECT_EQ(seen.OnTestThread(), 0);
}

TEST_F(SecondaryNetworkTest, FailedInitializationIsReportedAndLaterLoadsFail) {
    struct Case {
        std::string game_id;
        std::optional<SecondaryFailure> outcome;
        std::string expected;
    };
    // The second row forces no outcome; the empty game id is enough to fail.
    const std::vector<Case> cases = {
        {"1234567", SecondaryFailure{SecondaryError::Blocked, "blocked"}, "init Blocked blocked"},
        {"", std::nullopt, "init InvalidArgument Game id is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game_id);
        network.Reset();
        network.SetInitOutcome(c.outcome);
        network.Initialize(c.game_id, false, InitRecorder());
        // Issued before the initialization has settled, yet reported after it, so the order of the
        // two lines is fixed.
        network.Load("Rewarded_Android", LoadRecorder());
        // Relative because Reset leaves the fixture's clock running: the rows settle at 1.0 and
        // 2.0.
        SettleAt(now + 1.0);
        EXPECT_THAT(seen.Take(), ElementsAre(c.expected,
                                             "load failed Rewarded_Android NotInitialized The "
                                             "network is not initialized."));
        EXPECT_FALSE(network.IsInitialized());
    }
}

TEST_F(SecondaryNetworkTest, AShowUsesThePlacementUpUntilItLoadsAgain) {
    network.Initialize("1234567", true, {});
    network.Load("Rewarded_Android", LoadRecorder());
    SettleAt(0.5);
    seen.Take();

    network.Show("Rewarded_Android", ShowRecorder());
    // The ad counts as on screen as soon as Show returns, before any callback is delivered. That
    // is why the second Show below is refused.
    EXPECT_EQ(network.OnScreen(), "Rewarded_Android");
    network.Show("Rewarded_Android", ShowRecorder());
    SettleAt(0.5);
    EXPECT_TRUE(network.PlayerClicks());
    EXPECT_TRUE(network.PlayerFinishes(CompletionState::Skipped));
    // The first finish took the ad off the screen, so a second one has nothing to act on and must
    // add no line.
    EXPECT_FALSE(network.PlayerFinishes(CompletionState::Completed));
    SettleAt(0.5);
    EXPECT_THAT(seen.Take(),
                ElementsAre("started Rewarded_Android",
                            "show failed Rewarded_Android AlreadyShowing Another ad is on screen.",
                            "clicked Rewarded_Android", "skipped Rewarded_Android"));

    network.Show("Rewarded_Android", ShowRecorder());
    SettleAt(0.5);
    EXPECT_THAT(seen.Take(), ElementsAre("show failed Rewarded_Android NotReady Placement "
                                         "Rewarded_Android is not ready."));

    network.Load("Rewarded_Android", LoadRecorder());
    SettleAt(1.0);
    // Arms one failure that does not use up the loaded ad: the first Show below fails with the
    // codec message and the second starts from the same load.
    network.FailNextShow({SecondaryError::VideoFailed, "codec"});
    network.Show("Rewarded_Android", ShowRecorder());
    network.Show("Rewarded_Android", ShowRecorder());
    SettleAt(1.0);
    network.PlayerFinishes(CompletionState::Completed);
    SettleAt(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("loaded Rewarded_Android",
                                         "show failed Rewarded_Android VideoFailed codec",
                                         "started Rewarded_Android", "completed Rewarded_Android"));
    EXPECT_EQ(seen.OnTestThread(), 0);
}

// Nothing is settled here, so the clock stays at 0. The journal holds calls as they are made,
// whatever becomes of them, including a show for a placement that was never loaded.
TEST_F(SecondaryNetworkTest, JournalRecordsEveryGameCall) {
    network.Initialize("1234567", true, {});
    network.IsInitialized();
    network.Load("Banner_Android", {});
    network.SetBannerPosition(SecondaryBannerPosition::TopCenter);
    network.ShowBanner("Banner_Android");
    network.Show("Rewarded_Android", {});
    EXPECT_THAT(
        network.TakeJournal(),
        ElementsAre("secondary initialize 1234567 test", "secondary is-initialized no",
                    "secondary load Banner_Android", "secondary banner position top-center",
                    "secondary banner show Banner_Android", "secondary show Rewarded_Android"));
    EXPECT_EQ(network.BannerShown(), "Banner_Android");
}

TEST(SecondaryErrorNames, RoundTrip) {
    for (auto kind : {SecondaryError::Internal, SecondaryError::NoFill, SecondaryError::NotReady,
                      SecondaryError::Blocked}) {
        EXPECT_EQ(ParseSecondaryError(ErrorName(kind)), kind);
    }
    // Parsing is case sensitive: the name is NoFill, and another spelling gives no value rather
    // than a default kind.
    EXPECT_EQ(ParseSecondaryError("nofill"), std::nullopt);
}

}  // namespace
}  // namespace haul::sim
