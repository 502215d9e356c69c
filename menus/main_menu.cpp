/*
 * Runs the main menu: start-up, switching between screens, outside pages, free coins, and the exit
 * and rate-us dialogues. On creation the controller applies the stored volumes, starts the music,
 * hides the loading screen and decides whether the daily reward panel opens. After that, button
 * methods play a click and swap screens by activating one object and deactivating another. Coins,
 * volumes and the reward streak are read from PrefsStore, while the selected mode is handed on
 * through ValuePasser.
 */
#include "menus/main_menu.h"

#include <limits>

#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/rewards_script.h"
#include "ads/zarvo_ads.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/log.h"
#include "menus/daily_rewards.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// Lets a scene leave a panel unassigned: a null reference is skipped.
void SetActive(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// Levels are stored as whole tenths, so 7 gives a volume of 0.7. A key that was never stored reads
// as 0, which is silence.
float StoredLevelVolume(const char* key) {
    return static_cast<float>(PrefsStore::Get().GetInt(key, 0)) * 0.1f;
}

void StartMenuMusic() {
    SoundAndMusicController* smc = SoundAndMusicController::Instance.get();
    if (!smc) return;
    smc->SetMainMenuMusic();
    if (smc->Music) smc->Music->Play();
}

}  // namespace

void PlayClick() {
    if (SoundAndMusicController::Instance)
        SoundAndMusicController::Instance->PlayButtonPressedSound();
}

std::string StoreLinks::ApplicationPage() const {
    return applicationPagePrefix + Device::ApplicationIdentifier();
}

// ---------------------------------------------------------------- main menu

void MainMenuButtonsHandler::OnCreated() {
    // The volumes are set before StartMenuMusic below, so the music begins at the stored level.
    if (SoundAndMusicController* smc = SoundAndMusicController::Instance.get()) {
        // The jingles follow the music level; only the click follows the sound level.
        if (smc->Music) smc->Music->volume = StoredLevelVolume(GameConstants::Music);
        if (smc->missionCompleted)
            smc->missionCompleted->volume = StoredLevelVolume(GameConstants::Music);
        if (smc->missionFailed)
            smc->missionFailed->volume = StoredLevelVolume(GameConstants::Music);
        if (smc->buttonClick) smc->buttonClick->volume = StoredLevelVolume(GameConstants::Sound);
    }
    StartMenuMusic();
    if (LoadingManager::Instance) LoadingManager::Instance->HideLoading();
    CheckDailyReward();
}

void MainMenuButtonsHandler::OnBeforeFirstFrame() {
    UpdateCoinLabels();
    StartMenuMusic();
    if (AdsHandler::Instance) AdsHandler::Instance->ShowAdaptiveBannerOnTop();
}

// The balance is read from the store again each frame, so coins paid elsewhere, such as by a
// rewarded ad, show up without any notification.
void MainMenuButtonsHandler::OnFrame() {
    UpdateCoinLabels();
}

void MainMenuButtonsHandler::UpdateCoinLabels() {
    const std::string coins =
        std::to_string(PrefsStore::Get().GetInt(GameConstants::TotalCoins, 0));
    for (auto& label : coinsTexts)
        if (label) label->SetText(coins);
}

// The streak's own check without its debug offset and without a row: it only decides whether
// the reward panel opens.
void MainMenuButtonsHandler::CheckDailyReward() {
    now = Device::Now();
    auto& prefs = PrefsStore::Get();
    std::string text = prefs.GetString(LAST_REWARD_TIME);
    lastReward = prefs.GetInt(LAST_REWARD, 0);
    // No stored claim means a first-time player, who is offered day 1 straight away.
    if (text.empty()) {
        availableReward = 1;
        SetActive(dailyRewardsPanel, true);
        return;
    }
    std::optional<DeviceTime> claim = ReadClaimTime(text, now.offset_minutes);
    // An unreadable claim moment leaves the panel as the scene laid it out; ReadClaimTime has
    // already logged the error.
    if (!claim) return;
    lastRewardTime = *claim;
    int days = ClaimAgeInDays(now, lastRewardTime);
    // ClaimAgeInDays counts whole days, so anything under 24 hours is 0 and the panel is not
    // opened.
    if (days == 0) {
        availableReward = 0;
        return;
    }
    // Exactly one whole day continues the streak: day 3 claimed 30 hours ago offers day 4. At 50
    // hours the count is 2 and the other branch restarts at day 1. Neither branch writes to the
    // store.
    if (days == 1) {
        // A stored day that no row holds starts the row again, as the streak does.
        if (lastReward < 0 || lastReward == std::numeric_limits<int>::max()) lastReward = 0;
        // The check above also keeps this sum from overflowing when the stored day is the largest
        // int.
        availableReward = lastReward + 1;
        Log::Info(" Player can claim prize " + std::to_string(availableReward));
    } else {
        availableReward = 1;
        lastReward = 0;
        Log::Info(" Prize reset ");
    }
    SetActive(dailyRewardsPanel, true);
}

void MainMenuButtonsHandler::PlayButtonPressed() {
    StartRoutine(PlayBtnPressed_delay());
}

// Every press runs a routine of its own, so a second press during the wait repeats it all.
Routine MainMenuButtonsHandler::PlayBtnPressed_delay() {
    PlayClick();
    if (AdsHandler::Instance) AdsHandler::Instance->ActivatCountingPanel();
    // The click and the counting panel come at once, but the screens change only after this wait,
    // so the main menu stays active until then.
    co_await WaitForSeconds{1.75f};
    // No method of this class switches BlackOut off again. The overlay is expected to hide itself
    // once it has faded, as FadeAndHide does.
    SetActive(BlackOut, true);
    SetActive(ModeSelection, true);
    SetActive(MainMenu, false);
}

// The mode lives only in ValuePasser. The level selection screen reads it from there, taking 0 as
// career progress and any other value as timer progress.
void MainMenuButtonsHandler::ModeSelected(int mode) {
    if (ValuePasser::instance) ValuePasser::instance->selectedMode = mode;
}

void MainMenuButtonsHandler::GoToVehicleSelection() {
    PlayClick();
    SetActive(SelectionScreen, true);
    SetActive(ModeSelection, false);
    if (ValuePasser::instance) ValuePasser::instance->ChangeBannerViewPosition("Bottom");
}

void MainMenuButtonsHandler::BackToMainMenu() {
    PlayClick();
    SetActive(BlackOut, true);
    SetActive(SelectionScreen, false);
    SetActive(MainMenu, true);
}

void MainMenuButtonsHandler::BackButtonPressed() {
    PlayClick();
    SetActive(BlackOut, true);
    SetActive(SelectionScreen, false);
    SetActive(ModeSelection, true);
}

void MainMenuButtonsHandler::SettingsButtonPressed() {
    PlayClick();
    SetActive(SettingsScreen, true);
    SetActive(MainMenu, false);
}

void MainMenuButtonsHandler::CloseSettingsButtonPressed() {
    PlayClick();
    SetActive(SettingsScreen, false);
    SetActive(MainMenu, true);
}

void MainMenuButtonsHandler::RateUsButtonPressed() {
    PlayClick();
    Device::OpenURL(links.ApplicationPage());
}

void MainMenuButtonsHandler::MoreAppsButtonPressed() {
    PlayClick();
    Device::OpenURL(links.developerPage);
}

void MainMenuButtonsHandler::PrivacyPolicyButtonPressed() {
    PlayClick();
    Device::OpenURL(links.privacyPolicy);
}

void MainMenuButtonsHandler::ButtonPressed() {
    PlayClick();
}

// The coins are paid by the registered callback when the ad ends; nothing is granted here.
void MainMenuButtonsHandler::GiveRewardedCoins() {
    AdsHandler* ads = AdsHandler::Instance.get();
    // Captures nothing and looks RewardsScript up when the ad calls it, so it holds no pointer
    // that could go stale while the ad runs. If there is no RewardsScript by then, nothing is
    // paid.
    auto pay500 = [] {
        if (RewardsScript* rewards = RewardsScript::Instance()) rewards->GiveReward500();
    };
    // AdMob is tried first and Zarvo only when AdMob has no ad loaded. Without an AdsHandler both
    // tests fail early and the player sees the not-available panel. In each branch the reward is
    // assigned before the ad is shown, so the callback is in place when the ad ends.
    if (ads && AdmobAds::Instance()->isRewardedAdLoaded()) {
        ads->AssignReward(pay500, 500);
        ads->ShowAdmobeRewarded();
    } else if (ads && ZarvoAds::Instance()->ZarvoRewardedAdReady()) {
        ads->AssignReward(pay500, 500);
        ads->ShowZarvoRewarded();
    } else {
        Log::Info("Ad Not Available!");
        SetActive(AdNotAvailable, true);
    }
}

// ---------------------------------------------------------------- back key and exit dialogue

void MainMenuBackHandler::OnFrame() {
    if (!Input::GetKeyDown(Key::Back)) return;
    Log::Info("Escape Button Pressed");
    // The back key toggles the dialogue: closed opens it, open closes it and restores normal time.
    // With no dialogue assigned, each press takes the closing branch, which then only resets the
    // time scale and logs.
    if (ExitDialogue && !ExitDialogue->activeSelf()) {
        GameExitButtonPressed();
    } else {
        Time::SetTimeScale(1.f);
        SetActive(ExitDialogue, false);
        Log::Info("Destroy Exit Dialogue");
    }
}

void MainMenuBackHandler::GameExitButtonPressed() {
    PlayClick();
    Log::Info("Instantiating Exit Dialogue");
    SetActive(ExitDialogue, true);
}

void ExitButtonMainMenuHandler::OnBeforeFirstFrame() {
    Log::Info("Exit Dialogue");
}

// Restores normal time before hiding, just as closing the dialogue with the back key does.
void ExitButtonMainMenuHandler::ExitGameplayNoPressed() {
    Time::SetTimeScale(1.f);
    gameObject().SetActive(false);
}

void ExitButtonMainMenuHandler::ExitGameplayYesPressed() {
    Time::SetTimeScale(1.f);
    Log::Info("Quting Application");
    Device::Quit();
}

// ---------------------------------------------------------------- rate us

void RateUsController::YesButtonPressed() {
    PlayClick();
    Device::OpenURL(links.ApplicationPage());
    // Records that the player agreed to open the page, not that a rating was given. NotNow leaves
    // the stored value alone.
    PrefsStore::Get().SetInt(GameConstants::Rated, 1);
}

void RateUsController::NotNow() {
    gameObject().SetActive(false);
}

}  // namespace haul
