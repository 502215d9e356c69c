// The level selection screen: a grid of level buttons of which the first N are open, N being
// the selected mode's stored progress, with the coin balance, back and play.
#pragma once

#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class LevelSelectionButton : public NamedComponent<LevelSelectionButton> {
  public:
    static constexpr const char* kTypeName = "LevelSelectionButton";
    Ref<GameObject> Lock;
    Ref<GameObject> Label;

    void LockButton();
    void UnlockButton();

  private:
    void SetOpen(bool open);
};

class SelectionSceneButtons : public NamedComponent<SelectionSceneButtons> {
  public:
    static constexpr const char* kTypeName = "SelectionSceneButtons";

    int sLevelNo = 0;
    int TotalLevels = 7;
    Ref<GameObject> LevelButtonsParent;
    std::vector<Ref<GameObject>> LevelButtons;
    int UnlockedLevelsCount = 0;
    std::vector<Ref<GameObject>> LevelButtonStyleParents;
    int SelectedLevelButtonStyle = 0;
    Ref<Text> CoinsText;

    void OnCreated() override;
    void OnBeforeFirstFrame() override;

    void LevelDidSelected(int no);
    void NextButtonPressed();
    void BackButtonPress();
};

}  // namespace haul
