// The ad placement policy: each operation stands for one moment of the game and decides which
// ad is shown there, on which network first, and what is scheduled afterwards.
#pragma once

#include <functional>
#include <string_view>

#include "ads/ad_guard.h"
#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

// What a rewarded view pays: the coins the offer told the player, and the payment that grants
// them. Empty pays nothing.
struct RewardedPayment {
    int promised = 0;
    std::function<void()> pay;
    explicit operator bool() const { return static_cast<bool>(pay); }
};

class AdsHandler : public NamedComponent<AdsHandler> {
  public:
    static constexpr const char* kTypeName = "AdsHandler";
    static constexpr WorldSlot<AdsHandler> Instance{};

    void OnCreated() override;
    void OnBeforeFirstFrame() override;
    void OnFrame() override;

    // Banners.
    void ShowAdaptiveBannerOnTop();
    void ShowNativeBanner();
    void HideBanner();
    void HideNativeBanner();
    void ShowAppopen();

    // Interstitials.
    void AdmobThenZarvo();
    void InvokedAdmobOnly();
    void admobonly();
    void showGameCompleteAd();
    void StartGameButtonClicked();
    void showGamePauseAd();
    void showGameFailAd();
    void ExitButtonClicked();
    void PreloadAdmobInterstitial();
    void ShowAdmobeInterstitialOnly() {}
    void ActivatCountingPanel();

    // Rewarded ads.
    // The payment for the rewarded views from now on, and the coins the offer told the player
    // it pays: none until the first, each replaces the last, nothing clears it.
    void AssignReward(std::function<void()> callback, int promised = 0);
    void AssignReward(RewardedPayment payment) { reward_ = std::move(payment); }
    const RewardedPayment& reward() const { return reward_; }
    // A network's payout moment for a rewarded view (the primary's close, the secondary's
    // completed show): pays what is registered at that moment, if anything.
    void PayOut();
    void ShowAdmobeRewarded();
    void ShowZarvoRewarded();
    void GivesCoinsRewardVideoAd(int Coins);
    void ShowZarvoRewardedAd(int Coins);
    void rewardedvsinterstitialad();
    void ShowZarvoAd() {}

    // The countdown panel that precedes an interstitial.
    Ref<GameObject> AdCountDialogue;

    AdGuard guard;

    // With the release's ad limits on: whether an unasked full-screen ad of `format` that is
    // ready to show (`ready` asks, when the caller has not) must be skipped now, logging the
    // rule it would break. Without them, never.
    bool GuardSkips(std::string_view format, const std::function<bool()>& ready = {});
    // The guard counts gaps from when each full-screen ad went up, to the frame.
    void NoteShown();

  private:
    RewardedPayment reward_;
    void PrimaryAttempt(float reload_delay, bool& taken);
    void SecondaryAttempt();
};

// Forwards scene buttons to the primary client.
class Adscalling : public NamedComponent<Adscalling> {
  public:
    static constexpr const char* kTypeName = "Adscalling";
    static constexpr WorldSlot<Adscalling> Instance{};

    void OnCreated() override;
    void OnBeforeFirstFrame() override;

    void ShowInterstital();
    void ShowRewardedAd();
    void ShowRewardedInterstital();
    void ShowBanner();
    void hidebanner();
    void ShowAppopen();
    void ShowNativeAd() {}
    void hideNativead() {}
};

// The "2", "1" countdown on the panel that precedes an interstitial.
class Adcountdown : public NamedComponent<Adcountdown> {
  public:
    static constexpr const char* kTypeName = "Adcountdown";

    void OnEnabled() override;

    Ref<GameObject> Countdown_panel;
    Ref<Text> counting;

  private:
    Routine coutdown_delay();
};

}  // namespace haul
