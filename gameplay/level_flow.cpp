/*
 * Carries a level from its start to its end screens and on to the next scene. LevelNumbering
 * stores the level's index, GameManager reads it before the first frame to pick the level objects,
 * start the countdown and type the objective, and Timer ends the level through ValuePasser's lose
 * panel. The end and pause screens slow the world by the time scale, a global value, so the
 * buttons that leave them set it back to 1.
 */
#include "gameplay/level_flow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ads/ads_handler.h"
#include "engine/log.h"
#include "gameplay/game_play.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

void Click() {
    if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
        s->PlayButtonPressedSound();
}

AdsHandler* Ads() {
    return AdsHandler::Instance.get();
}

void TopBanner() {
    if (AdsHandler* ads = Ads()) ads->ShowAdaptiveBannerOnTop();
}

// Needs a live LoadingManager: unlike the sound and ads helpers, it has no null check.
void LoadScene(const char* name) {
    LoadingManager::Instance->LoadScene(name);
}

void Show(const Ref<GameObject>& screen, bool on) {
    if (screen) screen->SetActive(on);
}

// The sign is written apart from the padding, so -5 becomes "-05" where a plain %02d would give
// "-5". Numbers of three digits are not cut.
std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", n < 0 ? "-" : "", std::abs(n));
    return buf;
}

}  // namespace

// ---------------------------------------------------------------- GameplayButtonsHandler

void GameplayButtonsHandler::OnCreated() {
    Instance = this;
}

void GameplayButtonsHandler::PauseButtonPressed() {
    Click();
    Show(gamePauseScreen, true);
    // Close to a stop but not zero, so scaled time still creeps forward while paused.
    Time::SetTimeScale(0.00001f);
    if (AdsHandler* ads = Ads()) {
        ads->AdmobThenZarvo();
        ads->ShowNativeBanner();
    }
}

void GameplayButtonsHandler::ResumeButtonPressed() {
    Click();
    Time::SetTimeScale(1.f);
    Show(gamePauseScreen, false);
    TopBanner();
}

void GameplayButtonsHandler::HomeButtonPressed() {
    Click();
    // Restored before the load, since the pause and failure screens leave the scale near zero and
    // the next scene would otherwise inherit it.
    Time::SetTimeScale(1.f);
    LoadScene(GameConstants::MainMenu);
    TopBanner();
    if (AdsHandler* ads = Ads()) ads->InvokedAdmobOnly();
}

void GameplayButtonsHandler::RestartButtonPressed() {
    Click();
    Time::SetTimeScale(1.f);
    LoadScene(GameConstants::Gameplay);
    TopBanner();
}

void GameplayButtonsHandler::NextButtonPressed() {
    Click();
    Time::SetTimeScale(1.f);
    PrefsStore& prefs = PrefsStore::Get();
    int s = prefs.GetInt(GameConstants::SelectedLevel, 0);
    int next = s + 1;
    // Indices run from 0, so with a stored total of 18 index 17 is the last: next would be 18 and
    // wraps to 0, which makes selectedLevel 1. From index 4 the results are 5 and 6.
    if (next == prefs.GetInt(GameConstants::TotalLevels, 0)) next = 0;
    prefs.SetInt(GameConstants::SelectedLevel, next);
    // The selection holder places the truck by level number from 1; moving only the stored
    // index would place the old level under the new objective.
    if (ValuePasser* vp = ValuePasser::instance.get()) vp->selectedLevel = next + 1;
    LoadScene(GameConstants::Gameplay);
    TopBanner();
}

void GameplayButtonsHandler::LevelObjectiveOKButtonPressed() {
    Click();
    Time::SetTimeScale(1.f);
    Show(levelObjectiveScreen, false);
}

void GameplayButtonsHandler::ShowObjectiveScreen() {
    Show(levelObjectiveScreen, true);
}

void GameplayButtonsHandler::LevelFailed() {
    Time::SetTimeScale(0.001f);
    Show(gameFailScreen, true);
    if (AdsHandler* ads = Ads()) {
        ads->AdmobThenZarvo();
        ads->ShowNativeBanner();
    }
}

// Timer does not come through here when it runs out; it opens ValuePasser's lose panel itself.
void GameplayButtonsHandler::TimeUp() {
    Time::SetTimeScale(0.001f);
    Show(timeUpScreen, true);
    if (AdsHandler* ads = Ads()) {
        ads->AdmobThenZarvo();
        ads->ShowNativeBanner();
    }
}

// ---------------------------------------------------------------- Timer

std::string Timer::Format(float seconds) {
    // 125.5 seconds give 2 whole minutes and 5 seconds, shown as "02:05"; the fraction is dropped,
    // not rounded.
    int minutes = static_cast<int>(std::floor(seconds / 60.f));
    int rest = static_cast<int>(std::floor(std::fmod(seconds, 60.f)));
    return TwoDigits(minutes) + ":" + TwoDigits(rest);
}

// Continues from the current value of timer; it does not refill it.
void Timer::StartTimer() {
    isStarted = true;
}

void Timer::OnFrame() {
    if (!isStarted) return;
    // Scaled time makes the countdown stand still whenever the time scale is 0.
    timer -= Time::deltaTime();
    if (timerText) timerText->SetText(Format(timer));
    if (timer <= 0.f) {
        // Cleared first, so the panel and the fail sound come once and not on every later frame.
        isStarted = false;
        if (ValuePasser::instance->LosePanel) ValuePasser::instance->LosePanel->SetActive(true);
        Time::SetTimeScale(0.f);
        if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
            s->PlayMissionFailSound();
    }
}

// ---------------------------------------------------------------- GameManager

void GameManager::OnCreated() {
    Instance = this;
    if (LoadingManager::Instance) LoadingManager::Instance->HideLoading();
}

void GameManager::OnBeforeFirstFrame() {
    // LevelNumbering stores -1 when no level is played. No index matches it, so all level objects
    // go off and DisplayText ends at once.
    levelNo = PrefsStore::Get().GetInt(GameConstants::SelectedLevel, 0);
    if (parkingImage) parkingImage->SetActive(false);
    if (SoundAndMusicController* s = SoundAndMusicController::Instance.get()) {
        if (s->Music) s->Music->Stop();
        s->SetGameplayMusic();
        // The settings write "Music" as a flag and the volume bars as a level 0..10; any
        // value but 0 means the player wants music.
        if (PrefsStore::Get().GetInt(GameConstants::Music, 1) != 0) s->PlayMusic();
    }
    for (std::size_t i = 0; i < levelsInfo.size(); ++i) {
        bool current = static_cast<int>(i) == levelNo;
        if (current) selectedLevelInfo = levelsInfo[i];
        // levelsInfo sets the length of the loop; LevelObjects may be shorter, and objects beyond
        // the end of levelsInfo are left as they are.
        if (i < LevelObjects.size() && LevelObjects[i]) LevelObjects[i]->SetActive(current);
    }
    if (timer) timer->isStarted = true;
    Log::Info("Posiiton applied");
    StartRoutine(DisplayText());
}

Routine GameManager::DisplayText() {
    if (levelNo < 0 || static_cast<std::size_t>(levelNo) >= levelsInfo.size()) co_return;
    // A copy held by the routine, so the typing, spread over many frames, does not depend on
    // levelsInfo staying unchanged. At 0.07 seconds a character, 50 characters take 3.5 seconds.
    const std::string t = levelsInfo[static_cast<std::size_t>(levelNo)].ObjectiveText;
    for (char c : t) {
        if (ObjectiveText) ObjectiveText->text += c;
        co_await WaitForSeconds{0.07f};
    }
}

void GameManager::Levelfailed() {
    if (GameplayButtonsHandler::Instance) GameplayButtonsHandler::Instance->LevelFailed();
}

void GameManager::RateUsDiagloueShowController() {
    PrefsStore& prefs = PrefsStore::Get();
    // Even indices pass, which are the odd level numbers 1, 3, 5. An index of -1 leaves a
    // remainder of -1 in C++ and returns here as well.
    if (prefs.GetInt(GameConstants::SelectedLevel, 0) % 2 != 0) return;
    if (prefs.GetInt(GameConstants::Rated, 0) != 0) {
        Log::Error("Has Been rated");
        return;
    }
    GameObject::Instantiate(rateUsDialogue);
}

// ---------------------------------------------------------------- LevelNumbering

int LevelNumbering::StoredIndexFor(int mode, int level) {
    if (mode != 0 && mode != 2) return -1;
    // The level table sets the limits: level 18 gives 17, level 19 gives -1. Adding rows there
    // widens this range as well.
    if (!LevelRowOf(level)) return -1;
    return level - 1;
}

void LevelNumbering::OnCreated() {
    const ValuePasser& vp = *ValuePasser::instance;
    int index = StoredIndexFor(vp.selectedMode, vp.selectedLevel);
    // The -1 is written too; otherwise free driving would show the objects and objective of the
    // level played before.
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, index);
    if (index < 0 && objectiveScreen) objectiveScreen->SetActive(false);
}

}  // namespace haul
