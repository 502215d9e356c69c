#include "looks/minimap.h"

#include <cmath>

namespace haul {

Vec2 Minimap::MapPoint(Vec3 world) const {
    GameObject* f = followed_.get();
    if (!f) return {world.x / range, world.z / range};
    Vec3 d = world - f->position();
    float a = DegToRad(f->yaw());
    // Into the followed object's frame: its right is x, its heading is y.
    float x = d.x * std::cos(a) - d.z * std::sin(a);
    float y = d.x * std::sin(a) + d.z * std::cos(a);
    return {x / range, y / range};
}

}  // namespace haul
