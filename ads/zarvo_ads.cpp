/*
 * Runs the secondary network's placements: it initializes the network, loads the banner,
 * interstitial and rewarded placements shortly afterwards, and shows them on request. Answers come
 * back through three listener bundles whose callbacks post to the game thread, where the event
 * methods update the loaded flags, write the log, pay for a completed rewarded view and ask for
 * the next ad. The component's fields are therefore not touched from the network's thread.
 */
#include "ads/zarvo_ads.h"

#include "ads/ads_handler.h"
#include "ads/game_thread.h"
#include "engine/device.h"
#include "engine/log.h"

namespace haul {

void ZarvoAds::OnCreated() {
    PersistentSingleton<ZarvoAds>::OnCreated();
}

void ZarvoAds::OnBeforeFirstFrame() {
    // An instance that is not the registered singleton stops here, so it neither initializes the
    // network nor schedules any loads.
    if (!_instance.Is(this)) return;
    // The network starts with the id stored with the scene; the per-platform id written
    // afterwards is never read again.
    Network().Initialize(ZarvoAdId, isTestMode, InitListener());
    ZarvoAdId = Device::Platform() == DevicePlatform::IPhone ? _iOSAdUnitId : _androidAdUnitId;
    _BanneradUnitId = _BannerAndroidAdUnitId;
    _InterstitaladUnitId = _InterstitialAndroidAdUnitId;
    rewarded_AdUnitID = _RewardedAndroidAdUnitId;
    // LoadAd reads the placement ids when it runs, 0.7 s later, so they are filled in before it is
    // scheduled.
    Invoke("LoadAd", 0.7f, [this] { LoadAd(); });
}

void ZarvoAds::LoadAd() {
    Log::Info("Loading Ad: " + _InterstitaladUnitId);
    Log::Info("Loading Ad: " + rewarded_AdUnitID);
    Network().Load(_BanneradUnitId, LoadListener());
    Network().SetBannerPosition(sim::SecondaryBannerPosition::TopCenter);
    Network().Load(_InterstitaladUnitId, LoadListener());
    Network().Load(rewarded_AdUnitID, LoadListener());
}

void ZarvoAds::ZarvoBannerAad() {
    StartRoutine(ShowBannerWhenReady());
}

Routine ZarvoAds::ShowBannerWhenReady() {
    // Asks again every half second until the network is initialized. The wait sits in a routine so
    // that frames go on meanwhile; if initialization does not succeed, the banner is not
    // requested.
    while (!Network().IsInitialized())
        co_await WaitForSeconds{0.5f};
    Network().ShowBanner(_BanneradUnitId);
}

void ZarvoAds::ShowZarvoInterstitial() {
    Log::Info("Showing Ad: " + _InterstitaladUnitId);
    Network().Show(_InterstitaladUnitId, ShowListener());
}

bool ZarvoAds::IsZarvointerstitalAvailable() {
    Log::Error(std::string("IsAd Loaded ") + (isAdLoaded ? "True" : "False"));
    return isAdLoaded;
}

void ZarvoAds::ShowZarvoRewardedAd() {
    Log::Info("Showing Ad: " + rewarded_AdUnitID);
    Network().Show(rewarded_AdUnitID, ShowListener());
}

// ---- Listener events, on the game thread ----

void ZarvoAds::OnInitializationComplete() {
    Log::Info("Zarvo ads Initialization Completed!");
}

void ZarvoAds::OnInitializationFailed(sim::SecondaryError kind, const std::string& message) {
    Log::Info(std::string(sim::ErrorName(kind)) + message);
}

void ZarvoAds::OnAdLoaded(const std::string& unit) {
    if (unit == rewarded_AdUnitID) {
        isRewardedAdLoaded = true;
    } else {
        isAdLoaded = true;
    }
}

void ZarvoAds::OnAdFailedToLoad(const std::string& unit, sim::SecondaryError kind,
                                const std::string& message) {
    Log::Info("Error loading Ad Unit: " + unit + " - " + std::string(sim::ErrorName(kind)) + " - " +
              message);
    if (unit == rewarded_AdUnitID) {
        isRewardedAdLoaded = false;
    } else {
        isAdLoaded = false;
    }
}

void ZarvoAds::OnShowFailure(const std::string& unit, sim::SecondaryError kind,
                             const std::string& message) {
    Log::Info("Error showing Ad Unit " + unit + ": " + std::string(sim::ErrorName(kind)) + " - " +
              message);
}

void ZarvoAds::OnShowComplete(const std::string& unit, sim::CompletionState state) {
    const bool completed = state == sim::CompletionState::Completed;
    if (unit == rewarded_AdUnitID && completed) {
        Log::Info("Zarvo Ads Rewarded Ad Completed");
        // Pays first, then asks for the next ad. Without a live handler nothing is paid, but the
        // next rewarded ad is still loaded. A view that was skipped does not reach this branch.
        if (AdsHandler::Instance) AdsHandler::Instance->PayOut();
        Network().Load(rewarded_AdUnitID, LoadListener());
    } else if (unit == _InterstitaladUnitId && completed) {
        Network().Load(_InterstitaladUnitId, LoadListener());
    }
}

// ---- Listeners handed to the network; they run on its thread ----

sim::SecondaryInitListener ZarvoAds::InitListener() {
    Ref<ZarvoAds> self(this);
    return {
        .completed =
            [self] { OnGameThread(self, [](ZarvoAds& z) { z.OnInitializationComplete(); }); },
        .failed =
            [self](sim::SecondaryError kind, const std::string& message) {
                OnGameThread(self, [kind, message](ZarvoAds& z) {
                    z.OnInitializationFailed(kind, message);
                });
            },
    };
}

sim::SecondaryLoadListener ZarvoAds::LoadListener() {
    Ref<ZarvoAds> self(this);
    return {
        .loaded =
            [self](const std::string& unit) {
                OnGameThread(self, [unit](ZarvoAds& z) { z.OnAdLoaded(unit); });
            },
        .failed =
            [self](const std::string& unit, sim::SecondaryError kind, const std::string& message) {
                // The unit, kind and message are captured by value because the parameters are
                // references belonging to the network's call, which may have returned by the time
                // the posted effect runs.
                OnGameThread(self, [unit, kind, message](ZarvoAds& z) {
                    z.OnAdFailedToLoad(unit, kind, message);
                });
            },
    };
}

sim::SecondaryShowListener ZarvoAds::ShowListener() {
    Ref<ZarvoAds> self(this);
    return {
        .failed =
            [self](const std::string& unit, sim::SecondaryError kind, const std::string& message) {
                OnGameThread(self, [unit, kind, message](ZarvoAds& z) {
                    z.OnShowFailure(unit, kind, message);
                });
            },
        // Show start and click need nothing of the game.
        .started = {},
        .clicked = {},
        .completed =
            [self](const std::string& unit, sim::CompletionState state) {
                OnGameThread(self, [unit, state](ZarvoAds& z) { z.OnShowComplete(unit, state); });
            },
    };
}

}  // namespace haul
