/*
 * Paints a top-down map in two passes over the scene's objects, roads first, so the icons lie over
 * them. World x and z go through MapPoint and are then scaled by half the shorter side of the
 * rectangle. The painter's clip is lifted at the end, so a caller with a clip of its own has to
 * set it again.
 */
#include "frontend/views/minimap_view.h"

#include <algorithm>
#include <cmath>

#include "frontend/render/live.h"
#include "looks/look.h"
#include "looks/minimap.h"
#include "physics/physics.h"

namespace haul::frontend {
namespace {

// At a yaw of 90 the forward (0, 1) turns into (1, 0): clockwise, seen from above.
Vec2 Rotate(Vec2 v, float yaw_deg) {
    // Along the game's yaw: the object's right is (cos, -sin), its forward (sin, cos).
    const float a = DegToRad(yaw_deg);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

}  // namespace

void DrawMinimap(Painter& p, const Minimap& map, const Rect& r) {
    p.SetClip(r);
    const Vec2 mid{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    const float half = std::min(r.w, r.h) * 0.5f;
    auto to_map = [&](float x, float z) {
        Vec2 m = map.MapPoint({x, 0.f, z});
        return Vec2{mid.x + m.x * half, mid.y + m.y * half};
    };
    p.Fill(r, {0.2f, 0.32f, 0.18f, 0.9f});
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        const Look* look = Live<Look>(o);
        if (!look || look->model != LookModel::Road) return;
        Collider* c = Live<Collider>(o);
        if (!c) return;
        const Vec3 pos = o.position();
        const Vec2 along = Rotate({0.f, c->size.y * 0.5f}, o.yaw());
        const Vec2 across = Rotate({c->size.x * 0.5f, 0.f}, o.yaw());
        const bool long_way = c->size.y >= c->size.x;
        const Vec2 d = long_way ? along : across;
        const float width = std::max(2.f, (long_way ? c->size.x : c->size.y) / map.range * half);
        p.Line(to_map(pos.x - d.x, pos.z - d.y), to_map(pos.x + d.x, pos.z + d.y), width,
               {0.75f, 0.75f, 0.72f, 1.f});
    });
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        auto* icon = Live<MapIcon>(o);
        if (!icon || !icon->Shows()) return;
        const Vec3 t = icon->targetTransform->position();
        Vec2 at = to_map(t.x, t.z);
        // An icon beyond the map's edge waits at the edge, pointing the way.
        at.x = std::clamp(at.x, r.x + 8.f, r.x + r.w - 8.f);
        // 8 is the disc's radius, so an icon at the edge is still drawn whole; the clamp needs a
        // rectangle at least 16 wide and high.
        at.y = std::clamp(at.y, r.y + 8.f, r.y + r.h - 8.f);
        p.Disc(at, 8.f, {0.f, 0.f, 0.f, 0.8f}, 16);
        p.Disc(at, 6.f, icon->color, 16);
    });
    // The followed truck at the centre, heading up.
    p.Polygon({{mid.x, mid.y + 11.f},
               {mid.x + 8.f, mid.y - 8.f},
               {mid.x, mid.y - 4.f},
               {mid.x - 8.f, mid.y - 8.f}},
              {1.f, 1.f, 1.f, 1.f});
    p.SetClip(std::nullopt);
}

}  // namespace haul::frontend
