/*
 * Drives ZarvoAds through initialization, loading and showing on the simulated secondary network,
 * and checks the record together with the two loaded flags. Loads go out 0.7 s after the start,
 * and the placement's name decides which flag an outcome writes: the rewarded name writes
 * isRewardedAdLoaded, while the interstitial and the banner share isAdLoaded. A show leaves the
 * flags as they are, and only a completed one asks for a new load. Network outcomes and placement
 * names are set before Boot, and Seconds then runs the frames in which the delayed answers arrive.
 */
#include "ads/zarvo_ads.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ZarvoAdsTest : public AdsWorld {};

TEST_F(ZarvoAdsTest, StartsWithTheScenesGameIdAndLoadsThreePlacementsAfterSevenTenths) {
    for (auto platform : {DevicePlatform::Android, DevicePlatform::IPhone}) {
        Device::SetPlatform(platform);
        Boot();
        EXPECT_THAT(Take({"sdk secondary"}), ElementsAre("sdk secondary initialize 1234567 test"));
        // Initialization went out with the scene's id, yet by now the field holds the ad unit id
        // of the platform.
        EXPECT_EQ(Zarvo().ZarvoAdId, platform == DevicePlatform::IPhone ? Zarvo()._iOSAdUnitId
                                                                        : Zarvo()._androidAdUnitId);
        // 39 frames, which with the one Boot runs make about 0.67 s, just short of the 0.7 s
        // delay. The next 6 frames carry the clock past it.
        Seconds(0.65);
        // TimeOf gives -1 when no line matches and leaves the record untouched, so the Take below
        // still sees everything written since the first one.
        EXPECT_LT(TimeOf("sdk secondary load"), 0);
        Seconds(0.1);
        EXPECT_THAT(
            Take({"sdk secondary", "log Loading", "log Zarvo"}),
            ElementsAre(
                "log Zarvo ads Initialization Completed!", "log Loading Ad: Interstitial_Android",
                "log Loading Ad: Rewarded_Android", "sdk secondary load Banner_Android",
                "sdk secondary banner position top-center",
                "sdk secondary load Interstitial_Android", "sdk secondary load Rewarded_Android"));
        Seconds(0.5);
        EXPECT_TRUE(Zarvo().isAdLoaded);
        EXPECT_TRUE(Zarvo().ZarvoRewardedAdReady());
        TearDown();
        SetUp();
    }
}

TEST_F(ZarvoAdsTest, WithOnePlacementForAllThreeOnlyTheRewardedFlagIsEverSet) {
    // All three load outcomes now arrive under the rewarded name, so nothing is left to set the
    // interstitial flag.
    interstitial_placement = banner_placement = rewarded_placement = "Rewarded_Android";
    Boot();
    Seconds(1.5);
    EXPECT_FALSE(Zarvo().IsZarvointerstitalAvailable());
    EXPECT_TRUE(Zarvo().ZarvoRewardedAdReady());
    Forget();
    Zarvo().ShowZarvoInterstitial();  // the same placement: its completion counts as rewarded
    Seconds(0.1);
    Secondary().PlayerFinishes(sim::CompletionState::Completed);
    Seconds(0.1);
    EXPECT_THAT(
        Take({"log", "sdk secondary load"}),
        ElementsAre("log Showing Ad: Rewarded_Android", "log Zarvo Ads Rewarded Ad Completed",
                    "sdk secondary load Rewarded_Android"));
}

TEST_F(ZarvoAdsTest, TheBannersLoadOutcomeWritesTheInterstitialFlag) {
    // Takes the interstitial's outcome away from isAdLoaded by giving it the rewarded name. The
    // banner is then the only placement that can write that flag.
    interstitial_placement = rewarded_placement = "Rewarded_Android";
    for (const bool banner_fills : {true, false}) {
        SCOPED_TRACE(banner_fills ? "banner fills" : "banner fails");
        if (!banner_fills) {
            // Has to be in place before Boot, because the banner's load goes out during the
            // seconds that follow.
            Secondary().SetPlacementOutcome(
                "Banner_Android", sim::SecondaryFailure{sim::SecondaryError::Timeout, "slow"});
        }
        Boot();
        Seconds(1.5);
        EXPECT_EQ(Zarvo().isAdLoaded, banner_fills);
        EXPECT_THAT(
            Take({"log Error"}),
            ElementsAreArray(banner_fills ? std::vector<std::string>{}
                                          : std::vector<std::string>{
                                                "log Error loading Ad Unit: Banner_Android - "
                                                "Timeout - slow"}));
        TearDown();
        SetUp();
    }
}

TEST_F(ZarvoAdsTest, OnlyACompletedShowReloadsItsPlacement) {
    Boot();
    Seconds(1.5);
    struct Case {
        const char* name;
        void (ZarvoAds::*show)();
        sim::CompletionState end;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"interstitial watched",
         &ZarvoAds::ShowZarvoInterstitial,
         sim::CompletionState::Completed,
         {"log Showing Ad: Interstitial_Android", "sdk secondary load Interstitial_Android"}},
        {"interstitial skipped",
         &ZarvoAds::ShowZarvoInterstitial,
         sim::CompletionState::Skipped,
         {"log Showing Ad: Interstitial_Android"}},
        {"rewarded watched, no callback",
         &ZarvoAds::ShowZarvoRewardedAd,
         sim::CompletionState::Completed,
         {"log Showing Ad: Rewarded_Android", "log Zarvo Ads Rewarded Ad Completed",
          "sdk secondary load Rewarded_Android"}},
        {"rewarded skipped",
         &ZarvoAds::ShowZarvoRewardedAd,
         sim::CompletionState::Skipped,
         {"log Showing Ad: Rewarded_Android"}},
        // The flag still claims an ad, so the network is asked for the used one again.
        {"rewarded after a skip",
         &ZarvoAds::ShowZarvoRewardedAd,
         sim::CompletionState::Completed,
         {"log Showing Ad: Rewarded_Android",
          "log Error showing Ad Unit Rewarded_Android: NotReady - Placement Rewarded_Android is "
          "not ready."}},
    };
    // All cases share one boot, so their order matters. The fourth skips the rewarded ad, which
    // uses it up without a reload, and that is why the fifth gets NotReady.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        (Zarvo().*c.show)();
        Seconds(0.1);
        // In the last case no ad came up, and the expected lines show that finishing adds nothing
        // to the record then.
        Secondary().PlayerFinishes(c.end);
        Seconds(0.1);
        EXPECT_THAT(Take({"log", "sdk secondary load"}), ::testing::ElementsAreArray(c.expected));
        // Holds after the skipped and the failed show too, so a set flag does not prove that the
        // network still has an ad.
        EXPECT_TRUE(Zarvo().isAdLoaded) << "a show never clears a flag";
        EXPECT_TRUE(Zarvo().isRewardedAdLoaded);
        Seconds(0.6);  // let any reload land before the next case
    }
}

TEST_F(ZarvoAdsTest, FailuresAreOneLineEachAndOnlyLoadFailuresClearAFlag) {
    // A failed initialization does not hold back the loads: all three still go out and each
    // reports its own error. The rewarded placement answers with the NoFill set for it, the other
    // two with NotInitialized.
    Secondary().SetInitOutcome(sim::SecondaryFailure{sim::SecondaryError::Internal, "no config"});
    Secondary().SetPlacementOutcome("Rewarded_Android",
                                    sim::SecondaryFailure{sim::SecondaryError::NoFill, "empty"});
    Boot();
    Seconds(1.5);
    EXPECT_THAT(Take({"log Internal", "log Loading", "log Error"}),
                ElementsAre("log Internalno config", "log Loading Ad: Interstitial_Android",
                            "log Loading Ad: Rewarded_Android",
                            "log Error loading Ad Unit: Banner_Android - NotInitialized - The "
                            "network is not initialized.",
                            "log Error loading Ad Unit: Interstitial_Android - NotInitialized - "
                            "The network is not initialized.",
                            "log Error loading Ad Unit: Rewarded_Android - NoFill - empty"));
    EXPECT_FALSE(Zarvo().isAdLoaded);
    EXPECT_FALSE(Zarvo().isRewardedAdLoaded);
    // The rewarded flag is false here, but the request still reaches the network and comes back as
    // one error line.
    Zarvo().ShowZarvoRewardedAd();
    Seconds(0.1);
    EXPECT_THAT(Take({"log Error"}),
                ElementsAre("log Error showing Ad Unit Rewarded_Android: NotInitialized - The "
                            "network is not initialized."));
}

TEST_F(ZarvoAdsTest, BannerWaitsForInitializationOnScaledHalfSeconds) {
    // Initialization answers after 1.2 s, so the banner routine's first check finds the network
    // not ready and has to wait.
    Secondary().SetResponseLatency(1.2);
    Boot();
    Zarvo().ZarvoBannerAad();
    Time::SetTimeScale(0.f);
    // The network runs on unscaled time and finishes initializing during this pause, while the
    // routine's half second stands still.
    Seconds(2.0);
    EXPECT_EQ(Secondary().BannerShown(), std::nullopt) << "the routine waits on scaled time";
    Time::SetTimeScale(1.f);
    // 0.4 s of scaled time is still inside the half-second wait; the next 0.2 s takes it past 0.5
    // s, and the second check finds the network ready.
    Seconds(0.4);
    EXPECT_EQ(Secondary().BannerShown(), std::nullopt);
    Seconds(0.2);
    EXPECT_EQ(Secondary().BannerShown(), "Banner_Android");
    // Exactly two checks are expected, one before and one after the wait, so the routine must not
    // poll while time is paused.
    EXPECT_THAT(Take({"sdk secondary is-initialized", "sdk secondary banner show"}),
                ElementsAre("sdk secondary is-initialized no", "sdk secondary is-initialized yes",
                            "sdk secondary banner show Banner_Android"));
}

}  // namespace
}  // namespace haul::testing
