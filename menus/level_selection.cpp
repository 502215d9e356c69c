/*
 * Fills the level selection screen from stored settings and turns its buttons into a chosen level
 * and a scene load. Before the first frame it shows one button layout, reads the progress of the
 * mode held by ValuePasser, and opens or locks the buttons to match. Choosing a level writes it to
 * both PrefsStore and ValuePasser; play and back then go through LoadingManager and AdsHandler.
 * Any of these three singletons may be absent, and its step is then skipped.
 */
#include "menus/level_selection.h"

#include "ads/ads_handler.h"
#include "engine/log.h"
#include "menus/main_menu.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {

// The object may carry a Button, a Toggle or both; whichever exists follows the state. Lock and
// Label always get opposite states.
void LevelSelectionButton::SetOpen(bool open) {
    if (auto* button = gameObject().GetComponent<Button>()) button->interactable = open;
    if (auto* toggle = gameObject().GetComponent<Toggle>()) toggle->interactable = open;
    if (Lock) Lock->SetActive(!open);
    if (Label) Label->SetActive(open);
}

void LevelSelectionButton::LockButton() {
    SetOpen(false);
}

void LevelSelectionButton::UnlockButton() {
    SetOpen(true);
}

void SelectionSceneButtons::OnCreated() {
    if (LoadingManager::Instance) LoadingManager::Instance->HideLoading();
}

void SelectionSceneButtons::OnBeforeFirstFrame() {
    auto& prefs = PrefsStore::Get();
    if (CoinsText) CoinsText->SetText(std::to_string(prefs.GetInt(GameConstants::TotalCoins, 100)));
    prefs.SetInt(GameConstants::TotalLevels, 18);

    for (auto& layout : LevelButtonStyleParents)
        if (layout) layout->SetActive(false);
    // An index outside the list leaves LevelButtonsParent as the scene set it, and that object is
    // shown instead. This must follow the loop that hides the layouts, or the chosen one would be
    // hidden again.
    if (SelectedLevelButtonStyle >= 0 &&
        SelectedLevelButtonStyle < static_cast<int>(LevelButtonStyleParents.size()))
        LevelButtonsParent =
            LevelButtonStyleParents[static_cast<std::size_t>(SelectedLevelButtonStyle)];
    if (LevelButtonsParent) LevelButtonsParent->SetActive(true);

    TotalLevels = prefs.GetInt(GameConstants::TotalLevels, 0);
    int mode = ValuePasser::instance ? ValuePasser::instance->selectedMode : 0;
    UnlockedLevelsCount = mode == 0 ? prefs.GetInt(GameConstants::UnlockedCareerLevels, 1)
                                    : prefs.GetInt(GameConstants::UnlockedTimerLevels, 1);
    Log::Info(std::to_string(UnlockedLevelsCount));

    // The index counts from 0, so a stored progress of 3 opens buttons 0 to 2 and locks the rest.
    // Buttons beyond TotalLevels are not touched.
    for (int i = 0; i < TotalLevels && i < static_cast<int>(LevelButtons.size()); ++i) {
        const Ref<GameObject>& button = LevelButtons[static_cast<std::size_t>(i)];
        auto* level = button ? button->GetComponent<LevelSelectionButton>() : nullptr;
        if (!level) continue;
        if (i < UnlockedLevelsCount) {
            level->UnlockButton();
        } else {
            level->LockButton();
        }
    }
}

void SelectionSceneButtons::LevelDidSelected(int no) {
    PlayClick();
    sLevelNo = no;
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, no);
    if (ValuePasser::instance) ValuePasser::instance->selectedLevel = no;
}

void SelectionSceneButtons::NextButtonPressed() {
    PlayClick();
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, sLevelNo);
    if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::Gameplay);
    if (AdsHandler::Instance) AdsHandler::Instance->AdmobThenZarvo();
}

void SelectionSceneButtons::BackButtonPress() {
    PlayClick();
    if (LoadingManager::Instance) LoadingManager::Instance->LoadScene(GameConstants::MainMenu);
    if (AdsHandler::Instance) AdsHandler::Instance->AdmobThenZarvo();
}

}  // namespace haul
