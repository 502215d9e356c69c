// The client of the secondary ad network, the fallback for interstitials and rewarded ads.
// Like the primary client, it hands the effect of every network callback to the game thread.
#pragma once

#include <string>

#include "ad_services/secondary_network.h"
#include "runlong/persistent_singleton.h"

namespace haul {

class ZarvoAds : public PersistentSingleton<ZarvoAds> {
  public:
    static constexpr const char* kTypeName = "ZarvoAds";

    void OnCreated() override;
    void OnBeforeFirstFrame() override;

    void LoadAd();
    void ZarvoBannerAad();
    Routine ShowBannerWhenReady();
    void ShowZarvoInterstitial();
    bool IsZarvointerstitalAvailable();
    bool ZarvoRewardedAdReady() const { return isRewardedAdLoaded; }
    void ShowZarvoRewardedAd();

    // Settings stored with the scene.
    std::string ZarvoAdId;
    bool isTestMode = true;
    std::string _androidAdUnitId = "5306917";
    std::string _iOSAdUnitId = "5306916";
    std::string _BanneradUnitId;
    std::string _InterstitaladUnitId;
    std::string rewarded_AdUnitID;
    std::string _RewardedAndroidAdUnitId = "Rewarded_Android";
    std::string _InterstitialAndroidAdUnitId = "Rewarded_Android";
    std::string _BannerAndroidAdUnitId = "Rewarded_Android";

    bool isAdLoaded = false;
    bool isRewardedAdLoaded = false;

  private:
    // Network listener events.
    void OnInitializationComplete();
    void OnInitializationFailed(sim::SecondaryError kind, const std::string& message);
    void OnAdLoaded(const std::string& unit);
    void OnAdFailedToLoad(const std::string& unit, sim::SecondaryError kind,
                          const std::string& message);
    void OnShowFailure(const std::string& unit, sim::SecondaryError kind,
                       const std::string& message);
    void OnShowComplete(const std::string& unit, sim::CompletionState state);

    sim::SecondaryInitListener InitListener();
    sim::SecondaryLoadListener LoadListener();
    sim::SecondaryShowListener ShowListener();

    static sim::SecondaryAdNetwork& Network() { return sim::SecondaryAdNetwork::Shared(); }
};

}  // namespace haul
