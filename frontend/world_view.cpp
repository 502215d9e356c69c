#include "frontend/world_view.h"

namespace haul::frontend {

bool WorldView::Draw(Painter& /*painter*/) {
    return false;
}

}  // namespace haul::frontend
