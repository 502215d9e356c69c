/*
 * Plays both the game and the simulated player against PrimaryAdNetwork, using a clock and a
 * connection flag that the tests control. Loads, shows and player actions go in on the test
 * thread, while their events come back through callbacks on the network's thread. SettleAt moves
 * the clock and waits for the callbacks due by then, so expectations on a Recorder follow a
 * settle. The journal tests look at the other output, one text line for a game call, which is
 * there as soon as the call returns.
 */
#include "ad_services/primary_network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "ad_services/recorder.h"

namespace haul::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Recorder;
using ::testing::StartsWith;

class PrimaryNetworkTest : public ::testing::Test {
  protected:
    PrimaryNetworkTest() {
        network.SetClock([this] { return now.load(); });
        network.SetReachability([this] { return online.load(); });
    }

    // Called with the current time it does not move the clock and only lets events that are
    // already due arrive, which is how the tests collect the results of shows and player actions.
    void SettleAt(double t) {
        now = t;
        network.SettleUntil(t);
    }

    // Loads one ad of `format` at the current time and returns it once delivered.
    std::optional<FullScreenAd> LoadOne(AdFormat format) {
        // The callback writes to this local by reference, which works because the settle below
        // delivers the answer before the return. That holds only while the load latency is the
        // default; with a longer one the callback would still be queued when the local is gone.
        std::optional<FullScreenAd> held;
        auto done = [&](std::optional<FullScreenAd> ad, std::optional<AdError>) { held = ad; };
        switch (format) {
            case AdFormat::Interstitial:
                network.LoadInterstitial("unit", {}, done);
                break;
            case AdFormat::Rewarded:
                network.LoadRewarded("unit", {}, done);
                break;
            case AdFormat::RewardedInterstitial:
                network.LoadRewardedInterstitial("unit", {}, done);
                break;
            // AppOpen is the format meant to land here; a banner format passed in would also load
            // an app-open ad.
            default:
                network.LoadAppOpen("unit", Orientation::Landscape, {}, done);
                break;
        }
        // The clock stays advanced afterwards, so two LoadOne calls in a row leave `now` two
        // latencies later.
        SettleAt(now + PrimaryAdNetwork::kDefaultLoadLatency);
        return held;
    }

    // The handlers refer to `seen` rather than copy it, so the recorder has to outlive any settle
    // that can still deliver an event.
    FullScreenEvents Recording(Recorder& seen) {
        return FullScreenEvents{
            .opened = [&] { seen.Add("opened"); },
            .closed = [&] { seen.Add("closed"); },
            .impression = [&] { seen.Add("impression"); },
            .clicked = [&] { seen.Add("clicked"); },
            .show_failed = [&](const AdError& e) { seen.Add("show failed: " + e.message); },
            .paid =
                [&](const PaidValue& v) {
                    seen.Add("paid " + v.currency + " " + std::to_string(v.amount));
                },
        };
    }

    // Both values are atomic because the network may ask for them from its own thread. They are
    // declared before `network` and so outlive it, as its clock and reachability functions read
    // them.
    std::atomic<double> now{0.0};
    std::atomic<bool> online{true};
    PrimaryAdNetwork network;
};

TEST_F(PrimaryNetworkTest, InitializationCompletesOnTheNetworkThreadOnceItsLatencyHasPassed) {
    Recorder seen;
    network.Initialize([&](const InitializationStatus&) { seen.Add("ready"); });
    SettleAt(0.09);
    EXPECT_THAT(seen.Take(), IsEmpty());
    // The engine reaches the network through the registry of background services.
    now = 0.1;
    // This path bypasses SettleAt, so the clock had to be set by hand first. The callback is due
    // at 0.1, which is why the settle at 0.09 left it waiting.
    BackgroundServices::SettleUntil(0.1);
    EXPECT_THAT(seen.Take(), ElementsAre("ready"));
    EXPECT_EQ(seen.OnTestThread(), 0);
}

TEST_F(PrimaryNetworkTest, LoadsAnswerWithTheOutcomeSetForTheirFormatAtRequestTime) {
    struct Case {
        AdFormat format;
        LoadOutcome outcome;
        bool reachable;
        std::string expected;
    };
    // The last case is set to fill but is offline, so its expected error shows that a missing
    // connection wins over the prepared outcome.
    const std::vector<Case> cases = {
        {AdFormat::Interstitial, LoadOutcome::Fill(), true, "ad"},
        {AdFormat::Rewarded, LoadOutcome::NoFill(), true, "neither"},
        {AdFormat::RewardedInterstitial, LoadOutcome::Error("quota"), true, "error: quota"},
        {AdFormat::AppOpen, LoadOutcome::Fill(), false, "error: Network unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FormatName(c.format)));
        network.SetLoadOutcome(c.format, c.outcome);
        online = c.reachable;
        Recorder seen;
        auto done = [&](std::optional<FullScreenAd> ad, std::optional<AdError> error) {
            if (ad) {
                seen.Add(ad->Format() == c.format ? "ad" : "ad of the wrong format");
            } else if (error) {
                seen.Add("error: " + error->message);
            } else {
                // A full-screen load without fill is not an error: both arguments arrive empty.
                seen.Add("neither");
            }
        };
        // The cases share one network whose clock keeps running, so times are counted from here:
        // the second case starts at 0.5, is still silent at 0.99 and is answered at 1.0.
        const double start = now;
        switch (c.format) {
            case AdFormat::Interstitial:
                network.LoadInterstitial("u", {}, done);
                break;
            case AdFormat::Rewarded:
                network.LoadRewarded("u", {}, done);
                break;
            case AdFormat::RewardedInterstitial:
                network.LoadRewardedInterstitial("u", {}, done);
                break;
            default:
                network.LoadAppOpen("u", Orientation::Landscape, {}, done);
                break;
        }
        // A later change of outcome does not touch a load already under way.
        network.SetLoadOutcome(c.format, LoadOutcome::Error("changed"));
        // The connection is back before the answer is due, yet the offline case must still report
        // the error, since the result was fixed when the load was requested.
        online = true;
        SettleAt(start + 0.49);
        EXPECT_THAT(seen.Take(), IsEmpty());
        SettleAt(start + 0.5);
        EXPECT_THAT(seen.Take(), ElementsAre(c.expected));
        EXPECT_EQ(seen.OnTestThread(), 0);
    }
}

TEST_F(PrimaryNetworkTest, RewardedAdGoesThroughOpenEarnCloseAndCannotBeShownTwice) {
    auto ad = LoadOne(AdFormat::Rewarded);
    ASSERT_TRUE(ad);
    Recorder seen;
    ad->SetEvents(Recording(seen));
    EXPECT_TRUE(ad->CanShow());

    EXPECT_TRUE(ad->Show([&](const Reward& r) { seen.Add("earned " + std::to_string(r.amount)); }));
    // The ad counts as on screen as soon as Show returns, before its "opened" event has been
    // delivered.
    EXPECT_EQ(network.OnScreen(), AdFormat::Rewarded);
    EXPECT_FALSE(ad->CanShow());
    SettleAt(now);
    EXPECT_THAT(seen.Take(), ElementsAre("opened", "impression"));

    // The three player actions are made without a settle between them, so the list below also
    // proves that their events arrive in the order of the actions.
    EXPECT_TRUE(network.PlayerClicks());
    EXPECT_TRUE(network.PlayerEarns(10));
    EXPECT_TRUE(network.PlayerCloses());
    SettleAt(now);
    EXPECT_THAT(seen.Take(), ElementsAre("clicked", "earned 10.000000", "closed"));
    EXPECT_EQ(network.OnScreen(), std::nullopt);
    // With nothing on screen there is nothing to close, and the call says so by returning false.
    EXPECT_FALSE(network.PlayerCloses());

    // Showing a used ad reports through the show_failed event, so a settle is needed before the
    // failure can be seen.
    ad->Show();
    SettleAt(now);
    EXPECT_THAT(seen.Take(), ElementsAre("show failed: The ad has already been shown."));
    EXPECT_EQ(seen.OnTestThread(), 0);
}

TEST_F(PrimaryNetworkTest, ShowFailuresLeaveTheAdUnusedAndNothingOnScreen) {
    auto first = LoadOne(AdFormat::Interstitial);
    auto second = LoadOne(AdFormat::AppOpen);
    ASSERT_TRUE(first && second);
    Recorder seen;
    first->SetEvents(Recording(seen));
    second->SetEvents(Recording(seen));

    // The prepared failure hits one show only. The same ad can still be shown after it, and its
    // next Show opens normally.
    network.FailNextShow("not now");
    first->Show();
    SettleAt(now);
    EXPECT_THAT(seen.Take(), ElementsAre("show failed: not now"));
    EXPECT_TRUE(first->CanShow());

    first->Show();
    EXPECT_FALSE(network.PlayerEarns(5)) << "an interstitial earns nothing";
    // The first ad is still open, so this show is turned down. The single list below holds the
    // first ad's two events followed by the second ad's failure.
    second->Show();
    SettleAt(now);
    EXPECT_THAT(seen.Take(),
                ElementsAre("opened", "impression", "show failed: Another ad is on screen."));

    second->Destroy();
    EXPECT_FALSE(second->CanShow());
}

TEST_F(PrimaryNetworkTest, BannerViewStatesFollowLoadsShowsHidesAndDestroy) {
    auto view =
        network.CreateBanner("b", BannerSize::MediumRectangle(), BannerPosition::BottomRight);
    ASSERT_TRUE(view);
    // The medium rectangle counts as a LargeBanner, so that is the format to name when setting an
    // outcome or reporting a payment for this view.
    EXPECT_EQ(view->Format(), AdFormat::LargeBanner);
    Recorder seen;
    view->SetEvents(BannerEvents{
        .loaded = [&] { seen.Add("loaded"); },
        .load_failed = [&](const AdError& e) { seen.Add("failed: " + e.message); },
        .opened = {},
        .closed = {},
        .paid = [&](const PaidValue& v) { seen.Add("paid " + v.currency); },
    });
    EXPECT_EQ(view->State(), "created");

    view->Load({});
    EXPECT_EQ(view->State(), "loading");
    SettleAt(0.5);
    // A banner appears by itself once its load succeeds; Show is needed only after Hide.
    EXPECT_EQ(view->State(), "shown");
    view->Hide();
    EXPECT_EQ(view->State(), "hidden");
    view->Show();
    EXPECT_EQ(view->State(), "shown");

    // Only the newest of two overlapping loads reports.
    network.SetLoadOutcome(AdFormat::LargeBanner, LoadOutcome::NoFill());
    now = 1.0;
    view->Load({});
    now = 1.2;
    view->Load({});
    // The loads made at 1.0 and 1.2 would be due at 1.5 and 1.7, so this settle passes both. The
    // list below still holds a single "failed", the one of the newer load.
    SettleAt(2.0);
    EXPECT_EQ(view->State(), "failed");
    // A payment can be reported although the latest load failed, because the view still exists.
    EXPECT_TRUE(network.ReportPaid(AdFormat::LargeBanner, {"EUR", 3}));
    SettleAt(2.0);
    EXPECT_THAT(seen.Take(), ElementsAre("loaded", "failed: No fill.", "paid EUR"));

    view->Destroy();
    EXPECT_EQ(view->State(), "destroyed");
    // Calls on a destroyed view must not revive it. The settle at 5.0 lies far beyond the load
    // latency, so a load that had started would have been recorded.
    view->Load({});
    view->Show();
    SettleAt(5.0);
    EXPECT_EQ(view->State(), "destroyed");
    EXPECT_FALSE(network.ReportPaid(AdFormat::LargeBanner, {"EUR", 3}));
    EXPECT_THAT(seen.Take(), IsEmpty());
}

TEST_F(PrimaryNetworkTest, JournalRecordsEveryGameCallInOrder) {
    RequestConfiguration config;
    config.test_device_ids = {std::string(kEmulatorDeviceId), "ABC"};
    const AdRequest request{{"kw"}};
    network.SetPauseOnBackground(true);
    network.ApplyRequestConfiguration(config);
    network.Initialize({});
    network.SubscribeAppState({});
    auto banner = network.CreateBanner("top-unit", BannerSize::Standard(), BannerPosition::Top);
    banner->Load(request);
    banner->Hide();
    banner->Destroy();
    network.LoadInterstitial("i-unit", request, {});
    // The request is empty here, and its journal line ends after the orientation, without a
    // keywords part.
    network.LoadAppOpen("o-unit", Orientation::Landscape, {}, {});
    network.OpenInspector({});
    // No settle comes before this, since the lines are written when the calls are made and not
    // when they are answered.
    EXPECT_THAT(
        network.TakeJournal(),
        ElementsAre("primary pause-on-background on",
                    "primary request configuration child-directed unspecified "
                    "test-devices SIMULATOR,ABC",
                    "primary initialize", "primary subscribe app-state",
                    "primary create banner top-unit 320x50 top",
                    "primary load banner top-unit keywords=kw", "primary hide banner",
                    "primary destroy banner", "primary load interstitial i-unit keywords=kw",
                    "primary load appopen o-unit landscape", "primary open inspector"));
    // Taking the journal also empties it.
    EXPECT_THAT(network.TakeJournal(), IsEmpty());

    // With a sink, lines go straight to it, also those of queries and shows.
    Recorder sink;
    network.SetJournalSink([&](std::string_view line) { sink.Add(std::string(line)); });
    network.LoadRewarded("r-unit", {}, {});
    // LoadOne loads under the name "unit", which accounts for the second load line the sink
    // receives.
    auto ad = LoadOne(AdFormat::Rewarded);
    ad->CanShow();
    ad->Show();
    EXPECT_THAT(sink.Take(),
                ElementsAre("primary load rewarded r-unit", "primary load rewarded unit",
                            "primary can-show rewarded yes", "primary show rewarded"));
    EXPECT_THAT(network.TakeJournal(), IsEmpty());
    // The network belongs to the fixture and outlives the local `sink`, so the function referring
    // to it is taken out before the test ends.
    network.SetJournalSink({});
}

TEST_F(PrimaryNetworkTest, ARefusedCallChangesNothingAndTheNextOneGoesThrough) {
    auto view = network.CreateBanner("b", BannerSize::Standard(), BannerPosition::Top);
    network.RefuseNextCall();
    // The refused call returns false and leaves the view as it was. The refusal is then used up,
    // so the same call succeeds right after.
    EXPECT_FALSE(view->Destroy());
    EXPECT_EQ(view->State(), "created");
    EXPECT_TRUE(view->Destroy());

    Recorder seen;
    network.RefuseNextCall();
    EXPECT_FALSE(network.LoadInterstitial("i", {}, [&](auto, auto) { seen.Add("answered"); }));
    // A refused load never calls back, so the two loads give one "answered" between them. The
    // journal keeps the refused attempt as a line of its own, marked "refused".
    EXPECT_TRUE(network.LoadInterstitial("i", {}, [&](auto, auto) { seen.Add("answered"); }));
    SettleAt(1.0);
    EXPECT_THAT(seen.Take(), ElementsAre("answered"));
    EXPECT_THAT(network.TakeJournal(),
                ElementsAre("primary create banner b 320x50 top", "primary destroy banner refused",
                            "primary destroy banner", "primary load interstitial i refused",
                            "primary load interstitial i"));
}

TEST_F(PrimaryNetworkTest, InspectorAndAppStateReportOnTheNetworkThread) {
    Recorder seen;
    network.SubscribeAppState([&](AppState s) { seen.Add("app " + std::string(AppStateName(s))); });
    network.OpenInspector([&](std::optional<InspectorError> e) {
        seen.Add(e ? "inspector " + e->FullText() : "inspector ok");
    });
    // Set between the two calls, this outcome reaches only the second: the first inspector was
    // opened before it and still reports ok, although both answers arrive at 0.1.
    network.SetInspectorOutcome("no config");
    network.OpenInspector([&](std::optional<InspectorError> e) {
        seen.Add(e ? "inspector " + e->FullText() : "inspector ok");
    });
    network.ChangeAppState(AppState::Background);
    // The state change was made last but is reported first, as it has no latency and the inspector
    // answers take 0.1.
    SettleAt(0.0);
    EXPECT_THAT(seen.Take(), ElementsAre("app Background"));
    SettleAt(0.1);
    EXPECT_THAT(seen.Take(), ElementsAre("inspector ok", "inspector Code: 1, Message: no config"));
    EXPECT_EQ(seen.OnTestThread(), 0);
}

TEST_F(PrimaryNetworkTest, ResetForgetsPendingCallbacksAndOutcomes) {
    Recorder seen;
    network.SetLoadOutcome(AdFormat::Interstitial, LoadOutcome::NoFill());
    // With this latency the load below would be answered at 2.0 with no fill, had Reset not
    // dropped it.
    network.SetLoadLatency(2.0);
    network.LoadInterstitial("i", {}, [&](auto, auto) { seen.Add("stale"); });
    network.Reset();
    network.LoadInterstitial(
        "i", {}, [&](std::optional<FullScreenAd> ad, auto) { seen.Add(ad ? "ad" : "none"); });
    SettleAt(0.5);
    // Going past 2.0 gives the forgotten load its chance to turn up. Only "ad" may be recorded,
    // which also shows that Reset put the outcome back from no fill to a fill.
    SettleAt(3.0);
    EXPECT_THAT(seen.Take(), ElementsAre("ad"));
}

TEST(PrimaryTestAdUnits, AreDistinctSampleIdsOfThePublisherForm) {
    const std::set<std::string_view> ids = {
        test_ad_units::kBanner, test_ad_units::kInterstitial, test_ad_units::kRewarded,
        test_ad_units::kRewardedInterstitial, test_ad_units::kAppOpen};
    // A set keeps equal values once, so five entries from five ids mean that no two are the same.
    EXPECT_EQ(ids.size(), 5u);
    for (auto id : ids)
        EXPECT_THAT(std::string(id), StartsWith("ca-app-pub-0000000000000000/"));
}

}  // namespace
}  // namespace haul::sim
