#include "runlong/value_passer.h"

#include "engine/device.h"
#include "engine/log.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"

namespace haul {

void ValuePasser::OnBeforeFirstFrame() {
    Log::Error("Value passer " + gameObject().name());
    if (!instance) {
        instance = this;
        gameObject().DontDestroyOnLoad();
    } else {
        GameObject::Destroy(&gameObject());
    }
    selectedMode = 0;
    selectedLevel = -1;
    selectedVehicle = 0;
}

void ValuePasser::QuitGame() {
    Device::Quit();
}

void ValuePasser::ButtonPressed() {
    // A script can press a button before the controller that plays its sound exists.
    if (SoundAndMusicController::Instance)
        SoundAndMusicController::Instance->PlayButtonPressedSound();
}

void ValuePasser::ModeSelected(int mode) {
    selectedMode = mode;
}

void ValuePasser::LevelSelected(int level) {
    selectedLevel = level;
}

// The banner stays where it is whatever the caller asks; kept because the menus call it.
void ValuePasser::ChangeBannerViewPosition(std::string /*position*/) {}

void ValuePasser::GoToLevel() {
    if (selectedLevel == -1 || !LoadingManager::Instance) return;
    LoadingManager::Instance->LoadScene(GameConstants::Gameplay);
}

}  // namespace haul
