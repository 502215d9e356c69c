/*
 * Drives the primary network's banners and full-screen ads, from start-up to the payment on close.
 * OnBeforeFirstFrame settles the unit ids, initializes the network and subscribes to app-state
 * changes; completion starts InitializeAds, which preloads three formats in turn. A full-screen
 * load ends in LoadHandler, which on success stores the ad in its format's slot and has
 * SubscribeFullScreen attach the events; the Show methods then use that slot. Network handlers
 * capture a Ref and test it inside the posted task, so a callback arriving after the object is
 * gone does nothing.
 */
#include "ads/admob_ads.h"

#include <array>
#include <charconv>
#include <utility>

#include "ads/ads_handler.h"
#include "ads/advirtisment_timer.h"
#include "ads/game_thread.h"
#include "ads/level_stopwatch.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "runlong/game_constants.h"

namespace haul {
namespace {

using sim::AdFormat;

// The status lines of one full-screen format, word for word as the player-facing log has them.
struct FormatLines {
    const char* request;
    const char* load_error;
    const char* no_ad;
    const char* loaded;
    const char* opened;
    const char* closed;
    const char* impression;
    const char* click;
    const char* show_failed;
    const char* paid;
};

// Filled by position: the fields are all const char*, so a swapped or missing line would still
// compile and log the wrong text. Keep the order of FormatLines.
constexpr FormatLines kInterstitialLines{
    "Requesting Interstitial ad.",
    "Interstitial ad failed to load with error: ",
    "Interstitial ad failed to load.",
    "Interstitial ad loaded.",
    "Interstitial ad opening.",
    "Interstitial ad closed.",
    "Interstitial ad recorded an impression.",
    "Interstitial ad recorded a click.",
    "Interstitial ad failed to show with error: ",
    "Interstitial ad received a paid event.",
};

constexpr FormatLines kRewardedLines{
    "Requesting Rewarded ad.",
    "Rewarded ad failed to load with error: ",
    "Rewarded ad failed to load.",
    "Rewarded ad loaded.",
    "Rewarded ad opening.",
    "Rewarded ad closed.",
    "Rewarded ad recorded an impression.",
    "Rewarded ad recorded a click.",
    "Rewarded ad failed to show with error: ",
    "Rewarded ad received a paid event.",
};

// The misspellings are the lines' own; log readers match them as they are.
constexpr FormatLines kRewardedInterstitialLines{
    "Requesting Rewarded Interstitial ad.",
    "Rewarded intersitial ad failed to load with error: ",
    "Rewarded intersitial ad failed to load.",
    "Rewarded interstitial ad loaded.",
    "Rewarded intersitial ad opening.",
    "Rewarded intersitial ad closed.",
    "Rewarded intersitial ad recorded an impression.",
    "Rewarded intersitial ad recorded a click.",
    "Rewarded intersitial ad failed to show with error: ",
    "Rewarded intersitial ad received a paid event.",
};

constexpr FormatLines kAppOpenLines{
    "Requesting App Open ad.",
    "App open ad failed to load with error: ",
    "App open ad failed to load.",
    "App Open ad loaded. Please background the app and return.",
    "App open ad opened.",
    "App open ad closed.",
    "App open ad recorded an impression.",
    "App open ad recorded a click.",
    "App open ad failed to show with error: ",
    "App open ad received a paid event.",
};

// Returns a reference to a table with static lifetime, which lets event handlers keep it long
// after the call that looked it up. Formats without a table of their own get the interstitial
// lines.
const FormatLines& LinesOf(AdFormat format) {
    switch (format) {
        case AdFormat::Rewarded:
            return kRewardedLines;
        case AdFormat::RewardedInterstitial:
            return kRewardedInterstitialLines;
        case AdFormat::AppOpen:
            return kAppOpenLines;
        default:
            return kInterstitialLines;
    }
}

// "{0} (currency: {1}, value: {2}" -- the closing parenthesis was never there.
std::string PaidLine(const char* what, const sim::PaidValue& value) {
    return std::string(what) + " (currency: " + value.currency +
           ", value: " + std::to_string(value.amount);
}

std::string ShortestText(double value) {
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// UTC shifted by the zone offset: at +120 minutes, 120 * 60 = 7200 seconds' worth of ticks are
// added. The cast comes first so the whole product is computed in 64 bits.
std::int64_t LocalTicks() {
    const DeviceTime now = Device::Now();
    return now.utc_ticks +
           static_cast<std::int64_t>(now.offset_minutes) * 60 * DeviceTime::kTicksPerSecond;
}

// Empty entries are skipped, as calling an empty std::function throws. The loop walks the list
// itself, not a copy, so a callback must not add to or remove from the list it is running from.
void RunAll(const AdmobAds::EventList& list) {
    for (const auto& callback : list) {
        if (callback) callback();
    }
}

}  // namespace

void AdmobAds::OnCreated() {
    PersistentSingleton<AdmobAds>::OnCreated();
}

void AdmobAds::OnBeforeFirstFrame() {
    // An AdmobAds other than the held instance stops here, or the network would get a second
    // initialization and a second app-state subscription.
    if (!_instance.Is(this)) return;

    if (isTestAdsEnabled) {
        BannerID = LargeBannerID = IOSBannerID = IOSLargeBannerID =
            std::string(sim::test_ad_units::kBanner);
        AndroidInterstitalID = IOSInterstitalID = std::string(sim::test_ad_units::kInterstitial);
        AndroidRewardedVideoID = IOSRewardedVideoID = std::string(sim::test_ad_units::kRewarded);
        AndroidRewarededInterstitalID = IOSRewarededInterstitalID =
            std::string(sim::test_ad_units::kRewardedInterstitial);
        AndroidAppOpenID = IOSAppOpenID = std::string(sim::test_ad_units::kAppOpen);
    }

    Network().SetPauseOnBackground(true);
    sim::RequestConfiguration configuration;
    configuration.child_directed = sim::ChildDirected::Unspecified;
    configuration.test_device_ids = {std::string(sim::kEmulatorDeviceId), testDeviceId};
    // Applied ahead of Initialize, whose completion starts the preload, so those first requests
    // already go out under this configuration.
    Network().ApplyRequestConfiguration(configuration);

    Ref<AdmobAds> self(this);
    Network().Initialize([self](const sim::InitializationStatus& status) {
        MainThreadDispatcher::Post([self, status] {
            if (self) self->HandleInitCompleteAction(status);
        });
    });
    Network().SubscribeAppState([self](sim::AppState state) {
        MainThreadDispatcher::Post([self, state] {
            if (self) self->OnAppStateChanged(state);
        });
    });
}

void AdmobAds::HandleInitCompleteAction(const sim::InitializationStatus&) {
    Log::Info("Initialization complete.");
    Ref<AdmobAds> self(this);
    MainThreadDispatcher::Post([self] {
        if (!self) return;
        if (self->statusText) self->statusText->SetText("Initialization complete.");
        self->StartRoutine(self->InitializeAds());
    });
}

// Spreads the preload out: the app-open ad at once, the interstitial 0.2 s later, the rewarded ad
// 6.5 s after that, about 6.7 s in all. The waits do not depend on the loads finishing. Rewarded
// interstitials are not preloaded; they need their own request.
Routine AdmobAds::InitializeAds() {
    RequestAndLoadAppOpenAd();
    co_await adRequestDealylight;
    RequestAndLoadInterstitialAd();
    co_await adRequestDealyForAds;
    RequestAndLoadRewardedAd();
}

sim::AdRequest AdmobAds::CreateAdRequest() const {
    return sim::AdRequest{{"zarvo-admob-sample"}};
}

// The log line is written at once on the calling thread, while the label changes when the
// dispatcher runs the task, so the label can trail the log. The message is copied because the
// caller's string may be gone by then.
void AdmobAds::PrintStatus(const std::string& message) {
    Log::Info(message);
    Ref<AdmobAds> self(this);
    MainThreadDispatcher::Post([self, message] {
        if (self && self->statusText) self->statusText->SetText(message);
    });
}

// ---- Banners ----

sim::BannerEvents AdmobAds::BannerHandlers() {
    // Both banner slots get these same handlers, so the status lines and event lists do not tell
    // the standard banner from the large one. The helper is captured by value, so each handler
    // still has its Ref after this function returns.
    Ref<AdmobAds> self(this);
    auto later = [self](std::function<void(AdmobAds&)> effect) {
        OnGameThread(self, std::move(effect));
    };
    return sim::BannerEvents{
        .loaded =
            [later] {
                later([](AdmobAds& a) {
                    a.PrintStatus("Banner ad loaded.");
                    RunAll(a.OnAdLoadedEvent);
                });
            },
        .load_failed =
            [later](const sim::AdError& error) {
                later([message = error.message](AdmobAds& a) {
                    a.PrintStatus("Banner ad failed to load with error: " + message);
                    RunAll(a.OnAdFailedToLoadEvent);
                });
            },
        .opened =
            [later] {
                later([](AdmobAds& a) {
                    a.PrintStatus("Banner ad opening.");
                    RunAll(a.OnAdOpeningEvent);
                });
            },
        .closed =
            [later] {
                later([](AdmobAds& a) {
                    a.PrintStatus("Banner ad closed.");
                    RunAll(a.OnAdClosedEvent);
                });
            },
        .paid =
            [later](const sim::PaidValue& value) {
                later([value](AdmobAds& a) {
                    a.PrintStatus(PaidLine("Banner ad received a paid event.", value));
                });
            },
    };
}

// Replaces the slot's banner step by step and gives up at the first refusal; if the old view
// cannot be destroyed, it stays in the slot and no new one is created. True means only that the
// load was accepted, since its outcome comes later through the handlers.
bool AdmobAds::RequestBanner(std::optional<sim::BannerView>& slot, const std::string& unit,
                             sim::BannerSize size, sim::BannerPosition position) {
    if (slot && !slot->Destroy()) return false;
    std::optional<sim::BannerView> view = Network().CreateBanner(unit, size, position);
    if (!view) return false;
    slot = view;
    // Handlers go on before Load, so a quick answer from the network's thread is not missed.
    slot->SetEvents(BannerHandlers());
    return slot->Load(CreateAdRequest());
}

void AdmobAds::RequestBannerAd() {
    if (!Device::InternetReachable()) return;
    PrintStatus("Requesting Banner ad.");
    if (!RequestBanner(bannerView, BannerID, sim::BannerSize::Standard(),
                       sim::BannerPosition::Top)) {
        Log::Info("ad issue");
    }
}

void AdmobAds::ShowBannerAd() {
    if (bannerView) {
        bannerView->Show();
    } else {
        RequestBannerAd();
    }
}

void AdmobAds::HideBannerAd() {
    if (bannerView) bannerView->Hide();
}

void AdmobAds::DestroyBannerAd() {
    if (!Device::InternetReachable()) return;
    if (bannerView && !bannerView->Destroy()) Log::Info("Ad issue");
}

void AdmobAds::RequestLargeBannerAd() {
    if (!Device::InternetReachable()) return;
    PrintStatus("Requesting Banner ad.");
    if (!RequestBanner(LargebannerView, LargeBannerID, sim::BannerSize::MediumRectangle(),
                       sim::BannerPosition::BottomRight)) {
        Log::Info("Ad issue");
    }
}

void AdmobAds::ShowLargeBannerAd() {
    if (LargebannerView) {
        LargebannerView->Show();
    } else {
        RequestLargeBannerAd();
    }
}

void AdmobAds::HideLargeBannerAd() {
    if (LargebannerView) LargebannerView->Hide();
}

void AdmobAds::DestroyLargeBannerAd() {
    if (!Device::InternetReachable()) return;
    if (LargebannerView && !LargebannerView->Destroy()) Log::Info("Ad issue");
}

void AdmobAds::OpenAdInspector() {
    PrintStatus("Opening Ad inspector.");
    Ref<AdmobAds> self(this);
    Network().OpenInspector([self](std::optional<sim::InspectorError> error) {
        MainThreadDispatcher::Post([self, error] {
            if (!self) return;
            if (error) {
                self->PrintStatus("Ad inspector failed to open with error: " + error->FullText());
            } else {
                self->PrintStatus("Ad inspector opened successfully.");
            }
        });
    });
}

// ---- Full-screen formats ----

sim::FullScreenLoadCallback AdmobAds::LoadHandler(AdFormat format) {
    // The returned handler only posts; storing the ad and attaching its events happen in one
    // game-thread task, so no show can slip in between them. On an error or an empty result the
    // slot is left untouched, and an ad loaded earlier stays in it.
    Ref<AdmobAds> self(this);
    return [self, format](std::optional<sim::FullScreenAd> ad, std::optional<sim::AdError> error) {
        MainThreadDispatcher::Post([self, format, ad, error] {
            if (!self) return;
            AdmobAds& a = *self;
            const FormatLines& lines = LinesOf(format);
            if (error) {
                a.PrintStatus(lines.load_error + error->message);
                return;
            }
            if (!ad) {
                a.PrintStatus(lines.no_ad);
                return;
            }
            a.PrintStatus(lines.loaded);
            switch (format) {
                case AdFormat::Interstitial:
                    a.interstitialAd = ad;
                    break;
                case AdFormat::Rewarded:
                    a.rewardedAd = ad;
                    break;
                case AdFormat::RewardedInterstitial:
                    a.rewardedInterstitialAd = ad;
                    break;
                case AdFormat::AppOpen:
                    a.appOpenAd = ad;
                    // Expiry is fixed at load time: 4 * 60 * 60 = 14400 s, so an ad loaded at
                    // 10:00 local time lapses at 14:00.
                    a.appOpenExpireTime =
                        LocalTicks() + APPOPEN_TIMEOUT * DeviceTime::kTicksPerSecond;
                    break;
                default:
                    break;
            }
            // The captured ad is const inside this lambda while SubscribeFullScreen takes a
            // non-const reference, hence the copy. It relies on a copied FullScreenAd standing for
            // the same ad as the one in the slot.
            sim::FullScreenAd held = *ad;
            a.SubscribeFullScreen(held, format);
        });
    };
}

void AdmobAds::SubscribeFullScreen(sim::FullScreenAd& ad, AdFormat format) {
    Ref<AdmobAds> self(this);
    const FormatLines& lines = LinesOf(format);
    auto later = [self](std::function<void(AdmobAds&)> effect) {
        OnGameThread(self, std::move(effect));
    };
    sim::FullScreenEvents events;
    events.opened = [later, &lines, format] {
        later([&lines, format](AdmobAds& a) {
            a.PrintStatus(lines.opened);
            if (format == AdFormat::Interstitial) {
                // An interstitial stops the level's stopwatch when it opens; the closed handler
                // resets it before starting it, so counting begins afresh after the ad. Without a
                // current stopwatch both steps are skipped.
                if (AdvirtismentTimer* stopwatch = LevelStopwatch::Current()) stopwatch->Stop();
            }
            RunAll(a.OnAdOpeningEvent);
        });
    };
    events.closed = [later, &lines, format] {
        later([&lines, format](AdmobAds& a) {
            a.PrintStatus(lines.closed);
            if (format == AdFormat::Interstitial) {
                if (AdvirtismentTimer* stopwatch = LevelStopwatch::Current()) {
                    stopwatch->Reset();
                    stopwatch->Start();
                }
            } else if (format == AdFormat::Rewarded) {
                // The rewarded payment is made here, on close; the reward callback in
                // ShowRewardedAd only reports and reloads. PayOut does nothing if no payment was
                // registered, so AssignReward has to come first.
                if (AdsHandler::Instance) AdsHandler::Instance->PayOut();
            }
            RunAll(a.OnAdClosedEvent);
        });
    };
    events.impression = [later, &lines] {
        later([&lines](AdmobAds& a) { a.PrintStatus(lines.impression); });
    };
    events.clicked = [later, &lines] {
        later([&lines](AdmobAds& a) { a.PrintStatus(lines.click); });
    };
    events.show_failed = [later, &lines](const sim::AdError& error) {
        later([&lines, message = error.message](AdmobAds& a) {
            a.PrintStatus(lines.show_failed + message);
        });
    };
    events.paid = [later, &lines](const sim::PaidValue& value) {
        later([&lines, value](AdmobAds& a) { a.PrintStatus(PaidLine(lines.paid, value)); });
    };
    ad.SetEvents(std::move(events));
}

// The held ad must be destroyed before another is requested; if that is refused, the load is not
// attempted. After a successful destroy the slot stays filled until LoadHandler replaces the ad,
// which is why IsInterstitialLoaded asks CanShow and not just whether the slot holds something.
void AdmobAds::RequestAndLoadInterstitialAd() {
    if (!Device::InternetReachable()) return;
    PrintStatus(kInterstitialLines.request);
    if (interstitialAd && !interstitialAd->Destroy()) {
        Log::Info("Ad issue");
        return;
    }
    if (!Network().LoadInterstitial(AndroidInterstitalID, CreateAdRequest(),
                                    LoadHandler(AdFormat::Interstitial))) {
        Log::Info("Ad issue");
    }
}

bool AdmobAds::IsInterstitialLoaded() {
    return interstitialAd && interstitialAd->CanShow();
}

void AdmobAds::ShowInterstitialAd() {
    if (!Device::InternetReachable()) return;
    if (interstitialAd && interstitialAd->CanShow()) {
        if (!interstitialAd->Show()) Log::Info("ad issue");
    } else {
        PrintStatus("Interstitial ad is not ready yet.");
    }
}

void AdmobAds::DestroyInterstitialAd() {
    if (!Device::InternetReachable()) return;
    if (interstitialAd && !interstitialAd->Destroy()) Log::Info("Ad issue");
}

// Unlike the interstitial request, this does not destroy the held ad; LoadHandler overwrites the
// slot once the new one arrives.
void AdmobAds::RequestAndLoadRewardedAd() {
    if (!Device::InternetReachable()) return;
    PrintStatus(kRewardedLines.request);
    if (!Network().LoadRewarded(AndroidRewardedVideoID, CreateAdRequest(),
                                LoadHandler(AdFormat::Rewarded))) {
        Log::Info("Ad issue");
    }
}

bool AdmobAds::isRewardedAdLoaded() {
    return rewardedAd.has_value();
}

void AdmobAds::ShowRewardedAd() {
    if (!Device::InternetReachable()) return;
    if (!rewardedAd) {
        PrintStatus("Rewarded ad is not ready yet.");
        return;
    }
    Ref<AdmobAds> self(this);
    // Earning the reward also requests the next ad, so no caller has to ask for it. Only the
    // amount is captured, since the reward reference need not outlive this call.
    const bool shown = rewardedAd->Show([self](const sim::Reward& reward) {
        MainThreadDispatcher::Post([self, amount = reward.amount] {
            if (!self) return;
            self->PrintStatus("Rewarded ad granted a reward: " + ShortestText(amount));
            self->RequestAndLoadRewardedAd();
        });
    });
    if (!shown) Log::Info("Ad rewardvideoRequest Show issue");
}

void AdmobAds::RequestAndLoadRewardedInterstitialAd() {
    PrintStatus(kRewardedInterstitialLines.request);
    Network().LoadRewardedInterstitial(AndroidRewarededInterstitalID, CreateAdRequest(),
                                       LoadHandler(AdFormat::RewardedInterstitial));
}

void AdmobAds::ShowRewardedInterstitialAd() {
    if (!rewardedInterstitialAd) {
        PrintStatus("Rewarded Interstitial ad is not ready yet.");
        return;
    }
    Ref<AdmobAds> self(this);
    rewardedInterstitialAd->Show([self](const sim::Reward& reward) {
        MainThreadDispatcher::Post([self, amount = reward.amount] {
            if (self)
                self->PrintStatus("Rewarded interstitial granded a reward: " +
                                  ShortestText(amount));
        });
    });
}

// Both sides of the comparison are local time, matching how appOpenExpireTime was set. At exactly
// the expiry tick the ad is no longer available.
bool AdmobAds::IsAppOpenAdAvailable() {
    return appOpenAd && appOpenAd->CanShow() && LocalTicks() < appOpenExpireTime;
}

void AdmobAds::RequestAndLoadAppOpenAd() {
    if (!Device::InternetReachable()) return;
    PrintStatus(kAppOpenLines.request);
    // A successful destroy empties the slot, so IsAppOpenAdAvailable answers false until the new
    // ad has loaded.
    if (appOpenAd) DestroyAppOpenAd();
    if (!Network().LoadAppOpen(AndroidAppOpenID, sim::Orientation::Landscape, CreateAdRequest(),
                               LoadHandler(AdFormat::AppOpen))) {
        Log::Info("Ad issue");
    }
}

void AdmobAds::ShowAppOpenAd() {
    if (!Device::InternetReachable()) return;
    // Show is reached only when the ad is available, so the log line means that an available ad
    // refused to show; with none available nothing is logged.
    if (IsAppOpenAdAvailable() && !appOpenAd->Show()) Log::Info("Ad issue");
}

void AdmobAds::DestroyAppOpenAd() {
    if (!Device::InternetReachable()) return;
    if (!appOpenAd) return;
    if (!appOpenAd->Destroy()) {
        Log::Info("Ad issue");
        return;
    }
    appOpenAd.reset();
}

// On a return to the foreground, shows the held app-open ad unless a limit forbids it. The state
// is logged at once, while the show waits for a later game-thread task. GuardSkips is consulted
// first and asks about availability only after finding a broken rule, so a return with no ad ready
// logs no skip.
void AdmobAds::OnAppStateChanged(sim::AppState state) {
    if (!Device::InternetReachable()) return;
    Log::Info("App State is " + std::string(sim::AppStateName(state)));
    Ref<AdmobAds> self(this);
    MainThreadDispatcher::Post([self, state] {
        if (!self || state != sim::AppState::Foreground) return;
        // Only an ad that would show is skipped; asking whether one would costs nothing unless
        // a limit stands in the way.
        if (AdGuard::On() && AdsHandler::Instance &&
            AdsHandler::Instance->GuardSkips("appopen",
                                             [&self] { return self->IsAppOpenAdAvailable(); }))
            return;
        self->ShowAppOpenAd();
        // Lets the guard look straight away instead of at the next OnFrame, so an ad already
        // reported on screen gets its start time now. If nothing went up, Observe adds no start.
        if (AdGuard::On() && AdsHandler::Instance) AdsHandler::Instance->NoteShown();
    });
}

void AdmobAds::LoadUmpScene() {
    SceneManager::LoadScene(GameConstants::ConsentScene);
}

}  // namespace haul
