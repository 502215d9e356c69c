#include "scenes/ads_scenes.h"

#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/gdpr_script.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "scenes/scene_kit.h"

namespace haul {

using namespace kit;

namespace {

void BuildPrimaryClient(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "AdmobAds", 95);
    AdmobAds& admob = root.AddComponent<AdmobAds>();
    // The game's own units; test mode replaces all of them with the network's test units.
    admob.isTestAdsEnabled = true;
    admob.BannerID = "ca-app-pub-0000000000000000/2000000001";
    admob.LargeBannerID = "ca-app-pub-0000000000000000/2000000002";
    admob.AndroidInterstitalID = "ca-app-pub-0000000000000000/2000000003";
    admob.AndroidRewardedVideoID = "ca-app-pub-0000000000000000/2000000004";
    admob.AndroidRewarededInterstitalID = "ca-app-pub-0000000000000000/2000000005";
    admob.AndroidAppOpenID = "ca-app-pub-0000000000000000/2000000006";
    admob.IOSBannerID = "ca-app-pub-0000000000000000/3000000001";
    admob.IOSLargeBannerID = "ca-app-pub-0000000000000000/3000000002";
    admob.IOSInterstitalID = "ca-app-pub-0000000000000000/3000000003";
    admob.IOSRewardedVideoID = "ca-app-pub-0000000000000000/3000000004";
    admob.IOSRewarededInterstitalID = "ca-app-pub-0000000000000000/3000000005";
    admob.IOSAppOpenID = "ca-app-pub-0000000000000000/3000000006";
    // A small, faint line along the bottom edge, below every screen's buttons.
    Text& status = Label(root, "StatusText", "", kBottom, {0, 11}, {640, 20}, 14);
    status.color.a = 0.5f;
    admob.statusText = &status;
}

void BuildSecondaryClient(Scene& scene) {
    ZarvoAds& zarvo = scene.CreateObject("ZarvoAds").AddComponent<ZarvoAds>();
    zarvo.ZarvoAdId = "5306917";
    zarvo.isTestMode = true;
    zarvo._BannerAndroidAdUnitId = "Banner_Android";
    zarvo._InterstitialAndroidAdUnitId = "Interstitial_Android";
    zarvo._RewardedAndroidAdUnitId = "Rewarded_Android";
}

// The policy, with the countdown panel as its child so the panel survives scene changes with
// it. The countdown sits on the panel itself: activating the panel enables it, and the
// countdown's own deactivation of the panel disables it, so every opening counts afresh.
void BuildPolicy(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "AdsHandler", 90);
    AdsHandler& handler = root.AddComponent<AdsHandler>();
    GameObject& panel = FullPanel(root, "AdCountDialogue", kDim);
    Panel(panel, "Frame", kCenter, {}, {420, 260}, kPanel);
    Label(panel, "Title", "Advertisement in", kCenter, {0, 60}, {400, 50}, 32);
    Text& counting = Label(panel, "Counting", "", kCenter, {0, -30}, {200, 100}, 80);
    Adcountdown& countdown = panel.AddComponent<Adcountdown>();
    countdown.Countdown_panel = &panel;
    countdown.counting = &counting;
    panel.SetActive(false);
    handler.AdCountDialogue = &panel;
}

}  // namespace

void BuildAdsSplash(Scene& scene) {
    // The clients start before the policy asks them for its first banner.
    BuildPrimaryClient(scene);
    BuildSecondaryClient(scene);
    scene.CreateObject("RewardsScript").AddComponent<RewardsScript>();
    BuildPolicy(scene);
    scene.CreateObject("Adscalling").AddComponent<Adscalling>();
    scene.CreateObject("GDPRScript").AddComponent<GDPRScript>();
}

void BuildConsentScene(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "PrivacyChoices", 10);
    FullPanel(root, "Background", {0.08f, 0.1f, 0.14f, 1.f});
    Label(root, "Title", "Privacy choices", kCenter, {0, 160}, {900, 80}, 56);
    Label(root, "Hint", "Your consent choices are managed by the ad network.", kCenter, {0, 60},
          {900, 50}, 28);
    MakeButton(root, "BackButton", "Back", kCenter, {0, -120}, {300, 70}, [] {
        if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::MainMenu);
    });
    root.AddComponent<GDPRScript>();
}

}  // namespace haul
