// The gameplay scene seen from above, for the active camera: ground, roads, obstacles, the
// markers, the trucks with their heading and load, the sky's hour as a tint, headlights at night.
#pragma once

#include "frontend/painter.h"

namespace haul::frontend {

class WorldView {
  public:
    // False when no level is running (nothing drawn; the UI covers the screen).
    bool Draw(Painter& painter);
};

}  // namespace haul::frontend
