// The ads subsystem as the hosting program sees it: the operations scripted runs can call, the
// network commands, and the ad components of "Splash" and "GoogleUmpScene".
#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "runlong/game_constants.h"
#include "scenes/ads_scenes.h"
#include "scenes/modules.h"

namespace haul {
namespace {

// Binds the names that scripts use to member functions. Each string repeats its method's spelling,
// odd ones such as "ZarvoBannerAad" included, but nothing ties the two together: renaming a method
// leaves the script name as it was, and changing a string breaks the scripts that call it.
void RegisterOnce() {
    auto& ops = OpRegistry::Get();
    ops.Type<AdmobAds>("AdmobAds")
        .Op("RequestBannerAd", &AdmobAds::RequestBannerAd)
        .Op("ShowBannerAd", &AdmobAds::ShowBannerAd)
        .Op("HideBannerAd", &AdmobAds::HideBannerAd)
        .Op("DestroyBannerAd", &AdmobAds::DestroyBannerAd)
        .Op("RequestLargeBannerAd", &AdmobAds::RequestLargeBannerAd)
        .Op("ShowLargeBannerAd", &AdmobAds::ShowLargeBannerAd)
        .Op("HideLargeBannerAd", &AdmobAds::HideLargeBannerAd)
        .Op("DestroyLargeBannerAd", &AdmobAds::DestroyLargeBannerAd)
        .Op("OpenAdInspector", &AdmobAds::OpenAdInspector)
        .Op("RequestAndLoadInterstitialAd", &AdmobAds::RequestAndLoadInterstitialAd)
        .Op("ShowInterstitialAd", &AdmobAds::ShowInterstitialAd)
        .Op("DestroyInterstitialAd", &AdmobAds::DestroyInterstitialAd)
        .Op("RequestAndLoadRewardedAd", &AdmobAds::RequestAndLoadRewardedAd)
        .Op("ShowRewardedAd", &AdmobAds::ShowRewardedAd)
        .Op("RequestAndLoadRewardedInterstitialAd", &AdmobAds::RequestAndLoadRewardedInterstitialAd)
        .Op("ShowRewardedInterstitialAd", &AdmobAds::ShowRewardedInterstitialAd)
        .Op("RequestAndLoadAppOpenAd", &AdmobAds::RequestAndLoadAppOpenAd)
        .Op("ShowAppOpenAd", &AdmobAds::ShowAppOpenAd)
        .Op("DestroyAppOpenAd", &AdmobAds::DestroyAppOpenAd)
        .Op("LoadUmpScene", &AdmobAds::LoadUmpScene);
    // Operations are grouped by type, so a name may recur: "ShowZarvoRewardedAd" is registered
    // here and again for AdsHandler, each bound to its own class's method.
    ops.Type<ZarvoAds>("ZarvoAds")
        .Op("LoadAd", &ZarvoAds::LoadAd)
        .Op("ZarvoBannerAad", &ZarvoAds::ZarvoBannerAad)
        .Op("ShowZarvoInterstitial", &ZarvoAds::ShowZarvoInterstitial)
        .Op("IsZarvointerstitalAvailable", &ZarvoAds::IsZarvointerstitalAvailable)
        .Op("ShowZarvoRewardedAd", &ZarvoAds::ShowZarvoRewardedAd);
    ops.Type<AdsHandler>("AdsHandler")
        .Op("ShowAdaptiveBannerOnTop", &AdsHandler::ShowAdaptiveBannerOnTop)
        .Op("ShowNativeBanner", &AdsHandler::ShowNativeBanner)
        .Op("HideBanner", &AdsHandler::HideBanner)
        .Op("HideNativeBanner", &AdsHandler::HideNativeBanner)
        .Op("ShowAppopen", &AdsHandler::ShowAppopen)
        .Op("AdmobThenZarvo", &AdsHandler::AdmobThenZarvo)
        .Op("InvokedAdmobOnly", &AdsHandler::InvokedAdmobOnly)
        .Op("admobonly", &AdsHandler::admobonly)
        .Op("showGameCompleteAd", &AdsHandler::showGameCompleteAd)
        .Op("StartGameButtonClicked", &AdsHandler::StartGameButtonClicked)
        .Op("showGamePauseAd", &AdsHandler::showGamePauseAd)
        .Op("showGameFailAd", &AdsHandler::showGameFailAd)
        .Op("ExitButtonClicked", &AdsHandler::ExitButtonClicked)
        .Op("PreloadAdmobInterstitial", &AdsHandler::PreloadAdmobInterstitial)
        .Op("ShowAdmobeInterstitialOnly", &AdsHandler::ShowAdmobeInterstitialOnly)
        .Op("ActivatCountingPanel", &AdsHandler::ActivatCountingPanel)
        .Op("ShowAdmobeRewarded", &AdsHandler::ShowAdmobeRewarded)
        .Op("ShowZarvoRewarded", &AdsHandler::ShowZarvoRewarded)
        .Op("GivesCoinsRewardVideoAd", &AdsHandler::GivesCoinsRewardVideoAd)
        .Op("ShowZarvoRewardedAd", &AdsHandler::ShowZarvoRewardedAd)
        .Op("rewardedvsinterstitialad", &AdsHandler::rewardedvsinterstitialad)
        .Op("ShowZarvoAd", &AdsHandler::ShowZarvoAd);
    // Shares "ShowAppopen" with AdsHandler and "ShowRewardedAd" with AdmobAds, so a script must
    // pick the right type as well as the right name.
    ops.Type<Adscalling>("Adscalling")
        .Op("ShowInterstital", &Adscalling::ShowInterstital)
        .Op("ShowRewardedAd", &Adscalling::ShowRewardedAd)
        .Op("ShowRewardedInterstital", &Adscalling::ShowRewardedInterstital)
        .Op("ShowBanner", &Adscalling::ShowBanner)
        .Op("hidebanner", &Adscalling::hidebanner)
        .Op("ShowAppopen", &Adscalling::ShowAppopen)
        .Op("ShowNativeAd", &Adscalling::ShowNativeAd)
        .Op("hideNativead", &Adscalling::hideNativead);
    // The component whose `coins` the `ads` dump prints as "pending", so a script can call a
    // reward here and read the effect there.
    ops.Type<RewardsScript>("RewardsScript")
        .Op("GiveReward500", &RewardsScript::GiveReward500)
        .Op("GiveReward_Zarvo", &RewardsScript::GiveReward_Zarvo)
        .Op("GiveReward", &RewardsScript::GiveReward)
        .Op("MakeNonInteractable", &RewardsScript::MakeNonInteractable);
    // The text commands and the dump go in with the operations, so one registration step covers
    // both ways a script can drive the ads.
    RegisterAdsCommands();
}

// Attaches the builders by scene name; nothing is created until a scene is built. The Splash
// builder creates both clients before the policy, an order that has to stay inside that one
// function, since it is registered as a single step.
void InstallScenes() {
    SceneManager::AddBuilder(GameConstants::Splash, BuildAdsSplash);
    SceneManager::AddBuilder(GameConstants::ConsentScene, BuildConsentScene);
}

}  // namespace

// Hands the host the subsystem as a set of hooks: registration, scene installation, then the start
// and end of a run. The last two work as a pair around each run, because the simulated networks
// are shared objects that outlive it and would otherwise carry outcomes and hooks over into the
// next.
GameModule AdsModule() {
    return GameModule{"ads", RegisterOnce, InstallScenes, BeginAdsRun, [] { EndAdsRun(); }};
}

}  // namespace haul
