#include "scenes/modules.h"

namespace haul {

// Filled in when the menus subsystem lands.
GameModule MenusModule() {
    return GameModule{"menus", {}, {}, {}, {}};
}

}  // namespace haul
