#include "scenes/build_list.h"

#include "frame/game_constants.h"
#include "platform/engine.h"
#include "platform/script.h"

namespace haul {

void InstallBuildList() {
    SceneManager::SetBuildList({
        {GameConstants::Splash, {}},
        {GameConstants::MainMenu, {}},
        {GameConstants::LevelSelection, {}},
        {GameConstants::Gameplay, {}},
        {GameConstants::ConsentScene, {}},
    });
    GameModules::InstallScenes();
}

}  // namespace haul
