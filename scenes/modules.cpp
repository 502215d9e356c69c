#include "scenes/modules.h"

namespace haul {

void AddAllModules() {
    // Frame first: its run-long objects are the ones every other subsystem calls.
    GameModules::Add(FrameModule());
    GameModules::Add(AdsModule());
    GameModules::Add(GameplayModule());
    GameModules::Add(MenusModule());
}

}  // namespace haul
