/*
 * Registers the game's scenes as empty entries in a fixed order, then has the game modules attach
 * the builders that fill them.
 */
#include "scenes/build_list.h"

#include "engine/engine.h"
#include "engine/script.h"
#include "runlong/game_constants.h"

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
