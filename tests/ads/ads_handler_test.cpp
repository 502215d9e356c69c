/*
 * Checks the policy that decides which ad network is used at a given moment of the game, by the
 * show and load lines the two simulated networks record. Load outcomes are fixed before the boot,
 * because the start-up preload decides what each network holds when the policy is asked. The tests
 * then call the policy, let simulated time pass and compare which shows were made, in what order
 * and when the primary was reloaded. Time scale, reachability and the active scene are changed
 * where they affect the decision.
 */
#include "ads/ads_handler.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kPrimaryShow = "sdk primary show interstitial";
const std::string kSecondaryShow = "sdk secondary show Interstitial_Android";

// One placement moment: which networks have an interstitial, what is shown (in order), and
// after how many seconds the primary interstitial is reloaded (0: never).
struct Moment {
    const char* operation;
    // A pointer to member lets one test body run whichever operation the row names.
    void (AdsHandler::*call)();
    bool primary_ready;
    bool secondary_ready;
    std::vector<std::string> shows;
    double reload_after;
};

// Gives failed rows a readable name: AdmobThenZarvo PS has both networks ready, AdmobThenZarvo -S
// only the secondary, and AdmobThenZarvo -- neither.
std::ostream& operator<<(std::ostream& os, const Moment& m) {
    return os << m.operation << (m.primary_ready ? " P" : " -") << (m.secondary_ready ? "S" : "-");
}

class PlacementMoment : public AdsWorld, public ::testing::WithParamInterface<Moment> {};

TEST_P(PlacementMoment, ShowsWhatItsRowSaysAndReloadsThePrimaryOnItsDelay) {
    const Moment& m = GetParam();
    // Must be set before Boot, or the preload would already have filled the slot.
    if (!m.primary_ready) {
        Primary().SetLoadOutcome(sim::AdFormat::Interstitial, sim::LoadOutcome::NoFill());
    }
    if (!m.secondary_ready) {
        Secondary().SetPlacementOutcome("Interstitial_Android",
                                        sim::SecondaryFailure{sim::SecondaryError::NoFill, "x"});
    }
    Boot();
    Seconds(8.0);
    // Also removes the preload's own interstitial load line, so the time read below can only be
    // that of the reload.
    Forget();

    const double asked = Time::realtimeSinceStartup();
    (Policy().*m.call)();
    // Longer than the longest delay in the table, 2.5 s.
    Seconds(3.0);
    const double reload = TimeOf("sdk primary load interstitial");
    // A missing line has a negative time, so zero in the table stands for no reload at all, not
    // for an immediate one.
    if (m.reload_after == 0) {
        EXPECT_LT(reload, 0) << "no reload expected";
    } else {
        EXPECT_NEAR(reload - asked, m.reload_after, 1.0 / 60 + 1e-6);
    }
    EXPECT_THAT(Take({kPrimaryShow, kSecondaryShow}), ElementsAreArray(m.shows));
}

// In these rows a reload follows only when the primary was shown, and ExitButtonClicked does not
// reload even then. Four operations never fall back on the secondary: showGamePauseAd, admobonly,
// InvokedAdmobOnly and ExitButtonClicked. showGameFailAd works the other way round, asking the
// secondary first and then showing the primary as well.
INSTANTIATE_TEST_SUITE_P(
    Policy, PlacementMoment,
    ::testing::Values(
        Moment{"AdmobThenZarvo", &AdsHandler::AdmobThenZarvo, true, true, {kPrimaryShow}, 1.5},
        Moment{"AdmobThenZarvo", &AdsHandler::AdmobThenZarvo, false, true, {kSecondaryShow}, 0},
        Moment{"AdmobThenZarvo", &AdsHandler::AdmobThenZarvo, false, false, {}, 0},
        Moment{
            "showGameCompleteAd", &AdsHandler::showGameCompleteAd, true, true, {kPrimaryShow}, 1.9},
        Moment{"showGameCompleteAd",
               &AdsHandler::showGameCompleteAd,
               false,
               true,
               {kSecondaryShow},
               0},
        Moment{"StartGameButtonClicked",
               &AdsHandler::StartGameButtonClicked,
               true,
               true,
               {kPrimaryShow},
               1.9},
        Moment{"StartGameButtonClicked",
               &AdsHandler::StartGameButtonClicked,
               false,
               true,
               {kSecondaryShow},
               0},
        Moment{"showGamePauseAd", &AdsHandler::showGamePauseAd, true, true, {kPrimaryShow}, 1.9},
        Moment{"showGamePauseAd", &AdsHandler::showGamePauseAd, false, true, {}, 0},
        Moment{"admobonly", &AdsHandler::admobonly, true, true, {kPrimaryShow}, 1.5},
        Moment{"admobonly", &AdsHandler::admobonly, false, true, {}, 0},
        Moment{"InvokedAdmobOnly", &AdsHandler::InvokedAdmobOnly, true, true, {kPrimaryShow}, 2.5},
        Moment{"InvokedAdmobOnly", &AdsHandler::InvokedAdmobOnly, false, true, {}, 0},
        Moment{"ExitButtonClicked", &AdsHandler::ExitButtonClicked, true, true, {kPrimaryShow}, 0},
        Moment{"ExitButtonClicked", &AdsHandler::ExitButtonClicked, false, true, {}, 0},
        Moment{"showGameFailAd",
               &AdsHandler::showGameFailAd,
               true,
               true,
               {kSecondaryShow, kPrimaryShow},
               1.9},
        Moment{"showGameFailAd", &AdsHandler::showGameFailAd, true, false, {kPrimaryShow}, 1.9},
        Moment{"showGameFailAd", &AdsHandler::showGameFailAd, false, true, {kSecondaryShow}, 0}));

class AdsHandlerTest : public AdsWorld {
  protected:
    void BootLoaded() {
        Boot();
        Seconds(8.0);
        Forget();
    }
};

TEST_F(AdsHandlerTest, WithoutInternetThePrimaryAttemptIsTakenSilentlyAndTheSecondaryNotTried) {
    BootLoaded();
    Device::SetInternetReachable(false);
    Policy().AdmobThenZarvo();
    Seconds(3.0);
    // No error line means the secondary was not even asked whether it holds an ad. The primary's
    // interstitial stays loaded because it was never shown.
    EXPECT_THAT(Take({"log", "error", "sdk primary show", "sdk primary load", "sdk secondary"}),
                IsEmpty());
    EXPECT_TRUE(Admob().IsInterstitialLoaded());
}

TEST_F(AdsHandlerTest, ReloadScheduledFromAPausedScreenWaitsForPlayToResume) {
    BootLoaded();
    Policy().showGamePauseAd();
    Time::SetTimeScale(0.001f);
    // At this scale five seconds add only 0.005 s to the 1.9 s delay, so nothing may be loaded
    // yet. The 1.9 s at full speed below then complete it.
    Seconds(5.0);
    EXPECT_LT(TimeOf("sdk primary load interstitial"), 0);
    Time::SetTimeScale(1.f);
    Seconds(1.9);
    EXPECT_GT(TimeOf("sdk primary load interstitial"), 0);
}

TEST_F(AdsHandlerTest, SecondaryAvailabilityIsLoggedAsAnErrorLineEachTimeItIsAsked) {
    // Leaves the primary empty, so both calls below turn to the secondary.
    Primary().SetLoadOutcome(sim::AdFormat::Interstitial, sim::LoadOutcome::NoFill());
    BootLoaded();
    Policy().AdmobThenZarvo();
    // Takes the first ad off the screen; otherwise the second show would be refused as already
    // showing instead of not ready.
    Secondary().PlayerFinishes(sim::CompletionState::Skipped);
    Seconds(0.1);
    Policy().showGameCompleteAd();
    Seconds(0.1);
    // Availability still reads True after the ad has been used, so the second show is attempted
    // and it is the network that refuses it.
    EXPECT_THAT(Take({"error", "log Showing", "log Error"}),
                ElementsAre("error IsAd Loaded True", "log Showing Ad: Interstitial_Android",
                            "error IsAd Loaded True", "log Showing Ad: Interstitial_Android",
                            "log Error showing Ad Unit Interstitial_Android: NotReady - "
                            "Placement Interstitial_Android is not ready."));
}

TEST_F(AdsHandlerTest, CountdownReadsTwoOneThenAsksForItsInterstitial) {
    BootLoaded();
    Policy().ActivatCountingPanel();
    // The digit changes between 0.70 and 0.80 s, and the panel closes between 1.65 and 1.75 s. The
    // waits in this test sit on either side of those moments.
    Seconds(0.70);
    EXPECT_EQ(counting->text, "2");
    Policy().ActivatCountingPanel();  // already counting: no second countdown
    // Had the second call restarted the count, the text would still be 2 here.
    Seconds(0.10);
    EXPECT_EQ(counting->text, "1");
    Seconds(0.85);
    EXPECT_TRUE(countdown_panel->activeSelf());
    EXPECT_LT(TimeOf(kPrimaryShow), 0);
    Seconds(0.10);
    EXPECT_FALSE(countdown_panel->activeSelf());
    EXPECT_THAT(Take({kPrimaryShow, kSecondaryShow}), ElementsAre(kPrimaryShow));

    // The next opening counts afresh.
    Policy().ActivatCountingPanel();
    Engine::Frame(1.0 / 60);
    EXPECT_EQ(counting->text, "2");
}

TEST_F(AdsHandlerTest, CountdownAtBuildPositionOneAsksThePrimaryAloneOneSecondLater) {
    for (const bool primary_ready : {true, false}) {
        SCOPED_TRACE(primary_ready ? "primary ready" : "secondary only");
        if (!primary_ready) {
            Primary().SetLoadOutcome(sim::AdFormat::Interstitial, sim::LoadOutcome::NoFill());
        }
        BootLoaded();
        SceneManager::LoadScene("Level");
        Seconds(0.1);
        // Stops the test if the scene is not the level, since the countdown would then take its
        // other path and the checks below would mean nothing.
        ASSERT_EQ(SceneManager::GetActiveScene().buildIndex(), kLevelBuildIndex);
        Forget();
        const double opened = Time::realtimeSinceStartup();
        Policy().ActivatCountingPanel();
        Seconds(3.0);
        if (primary_ready) {
            // The countdown ends about 1.7 s after opening and the show follows one second later,
            // which makes 2.7.
            EXPECT_NEAR(TimeOf(kPrimaryShow) - opened, 2.7, 1.0 / 60 + 1e-6);
        }
        // The error prefix is included to prove that with an empty primary the secondary is not
        // asked for availability either.
        EXPECT_THAT(Take({kPrimaryShow, kSecondaryShow, "error"}),
                    ElementsAreArray(primary_ready ? std::vector<std::string>{kPrimaryShow}
                                                   : std::vector<std::string>{}));
        TearDown();
        SetUp();
    }
}

TEST_F(AdsHandlerTest, CountdownStandsStillWhileTheGameIsPaused) {
    BootLoaded();
    Time::SetTimeScale(0.f);
    Policy().ActivatCountingPanel();
    Seconds(5.0);
    EXPECT_EQ(counting->text, "2");
    EXPECT_TRUE(countdown_panel->activeSelf());
    Time::SetTimeScale(1.f);
    // The whole countdown of about 1.7 s still has to run after the pause, as none of the five
    // seconds counted.
    Seconds(1.8);
    EXPECT_FALSE(countdown_panel->activeSelf());
}

TEST_F(AdsHandlerTest, BannersAreUsedOneAtATime) {
    BootLoaded();
    Policy().ShowNativeBanner();
    // Gives the large banner time to load, as a view still loading would not read shown.
    Seconds(0.6);
    EXPECT_EQ(Admob().LargebannerView->State(), "shown");
    EXPECT_EQ(Admob().bannerView->State(), "hidden");
    Policy().ShowAdaptiveBannerOnTop();
    EXPECT_EQ(Admob().LargebannerView->State(), "hidden");
    EXPECT_EQ(Admob().bannerView->State(), "loading") << "a fresh top banner";
    Seconds(0.6);
    EXPECT_EQ(Admob().bannerView->State(), "shown");
    Policy().ShowNativeBanner();
    // No time passes after the call, so a fresh request would still read loading here.
    EXPECT_EQ(Admob().LargebannerView->State(), "shown") << "the held one, no new request";
    EXPECT_EQ(Admob().bannerView->State(), "hidden");
}

TEST_F(AdsHandlerTest, RewardedOffersStoreTheirAmountAndPickANetwork) {
    struct Case {
        const char* name;
        bool primary_rewarded;
        bool secondary_rewarded;
        std::function<void(AdsHandler&)> offer;
        std::vector<std::string> shows;
        // The coins held for the reward after the offer. Nobody earns a reward in this test, so
        // this is the stored amount and not a payment.
        int pending;
    };
    // The amount is stored even when no network can show a video, as in the row with neither. When
    // the first offer turns to an interstitial instead, the stored amount is left as it was.
    const std::vector<Case> cases = {
        {"vs interstitial, primary holds one",
         true,
         true,
         [](AdsHandler& p) { p.rewardedvsinterstitialad(); },
         {"sdk primary show rewarded"},
         500},
        {"vs interstitial, primary holds none",
         false,
         true,
         [](AdsHandler& p) { p.rewardedvsinterstitialad(); },
         {"sdk primary show interstitial"},
         7},
        {"coins video falls back to the secondary",
         false,
         true,
         [](AdsHandler& p) { p.GivesCoinsRewardVideoAd(40); },
         {"sdk secondary show Rewarded_Android"},
         40},
        {"coins video with neither",
         false,
         false,
         [](AdsHandler& p) { p.GivesCoinsRewardVideoAd(40); },
         {},
         40},
        {"showroom video never tries the primary",
         true,
         false,
         [](AdsHandler& p) { p.ShowZarvoRewardedAd(100); },
         {},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.primary_rewarded) {
            Primary().SetLoadOutcome(sim::AdFormat::Rewarded, sim::LoadOutcome::NoFill());
        }
        if (!c.secondary_rewarded) {
            Secondary().SetPlacementOutcome(
                "Rewarded_Android", sim::SecondaryFailure{sim::SecondaryError::NoFill, "x"});
        }
        BootLoaded();
        // A marker that no offer uses, so a 7 afterwards means the offer did not touch the amount.
        // It is set after the boot and before the offer.
        RewardsScript::Instance()->coins = 7;
        c.offer(Policy());
        Seconds(0.1);
        EXPECT_THAT(Take({"sdk primary show", "sdk secondary show"}), ElementsAreArray(c.shows));
        EXPECT_EQ(RewardsScript::Instance()->coins, c.pending);
        TearDown();
        SetUp();
    }
}

TEST_F(AdsHandlerTest, ALaterPolicyDestroysItselfAndTheFirstKeepsItsCallback) {
    // Adds a second policy to the other scene, registered before the boot so that it is in place
    // when that scene loads.
    elsewhere.push_back(
        [](Scene& s) { s.CreateObject("SecondPolicy").AddComponent<AdsHandler>(); });
    BootLoaded();
    // Kept as a plain pointer to compare identity after the scene change, which the first policy
    // has to survive.
    AdsHandler* first = AdsHandler::Instance.get();
    int runs = 0;
    first->AssignReward([&] { ++runs; });
    SceneManager::LoadScene("Elsewhere");
    Seconds(0.1);
    EXPECT_EQ(AdsHandler::Instance.get(), first);
    EXPECT_EQ(SceneManager::GetActiveScene().FindRoot("SecondPolicy"), nullptr);
    EXPECT_THAT(Take({"log Requesting Banner ad."}), IsEmpty()) << "the copy asked for nothing";
    // Paid out through the shared instance, which shows that the callback registered before the
    // scene change is still held.
    AdsHandler::Instance->PayOut();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace haul::testing
