// The buttons of the selection holder's in-level panels.
#include "runlong/ad_wiring.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {

void ValuePasser::ResumeButtonClicked() {
    if (PausePanel) PausePanel->SetActive(false);
    Time::SetTimeScale(1.f);
    AdWiring::ShowAdaptiveBannerOnTop();
}

void ValuePasser::GoToMainMenu() {
    if (PausePanel) PausePanel->SetActive(false);
    if (LosePanel) LosePanel->SetActive(false);
    if (WinPanel) WinPanel->SetActive(false);
    if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::MainMenu);
    Time::SetTimeScale(1.f);
    AdWiring::ShowAdaptiveBannerOnTop();
}

void ValuePasser::WinNextButtonClicked() {
    int p = selectedLevel;
    selectedLevel = p == PrefsStore::Get().GetInt(GameConstants::TotalLevels, 0) ? 1 : p + 1;
    // The level manager of the next scene reads the stored index from 0; left behind, it
    // would show the previous level's objective over the new level's placement.
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, selectedLevel - 1);
    if (WinPanel) WinPanel->SetActive(false);
    if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::Gameplay);
    Time::SetTimeScale(1.f);
    AdWiring::ShowAdaptiveBannerOnTop();
}

void ValuePasser::RestartButtonClicked() {
    if (SoundAndMusicController::Instance) SoundAndMusicController::Instance->PlayMusic();
    if (PausePanel) PausePanel->SetActive(false);
    if (LosePanel) LosePanel->SetActive(false);
    if (WinPanel) WinPanel->SetActive(false);
    if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::Gameplay);
    Time::SetTimeScale(1.f);
    AdWiring::ShowAdaptiveBannerOnTop();
}

}  // namespace haul
