// The level flow around the driving: the scene's own pause, failure, time-up and objective
// screens, the level manager that types the objective and offers the rate-us dialog, and the
// level countdown.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class GameplayButtonsHandler : public NamedComponent<GameplayButtonsHandler> {
  public:
    static constexpr const char* kTypeName = "GameplayButtonsHandler";
    static constexpr WorldSlot<GameplayButtonsHandler> Instance{};

    Ref<GameObject> gameFailScreen;
    Ref<GameObject> gamePauseScreen;
    Ref<GameObject> timeUpScreen;
    Ref<GameObject> levelObjectiveScreen;

    void OnCreated() override;

    void PauseButtonPressed();
    void ResumeButtonPressed();
    void HomeButtonPressed();
    void RestartButtonPressed();
    void NextButtonPressed();
    void LevelObjectiveOKButtonPressed();
    void ShowObjectiveScreen();
    void LevelFailed();
    void TimeUp();
};

struct LevelInfo {
    Ref<GameObject> playerPos;
    float levelTime = 0.f;
    std::string ObjectiveText;
};

class Timer : public NamedComponent<Timer> {
  public:
    static constexpr const char* kTypeName = "Timer";
    Ref<Text> timerText;
    float timer = 120.f;
    bool isStarted = false;

    void OnFrame() override;
    void StartTimer();

    // "{0:00}:{1:00}" of whole minutes and the seconds left over, signs kept.
    static std::string Format(float seconds);
};

class GameManager : public NamedComponent<GameManager> {
  public:
    static constexpr const char* kTypeName = "GameManager";
    static constexpr WorldSlot<GameManager> Instance{};

    std::vector<LevelInfo> levelsInfo;
    std::vector<Ref<GameObject>> LevelObjects;
    Ref<Timer> timer;
    LevelInfo selectedLevelInfo;
    int levelNo = 0;
    Ref<Text> ObjectiveText;
    Ref<GameObject> parkingImage;
    Prefab rateUsDialogue;

    void OnCreated() override;
    void OnBeforeFirstFrame() override;

    void Levelfailed();
    void RateUsDiagloueShowController();
    Routine DisplayText();
};

// Scene wiring for the two level numberings: the selection holder counts levels from 1, the
// stored "SelectedLevel" that the level manager and the next buttons read is an index from 0.
// Placed before the level manager, it writes the stored index of the level being played, so
// the objective and level objects always belong to the level the truck was placed for.
class LevelNumbering : public NamedComponent<LevelNumbering> {
  public:
    static constexpr const char* kTypeName = "LevelNumbering";
    // Shown only when a level is played; free driving has no objective.
    Ref<GameObject> objectiveScreen;
    void OnCreated() override;

    // The stored index for a selection-holder level, or -1 when no level is played.
    static int StoredIndexFor(int mode, int level);
};

}  // namespace haul
