// The run-long selection holder: the player's mode, level and truck, and the in-level pause,
// win and lose panels, which live under it because it survives scene changes.
#pragma once

#include <string>

#include "engine/engine.h"

namespace haul {

class ValuePasser : public NamedComponent<ValuePasser> {
  public:
    static constexpr const char* kTypeName = "ValuePasser";
    static constexpr WorldSlot<ValuePasser> instance{};

    int selectedMode = 0;
    int selectedLevel = -1;
    int selectedVehicle = 0;
    Ref<GameObject> PausePanel;
    Ref<GameObject> WinPanel;
    Ref<GameObject> LosePanel;

    void OnBeforeFirstFrame() override;

    // Menu side.
    void QuitGame();
    void ButtonPressed();
    void ModeSelected(int mode);
    void LevelSelected(int level);
    void ChangeBannerViewPosition(std::string position);
    void GoToLevel();

    // In-level panels' buttons.
    void ResumeButtonClicked();
    void GoToMainMenu();
    void WinNextButtonClicked();
    void RestartButtonClicked();
};

}  // namespace haul
