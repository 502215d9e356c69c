#include "ads/ads_handler.h"

#include "ads/admob_ads.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "engine/log.h"
#include "runlong/ad_wiring.h"

namespace haul {

// ---- AdsHandler ----

void AdsHandler::OnCreated() {
    if (Instance) {
        GameObject::Destroy(&gameObject());
        return;
    }
    Instance = this;
    gameObject().DontDestroyOnLoad();
    // The loading screen and the selection holder sit below this layer and reach the policy
    // through the wiring; a run that never registered a policy just shows no banners.
    AdWiring::SetHandlers(
        [] {
            if (AdsHandler::Instance) AdsHandler::Instance->ShowAdaptiveBannerOnTop();
        },
        [] {
            if (AdsHandler::Instance) AdsHandler::Instance->ShowNativeBanner();
        });
}

void AdsHandler::OnBeforeFirstFrame() {
    // A duplicate is gone at the end of its first frame; it must not act before that.
    if (!Instance.Is(this)) return;
    ShowAdaptiveBannerOnTop();
}

void AdsHandler::OnFrame() {
    if (Instance.Is(this)) NoteShown();
}

// The guard counts gaps from when each full-screen ad went up, to the frame.
void AdsHandler::NoteShown() {
    if (AdGuard::On()) guard.Observe(AdCountDialogue && AdCountDialogue->activeInHierarchy());
}

bool AdsHandler::GuardSkips(std::string_view format, const std::function<bool()>& ready) {
    if (!AdGuard::On()) return false;
    NoteShown();
    const std::string rule = guard.Breaks(format);
    if (rule.empty() || (ready && !ready())) return false;
    Log::Info("Ad skipped: " + std::string(format) + " would break " + rule);
    return true;
}

void AdsHandler::ShowAdaptiveBannerOnTop() {
    AdmobAds::Instance()->RequestBannerAd();
    HideNativeBanner();
}

void AdsHandler::ShowNativeBanner() {
    AdmobAds::Instance()->ShowLargeBannerAd();
    HideBanner();
}

void AdsHandler::HideBanner() {
    AdmobAds* admob = AdmobAds::Instance();
    if (admob->bannerView) admob->HideBannerAd();
}

void AdsHandler::HideNativeBanner() {
    AdmobAds* admob = AdmobAds::Instance();
    if (admob->LargebannerView) admob->HideLargeBannerAd();
}

void AdsHandler::ShowAppopen() {
    AdmobAds::Instance()->ShowAppOpenAd();
    NoteShown();
}

void AdsHandler::PrimaryAttempt(float reload_delay, bool& taken) {
    taken = false;
    AdmobAds* admob = AdmobAds::Instance();
    if (!admob->IsInterstitialLoaded()) return;
    // A skipped ad is not handed to the fallback either: it would break the same rule.
    taken = true;
    if (GuardSkips("interstitial")) return;
    admob->ShowInterstitialAd();
    NoteShown();
    Invoke("PreloadAdmobInterstitial", reload_delay, [this] { PreloadAdmobInterstitial(); });
}

void AdsHandler::SecondaryAttempt() {
    ZarvoAds* zarvo = ZarvoAds::Instance();
    if (!zarvo->IsZarvointerstitalAvailable() || GuardSkips("interstitial")) return;
    zarvo->ShowZarvoInterstitial();
    NoteShown();
}

void AdsHandler::AdmobThenZarvo() {
    bool taken;
    PrimaryAttempt(1.5f, taken);
    if (!taken) SecondaryAttempt();
}

void AdsHandler::InvokedAdmobOnly() {
    Invoke("admobonly", 1.f, [this] { admobonly(); });
}

void AdsHandler::admobonly() {
    bool taken;
    PrimaryAttempt(1.5f, taken);
}

void AdsHandler::showGameCompleteAd() {
    bool taken;
    PrimaryAttempt(1.9f, taken);
    if (!taken) SecondaryAttempt();
}

void AdsHandler::StartGameButtonClicked() {
    bool taken;
    PrimaryAttempt(1.9f, taken);
    if (!taken) SecondaryAttempt();
}

void AdsHandler::showGamePauseAd() {
    bool taken;
    PrimaryAttempt(1.9f, taken);
}

void AdsHandler::showGameFailAd() {
    SecondaryAttempt();
    bool taken;
    PrimaryAttempt(1.9f, taken);
}

void AdsHandler::ExitButtonClicked() {
    AdmobAds* admob = AdmobAds::Instance();
    if (!admob->IsInterstitialLoaded() || GuardSkips("interstitial")) return;
    admob->ShowInterstitialAd();
    NoteShown();
}

void AdsHandler::PreloadAdmobInterstitial() {
    AdmobAds::Instance()->RequestAndLoadInterstitialAd();
}

void AdsHandler::ActivatCountingPanel() {
    if (AdCountDialogue) AdCountDialogue->SetActive(true);
}

void AdsHandler::AssignReward(std::function<void()> callback, int promised) {
    AssignReward(RewardedPayment{promised, std::move(callback)});
}

void AdsHandler::PayOut() {
    if (!reward_) return;
    // A copy: the payment may register another one while it runs.
    RewardedPayment paying = reward_;
    paying.pay();
}

void AdsHandler::ShowAdmobeRewarded() {
    AdmobAds::Instance()->ShowRewardedAd();
    NoteShown();
}

void AdsHandler::ShowZarvoRewarded() {
    ZarvoAds::Instance()->ShowZarvoRewardedAd();
    NoteShown();
}

namespace {

// A rewarded offer that stores a pending amount also registers the payment of that amount
// right before it asks for the ad: without it, a watched ad could pay nothing (or another
// flow's amount) while the player was told it pays.
RewardedPayment PayPending(int promised) {
    return {promised, [] { RewardsScript::Instance()->GiveReward_Zarvo(); }};
}

}  // namespace

void AdsHandler::GivesCoinsRewardVideoAd(int Coins) {
    RewardsScript::Instance()->coins = Coins;
    AdmobAds* admob = AdmobAds::Instance();
    if (admob->isRewardedAdLoaded()) {
        AssignReward(PayPending(Coins));
        admob->ShowRewardedAd();
        NoteShown();
        return;
    }
    ShowZarvoRewardedAd(Coins);
}

void AdsHandler::ShowZarvoRewardedAd(int Coins) {
    RewardsScript::Instance()->coins = Coins;
    ZarvoAds* zarvo = ZarvoAds::Instance();
    if (zarvo->ZarvoRewardedAdReady()) {
        AssignReward(PayPending(Coins));
        zarvo->ShowZarvoRewardedAd();
        NoteShown();
    }
}

void AdsHandler::rewardedvsinterstitialad() {
    if (AdmobAds::Instance()->isRewardedAdLoaded()) {
        GivesCoinsRewardVideoAd(500);
    } else {
        StartGameButtonClicked();
    }
}

// ---- Adscalling ----

void Adscalling::OnCreated() {
    Instance = this;
}

void Adscalling::OnBeforeFirstFrame() {
    gameObject().DontDestroyOnLoad();
}

void Adscalling::ShowInterstital() {
    AdmobAds::Instance()->ShowInterstitialAd();
}

void Adscalling::ShowRewardedAd() {
    AdmobAds::Instance()->ShowRewardedAd();
}

void Adscalling::ShowRewardedInterstital() {
    AdmobAds::Instance()->ShowRewardedAd();
}

void Adscalling::ShowBanner() {
    AdmobAds::Instance()->RequestBannerAd();
}

void Adscalling::hidebanner() {
    AdmobAds* admob = AdmobAds::Instance();
    if (admob->bannerView) admob->HideBannerAd();
}

void Adscalling::ShowAppopen() {
    AdmobAds::Instance()->ShowAppOpenAd();
}

// ---- Adcountdown ----

void Adcountdown::OnEnabled() {
    StartRoutine(coutdown_delay());
}

Routine Adcountdown::coutdown_delay() {
    for (int counter = 2; counter > 0; --counter) {
        if (counting) counting->SetText(std::to_string(counter));
        co_await WaitForSeconds{0.75f};
    }
    co_await WaitForSeconds{0.2f};
    if (Countdown_panel) Countdown_panel->SetActive(false);
    if (SceneManager::GetActiveScene().buildIndex() == 1) {
        AdsHandler::Instance->InvokedAdmobOnly();
    } else {
        AdsHandler::Instance->AdmobThenZarvo();
    }
}

}  // namespace haul
