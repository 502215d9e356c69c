// The minimap, drawn flat over the 3D view: the roads around the followed truck, the icons of
// the places that matter and the truck itself at the centre, heading up.
#pragma once

#include "frontend/paint/painter.h"

namespace haul {
class Minimap;
}  // namespace haul

namespace haul::frontend {

// The minimap's roads, its icons and the followed truck, inside the map's rectangle.
void DrawMinimap(Painter& painter, const Minimap& map, const Rect& r);

}  // namespace haul::frontend
