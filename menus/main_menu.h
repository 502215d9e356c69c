// The main menu: its controller (start-up, coin labels, screens, pages, free coins and the
// start-up check whether a daily reward is due), the back key's exit dialogue and its buttons,
// and the rate-us dialogue's buttons.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "menus/round_trip_time.h"
#include "runlong/game_constants.h"
#include "ui/ui.h"

namespace haul {

// Where the menus send the player outside the game. The store page address ends in "id=" and
// gets the application identifier the device reports appended.
struct StoreLinks {
    std::string applicationPagePrefix;
    std::string developerPage;
    std::string privacyPolicy;

    std::string ApplicationPage() const;
};

class MainMenuButtonsHandler : public NamedComponent<MainMenuButtonsHandler> {
  public:
    static constexpr const char* kTypeName = "MainMenuButtonsHandler";

    Ref<GameObject> MainMenu;
    Ref<GameObject> SelectionScreen;
    Ref<GameObject> SettingsScreen;
    Ref<GameObject> BlackOut;
    Ref<GameObject> ModeSelection;
    std::vector<Ref<Text>> coinsTexts;
    Ref<GameObject> dailyRewardsPanel;
    Ref<GameObject> AdNotAvailable;
    StoreLinks links;

    // The start-up due-check's own copies; they serve only its log lines.
    static constexpr const char* LAST_REWARD_TIME = GameConstants::LastRewardTime;
    static constexpr const char* LAST_REWARD = GameConstants::LastReward;
    static constexpr const char* FMT = "O";
    DeviceTime lastRewardTime{};
    int availableReward = 0;
    int lastReward = 0;
    DeviceTime now{};

    void OnCreated() override;
    void OnBeforeFirstFrame() override;
    void OnFrame() override;

    void PlayButtonPressed();
    void ModeSelected(int mode);
    void GoToVehicleSelection();
    void BackToMainMenu();
    void BackButtonPressed();
    void SettingsButtonPressed();
    void CloseSettingsButtonPressed();
    void RateUsButtonPressed();
    void MoreAppsButtonPressed();
    void PrivacyPolicyButtonPressed();
    void ButtonPressed();
    void GiveRewardedCoins();

  private:
    Routine PlayBtnPressed_delay();
    void UpdateCoinLabels();
    void CheckDailyReward();
};

class MainMenuBackHandler : public NamedComponent<MainMenuBackHandler> {
  public:
    static constexpr const char* kTypeName = "MainMenuBackHandler";
    Ref<GameObject> ExitDialogue;

    void OnFrame() override;
    void GameExitButtonPressed();
};

class ExitButtonMainMenuHandler : public NamedComponent<ExitButtonMainMenuHandler> {
  public:
    static constexpr const char* kTypeName = "ExitButtonMainMenuHandler";

    void OnBeforeFirstFrame() override;
    void ExitGameplayNoPressed();
    void ExitGameplayYesPressed();
};

class RateUsController : public NamedComponent<RateUsController> {
  public:
    static constexpr const char* kTypeName = "RateUsController";
    StoreLinks links;

    void YesButtonPressed();
    void NotNow();
};

// The click of the shared music controller, when there is one.
void PlayClick();

}  // namespace haul
