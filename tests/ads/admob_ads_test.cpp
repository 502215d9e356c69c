/*
 * Runs the game's primary ad component inside a simulated world and checks it by the text lines
 * that the game log and the ad network leave behind. A test boots the world, lets simulated
 * seconds pass so that timers and network answers arrive, then takes the lines whose prefix it
 * asks for and compares them exactly and in order. Player and network actions are injected between
 * these steps. Taken lines are gone, so a later take sees only what happened since.
 */
#include "ads/admob_ads.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// One simulated frame. Timers are noticed on a frame, so expected times get a tolerance of a frame
// or two, plus 1e-6 for rounding.
constexpr double kFrame = 1.0 / 60.0;
const std::string kKeyword = " keywords=zarvo-admob-sample";

class AdmobAdsTest : public AdsWorld {
  protected:
    // Boots and waits until the start-up preload has brought in all three ads.
    void BootLoaded() {
        // Eight seconds cover the slowest preload: the network is ready at about 0.1, the rewarded
        // load goes out 6.7 s later, and its answer needs about another half second, which ends
        // near 7.3.
        Boot();
        Seconds(8.0);
        // Drops the start-up lines, so that a test sees only what it causes itself.
        Forget();
    }
};

TEST_F(AdmobAdsTest, StartUpConfiguresTheNetworkThenPreloadsAppOpenInterstitialAndRewarded) {
    Boot();
    EXPECT_THAT(
        Take({"sdk primary", "log"}),
        ElementsAre("sdk primary pause-on-background on",
                    "sdk primary request configuration child-directed unspecified test-devices "
                    "SIMULATOR,5C8D1E2A7B3F4096A1D2C3B4E5F60718",
                    "sdk primary initialize", "sdk primary subscribe app-state",
                    "log Requesting Banner ad.",
                    "sdk primary create banner ca-app-pub-0000000000000000/1000000001 320x50 top",
                    "sdk primary load banner ca-app-pub-0000000000000000/1000000001" + kKeyword));

    Seconds(8.0);
    // The later start times are measured from this line: app open goes out in the same frame, the
    // interstitial 0.2 s later and the rewarded ad 6.7 s later.
    const double ready = TimeOf("log Initialization complete.");
    EXPECT_NEAR(ready, 0.1 + kFrame, kFrame + 1e-6);
    EXPECT_NEAR(TimeOf("sdk primary load appopen"), ready, 1e-6);
    EXPECT_NEAR(TimeOf("sdk primary load interstitial") - ready, 0.2, kFrame + 1e-6);
    EXPECT_NEAR(TimeOf("sdk primary load rewarded") - ready, 6.7, 2 * kFrame + 1e-6);
    const auto loads = Take({"sdk primary load"});
    EXPECT_THAT(loads, ElementsAre("sdk primary load appopen ca-app-pub-0000000000000000/"
                                   "1000000005 landscape" +
                                       kKeyword,
                                   "sdk primary load interstitial ca-app-pub-0000000000000000/"
                                   "1000000002" +
                                       kKeyword,
                                   "sdk primary load rewarded ca-app-pub-0000000000000000/"
                                   "1000000003" +
                                       kKeyword));
    // Both banner sizes use one ad unit, and the rewarded unit is the same on either platform.
    EXPECT_EQ(Admob().LargeBannerID, std::string(sim::test_ad_units::kBanner));
    EXPECT_EQ(Admob().IOSRewardedVideoID, Admob().AndroidRewardedVideoID);
    EXPECT_TRUE(Admob().IsInterstitialLoaded());
    EXPECT_TRUE(Admob().isRewardedAdLoaded());
    EXPECT_TRUE(Admob().IsAppOpenAdAvailable());
    // The rewarded ad is the last to arrive, so its line is the one left on the label.
    EXPECT_EQ(status->text, "Rewarded ad loaded.");
}

TEST_F(AdmobAdsTest, PreloadWaitsOnScaledTime) {
    Boot();
    // Initialization and the app open load still go through at scale zero. Only the 0.2 s wait
    // before the interstitial stands still, however many real seconds pass.
    Time::SetTimeScale(0.f);
    Seconds(3.0);
    EXPECT_THAT(Take({"sdk primary load"}),
                ElementsAre(::testing::StartsWith("sdk primary load banner"),
                            ::testing::StartsWith("sdk primary load appopen")));
    Time::SetTimeScale(1.f);
    // Covers the 0.2 s wait, 12 frames, with three frames to spare.
    Seconds(0.25);
    EXPECT_THAT(Take({"sdk primary load"}),
                ElementsAre(::testing::StartsWith("sdk primary load interstitial")));
}

TEST_F(AdmobAdsTest, WithoutInternetTheNetworkStartsButNothingIsRequestedUntilAskedAgain) {
    Device::SetInternetReachable(false);
    Boot();
    Seconds(8.0);
    const auto lines = Take({"sdk primary", "log Requesting"});
    EXPECT_THAT(lines, Contains("sdk primary initialize"));
    // The substring covers load lines of the network for whatever format, banner included.
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("load"))));
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("log Requesting"))));

    Device::SetInternetReachable(true);
    // The request is made by hand; the expected lines show that no other format is requested in
    // the 0.6 s after the connection returns.
    Admob().RequestAndLoadInterstitialAd();
    Seconds(0.6);
    EXPECT_THAT(Take({"log"}),
                ElementsAre("log Requesting Interstitial ad.", "log Interstitial ad loaded."));
}

TEST_F(AdmobAdsTest, BannerSlotsHoldOneViewEachAndReportEveryEvent) {
    BootLoaded();
    Admob().HideLargeBannerAd();
    EXPECT_THAT(Take(), IsEmpty()) << "hiding an empty slot does nothing";

    int failed = 0;
    Admob().OnAdFailedToLoadEvent.push_back([&] { ++failed; });
    // Outcomes are set per format. The large banner uses the same ad unit but is a format of its
    // own, so it still fills while the top banner fails.
    Primary().SetLoadOutcome(sim::AdFormat::Banner, sim::LoadOutcome::NoFill());
    // The slot already holds the banner from start-up, so this request destroys that view before
    // it creates the new one.
    Admob().RequestBannerAd();
    Admob().ShowLargeBannerAd();  // no large view yet: a full request
    Seconds(0.6);
    // Sent only after 0.6 s, when the large banner has loaded. The result is true because there is
    // such a view to report for.
    EXPECT_TRUE(Primary().ReportPaid(sim::AdFormat::LargeBanner, {"USD", 7}));
    Seconds(0.1);
    EXPECT_THAT(
        Take({"log", "sdk primary create", "sdk primary destroy"}),
        ElementsAre("log Requesting Banner ad.", "sdk primary destroy banner",
                    "sdk primary create banner ca-app-pub-0000000000000000/1000000001 320x50 top",
                    "log Requesting Banner ad.",
                    "sdk primary create largebanner ca-app-pub-0000000000000000/1000000001 "
                    "300x250 bottom-right",
                    "log Banner ad failed to load with error: No fill.", "log Banner ad loaded.",
                    "log Banner ad received a paid event. (currency: USD, value: 7"));
    // Only the top banner failed, and a failed view stays in its slot with that state.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(Admob().bannerView->State(), "failed");
    EXPECT_EQ(Admob().LargebannerView->State(), "shown");

    // A destroyed view stays held: show and hide act on it, only a request replaces it.
    Admob().DestroyLargeBannerAd();
    Admob().ShowLargeBannerAd();
    EXPECT_EQ(Admob().LargebannerView->State(), "destroyed");
    EXPECT_THAT(Take({"sdk primary", "log"}),
                ElementsAre("sdk primary destroy largebanner", "sdk primary show largebanner"));
}

// A refused network call must not escape from the component: it ends as one log line and the game
// goes on.
TEST_F(AdmobAdsTest, FailuresRaisedByTheNetworkAreCaughtAsOnePlainLine) {
    struct Case {
        const char* name;
        std::function<void(AdmobAds&)> call;
        const char* line;
    };
    // The capital letter differs between rows and the comparison is exact, so a change of wording
    // in a handler shows up here.
    const std::vector<Case> cases = {
        {"top banner", [](AdmobAds& a) { a.RequestBannerAd(); }, "log ad issue"},
        {"large banner", [](AdmobAds& a) { a.RequestLargeBannerAd(); }, "log Ad issue"},
        {"destroy banner", [](AdmobAds& a) { a.DestroyBannerAd(); }, "log Ad issue"},
        {"interstitial load", [](AdmobAds& a) { a.RequestAndLoadInterstitialAd(); },
         "log Ad issue"},
        {"interstitial show", [](AdmobAds& a) { a.ShowInterstitialAd(); }, "log ad issue"},
        {"rewarded show", [](AdmobAds& a) { a.ShowRewardedAd(); },
         "log Ad rewardvideoRequest Show issue"},
        {"app open show", [](AdmobAds& a) { a.ShowAppOpenAd(); }, "log Ad issue"},
    };
    BootLoaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Admob().RequestLargeBannerAd();  // so every slot holds something to act on
        Forget();
        // Armed last, because it hits the very next network call. Set any earlier, it would be
        // spent on the large banner request above.
        Primary().RefuseNextCall();
        c.call(Admob());
        // Takes only the lines for caught failures, so the usual request lines do not count, and a
        // second catch of the same failure would break the match.
        EXPECT_THAT(Take({"log ad issue", "log Ad issue", "log Ad rewardvideoRequest"}),
                    ElementsAre(c.line));
    }
}

TEST_F(AdmobAdsTest, LoadFailuresWriteTheirFormatsLineAndKeepNothing) {
    struct Case {
        sim::AdFormat format;
        sim::LoadOutcome outcome;
        const char* line;
    };
    // An error carries its message into the line, while no fill gives a shorter line without a
    // reason. Banners differ: they report no fill as an error text.
    const std::vector<Case> cases = {
        {sim::AdFormat::Interstitial, sim::LoadOutcome::Error("boom"),
         "log Interstitial ad failed to load with error: boom"},
        {sim::AdFormat::Interstitial, sim::LoadOutcome::NoFill(),
         "log Interstitial ad failed to load."},
        {sim::AdFormat::Rewarded, sim::LoadOutcome::Error("boom"),
         "log Rewarded ad failed to load with error: boom"},
        {sim::AdFormat::Rewarded, sim::LoadOutcome::NoFill(), "log Rewarded ad failed to load."},
        {sim::AdFormat::RewardedInterstitial, sim::LoadOutcome::Error("boom"),
         "log Rewarded intersitial ad failed to load with error: boom"},
        {sim::AdFormat::RewardedInterstitial, sim::LoadOutcome::NoFill(),
         "log Rewarded intersitial ad failed to load."},
        {sim::AdFormat::AppOpen, sim::LoadOutcome::Error("boom"),
         "log App open ad failed to load with error: boom"},
        {sim::AdFormat::AppOpen, sim::LoadOutcome::NoFill(), "log App open ad failed to load."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Sets all four formats on each pass, so exactly one fails and the rest fill. This has to
        // happen before Boot, since the preload starts from there.
        for (auto format : {sim::AdFormat::Interstitial, sim::AdFormat::Rewarded,
                            sim::AdFormat::RewardedInterstitial, sim::AdFormat::AppOpen}) {
            Primary().SetLoadOutcome(format,
                                     format == c.format ? c.outcome : sim::LoadOutcome::Fill());
        }
        Boot();
        // Nothing in the game loads the rewarded interstitial; ask for it by hand.
        if (c.format == sim::AdFormat::RewardedInterstitial) {
            Admob().RequestAndLoadRewardedInterstitialAd();
        }
        Seconds(8.0);
        EXPECT_THAT(Take({"log"}), Contains(c.line));
        // Only the format that failed may be missing. In the rewarded interstitial rows all three
        // checks must be true.
        EXPECT_EQ(Admob().IsInterstitialLoaded(), c.format != sim::AdFormat::Interstitial);
        EXPECT_EQ(Admob().isRewardedAdLoaded(), c.format != sim::AdFormat::Rewarded);
        EXPECT_EQ(Admob().IsAppOpenAdAvailable(), c.format != sim::AdFormat::AppOpen);
        // Rebuilds the world by hand so the next row starts from a fresh boot. Ending on SetUp
        // leaves a world for the framework's own TearDown after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(AdmobAdsTest, InterstitialPausesTheLevelStopwatchOnlyWhileALevelRuns) {
    BootLoaded();
    int opened = 0;
    int closed = 0;
    Admob().OnAdOpeningEvent.push_back([&] { ++opened; });
    Admob().OnAdClosedEvent.push_back([&] { ++closed; });

    // Outside a level the stopwatch is left alone.
    Admob().ShowInterstitialAd();
    Seconds(0.1);
    Primary().PlayerCloses();
    Seconds(0.1);
    EXPECT_THAT(Take({"log"}), ElementsAre("log Interstitial ad opening.",
                                           "log Interstitial ad recorded an impression.",
                                           "log Interstitial ad closed."));
    // A shown interstitial is used up and nothing reloads it here, so the next show only logs that
    // none is ready.
    EXPECT_FALSE(Admob().IsInterstitialLoaded());
    Admob().ShowInterstitialAd();
    EXPECT_THAT(Take({"log"}), ElementsAre("log Interstitial ad is not ready yet."));

    AdvirtismentTimer stopwatch(60.f);
    stopwatch.Start();
    // Giving the game a stopwatch is what makes it count as being in a level. The show above ran
    // without one and left no timer lines.
    LevelStopwatch::SetSource([&] { return &stopwatch; });
    Admob().RequestAndLoadInterstitialAd();
    Seconds(0.6);
    Forget();
    Admob().ShowInterstitialAd();
    Seconds(0.1);
    EXPECT_FALSE(stopwatch.IsRunning());
    Seconds(5.0);
    Primary().PlayerCloses();
    Seconds(0.1);
    EXPECT_TRUE(stopwatch.IsRunning());
    // Neither the 0.6 s before the show nor the 5 s under the ad is in the reading, which covers
    // at most the time since the close.
    EXPECT_LT(stopwatch.GetElapsedTime(), 0.1f);
    EXPECT_THAT(Take({"log"}),
                ElementsAre("log Interstitial ad opening.", "log Avertisment timer has stopped!",
                            "log Interstitial ad recorded an impression.",
                            "log Interstitial ad closed.", "log Avertisment timer has started!"));
    // Both shows count, with and without a stopwatch.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closed, 2);
}

TEST_F(AdmobAdsTest, EarnedRewardReloadsBeforeTheCloseRunsTheRegisteredCallback) {
    BootLoaded();
    int paid = 0;
    int closed = 0;
    Policy().AssignReward([&] { ++paid; });
    Admob().OnAdClosedEvent.push_back([&] { ++closed; });
    Admob().ShowRewardedAd();
    Seconds(0.1);
    // The amount only reaches the log. The registered callback takes no argument and runs once,
    // whatever the amount is.
    Primary().PlayerEarns(2.5);
    Primary().PlayerCloses();
    Seconds(0.1);
    // The order matters: the next rewarded ad is requested on the reward, before the close is
    // handled.
    EXPECT_THAT(
        Take({"log", "sdk primary load"}),
        ElementsAre("log Rewarded ad opening.", "log Rewarded ad recorded an impression.",
                    "log Rewarded ad granted a reward: 2.5", "log Requesting Rewarded ad.",
                    "sdk primary load rewarded ca-app-pub-0000000000000000/1000000003" + kKeyword,
                    "log Rewarded ad closed."));
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(closed, 1);

    // Until the reload arrives the used ad is still held; showing it again fails and pays nothing.
    EXPECT_TRUE(Admob().isRewardedAdLoaded());
    Admob().ShowRewardedAd();
    Seconds(0.1);
    EXPECT_THAT(Take({"log"}),
                ElementsAre("log Rewarded ad failed to show with error: The ad has already been "
                            "shown."));
    EXPECT_EQ(paid, 1);
    // The reload was requested during the 0.1 s after the reward, so by now its half second has
    // passed.
    Seconds(0.5);
    EXPECT_THAT(Take({"log"}), ElementsAre("log Rewarded ad loaded."));
}

TEST_F(AdmobAdsTest, AppOpenAdCountsAsAvailableForFourHoursFromItsLoad) {
    BootLoaded();
    const std::int64_t expiry = Admob().appOpenExpireTime;
    const int offset = Device::Now().offset_minutes;
    // The expiry is in local ticks while the clock is set in ticks without the offset, so the
    // offset is taken off first. With an offset of 120 minutes that is 7200 seconds of ticks.
    const auto at_local = [&](std::int64_t local_ticks) {
        Device::SetClock(
            {local_ticks - std::int64_t{offset} * 60 * DeviceTime::kTicksPerSecond, offset});
    };
    // The limit is exclusive: one tick before the expiry the ad is still available, at the expiry
    // itself it is not.
    at_local(expiry - 1);
    EXPECT_TRUE(Admob().IsAppOpenAdAvailable());
    EXPECT_TRUE(Admob().IfIsAppOpenAdAvailable());
    at_local(expiry);
    EXPECT_FALSE(Admob().IsAppOpenAdAvailable());
}

TEST_F(AdmobAdsTest, ReturningToTheForegroundShowsTheAppOpenAdOnce) {
    struct Case {
        const char* name;
        bool online;
        std::int64_t hours_later;
        std::vector<std::string> expected;
    };
    // In the late row the network still answers yes to can-show, so it is the game's own expiry
    // that stops the show. Four hours after the preload is at or past the limit, which is already
    // too late. The offline row is well within the hours, and even its state changes leave no
    // line.
    const std::vector<Case> cases = {
        {"within the hours",
         true,
         3,
         {"log App State is Background", "log App State is Foreground",
          "sdk primary can-show appopen yes", "sdk primary show appopen", "log App open ad opened.",
          "log App open ad recorded an impression."}},
        {"after the hours",
         true,
         4,
         {"log App State is Background", "log App State is Foreground",
          "sdk primary can-show appopen yes"}},
        {"offline", false, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootLoaded();
        Device::SetInternetReachable(c.online);
        Primary().ChangeAppState(sim::AppState::Background);
        Seconds(0.1);
        // The clock jumps while the app is in the background, so the age of the ad is judged on
        // the return.
        Device::ShiftClock(c.hours_later * 3600);
        Primary().ChangeAppState(sim::AppState::Foreground);
        Seconds(0.1);
        EXPECT_THAT(Take({"log", "sdk primary"}), ::testing::ElementsAreArray(c.expected));
        TearDown();
        SetUp();
    }
}

TEST_F(AdmobAdsTest, StatusLabelEndsOnTheLatestLineAndInspectorReportsBack) {
    BootLoaded();
    Admob().OpenAdInspector();
    EXPECT_EQ(status->text, "Rewarded ad loaded.") << "the label follows a frame later";
    Seconds(0.2);
    // Giving a message makes the next opening fail. The message comes back behind code 1, in the
    // log and on the label alike.
    Primary().SetInspectorOutcome("not allowed");
    Admob().OpenAdInspector();
    Seconds(0.2);
    EXPECT_THAT(Take({"log"}),
                ElementsAre("log Opening Ad inspector.", "log Ad inspector opened successfully.",
                            "log Opening Ad inspector.",
                            "log Ad inspector failed to open with error: Code: 1, Message: not "
                            "allowed"));
    EXPECT_EQ(status->text,
              "Ad inspector failed to open with error: Code: 1, Message: not allowed");
}

// The interstitial and the rewarded ad are both loaded, so only the missing connection keeps their
// shows silent. The rewarded interstitial request has no such check, and the network itself turns
// it down.
TEST_F(AdmobAdsTest, RewardedInterstitialGoesToTheNetworkEvenOffline) {
    BootLoaded();
    Device::SetInternetReachable(false);
    Admob().RequestAndLoadRewardedInterstitialAd();
    Admob().ShowInterstitialAd();
    Admob().ShowRewardedAd();
    Seconds(0.6);
    EXPECT_THAT(Take({"log", "sdk primary"}),
                ElementsAre("log Requesting Rewarded Interstitial ad.",
                            "sdk primary load rewardedinterstitial "
                            "ca-app-pub-0000000000000000/1000000004" +
                                kKeyword,
                            "log Rewarded intersitial ad failed to load with error: Network "
                            "unavailable."));
}

TEST_F(AdmobAdsTest, LoadUmpSceneOpensThePrivacyScene) {
    BootLoaded();
    Admob().LoadUmpScene();
    // Three frames, enough for the scene change to take effect before the active scene is read.
    Seconds(0.05);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), GameConstants::ConsentScene);
}

}  // namespace
}  // namespace haul::testing
