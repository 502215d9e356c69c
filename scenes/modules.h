// The game's subsystems as the hosting program sees them.
#pragma once

#include "engine/script.h"

namespace haul {

GameModule FrameModule();
GameModule AdsModule();
GameModule GameplayModule();
GameModule MenusModule();

// Adds every subsystem to GameModules, in the order their scene content is built.
void AddAllModules();

}  // namespace haul
