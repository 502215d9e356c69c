#include "scenes/modules.h"

namespace haul {

// Filled in when the ads subsystem lands.
GameModule AdsModule() {
    return GameModule{"ads", {}, {}, {}, {}};
}

}  // namespace haul
