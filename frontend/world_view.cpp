/*
 * Paints the running level from above, anew for each frame. WorldView::Draw finds the active
 * camera, has Collect sort the scene's objects into lists by kind, and paints the lists from the
 * ground up, so later shapes cover earlier ones; the sky's tint and the headlights come last.
 * Ground points are held as Vec2 with the world's z in `y`, and Rotate and GroundCamera::ToCanvas
 * share one yaw convention that has to stay matched. DrawMinimap is separate: it walks the scene
 * itself and uses neither the lists nor the camera.
 */
#include "frontend/world_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gameplay/cargo_collision.h"
#include "platform/camera_rig.h"
#include "platform/graphics.h"
#include "platform/minimap.h"
#include "platform/physics.h"
#include "platform/sky.h"
#include "platform/vehicle.h"

namespace haul::frontend {
namespace {

constexpr Color kGrass{0.36f, 0.56f, 0.28f, 1.f};
constexpr Color kField{0.74f, 0.64f, 0.32f, 1.f};
constexpr Color kFieldRow{0.66f, 0.56f, 0.26f, 1.f};
constexpr Color kRoad{0.29f, 0.29f, 0.31f, 1.f};
constexpr Color kRoadEdge{0.85f, 0.85f, 0.82f, 1.f};
constexpr Color kRoadLine{0.96f, 0.8f, 0.2f, 1.f};
constexpr Color kRock{0.52f, 0.52f, 0.54f, 1.f};
constexpr Color kRockRim{0.34f, 0.34f, 0.36f, 1.f};
constexpr Color kBarrier{0.86f, 0.22f, 0.16f, 1.f};
constexpr Color kWall{0.42f, 0.34f, 0.25f, 1.f};
constexpr Color kDropOff{0.2f, 0.9f, 0.35f, 1.f};
constexpr Color kCargo{1.f, 0.62f, 0.1f, 1.f};

// The showroom's order of paints, so a truck on the road looks as it did in the showroom.
constexpr Color kPaints[] = {
    {0.85f, 0.2f, 0.15f, 1.f}, {0.15f, 0.45f, 0.85f, 1.f}, {0.95f, 0.75f, 0.1f, 1.f},
    {0.2f, 0.7f, 0.3f, 1.f},   {0.55f, 0.25f, 0.7f, 1.f},
};
// Indexed by the numbers LoadKind returns, so the two must keep the same order.
constexpr Color kLoads[] = {
    {0.62f, 0.42f, 0.2f, 1.f},   // crates
    {0.25f, 0.45f, 0.62f, 1.f},  // barrels
    {0.5f, 0.32f, 0.16f, 1.f},   // logs
    {0.88f, 0.8f, 0.6f, 1.f},    // sacks
};

// Scales the brightness and leaves alpha alone. The cap matters for factors above 1: a sack's red
// of 0.88 times 1.2 would be 1.056 and becomes 1.
Color Shade(Color c, float k) {
    return {std::min(c.r * k, 1.f), std::min(c.g * k, 1.f), std::min(c.b * k, 1.f), c.a};
}

// The first word found wins, and a name with none of them counts as a crate.
int LoadKind(const std::string& name) {
    if (name.find("Barrel") != std::string::npos) return 1;
    if (name.find("Log") != std::string::npos) return 2;
    if (name.find("Sack") != std::string::npos) return 3;
    return 0;
}

int PaintOf(const GameObject& truck) {
    // Trucks are named "TruckN ..." in showroom order.
    const std::string& n = truck.name();
    // The length test comes first because `n[5]` is read after it. Just one digit counts: "Truck7
    // ..." gives 7 % 5 = 2, and a name of another form gets paint 0.
    if (n.size() > 5 && n.compare(0, 5, "Truck") == 0 && n[5] >= '0' && n[5] <= '9')
        return (n[5] - '0') % 5;
    return 0;
}

// Turns an offset in an object's own frame (x to its right, y forward) into a world offset. At yaw
// 90 forward (0, 1) becomes (1, 0), along the world's +x.
Vec2 Rotate(Vec2 v, float yaw_deg) {
    // Along the game's yaw: the object's right is (cos, -sin), its forward (sin, cos).
    const float a = DegToRad(yaw_deg);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// Finds the first component of type T, or of a type derived from it, that is alive and enabled. A
// disabled one is passed over and the search goes on; null means there is none.
template <class T>
T* Live(GameObject& o) {
    for (auto& c : o.components()) {
        if (!c->Alive() || !c->enabled()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

double Now() {
    return Time::realtimeSinceStartup();
}

}  // namespace

// Undoes the heading's rotation, then scales and shifts, with canvas y growing upwards. With the
// centre at 0, heading 90, scale 15 and anchor (640, 250), the point (10, 0) lies straight ahead
// and lands at (640, 400).
Vec2 GroundCamera::ToCanvas(float x, float z) const {
    const float dx = x - centre.x;
    const float dz = z - centre.y;
    const float a = DegToRad(heading);
    const float sx = dx * std::cos(a) - dz * std::sin(a);
    const float sy = dx * std::sin(a) + dz * std::cos(a);
    return {anchor.x + sx * scale, anchor.y + sy * scale};
}

// Walks the truck's children in order and takes the first active one that is a known camera. On
// false, `out` is left as it was.
bool FindGroundCamera(GroundCamera& out) {
    Vehicle* truck = Vehicle::ActivePlayer();
    if (!truck) return false;
    GameObject& t = truck->gameObject();
    const Vec3 pos = t.position();
    for (std::size_t i = 0; i < t.childCount(); ++i) {
        GameObject* child = t.GetChild(i);
        if (!child->activeInHierarchy()) continue;
        // The rig is looked for before the names, so a child with a live rig is the main camera
        // whatever it is called.
        if (auto* rig = Live<FreeLookRig>(*child)) {
            out.kind = GroundCamera::Kind::Main;
            out.centre = {pos.x, pos.z};
            out.heading = rig->CameraHeading();
            // A higher orbit sees more of the ground.
            out.scale = 15.f - 5.f * std::clamp(rig->yAxisValue, 0.f, 1.f);
            // The truck sits below the canvas centre at y 360, which leaves more room for the road
            // ahead.
            out.anchor = {640.f, 250.f};
            return true;
        }
        const std::string& name = child->name();
        if (name.find("Top") != std::string::npos) {
            out.kind = GroundCamera::Kind::Top;
            out.centre = {pos.x, pos.z};
            // The heading is fixed, so the map view keeps +z up and the truck turns within it.
            out.heading = 0.f;
            out.scale = 3.6f;
            out.anchor = {640.f, 360.f};
            return true;
        }
        if (name.find("Front") != std::string::npos) {
            // This view is centred on the camera's own position, not the truck's, and anchored
            // near the bottom edge, so nearly all of it shows what lies ahead.
            const Vec3 cam = child->position();
            out.kind = GroundCamera::Kind::Front;
            out.centre = {cam.x, cam.z};
            out.heading = t.yaw();
            out.scale = 22.f;
            out.anchor = {640.f, 40.f};
            return true;
        }
    }
    return false;
}

// Refills the lists from the scene. The tests run in a set order, truck first, then tags, then
// plain solid colliders, and each object ends in at most one list.
void WorldView::Collect() {
    roads_.clear();
    fields_.clear();
    barriers_.clear();
    walls_.clear();
    dropoffs_.clear();
    cargo_.clear();
    rocks_.clear();
    loose_.clear();
    trucks_.clear();
    Vehicle* player = Vehicle::ActivePlayer();
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        if (auto* v = Live<Vehicle>(o)) {
            Truck t;
            Collider* body = v->body.get();
            const Vec3 p = o.position();
            // A truck without a body collider still gets a box, 2.6 m wide and 8 m long.
            t.box = {{p.x, p.z}, body ? body->size.x : 2.6f, body ? body->size.y : 8.f, o.yaw()};
            t.paint = PaintOf(o);
            t.player = v == player;
            for (std::size_t i = 0; i < o.childCount(); ++i) {
                GameObject* child = o.GetChild(i);
                if (!child->activeInHierarchy()) continue;
                if (Live<LoadCarrier>(*child)) {
                    // The carrier is known to be active, so a load's own flag is enough to tell
                    // whether it shows. The children's order becomes the order of the blocks along
                    // the bed.
                    for (std::size_t k = 0; k < child->childCount(); ++k)
                        if (child->GetChild(k)->activeSelf())
                            t.loads.push_back(LoadKind(child->GetChild(k)->name()));
                } else if (Live<Light>(*child)) {
                    t.lights.push_back(child->position());
                }
            }
            trucks_.push_back(std::move(t));
            return;
        }
        Collider* col = Live<Collider>(o);
        const Vec3 p = o.position();
        const float yaw = o.yaw();
        // The collider's centre is an offset in the object's own frame, so it is turned by the yaw
        // before being added to the position.
        auto box_of = [&](const Collider& c) {
            Vec2 off = Rotate(c.center, yaw);
            return Box{{p.x + off.x, p.z + off.y}, c.size.x, c.size.y, yaw};
        };
        // A tagged object returns even without a live collider, so it can never fall through to
        // the obstacles below.
        if (o.CompareTag("Road")) {
            if (col) roads_.push_back(box_of(*col));
            return;
        }
        if (o.CompareTag("DropOff")) {
            if (col) dropoffs_.push_back(box_of(*col));
            return;
        }
        if (o.CompareTag("Cargo")) {
            if (col) cargo_.push_back(box_of(*col));
            return;
        }
        if (o.CompareTag("CargoObject")) {
            // On a truck it is drawn with the truck.
            GameObject* parent = o.parent();
            if (parent && Live<LoadCarrier>(*parent)) return;
            if (col) loose_.push_back({box_of(*col), LoadKind(o.name())});
            return;
        }
        // What is left counts as an obstacle if it is solid and fixed; triggers and moving bodies
        // are not drawn.
        if (!col || col->isTrigger || col->dynamic) return;
        // Tested before shape and size, or a field longer than 30 m would be taken for a wall.
        if (Live<CargoCollision>(o)) {
            fields_.push_back(box_of(*col));
        } else if (col->shape == ColliderShape::Circle) {
            Vec2 off = Rotate(col->center, yaw);
            rocks_.push_back({{p.x + off.x, p.z + off.y}, col->radius});
        } else if (std::max(col->size.x, col->size.y) > 30.f) {
            walls_.push_back(box_of(*col));
        } else {
            barriers_.push_back(box_of(*col));
        }
    });
}

// `r` and `f` are half the width and half the length, turned into world axes. The corners go round
// the box in order, back left to front left, so that the outline does not cross itself.
void WorldView::DrawBox(Painter& p, const GroundCamera& cam, const Box& b, Color c) const {
    const Vec2 r = Rotate({b.w * 0.5f, 0.f}, b.yaw);
    const Vec2 f = Rotate({0.f, b.l * 0.5f}, b.yaw);
    p.Polygon({cam.ToCanvas(b.c.x - r.x - f.x, b.c.y - r.y - f.y),
               cam.ToCanvas(b.c.x + r.x - f.x, b.c.y + r.y - f.y),
               cam.ToCanvas(b.c.x + r.x + f.x, b.c.y + r.y + f.y),
               cam.ToCanvas(b.c.x - r.x + f.x, b.c.y - r.y + f.y)},
              c);
}

bool WorldView::Draw(Painter& p) {
    GroundCamera cam;
    // Checked before Collect, so the scene is not walked when no level runs.
    if (!FindGroundCamera(cam)) return false;
    Collect();
    p.Fill({0.f, 0.f, kCanvasWidth, kCanvasHeight}, kGrass);
    // What lies further than this from the view's centre cannot show.
    const float reach = 1.2f * std::hypot(kCanvasWidth, kCanvasHeight) / cam.scale;
    // The reverse of ToCanvas. It differs from `cam.centre` whenever the anchor is off the middle:
    // the main camera at scale 15 looks (360 - 250) / 15 = 7.3 m ahead of the truck.
    const Vec2 view_mid = [&] {
        // The world point at the canvas centre.
        const float a = DegToRad(cam.heading);
        const float sx = (640.f - cam.anchor.x) / cam.scale;
        const float sy = (360.f - cam.anchor.y) / cam.scale;
        return Vec2{cam.centre.x + sx * std::cos(a) + sy * std::sin(a),
                    cam.centre.y - sx * std::sin(a) + sy * std::cos(a)};
    }();
    // Half the box's diagonal is added, so a long road still shows when its centre is far away but
    // its end is near.
    auto visible = [&](const Box& b) {
        return std::hypot(b.c.x - view_mid.x, b.c.y - view_mid.y) <
               reach + 0.5f * std::hypot(b.w, b.l);
    };

    for (const Box& f : fields_) {
        if (!visible(f)) continue;
        DrawBox(p, cam, f, kField);
        // Furrows, every four metres across the field.
        for (float x = -f.w * 0.5f + 2.f; x < f.w * 0.5f; x += 4.f) {
            Vec2 off = Rotate({x, 0.f}, f.yaw);
            DrawBox(p, cam, {{f.c.x + off.x, f.c.y + off.y}, 0.8f, f.l, f.yaw}, kFieldRow);
        }
    }
    for (const Box& r : roads_) {
        if (!visible(r)) continue;
        // The edge is a box 1 m wider laid underneath, which leaves a strip of 0.5 m on each side
        // once the road covers it.
        DrawBox(p, cam, {r.c, r.w + 1.f, r.l, r.yaw}, kRoadEdge);
        DrawBox(p, cam, r, kRoad);
        // Dashes down the middle, along the longer side.
        const bool along = r.l >= r.w;
        const float len = along ? r.l : r.w;
        // Dashes are 3 m long with 5 m between them, and `s` is a dash's middle. The bounds keep
        // each one whole on the road: for 20 m they sit at -7 and 1, and the next, at 9, would run
        // past the end.
        for (float s = -len * 0.5f + 3.f; s < len * 0.5f - 1.5f; s += 8.f) {
            Vec2 off = Rotate(along ? Vec2{0.f, s} : Vec2{s, 0.f}, r.yaw);
            DrawBox(
                p, cam,
                {{r.c.x + off.x, r.c.y + off.y}, along ? 0.35f : 3.f, along ? 3.f : 0.35f, r.yaw},
                kRoadLine);
        }
    }
    // Swings between 0 and 1 about every 1.6 s. Drop-offs and cargo markers share it, so they
    // pulse together.
    const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(Now() * 4.0));
    for (const Box& d : dropoffs_) {
        if (!visible(d)) continue;
        // Just the faint outer glow grows, by up to 1.5 m on each side; the marker itself keeps
        // the collider's size.
        DrawBox(p, cam, {d.c, d.w + 3.f * pulse, d.l + 3.f * pulse, d.yaw},
                {kDropOff.r, kDropOff.g, kDropOff.b, 0.25f});
        DrawBox(p, cam, d, {kDropOff.r, kDropOff.g, kDropOff.b, 0.55f});
        DrawBox(p, cam, {d.c, d.w * 0.6f, d.l * 0.6f, d.yaw}, {1.f, 1.f, 1.f, 0.35f});
    }
    for (const Box& c : cargo_) {
        if (!visible(c)) continue;
        DrawBox(p, cam, {c.c, c.w + 3.f * pulse, c.l + 3.f * pulse, c.yaw},
                {kCargo.r, kCargo.g, kCargo.b, 0.25f});
        DrawBox(p, cam, c, {kCargo.r, kCargo.g, kCargo.b, 0.6f});
        // Stacked crates waiting in the marker.
        for (int k = 0; k < 3; ++k) {
            Vec2 off = Rotate({(static_cast<float>(k) - 1.f) * 1.8f, 0.f}, c.yaw);
            DrawBox(p, cam, {{c.c.x + off.x, c.c.y + off.y}, 1.5f, 1.5f, c.yaw}, kLoads[0]);
        }
    }
    for (const Box& w : walls_)
        if (visible(w)) DrawBox(p, cam, w, kWall);
    for (const Box& b : barriers_) {
        if (!visible(b)) continue;
        DrawBox(p, cam, b, kBarrier);
        DrawBox(p, cam, {b.c, b.w * 0.5f, b.l * 0.5f, b.yaw}, {1.f, 1.f, 1.f, 1.f});
    }
    for (const Disc& r : rocks_) {
        if (std::hypot(r.c.x - view_mid.x, r.c.y - view_mid.y) > reach + r.r) continue;
        Vec2 at = cam.ToCanvas(r.c.x, r.c.y);
        p.Disc(at, r.r * cam.scale, kRockRim, 14);
        // The lighter disc is shifted after the change to canvas units, so the highlight stays at
        // the upper left however the camera turns.
        p.Disc({at.x - 0.2f * r.r * cam.scale, at.y + 0.2f * r.r * cam.scale},
               0.7f * r.r * cam.scale, kRock, 14);
    }
    for (const Load& l : loose_)
        if (visible(l.box)) DrawBox(p, cam, l.box, kLoads[l.kind % 4]);

    for (const Truck& t : trucks_) {
        if (!visible(t.box)) continue;
        const Color paint = kPaints[t.paint % 5];
        const Box& b = t.box;
        // Gives a world point on the truck from metres forward of its centre and metres to its
        // right.
        auto at = [&](float along, float side) {
            Vec2 off = Rotate({side, along}, b.yaw);
            return Vec2{b.c.x + off.x, b.c.y + off.y};
        };
        // Wheels stick out a little at the sides.
        for (float along : {-b.l * 0.35f, -b.l * 0.15f, b.l * 0.32f})
            for (float side : {-b.w * 0.5f, b.w * 0.5f})
                DrawBox(p, cam, {at(along, side), 0.5f, 1.1f, b.yaw}, {0.08f, 0.08f, 0.09f, 1.f});
        // Painted over the wheels, which are 0.5 m wide and centred on the sides, so 0.25 m of
        // each stays visible.
        DrawBox(p, cam, {at(0.f, 0.f), b.w, b.l, b.yaw}, Shade(paint, 0.55f));
        // The bed ends at 0.22 of the length ahead of the centre and the cab begins at 0.24, so a
        // thin line of the dark chassis shows between them.
        DrawBox(p, cam, {at(-b.l * 0.12f, 0.f), b.w * 0.86f, b.l * 0.68f, b.yaw},
                Shade(paint, 0.85f));                                                     // the bed
        DrawBox(p, cam, {at(b.l * 0.36f, 0.f), b.w * 0.92f, b.l * 0.24f, b.yaw}, paint);  // cab
        DrawBox(p, cam, {at(b.l * 0.43f, 0.f), b.w * 0.7f, b.l * 0.06f, b.yaw},
                {0.7f, 0.85f, 0.95f, 1.f});  // windscreen
        // The load on board: one block per shown load, along the bed.
        const auto n = static_cast<float>(t.loads.size());
        for (std::size_t k = 0; k < t.loads.size(); ++k) {
            const float bed = b.l * 0.6f;
            const float seg = bed / std::max(n, 1.f);
            // The loads share 0.6 of the truck's length, starting 0.42 behind the centre. On an 8
            // m truck with two loads each gets 2.4 m, with middles at -2.16 and 0.24.
            const float along = -b.l * 0.42f + seg * (static_cast<float>(k) + 0.5f);
            const Color lc = kLoads[t.loads[k] % 4];
            DrawBox(p, cam, {at(along, 0.f), b.w * 0.78f, seg * 0.9f, b.yaw}, lc);
            DrawBox(p, cam, {at(along, 0.f), b.w * 0.5f, seg * 0.55f, b.yaw}, Shade(lc, 1.2f));
        }
    }

    // The hour of the sky: warm at dawn and dusk, dark at night.
    auto* sky = Engine::FindFirst<SkyController>();
    // A scene without a sky counts as full day, which gives no tint and no headlights.
    const float sun = sky ? sky->SunHeight() : 1.f;
    if (sun <= 0.f) {
        // The darkness grows from 0.45 with the sun at the horizon to 0.75 at a height of -0.5,
        // and stays there below that.
        const float a = 0.45f + 0.3f * std::min(1.f, -sun * 2.f);
        p.Fill({0.f, 0.f, kCanvasWidth, kCanvasHeight}, {0.02f, 0.03f, 0.12f, a});
    } else if (sun < 0.3f) {
        p.Fill({0.f, 0.f, kCanvasWidth, kCanvasHeight},
               {1.f, 0.5f, 0.15f, 0.25f * (0.3f - sun) / 0.3f});
    }
    // Headlights light the road ahead once the sun is low.
    if (sun < 0.1f) {
        // The beams come on at 0.3 of their strength just under a height of 0.1 and reach full
        // strength at -0.2.
        const float strength = std::clamp((0.1f - sun) / 0.3f, 0.3f, 1.f);
        for (const Truck& t : trucks_) {
            if (!t.player) continue;
            for (const Vec3& l : t.lights) {
                const float range = 36.f;
                // The beam follows the truck's yaw, not the light's own; the light gives just the
                // starting point.
                const Vec2 f = Rotate({0.f, 1.f}, t.box.yaw);
                const Vec2 r = Rotate({1.f, 0.f}, t.box.yaw);
                const Vec2 o{l.x, l.z};
                const Vec2 far{o.x + f.x * range, o.y + f.y * range};
                const float near_w = 0.8f;
                const float far_w = 9.f;
                const Vec2 quad[4] = {
                    cam.ToCanvas(o.x - r.x * near_w, o.y - r.y * near_w),
                    cam.ToCanvas(o.x + r.x * near_w, o.y + r.y * near_w),
                    cam.ToCanvas(far.x + r.x * far_w, far.y + r.y * far_w),
                    cam.ToCanvas(far.x - r.x * far_w, far.y - r.y * far_w),
                };
                const Color near_c{1.f, 0.95f, 0.7f, 0.5f * strength};
                const Color far_c{1.f, 0.95f, 0.7f, 0.f};
                // In the same order as the corners of `quad`: bright at the lamp, fading to
                // nothing 36 m ahead.
                const Color colors[4] = {near_c, near_c, far_c, far_c};
                p.Quad(quad, colors);
            }
        }
    }
    return true;
}

void DrawMinimap(Painter& p, const Minimap& map, const Rect& r) {
    p.SetClip(r);
    const Vec2 mid{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    // The shorter side sets the scale for both axes, so the map is not stretched in a rectangle
    // that is not square.
    const float half = std::min(r.w, r.h) * 0.5f;
    auto to_map = [&](float x, float z) {
        Vec2 m = map.MapPoint({x, 0.f, z});
        return Vec2{mid.x + m.x * half, mid.y + m.y * half};
    };
    p.Fill(r, {0.2f, 0.32f, 0.18f, 0.9f});
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy() || !o.CompareTag("Road")) return;
        Collider* c = Live<Collider>(o);
        if (!c) return;
        const Vec3 pos = o.position();
        const Vec2 along = Rotate({0.f, c->size.y * 0.5f}, o.yaw());
        const Vec2 across = Rotate({c->size.x * 0.5f, 0.f}, o.yaw());
        const bool long_way = c->size.y >= c->size.x;
        const Vec2 d = long_way ? along : across;
        // The road's width in map units, but at least 2 so that narrow roads stay visible. With a
        // range of 100 and a half of 80, a 10 m road is 8 wide and a 2 m one is raised from 1.6 to
        // 2.
        const float width = std::max(2.f, (long_way ? c->size.x : c->size.y) / map.range * half);
        p.Line(to_map(pos.x - d.x, pos.z - d.y), to_map(pos.x + d.x, pos.z + d.y), width,
               {0.75f, 0.75f, 0.72f, 1.f});
    });
    // A second walk over the scene, so that every icon lies above all the roads.
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        auto* icon = Live<MapIcon>(o);
        if (!icon || !icon->Shows()) return;
        const Vec3 t = icon->targetTransform->position();
        Vec2 at = to_map(t.x, t.z);
        // An icon beyond the map's edge waits at the edge, pointing the way.
        at.x = std::clamp(at.x, r.x + 8.f, r.x + r.w - 8.f);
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
    // The clip stays with the painter, so it is lifted here, or whatever is painted next would be
    // cut to the map's rectangle.
    p.SetClip(std::nullopt);
}

}  // namespace haul::frontend
