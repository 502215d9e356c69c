// The client of the primary ad network: start-up and preload, the two banner slots, the four
// full-screen formats, the app-open rule on returning to the foreground, and status lines.
//
// The network calls back on a thread of its own. Every handler hands its whole effect to the
// game thread through the main-thread dispatcher, in the order its steps are written here, so
// the held ads, the status label, the level's stopwatch, the rewarded payment and the coin
// total are only ever touched by the game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ad_services/primary_network.h"
#include "engine/device.h"
#include "runlong/persistent_singleton.h"
#include "ui/ui.h"

namespace haul {

class AdmobAds : public PersistentSingleton<AdmobAds> {
  public:
    static constexpr const char* kTypeName = "AdmobAds";
    using EventList = std::vector<std::function<void()>>;

    void OnCreated() override;
    void OnBeforeFirstFrame() override;

    Routine InitializeAds();

    // Banners.
    void RequestBannerAd();
    void ShowBannerAd();
    void HideBannerAd();
    void DestroyBannerAd();
    void RequestLargeBannerAd();
    void ShowLargeBannerAd();
    void HideLargeBannerAd();
    void DestroyLargeBannerAd();
    void OpenAdInspector();

    // Full-screen formats.
    void RequestAndLoadInterstitialAd();
    bool IsInterstitialLoaded();
    void ShowInterstitialAd();
    void DestroyInterstitialAd();
    void RequestAndLoadRewardedAd();
    bool isRewardedAdLoaded();
    void ShowRewardedAd();
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd();
    bool IsAppOpenAdAvailable();
    bool IfIsAppOpenAdAvailable() { return IsAppOpenAdAvailable(); }
    void RequestAndLoadAppOpenAd();
    void ShowAppOpenAd();
    void DestroyAppOpenAd();
    void OnAppStateChanged(sim::AppState state);

    void LoadUmpScene();

    // Settings stored with the scene.
    bool isTestAdsEnabled = false;
    std::string BannerID;
    std::string LargeBannerID;
    std::string AndroidInterstitalID;
    std::string AndroidRewardedVideoID;
    std::string AndroidRewarededInterstitalID;
    std::string AndroidAppOpenID;
    std::string IOSBannerID;
    std::string IOSLargeBannerID;
    std::string IOSInterstitalID;
    std::string IOSRewardedVideoID;
    std::string IOSRewarededInterstitalID;
    std::string IOSAppOpenID;
    // The one physical test device sent with the request configuration.
    std::string testDeviceId = "5C8D1E2A7B3F4096A1D2C3B4E5F60718";

    // Four hours, in seconds.
    static constexpr std::int64_t APPOPEN_TIMEOUT = 4 * 60 * 60;
    // Local date and time (ticks) at which the held app-open ad stops counting as available.
    std::int64_t appOpenExpireTime = 0;

    std::optional<sim::FullScreenAd> appOpenAd;
    std::optional<sim::BannerView> bannerView;
    std::optional<sim::BannerView> LargebannerView;
    std::optional<sim::FullScreenAd> interstitialAd;
    std::optional<sim::FullScreenAd> rewardedAd;
    std::optional<sim::FullScreenAd> rewardedInterstitialAd;

    EventList OnAdLoadedEvent;
    EventList OnAdFailedToLoadEvent;
    EventList OnAdOpeningEvent;
    EventList OnAdFailedToShowEvent;
    EventList OnUserEarnedRewardEvent;
    EventList OnAdClosedEvent;

    Ref<Text> statusText;

    // The preload routine's two pauses, built once.
    const WaitForSeconds adRequestDealylight{0.2f};
    const WaitForSeconds adRequestDealyForAds{6.5f};

  private:
    void HandleInitCompleteAction(const sim::InitializationStatus& status);
    sim::AdRequest CreateAdRequest() const;
    void PrintStatus(const std::string& message);
    bool RequestBanner(std::optional<sim::BannerView>& slot, const std::string& unit,
                       sim::BannerSize size, sim::BannerPosition position);
    sim::BannerEvents BannerHandlers();
    void SubscribeFullScreen(sim::FullScreenAd& ad, sim::AdFormat format);
    sim::FullScreenLoadCallback LoadHandler(sim::AdFormat format);

    static sim::PrimaryAdNetwork& Network() { return sim::PrimaryAdNetwork::Shared(); }
};

}  // namespace haul
