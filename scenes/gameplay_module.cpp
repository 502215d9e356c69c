#include "scenes/modules.h"

namespace haul {

// Filled in when the gameplay subsystem lands.
GameModule GameplayModule() {
    return GameModule{"gameplay", {}, {}, {}, {}};
}

}  // namespace haul
