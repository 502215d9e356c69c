/*
 * Turns the running game into a WorldFrame: a camera, a sky, a few spot lights and lists of mesh
 * instances sorted by mesh kind and pass, which a renderer can draw without looking at the game
 * objects. CollectWorld finds the camera first, since distance culling, the ground slab and the
 * choice of lamps depend on it, then handles the roads together and the other objects one by one
 * by their Look. Road markings are the one result kept from frame to frame. CollectShowroom fills
 * the same structure for a single truck on a turntable, and MeshLibrary holds the shapes that the
 * instances refer to.
 */
#include "frontend/render/world_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/graphics.h"
#include "frontend/render/live.h"
#include "looks/look.h"
#include "looks/sky.h"
#include "looks/view_point.h"
#include "physics/physics.h"
#include "physics/vehicle.h"

namespace haul::frontend {
namespace {

constexpr Color kFieldRow{0.4f, 0.52f, 0.2f, 1.f};
constexpr Color kRoadEdge{0.9f, 0.9f, 0.88f, 1.f};
constexpr Color kRoadLine{0.96f, 0.8f, 0.2f, 1.f};
constexpr Color kWhite{0.95f, 0.95f, 0.93f, 1.f};
constexpr Color kPost{0.92f, 0.92f, 0.9f, 1.f};
constexpr Color kReflector{0.9f, 0.15f, 0.1f, 1.f};
constexpr Color kTrunk{0.4f, 0.27f, 0.15f, 1.f};
constexpr Color kLeaves{0.16f, 0.38f, 0.18f, 1.f};
constexpr Color kTyre{0.08f, 0.08f, 0.09f, 1.f};
constexpr Color kHub{0.62f, 0.62f, 0.64f, 1.f};
constexpr Color kGlass{0.18f, 0.26f, 0.34f, 1.f};
constexpr Color kLoads[4] = {
    {0.66f, 0.45f, 0.22f, 1.f},  // crates
    {0.2f, 0.42f, 0.62f, 1.f},   // barrels
    {0.5f, 0.33f, 0.17f, 1.f},   // logs
    {0.88f, 0.8f, 0.6f, 1.f},    // sacks
};

// Each channel is capped at 1, so a k above 1 brightens until it saturates; alpha passes through
// unchanged.
Color Shade(Color c, float k) {
    return {std::min(c.r * k, 1.f), std::min(c.g * k, 1.f), std::min(c.b * k, 1.f), c.a};
}

// t is not clamped, so callers keep it within 0..1; alpha is blended along with the colour.
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

float Smooth(float e0, float e1, float x) {
    // e0 and e1 must differ. The result is flat at both ends and passes 0.5 halfway: Smooth(-0.05,
    // 0.35, 0.15) has t = 0.5 and gives 0.5.
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

// A part in a parent's frame: centre, size and a turn about the vertical.
Mat4 Part(const Mat4& parent, Vec3 centre, Vec3 size, float yaw = 0.f) {
    // `centre` is where the mesh's own origin goes: the middle of a box or lying cylinder, but the
    // foot of a pillar or cone, which stand on their origin.
    return parent * Mat4::Pose(centre, Quat::FromYaw(yaw), size);
}

// A part whose unit axes map onto the given (scaled) axes.
Mat4 Basis(const Mat4& parent, Vec3 centre, Vec3 ax, Vec3 ay, Vec3 az) {
    // The lengths of the axes carry the part's size, so no separate scale is applied. This allows
    // slopes that Part, which only turns about the vertical, cannot place.
    Mat4 b;
    const Vec3 cols[4] = {ax, ay, az, centre};
    for (int c = 0; c < 4; ++c) {
        b.at(0, c) = cols[c].x;
        b.at(1, c) = cols[c].y;
        b.at(2, c) = cols[c].z;
    }
    return parent * b;
}

// The world pose of an object with a collider's footprint offset.
Mat4 ObjectPose(const GameObject& o) {
    return Mat4::Pose(o.position(), o.rotation());
}

// A rectangle on the ground, turned by yaw; a Vec2 here holds world x and z, with z in its y.
// Contains takes a world point into the object's frame and At goes the other way, so the two must
// keep opposite signs on the sine terms. Set the yaw through SetYaw, or the kept sine and cosine
// no longer match it.
struct Footprint {
    Vec2 centre;  // world x, z
    Vec2 half;    // half size along the object's x and z
    float yaw = 0.f;
    float cos_yaw = 1.f;
    float sin_yaw = 0.f;
    void SetYaw(float degrees) {
        yaw = degrees;
        cos_yaw = std::cos(DegToRad(degrees));
        sin_yaw = std::sin(DegToRad(degrees));
    }
    bool Contains(Vec2 p, float margin = 0.f) const {
        const float dx = p.x - centre.x;
        const float dz = p.y - centre.y;
        const float lx = dx * cos_yaw - dz * sin_yaw;
        const float lz = dx * sin_yaw + dz * cos_yaw;
        return std::abs(lx) <= half.x + margin && std::abs(lz) <= half.y + margin;
    }
    Vec2 At(float lx, float lz) const {
        return {centre.x + lx * cos_yaw + lz * sin_yaw, centre.y - lx * sin_yaw + lz * cos_yaw};
    }
};

Footprint FootprintOf(const GameObject& o, const Collider& c) {
    Footprint f;
    f.SetYaw(o.yaw());
    const Vec3 p = o.position();
    f.centre = {p.x, p.z};
    // The order matters: At needs the yaw and, as its starting point, the object's own position.
    // It then turns the collider's offset with the object and the result replaces the centre.
    f.centre = f.At(c.center.x, c.center.y);
    f.half = {c.size.x * 0.5f, c.size.y * 0.5f};
    return f;
}

Mat4 FlatPose(const Footprint& f, float y0, float y1, float lx = 0.f, float lz = 0.f,
              float sx = -1.f, float sz = -1.f) {
    // A negative sx or sz stands for the footprint's full width or length. y0 and y1 are the
    // bottom and top faces: -0.05 and 0.02 give a slab 0.07 thick centred at -0.015.
    const Vec2 at = f.At(lx, lz);
    return Mat4::Pose({at.x, (y0 + y1) * 0.5f, at.y}, Quat::FromYaw(f.yaw),
                      {sx < 0.f ? f.half.x * 2.f : sx, y1 - y0, sz < 0.f ? f.half.y * 2.f : sz});
}

// A model's main surface in the pass its look asks for.
void AddIn(WorldFrame& out, LookPass pass, MeshKind kind, const Mat4& model, Color c) {
    switch (pass) {
        case LookPass::Solid:
            out.Add(kind, model, c);
            break;
        case LookPass::Flat:
            out.AddFlat(kind, model, c);
            break;
        case LookPass::Glow:
            out.AddGlow(kind, model, c);
            break;
    }
}

// Road markings: a centre line of dashes and a solid line along each edge, both left out where
// another road crosses, so junctions stay open.
struct Road {
    Footprint f;
    const Look* look = nullptr;
};

// `road` must be an element of `roads` itself and not a copy: the crossing test leaves the road
// out by its address, and a copy would count as crossing itself and lose its markings. The longer
// side of the footprint is taken as the direction of travel, z when both are equal.
void AddRoad(WorldFrame& out, const Road& road, const std::vector<Road>& roads) {
    const Footprint& r = road.f;
    const bool along_z = r.half.y >= r.half.x;
    const float half_len = along_z ? r.half.y : r.half.x;
    const float half_w = along_z ? r.half.x : r.half.y;
    auto local = [&](float s, float t) {  // s along the road, t across it
        return along_z ? r.At(t, s) : r.At(s, t);
    };
    auto crossed = [&](Vec2 p) {
        for (const Road& o : roads)
            if (&o != &road && o.f.Contains(p, 0.2f)) return true;
        return false;
    };
    auto piece = [&](float s0, float s1, float t, float width, Color c) {
        const float mid = (s0 + s1) * 0.5f;
        const float len = s1 - s0;
        const Vec2 at = local(mid, t);
        const Vec3 size = along_z ? Vec3{width, 0.02f, len} : Vec3{len, 0.02f, width};
        // 0.02 thick around y = 0.03, so a marking spans 0.02 to 0.04 and rests exactly on the
        // road surface, whose top is at 0.02.
        out.AddShiny(MeshKind::Box, Mat4::Pose({at.x, 0.03f, at.y}, Quat::FromYaw(r.yaw), size), c);
    };
    // Edge lines in runs of free road, one metre at a time.
    for (float t : {-half_w + 0.45f, half_w - 0.45f}) {
        // A value far below the reach of any road means that no run is open. Joining free metres
        // into one piece keeps the instance count low: an uncrossed road with half_len 10 gets a
        // single 20 m box per edge instead of twenty.
        float run = -1e9f;
        for (float s = -half_len; s <= half_len + 0.01f; s += 1.f) {
            // The metre from s to s + 1 is judged by its middle. The step at s = half_len counts
            // as not free, which closes a run that is still open there.
            const bool free = s < half_len && !crossed(local(s + 0.5f, t));
            if (free && run < -1e8f) run = s;
            if (!free && run > -1e8f) {
                piece(run, s, t, 0.22f, kRoadEdge);
                run = -1e9f;
            }
        }
    }
    // Dashes of 3 m every 9 m, starting 2 m in: half_len 20 gives dashes at -18, -9, 0 and 9. A
    // dash is dropped when another road covers its middle or either road edge beside it, so a side
    // road that only touches the edge also opens the line.
    for (float s = -half_len + 2.f; s + 3.f < half_len; s += 9.f)
        if (!crossed(local(s + 1.5f, 0.f)) && !crossed(local(s + 1.5f, half_w - 0.3f)) &&
            !crossed(local(s + 1.5f, -half_w + 0.3f)))
            piece(s, s + 3.f, 0.f, 0.25f, kRoadLine);
    // The surface after the lines that lie on it, so the depth test spares the pixels under
    // them.
    AddIn(out, road.look->pass, MeshKind::Box, FlatPose(r, -0.05f, 0.02f), road.look->color);
    // Marker posts a step off each side of the road, every 24 m.
    for (float t : {-half_w - 1.2f, half_w + 1.2f})
        for (float s = -half_len + 6.f; s < half_len - 4.f; s += 24.f) {
            const Vec2 at = local(s, t);
            if (crossed(at)) continue;
            bool on_road = false;
            // This test includes the road itself. Its own posts stand 1.2 m outside the edge and
            // so pass the 1 m margin; a margin of 1.2 m or more would remove all of them.
            for (const Road& o : roads)
                if (o.f.Contains(at, 1.f)) on_road = true;
            if (on_road) continue;
            out.Add(MeshKind::Box, Mat4::Pose({at.x, 0.5f, at.y}, {}, {0.16f, 1.f, 0.16f}), kPost);
            // The band is 0.02 wider than the post, so its faces stand proud and do not share a
            // plane with the post's.
            out.AddShiny(MeshKind::Box, Mat4::Pose({at.x, 0.9f, at.y}, {}, {0.18f, 0.14f, 0.18f}),
                         kReflector);
        }
}

// Each row is a box 1.6 m wide that stops half a metre short of the field at both ends. A field
// with half.x 10 gets five rows, at x = -8, -4, 0, 4 and 8.
void AddField(WorldFrame& out, const Footprint& f, const Look& look) {
    // Rows of crops every four metres across the field, before the soil they hide.
    for (float x = -f.half.x + 2.f; x < f.half.x; x += 4.f)
        out.AddFlat(MeshKind::Box, FlatPose(f, 0.f, 0.35f, x, 0.f, 1.6f, f.half.y * 2.f - 1.f),
                    kFieldRow);
    AddIn(out, look.pass, MeshKind::Box, FlatPose(f, -0.05f, 0.03f), look.color);
}

// Whether a tree of `radius` and `height` standing at `at` hides the chase camera's target or
// stands round its eye: such a tree is not drawn, as if faded out of the way.
bool InTheWay(const CameraView& cam, Vec2 at, float radius, float height) {
    if (!cam.clear_to_focus) return false;
    const Vec2 e{cam.eye.x, cam.eye.z};
    const Vec2 d{cam.look_at.x - e.x, cam.look_at.z - e.y};
    // Seen from above, t is the point on the line from the eye to the target that lies nearest the
    // trunk, clamped so that trees behind the eye or beyond the target are measured to the ends.
    // An eye straight above its target gives a zero length, and t stays 0.
    const float len2 = d.x * d.x + d.y * d.y;
    float t = len2 > 0.f ? ((at.x - e.x) * d.x + (at.y - e.y) * d.y) / len2 : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    const Vec2 p{e.x + d.x * t, e.y + d.y * t};
    const float y = cam.eye.y + (cam.look_at.y - cam.eye.y) * t;
    // The tree hides the target when the sight line passes below its top and close to its crown.
    // With the eye at height 6 and the target at height 2 ten metres ahead, a tree 6.9 tall of
    // radius 1.65 halfway along and 1 m aside is dropped: the line is at 4 there, and 1 is less
    // than 2.45.
    if (y < height + 0.5f && std::hypot(at.x - p.x, at.y - p.y) < radius + 0.8f) return true;
    // Trees around the eye get a wider margin of 2 m, whichever way the camera looks, so that the
    // eye does not sit inside a crown.
    return cam.eye.y < height + 1.f && std::hypot(at.x - e.x, at.y - e.y) < radius + 2.f;
}

// A wall at the valley's edge and trees along both its sides, those within `reach` of the eye.
void AddWall(WorldFrame& out, const Footprint& w, const Look& look, float height,
             const CameraView& cam, float reach) {
    const Vec2 eye{cam.eye.x, cam.eye.z};
    // The wall goes in whatever its distance; only the trees below are limited by `reach`.
    AddIn(out, look.pass, MeshKind::Box, FlatPose(w, 0.f, height), look.color);
    const bool along_z = w.half.y >= w.half.x;
    const float half_len = along_z ? w.half.y : w.half.x;
    int k = 0;
    for (float s = -half_len; s <= half_len; s += 11.f, ++k) {
        for (float side : {-1.f, 1.f}) {
            // Offset, height and tint come from k by modulo, so the trees look irregular yet are
            // the same in each frame with nothing stored. k = 2 gives an offset of 12 and a height
            // h of 8.
            const float off = side * (8.f + static_cast<float>((k * 7) % 5));
            const Vec2 at = along_z ? w.At(off, s) : w.At(s, off);
            if (std::hypot(at.x - eye.x, at.y - eye.y) > reach) continue;
            const float h = 6.f + static_cast<float>((k * 13) % 4);
            // These factors describe the cone added below: a base 0.55 h across has radius 0.275
            // h, and its tip is at 0.25 h + 0.9 h = 1.15 h. Change them together with the cone, or
            // trees will vanish too early or block the view.
            if (InTheWay(cam, at, h * 0.275f, h * 1.15f)) continue;
            out.Add(MeshKind::Box,
                    Mat4::Pose({at.x, h * 0.15f, at.y}, {}, {0.45f, h * 0.3f, 0.45f}), kTrunk);
            out.Add(MeshKind::Cone,
                    Mat4::Pose({at.x, h * 0.25f, at.y}, {}, {h * 0.55f, h * 0.9f, h * 0.55f}),
                    Shade(kLeaves, 0.85f + 0.05f * static_cast<float>(k % 4)));
        }
    }
}

void AddMarker(WorldFrame& out, const Footprint& f, const Look& look, double now) {
    const Color c = look.color;
    // Swings between 0 and 1 about once every 2.1 seconds, since sin(3t) repeats after 2 pi / 3.
    const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(now * 3.0));
    // This is a diameter, because the pillar mesh has radius 0.5; the beam breathes between 0.92
    // and 1 of it and so stays within the ring.
    const float r = std::max(f.half.x, f.half.y) * 2.f;
    const Vec3 at{f.centre.x, 0.f, f.centre.y};
    // A ring on the ground and a beam of light that shows over the fields from far away.
    AddIn(out, look.pass, MeshKind::Pillar,
          Mat4::Pose(at + Vec3{0.f, 0.04f, 0.f}, {}, {r, 0.05f, r}), {c.r, c.g, c.b, 0.55f});
    AddIn(out, look.pass, MeshKind::Pillar,
          Mat4::Pose(at, {}, {r * (0.92f + 0.08f * pulse), 26.f, r * (0.92f + 0.08f * pulse)}),
          {c.r, c.g, c.b, 0.22f + 0.08f * pulse});
}

constexpr Color kLampPost{0.3f, 0.31f, 0.33f, 1.f};
constexpr float kLampHeight = 6.5f;
constexpr float kLampArm = 2.2f;

// A lamp post with its arm along the pose's +z; the head glows when `lit`. Returns where the
// head hangs.
Vec3 AddLamp(WorldFrame& out, const Mat4& pose, const Look& look, bool lit) {
    // The pillar stands on its origin, so the empty centre puts the post's foot at the pose
    // itself.
    AddIn(out, look.pass, MeshKind::Pillar, Part(pose, {}, {0.28f, kLampHeight, 0.28f}), kLampPost);
    AddIn(out, look.pass, MeshKind::Box,
          Part(pose, {0.f, kLampHeight - 0.1f, kLampArm * 0.5f}, {0.14f, 0.14f, kLampArm}),
          kLampPost);
    const Mat4 head = Part(pose, {0.f, kLampHeight - 0.3f, kLampArm}, {0.55f, 0.22f, 0.8f});
    if (lit) {
        out.AddGlow(MeshKind::Box, head, look.color);
    } else {
        out.Add(MeshKind::Box, head, Shade(look.color, 0.6f));
    }
    // The head's underside is at 6.2 - 0.11 = 6.09, and the point returned is at 6.05, just below
    // it. CollectWorld places the spot light there.
    return pose.TransformPoint({0.f, kLampHeight - 0.45f, kLampArm});
}

}  // namespace

// Built on the first call and then shared; the array index is the MeshKind, so each new kind needs
// an entry here or its mesh stays empty. Ground is the same box under a kind of its own, which
// keeps ground slabs in separate lists. The cabs fill consecutive kinds from Cab0 in the order of
// the truck looks, 1 m wide so that AddTruck can scale them to the truck.
const std::array<MeshData, kMeshKinds>& MeshLibrary() {
    static const std::array<MeshData, kMeshKinds> lib = [] {
        std::array<MeshData, kMeshKinds> l;
        l[static_cast<std::size_t>(MeshKind::Box)] = BoxMesh();
        l[static_cast<std::size_t>(MeshKind::Cylinder)] = CylinderMesh(14);
        l[static_cast<std::size_t>(MeshKind::Pillar)] = PillarMesh(16);
        l[static_cast<std::size_t>(MeshKind::Wedge)] = WedgeMesh(0.35f);
        l[static_cast<std::size_t>(MeshKind::Cone)] = ConeMesh(8);
        l[static_cast<std::size_t>(MeshKind::Rock0)] = RockMesh(3);
        l[static_cast<std::size_t>(MeshKind::Rock1)] = RockMesh(11);
        l[static_cast<std::size_t>(MeshKind::Rock2)] = RockMesh(29);
        l[static_cast<std::size_t>(MeshKind::Ground)] = BoxMesh();
        for (int i = 0; i < kTruckLooks; ++i)
            l[static_cast<std::size_t>(MeshKind::Cab0) + static_cast<std::size_t>(i)] =
                CabMesh(TruckLookOf(i), 1.f);
        // Runs over the finished shapes, because orienting normals and laying a pillar on its side
        // both leave the winding out of step with the normals.
        for (MeshData& m : l)
            m.WindByNormals();
        return l;
    }();
    return lib;
}

// Emptied vectors keep their memory, so a frame object that is reused soon stops allocating.
// Camera, sky, quality and area are left as they were; has_world is what tells whether they count.
void WorldFrame::Clear() {
    has_world = false;
    spots.clear();
    models.clear();
    for (auto& v : solid)
        v.clear();
    for (auto& v : flat)
        v.clear();
    for (auto& v : shiny)
        v.clear();
    for (auto& v : glow)
        v.clear();
}

void WorldFrame::Add(MeshKind kind, const Mat4& model, Color c) {
    solid[static_cast<std::size_t>(kind)].push_back({model, c, 0.f});
}

void WorldFrame::AddFlat(MeshKind kind, const Mat4& model, Color c) {
    flat[static_cast<std::size_t>(kind)].push_back({model, c, 0.f});
}

void WorldFrame::AddShiny(MeshKind kind, const Mat4& model, Color c) {
    shiny[static_cast<std::size_t>(kind)].push_back({model, c, 0.f});
}

void WorldFrame::AddGlow(MeshKind kind, const Mat4& model, Color c) {
    // The trailing 1 marks the instance as glowing; the other three Add methods store 0 there.
    glow[static_cast<std::size_t>(kind)].push_back({model, c, 1.f});
}

Mat4 CameraView::View() const {
    return Mat4::LookAlong(eye, forward, up);
}

float CameraView::FieldOfView() const {
    // `fov_y` is for 16:9 and wider, where a wider screen sees more to the sides; a narrower
    // one keeps the sides of 16:9 in view and sees more above and below instead.
    constexpr float k16by9 = 16.f / 9.f;
    if (aspect >= k16by9 || aspect <= 0.f) return fov_y;
    // The horizontal extent is tan(fov_y / 2) times the aspect, and holding it at its 16:9 value
    // gives this formula. A fov_y of 60 on a 4:3 canvas becomes about 75 degrees. A zero or
    // negative aspect has already returned above, before the division.
    const float half = std::atan(std::tan(DegToRad(fov_y) * 0.5f) * k16by9 / aspect);
    return RadToDeg(half * 2.f);
}

Mat4 CameraView::Projection() const {
    return Mat4::Perspective(FieldOfView(), aspect, near_plane, far_plane);
}

std::optional<Vec2> CameraView::ToCanvas(Vec3 world) const {
    const auto c = (Projection() * View()).Project(world);
    // c[3] is the distance ahead of the eye. At or behind the eye the divide would blow up or
    // mirror the point into view, so there is no answer. Points off to the side do return a place,
    // one that lies outside the canvas, so callers that care must test the bounds.
    if (c[3] <= 1e-4f) return std::nullopt;
    const Vec2 canvas = CanvasSize();
    // Maps -1..1 onto the canvas with y growing upwards: a point straight ahead lands in the
    // middle, and the bottom edge is 0.
    return Vec2{(c[0] / c[3] + 1.f) * 0.5f * canvas.x, (c[1] / c[3] + 1.f) * 0.5f * canvas.y};
}

SkyLook SkyAt(float hour, float sun_intensity) {
    SkyLook s;
    // The hour runs from 0 to 24. Height is 0 at six in the morning and evening and 0.5 at eight,
    // where the sun stands 34 degrees up.
    const float height = -std::cos(hour / 24.f * 2.f * kPi);  // -1 midnight .. 1 noon
    // East at six, south at noon, west at six in the evening; never quite overhead, so noon
    // shadows keep a shape.
    const float azimuth = (hour - 6.f) / 12.f * kPi;
    const float elevation = DegToRad(68.f) * height;
    const Vec3 sun{std::cos(azimuth) * std::cos(elevation), std::sin(elevation),
                   -std::sin(azimuth) * std::cos(elevation)};
    // `day` blends night colours into day colours, and `low` adds the tint of sunrise and sunset
    // on both sides of the horizon. At eight day is 1 and low is 0, the plain daytime look; at six
    // low is 1 and day only about 0.04.
    const float day = Smooth(-0.05f, 0.35f, height);                 // 0 at night, 1 by mid-morning
    const float low = 1.f - Smooth(0.05f, 0.45f, std::abs(height));  // near the horizon
    // The switch at noon does not show, because low is 0 there and the morning and evening tints
    // have no weight; at midnight day is 0 and hides it in the same way.
    const bool morning = hour < 12.f;
    const Color dawn_glow = morning ? Color{1.f, 0.62f, 0.55f, 1.f} : Color{1.f, 0.45f, 0.18f, 1.f};
    // The sun remains the light until slightly below the horizon. Its direction is then lifted to
    // a small positive height, so the light never comes from under the ground and shadows keep a
    // finite length.
    s.sun_up = height > -0.02f;
    if (s.sun_up) {
        s.sun_direction = Normalize({sun.x, std::max(sun.y, 0.06f), sun.z});
        const Color warm = Mix({1.f, 0.96f, 0.88f, 1.f}, dawn_glow, low);
        // The intensity from the scene is limited to 1.2, so the strongest sun is 1.2 * 1.05 =
        // 1.26.
        const float k = std::clamp(sun_intensity, 0.f, 1.2f) * 1.05f;
        s.sun_color = {warm.r * k, warm.g * k, warm.b * k, 1.f};
    } else {
        // The moon, opposite the sun: a cold light, bright enough that the road, its edges and
        // what stands beside it read, and blue enough that it still looks like night.
        s.sun_direction = Normalize({-sun.x, std::max(-sun.y, 0.3f), -sun.z});
        s.sun_color = {0.2f, 0.25f, 0.38f, 1.f};
    }
    // A moonlit sky: deep blue overhead, paler towards the horizon, where the fog takes the
    // distance so the far ground fades into the sky instead of into black.
    const Color night_zenith{0.03f, 0.05f, 0.13f, 1.f};
    const Color night_horizon{0.11f, 0.15f, 0.26f, 1.f};
    const Color day_zenith{0.22f, 0.46f, 0.82f, 1.f};
    const Color day_horizon{0.68f, 0.8f, 0.92f, 1.f};
    s.zenith = Mix(
        night_zenith,
        Mix(day_zenith, morning ? Color{0.36f, 0.42f, 0.7f, 1.f} : Color{0.3f, 0.26f, 0.52f, 1.f},
            low * 0.8f),
        day);
    s.horizon = Mix(night_horizon, Mix(day_horizon, dawn_glow, low * 0.85f), day);
    // Fog takes the horizon's colour, so whatever the fog swallows merges with the sky behind it.
    // CollectShowroom has to copy it again after changing the horizon.
    s.fog = s.horizon;
    s.ambient_sky =
        Mix({0.16f, 0.2f, 0.31f, 1.f},
            Mix({0.42f, 0.46f, 0.54f, 1.f}, {0.4f, 0.32f, 0.34f, 1.f}, low * 0.7f), day);
    s.ambient_ground = Mix({0.07f, 0.08f, 0.12f, 1.f}, {0.22f, 0.22f, 0.17f, 1.f}, day);
    return s;
}

QualityLook QualityFor(int level) {
    // Very low, Low, Medium, High, Very high, Ultra.
    static constexpr QualityLook kLooks[] = {
        {0, 0, 140.f},    {512, 0, 200.f},  {1024, 0, 280.f},
        {2048, 4, 360.f}, {2048, 4, 440.f}, {4096, 4, 520.f},
    };
    // Levels outside the table are clamped: -1 gives the first row and 9 the last.
    return kLooks[std::clamp(level, 0, 5)];
}

namespace {

// What steers a chase view, a live component of its object that offers it.
const ChaseEye* ChaseEyeOn(GameObject& o) {
    for (auto& c : o.components()) {
        // The same test for live components as Live uses; the first match in component order wins,
        // and null means that nothing steers the view.
        if (!c->Alive() || !c->enabled()) continue;
        if (auto* eye = dynamic_cast<const ChaseEye*>(c.get())) return eye;
    }
    return nullptr;
}

// The eye of a chase view: where what steers it says, else its object's own place.
Vec3 ChaseEyeOf(GameObject& o) {
    const ChaseEye* eye = ChaseEyeOn(o);
    return eye ? eye->EyePosition() : o.position();
}

}  // namespace

// The first live ViewPoint with a subject, on an active object, becomes the camera; without one it
// returns false and leaves `out` untouched. far_plane is left to the caller, and clear_to_focus
// and look_at are written only for a chase view, so pass a fresh CameraView or values from another
// view will linger.
bool FindWorldCamera(CameraView& out) {
    ViewPoint* found = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (found || !o.activeInHierarchy()) return;
        if (ViewPoint* v = Live<ViewPoint>(o); v && v->subject) found = v;
    });
    if (!found) return false;
    GameObject& at = found->gameObject();
    GameObject& subject = *found->subject;
    const Vec3 pos = subject.position();
    const Quat rot = subject.rotation();
    const Vec3 fwd = rot.Rotate({0.f, 0.f, 1.f});
    // The heading laid flat on the ground. A subject pointing straight up or down has none, and
    // Normalize then supplies +z.
    const Vec3 flat_fwd = Normalize({fwd.x, 0.f, fwd.z});
    out.fov_y = found->fovY;
    out.near_plane = found->nearPlane;
    const Vec2 canvas = CanvasSize();
    out.aspect = canvas.x / canvas.y;
    switch (found->kind) {
        case ViewPoint::Kind::Chase:
            out.kind = CameraView::Kind::Main;
            out.eye = ChaseEyeOf(at);
            {
                const ChaseEye* steer = ChaseEyeOn(at);
                // With nothing steering, the view aims 2 m above the subject's origin. out.eye is
                // already set by now, as the direction below is taken from it.
                const Vec3 target = steer ? steer->LookTarget() : pos + Vec3{0.f, 2.f, 0.f};
                out.forward = Normalize(target - out.eye);
                out.clear_to_focus = steer && steer->ClearsTheView();
                out.look_at = target;
            }
            out.up = {0.f, 1.f, 0.f};
            out.focus = pos;
            break;
        case ViewPoint::Kind::Overhead:
            out.kind = CameraView::Kind::Top;
            out.eye = at.position();
            out.forward = {0.f, -1.f, 0.f};
            // The subject's heading points up the screen.
            out.up = flat_fwd;
            out.focus = pos;
            break;
        case ViewPoint::Kind::Ahead:
            out.kind = CameraView::Kind::Front;
            out.eye = at.position();
            // Tilted about 4 degrees down and turned with the subject's full rotation, so this
            // view pitches and rolls with it. The focus is 20 m ahead because that is the ground
            // being looked at.
            out.forward = rot.Rotate(Normalize({0.f, -0.07f, 1.f}));
            out.up = rot.Rotate({0.f, 1.f, 0.f});
            out.focus = pos + flat_fwd * 20.f;
            break;
    }
    return true;
}

// Four unsteered wheels, front pair first, for the showroom and for trucks that report no wheels.
// Each hub is one radius, 0.55, above y = 0, so the tyres just touch the pose's ground. 8 by 2.6 m
// puts them at z = 2.56 and -2.4 and x = -1.04 and 1.04.
std::vector<WheelPose> RestingWheels(float length, float width) {
    std::vector<WheelPose> w;
    for (float z : {length * 0.32f, -length * 0.3f})
        for (float x : {-width * 0.4f, width * 0.4f})
            w.push_back({{x, 0.55f, z}, 0.55f, 0.f, 0.f});
    return w;
}

// The pose's origin is the middle of the load's underside; `size` is its width along x and length
// along z. Logs take their thickness from the width and do not use `height`.
void AddLoad(WorldFrame& out, int kind, const Mat4& pose, Vec2 size, float height) {
    const Color c = kLoads[((kind % 4) + 4) % 4];
    switch (kind % 4) {
        case 0:  // crates, two by two, a slat across each
            for (float x : {-0.25f, 0.25f})
                for (float z : {-0.25f, 0.25f}) {
                    const Vec3 at{x * size.x, height * 0.5f, z * size.y};
                    // Crates fill 0.47 of the size where half is free, which leaves a gap between
                    // them, and the slat at 0.49 stands out beyond the crate's sides. x * z is
                    // positive on one diagonal, so neighbouring crates differ in tone.
                    out.Add(MeshKind::Box,
                            Part(pose, at, {size.x * 0.47f, height * 0.95f, size.y * 0.47f}),
                            Shade(c, x * z > 0.f ? 1.f : 0.88f));
                    out.Add(MeshKind::Box,
                            Part(pose, at, {size.x * 0.49f, height * 0.18f, size.y * 0.49f}),
                            Shade(c, 0.7f));
                }
            break;
        case 1:  // barrels standing in rows
            for (float x : {-0.25f, 0.25f})
                for (float z : {-0.33f, 0.f, 0.33f}) {
                    // The diameter is limited by both directions, so two fit across and three
                    // along: 2.2 by 4 m gives min(1.012, 1.2) = 1.012. The band is 4 percent wider
                    // to show around the barrel.
                    const float d = std::min(size.x * 0.46f, size.y * 0.3f);
                    out.Add(MeshKind::Pillar,
                            Part(pose, {x * size.x, 0.f, z * size.y}, {d, height, d}), c);
                    out.Add(MeshKind::Pillar,
                            Part(pose, {x * size.x, height * 0.6f, z * size.y},
                                 {d * 1.04f, height * 0.08f, d * 1.04f}),
                            Shade(c, 0.6f));
                }
            break;
        case 2: {  // logs along the bed, stacked
            const float d = size.x / 3.f;
            for (int row = 0; row < 2; ++row)
                for (int k = 0; k < 3 - row; ++k) {
                    // Three logs below and two above, both rows centred: row 0 sits at -d, 0 and
                    // d, and row 1 at -d / 2 and d / 2, over the gaps. The upper row rises by 0.85
                    // d rather than d so that it settles between the lower logs.
                    const float x =
                        (static_cast<float>(k) - (2.f - static_cast<float>(row)) * 0.5f) * d;
                    const float y = d * 0.5f + static_cast<float>(row) * d * 0.85f;
                    // The cylinder lies along x; turn it a quarter to lie along z.
                    out.Add(MeshKind::Cylinder,
                            Part(pose, {x, y, 0.f}, {size.y, d * 0.95f, d * 0.95f}, 90.f),
                            Shade(c, 0.9f + 0.1f * static_cast<float>(k)));
                }
            break;
        }
        default:  // sacks: soft lumps in two rows
            for (float x : {-0.25f, 0.25f})
                for (float z : {-0.3f, 0.05f, 0.35f})
                    out.Add(MeshKind::Box,
                            Part(pose, {x * size.x, height * 0.3f, z * size.y},
                                 {size.x * 0.44f, height * 0.6f, size.y * 0.3f}, x * z * 20.f),
                            c);
            break;
    }
}

void AddTruck(WorldFrame& out, int index, Color paint, const Mat4& pose, float length, float width,
              const std::vector<WheelPose>& wheels, bool lamps_lit) {
    // A copy, so the object's own paint can replace the catalogue colour without touching the
    // shared table.
    TruckLook look = TruckLookOf(index);
    look.paint = paint;
    const float front = length * 0.5f;
    const float deck = 1.15f;  // top of the chassis
    const float body_w = width * 0.96f;
    // Chassis rails and bumpers.
    out.Add(MeshKind::Box, Part(pose, {0.f, 0.85f, -0.1f}, {width * 0.6f, 0.35f, length * 0.96f}),
            look.trim);
    out.Add(MeshKind::Box, Part(pose, {0.f, 0.75f, front - 0.12f}, {width, 0.38f, 0.25f}),
            look.trim);
    out.Add(MeshKind::Box, Part(pose, {0.f, 0.8f, -front + 0.1f}, {width * 0.9f, 0.25f, 0.2f}),
            look.trim);
    // Cab: its outline extruded across, its back at `cab_z`.
    const float cab_z = front - 0.25f - look.nose - look.cab_length;
    // Wraps the index as TruckLookOf does, so mesh and look belong to the same truck; the 5 has to
    // follow kTruckLooks.
    const auto cab_kind =
        static_cast<MeshKind>(static_cast<int>(MeshKind::Cab0) + ((index % 5) + 5) % 5);
    // The cab mesh is already in metres along y and z and 1 m wide, so only x is scaled.
    out.Add(cab_kind, pose * Mat4::Pose({0.f, deck - 0.15f, cab_z}, {}, {body_w, 1.f, 1.f}),
            look.paint);
    // Windows: the two sides and the sloped windscreen.
    const float base = deck - 0.15f;
    const float l = look.cab_length;
    const float h = look.cab_height;
    // The side windows start above the bonnet line (0.45 h) or, on a flat front, above the foot of
    // the windscreen (0.55 h).
    const float win_lo = look.nose > 0.f ? h * 0.5f : h * 0.58f;
    for (float side : {-1.f, 1.f})
        out.Add(MeshKind::Box,
                Part(pose,
                     {side * (body_w * 0.5f + 0.01f), base + (win_lo + h * 0.93f) * 0.5f,
                      cab_z + l * 0.55f},
                     {0.04f, h * 0.93f - win_lo, l * 0.55f}),
                kGlass);
    {
        // The two ends of the windscreen edge in CabMesh's outline, as (z, y). Changed numbers
        // there must be repeated here, or the glass leaves the slope.
        const Vec2 a = look.nose > 0.f ? Vec2{l, h * 0.45f} : Vec2{l, h * 0.55f};
        const Vec2 b = look.nose > 0.f ? Vec2{l - 0.45f, h} : Vec2{l - 0.35f, h};
        const Vec2 mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        const Vec2 d{b.x - a.x, b.y - a.y};
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // One axis runs up the slope at 0.8 of its length, the other is the slope's outward normal
        // at the pane's thickness of 0.05. Shifting the pane by half of that puts its back on the
        // cab's surface.
        const Vec3 up_axis = Vec3{0.f, d.y, d.x} * (0.8f);
        const Vec3 out_axis = Normalize({0.f, -d.x, d.y}) * 0.05f;
        (void)len;
        out.Add(MeshKind::Box,
                Basis(pose, Vec3{0.f, base + mid.y, cab_z + mid.x} + out_axis * 0.5f,
                      {body_w * 0.86f, 0.f, 0.f}, up_axis, out_axis),
                kGlass);
    }
    // Lamps at the front corners, lit when the headlights are on.
    const float lamp_y = look.nose > 0.f ? deck + 0.2f : deck + 0.25f;
    for (float side : {-1.f, 1.f}) {
        const Mat4 lamp =
            Part(pose, {side * width * 0.36f, lamp_y, front - 0.2f}, {0.4f, 0.22f, 0.1f});
        if (lamps_lit) {
            out.AddGlow(MeshKind::Box, lamp, {1.f, 0.97f, 0.8f, 1.f});
        } else {
            out.Add(MeshKind::Box, lamp, {0.85f, 0.85f, 0.8f, 1.f});
        }
    }
    // Tail lights at the back corners and clearance lamps along the cab's roof, lit with the
    // headlights: the truck shows where it is and which way it points at night.
    const Color tail_lit{1.f, 0.12f, 0.08f, 1.f};
    const Color clearance_lit{1.f, 0.62f, 0.12f, 1.f};
    for (float side : {-1.f, 1.f}) {
        const Mat4 tail_lamp =
            Part(pose, {side * width * 0.4f, 1.f, -front + 0.03f}, {0.38f, 0.2f, 0.08f});
        if (lamps_lit) {
            out.AddGlow(MeshKind::Box, tail_lamp, tail_lit);
        } else {
            out.Add(MeshKind::Box, tail_lamp, Shade(tail_lit, 0.5f));
        }
    }
    for (float x : {-0.32f, 0.f, 0.32f}) {
        const Mat4 clearance = Part(
            pose,
            {x * body_w, deck - 0.15f + look.cab_height + 0.05f, cab_z + look.cab_length * 0.55f},
            {0.2f, 0.1f, 0.14f});
        if (lamps_lit) {
            out.AddGlow(MeshKind::Box, clearance, clearance_lit);
        } else {
            out.Add(MeshKind::Box, clearance, Shade(clearance_lit, 0.6f));
        }
    }
    // The body behind the cab, from cab_z back to the tail.
    const float tail = -front + 0.1f;
    // The bed fills what the cab leaves, with a 0.15 m gap: with cab_z 1.55 and an 8 m truck the
    // tail is at -3.9, the bed 5.3 m long and its middle at -1.25. The body styles below place
    // their parts from these values.
    const float bed_len = cab_z - 0.15f - tail;
    const float bed_mid = tail + bed_len * 0.5f;
    const Color body = Shade(look.paint, 0.8f);
    switch (look.body) {
        case TruckLook::Body::Dropside:
            out.Add(MeshKind::Box, Part(pose, {0.f, deck + 0.1f, bed_mid}, {body_w, 0.2f, bed_len}),
                    body);
            for (float side : {-1.f, 1.f})
                out.Add(MeshKind::Box,
                        Part(pose, {side * body_w * 0.48f, deck + 0.5f, bed_mid},
                             {0.08f, 0.6f, bed_len}),
                        look.paint);
            out.Add(MeshKind::Box,
                    Part(pose, {0.f, deck + 0.5f, tail + 0.04f}, {body_w, 0.6f, 0.08f}),
                    look.paint);
            break;
        case TruckLook::Body::Flatbed:
            out.Add(MeshKind::Box, Part(pose, {0.f, deck + 0.1f, bed_mid}, {body_w, 0.2f, bed_len}),
                    Shade(look.trim, 0.7f));
            out.Add(MeshKind::Box,
                    Part(pose, {0.f, deck + 0.75f, cab_z - 0.1f}, {body_w, 1.3f, 0.12f}),
                    look.trim);
            break;
        case TruckLook::Body::Tipper:
            out.Add(MeshKind::Box, Part(pose, {0.f, deck + 0.1f, bed_mid}, {body_w, 0.2f, bed_len}),
                    body);
            for (float side : {-1.f, 1.f})
                out.Add(MeshKind::Box,
                        Part(pose, {side * body_w * 0.47f, deck + 0.75f, bed_mid},
                             {0.12f, 1.1f, bed_len}),
                        look.paint);
            out.Add(MeshKind::Wedge,
                    Part(pose, {0.f, deck + 1.5f, cab_z - 0.4f}, {body_w, 0.4f, 0.8f}), body);
            break;
        case TruckLook::Body::Stakes:  // a logging bed: stakes up each side
            out.Add(MeshKind::Box, Part(pose, {0.f, deck + 0.1f, bed_mid}, {body_w, 0.2f, bed_len}),
                    Shade(look.trim, 0.8f));
            for (float side : {-1.f, 1.f})
                for (float z : {0.15f, 0.5f, 0.85f})
                    out.Add(MeshKind::Box,
                            Part(pose, {side * body_w * 0.46f, deck + 0.85f, tail + bed_len * z},
                                 {0.14f, 1.5f, 0.14f}),
                            look.paint);
            break;
        case TruckLook::Body::Crane:  // a crane behind the cab over an open bed
            out.Add(MeshKind::Box, Part(pose, {0.f, deck + 0.1f, bed_mid}, {body_w, 0.2f, bed_len}),
                    body);
            // The post stands on the deck and ends at deck + 1.7, inside the boom, which starts at
            // deck + 1.6 and reaches back to 3 m behind the cab.
            out.Add(MeshKind::Pillar, Part(pose, {0.f, deck, cab_z - 0.45f}, {0.55f, 1.7f, 0.55f}),
                    look.trim);
            out.Add(MeshKind::Box,
                    Part(pose, {0.f, deck + 1.75f, cab_z - 1.6f}, {0.3f, 0.3f, 2.8f}), look.trim);
            for (float side : {-1.f, 1.f})
                out.Add(MeshKind::Box,
                        Part(pose, {side * body_w * 0.48f, deck + 0.45f, bed_mid},
                             {0.08f, 0.5f, bed_len}),
                        look.paint);
            break;
    }
    // Wheels: tyre, hub, and a spoke that shows them roll.
    for (const WheelPose& w : wheels) {
        // The right-hand turn acts first: the wheel rolls about its axle, then the axle is
        // steered. The other way round, a steered wheel would wobble as it rolls.
        const Quat turn = Quat::FromYaw(w.steer) * Quat::FromAxisAngle({1.f, 0.f, 0.f}, w.spin);
        const float side = w.hub.x < 0.f ? -1.f : 1.f;
        const Mat4 hub = pose * Mat4::Pose(w.hub, turn);
        out.Add(MeshKind::Cylinder, hub * Mat4::Scale({0.5f, w.radius * 2.f, w.radius * 2.f}),
                kTyre);
        // Hub and spoke are pushed towards the outer side so they show. The tyre ends 0.25 from
        // the wheel's middle, the hub at 0.28 and the spoke at 0.29, each clear of the one below.
        out.Add(MeshKind::Cylinder,
                hub * Mat4::Pose({side * 0.03f, 0.f, 0.f}, {},
                                 {0.5f, w.radius * 1.1f, w.radius * 1.1f}),
                kHub);
        out.Add(MeshKind::Box,
                hub * Mat4::Pose({side * 0.07f, 0.f, 0.f}, {},
                                 {0.44f, w.radius * 1.5f, w.radius * 0.3f}),
                Shade(kHub, 0.6f));
    }
}

void CollectWorld(WorldFrame& out) {
    out.Clear();
    CameraView cam;
    // With no camera the frame stays cleared, and has_world false tells the reader that there is
    // nothing to draw.
    if (!FindWorldCamera(cam)) return;
    out.has_world = true;
    out.quality = QualityFor(QualitySettings::GetQualityLevel());
    // Set before the copy into `out`, since FindWorldCamera does not fill the far plane.
    cam.far_plane = out.quality.draw_distance;
    out.camera = cam;
    auto* sky = Engine::FindFirst<SkyController>();
    // A scene without a sky controller is lit as at noon, and one without a sun gets strength 1.
    const float hour = sky ? sky->hour() : 12.f;
    const float strength = sky && sky->sun ? sky->sun->intensity : 1.f;
    out.sky = SkyAt(hour, strength);
    const double now = Time::realtimeSinceStartup();
    const float daylight = Smooth(-0.1f, 0.3f, -std::cos(hour / 24.f * 2.f * kPi));

    const float reach = out.quality.draw_distance;
    const Vec2 eye{cam.eye.x, cam.eye.z};
    // Distance on the ground from the eye, widened by the object's radius, so something large
    // stays in while any of it may still be within the draw distance.
    auto near_enough = [&](Vec2 c, float radius) {
        return std::hypot(c.x - eye.x, c.y - eye.y) < reach + radius;
    };

    // Collected ahead of the other objects because AddRoad needs the whole set to find the
    // junctions. The Look pointers serve only this call.
    std::vector<Road> roads;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        const Look* look = Live<Look>(o);
        if (!look || look->model != LookModel::Road) return;
        if (Collider* c = Live<Collider>(o)) roads.push_back({FootprintOf(o, *c), look});
    });
    // Roads do not move: their markings are worked out once for a layout and kept.
    struct RoadMarks {
        std::vector<float> layout;
        std::array<std::vector<Instance>, kMeshKinds> solid, flat, shiny, glow;
    };
    RoadMarks& kept = World::Current().Part<RoadMarks>();
    std::vector<float>& layout = kept.layout;
    auto& marked_solid = kept.solid;
    auto& marked_flat = kept.flat;
    auto& marked_shiny = kept.shiny;
    auto& marked_glow = kept.glow;
    std::vector<float> now_layout;
    // Ten numbers per road, covering what AddRoad reads of it. If AddRoad comes to depend on
    // anything more, it has to be added here, or the kept markings go stale. The order of the
    // roads counts as well: a new order only costs a rebuild.
    for (const Road& road : roads) {
        const Footprint& r = road.f;
        const Color c = road.look->color;
        now_layout.insert(now_layout.end(), {r.centre.x, r.centre.y, r.half.x, r.half.y, r.yaw, c.r,
                                             c.g, c.b, c.a, static_cast<float>(road.look->pass)});
    }
    // An exact comparison is enough, since unmoved roads give the same floats again. When the last
    // road goes, the lists differ in length and the markings are rebuilt as empty.
    if (now_layout != layout) {
        layout = now_layout;
        WorldFrame marks;
        for (const Road& r : roads)
            AddRoad(marks, r, roads);
        marked_solid = marks.solid;
        marked_flat = marks.flat;
        marked_shiny = marks.shiny;
        marked_glow = marks.glow;
    }
    auto keep_near = [&](const std::vector<Instance>& from, std::vector<Instance>& to) {
        for (const Instance& in : from) {
            // The last column of the matrix holds the position. The size adds up the scaled axes
            // along x and z and so takes the full extent rather than half: an unturned line of
            // 0.22 by 20 m counts as 20, which errs on the side of keeping it.
            const Vec2 at{in.model(0, 3), in.model(2, 3)};
            const float size = std::max(std::abs(in.model(0, 0)) + std::abs(in.model(0, 2)),
                                        std::abs(in.model(2, 0)) + std::abs(in.model(2, 2)));
            if (near_enough(at, size)) to.push_back(in);
        }
    };
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        keep_near(marked_solid[k], out.solid[k]);
        keep_near(marked_flat[k], out.flat[k]);
        keep_near(marked_shiny[k], out.shiny[k]);
        keep_near(marked_glow[k], out.glow[k]);
    }

    // Lamps are lit from dusk to dawn; the nearest of them light the ground as well.
    const bool lamps_lit = daylight < 0.6f;
    struct LampLight {
        Vec3 head;
        Color color;
        float distance = 0.f;
    };
    // Only gathered during the walk and turned into spots after it, so the trucks' headlights get
    // the limited spots first and the order of the objects does not decide which lamps light the
    // ground.
    std::vector<LampLight> lamp_lights;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        const Look* look = Live<Look>(o);
        if (!look) return;
        switch (look->model) {
            case LookModel::Lamp: {
                const Vec3 p = o.position();
                if (!near_enough({p.x, p.z}, kLampHeight)) return;
                const Vec3 head = AddLamp(out, ObjectPose(o), *look, lamps_lit);
                if (lamps_lit)
                    lamp_lights.push_back(
                        {head, look->color, std::hypot(p.x - cam.focus.x, p.z - cam.focus.z)});
                return;
            }
            case LookModel::Ground:
                // It reaches past the draw distance all round.
                AddIn(out, look->pass, MeshKind::Ground,
                      Mat4::Pose({cam.focus.x, -0.3f, cam.focus.z}, {},
                                 {reach * 2.4f, 0.5f, reach * 2.4f}),
                      look->color);
                return;
            case LookModel::Truck: {
                const Vehicle* v = Live<Vehicle>(o);
                const Collider* body = v ? v->body.get() : nullptr;
                // A truck without a live vehicle or a body collider is drawn at a standard 2.6 by
                // 8 m.
                const float width = body ? body->size.x : 2.6f;
                const float length = body ? body->size.y : 8.f;
                std::vector<WheelPose> wheels;
                if (v)
                    for (const WheelState& w : v->wheels())
                        wheels.push_back({w.localPosition + Vec3{0.f, w.suspension, 0.f}, w.radius,
                                          w.steerDegrees, w.spinDegrees});
                if (wheels.empty()) wheels = RestingWheels(length, width);
                bool lamps = false;
                for (std::size_t i = 0; i < o.childCount(); ++i) {
                    GameObject* child = o.GetChild(i);
                    if (!child->activeInHierarchy()) continue;
                    Light* light = Live<Light>(*child);
                    if (!light) continue;
                    // Set before the limits below, so the lamps glow even when no spot is left or
                    // daylight makes the beam pointless. Only direct children are searched for
                    // lights.
                    lamps = true;
                    // In full daylight a headlight adds nothing the eye could see: the lamps
                    // still glow, but no pixel pays for the light.
                    if (out.spots.size() >= kMaxSpots || daylight > 0.97f) continue;
                    SpotLight s;
                    s.position = child->position();
                    // Aimed a little down the road ahead.
                    s.direction = Normalize(child->rotation().Rotate({0.f, -0.12f, 1.f}));
                    // Headlights hardly show in daylight and light the road at night.
                    const float k = light->intensity * (3.2f - 2.8f * daylight);
                    s.color = {light->color.r * k, light->color.g * k, light->color.b * k, 1.f};
                    s.range = light->range;
                    // Cosines fall as angles grow, so the inner cone has the larger value: about
                    // 0.96 at 16 degrees against 0.87 at 30.
                    s.cos_outer = std::cos(DegToRad(30.f));
                    s.cos_inner = std::cos(DegToRad(16.f));
                    out.spots.push_back(s);
                }
                const Vec3 p = o.position();
                // Distance drops only the model. The headlights were added above in any case.
                if (near_enough({p.x, p.z}, length))
                    AddTruck(out, look->variant, look->color, ObjectPose(o), length, width, wheels,
                             lamps);
                return;
            }
            case LookModel::Load: {
                // A load's collider is off while it rides on the bed: its extent still counts.
                const Collider* c = nullptr;
                for (auto& comp : o.components())
                    if (auto* col = dynamic_cast<Collider*>(comp.get())) c = col;
                const Vec2 size = c ? c->size : Vec2{2.2f, 4.f};
                const float height = c ? c->top - c->bottom : 1.2f;
                AddLoad(out, look->variant, ObjectPose(o), size, height);
                return;
            }
            case LookModel::Road:  // drawn above, markings and all
                return;
            default:
                break;
        }
        // The models below take their place and size from a live collider, and without one they
        // are not drawn.
        Collider* col = Live<Collider>(o);
        if (!col) return;
        const Footprint f = FootprintOf(o, *col);
        // The half diagonal covers a rectangle however it is turned.
        const float radius =
            col->shape == ColliderShape::Circle ? col->radius : std::hypot(f.half.x, f.half.y);
        switch (look->model) {
            case LookModel::Marker:
                // Drawn at whatever distance, so the beam can guide the driver from afar. The wall
                // further down is not culled here either; AddWall limits only its trees.
                AddMarker(out, f, *look, now);
                break;
            case LookModel::Field:
                if (near_enough(f.centre, radius)) AddField(out, f, *look);
                break;
            case LookModel::Rock: {
                if (!near_enough(f.centre, radius)) return;
                // The variant picks one of the boulders and its turn.
                const auto seed = static_cast<unsigned>(look->variant);
                const auto kind = static_cast<MeshKind>(static_cast<int>(MeshKind::Rock0) +
                                                        static_cast<int>(seed % 3));
                const float r = col->shape == ColliderShape::Circle ? col->radius
                                                                    : std::max(f.half.x, f.half.y);
                AddIn(out, look->pass, kind,
                      Mat4::Pose({f.centre.x, 0.f, f.centre.y},
                                 Quat::FromYaw(static_cast<float>(seed % 360)), {r, r * 0.9f, r}),
                      look->color);
                break;
            }
            case LookModel::Wall:
                AddWall(out, f, *look, col->top - col->bottom, cam, reach);
                break;
            case LookModel::Barrier: {
                if (!near_enough(f.centre, radius)) return;
                // A striped barrier: boards in its colour under a white one, on white posts.
                const float h = std::min(col->top, 1.4f);
                AddIn(out, look->pass, MeshKind::Box, FlatPose(f, h * 0.45f, h * 0.8f),
                      look->color);
                out.Add(MeshKind::Box, FlatPose(f, h * 0.8f, h), kWhite);
                const bool along_z = f.half.y >= f.half.x;
                // Pulls the posts 0.2 m in from the ends; half a post is 0.125 m, so they stay
                // within the boards.
                const float half_len = (along_z ? f.half.y : f.half.x) - 0.2f;
                for (float s : {-half_len, half_len}) {
                    const Vec2 at = along_z ? f.At(0.f, s) : f.At(s, 0.f);
                    out.Add(
                        MeshKind::Box,
                        Mat4::Pose({at.x, h * 0.5f, at.y}, Quat::FromYaw(f.yaw), {0.25f, h, 0.25f}),
                        kWhite);
                }
                break;
            }
            default:
                break;
        }
    });
    // The lamps nearest the truck light the ground under them, as far as lights are left.
    std::sort(lamp_lights.begin(), lamp_lights.end(),
              [](const LampLight& a, const LampLight& b) { return a.distance < b.distance; });
    for (const LampLight& l : lamp_lights) {
        // The list is sorted, so once one lamp is too far from the focus the rest are as well.
        if (out.spots.size() >= kMaxSpots || l.distance > 80.f) break;
        SpotLight s;
        s.position = l.head;
        s.direction = {0.f, -1.f, 0.f};
        // Grows from 0.52 when the lamps come on at daylight 0.6 to 1.3 at night, so the pools of
        // light gain strength with the dark.
        const float k = 1.3f * (1.f - daylight);
        s.color = {l.color.r * k, l.color.g * k, l.color.b * k, 1.f};
        // From 6.05 m up, a cone of 62 degrees meets level ground 11.4 m out, 12.9 m from the
        // lamp, so the cone's edge on the ground lies within the range.
        s.range = 17.f;
        s.cos_outer = std::cos(DegToRad(62.f));
        s.cos_inner = std::cos(DegToRad(35.f));
        out.spots.push_back(s);
    }
}

void CollectShowroom(const ModelSlot& slot, double seconds, WorldFrame& out) {
    out.Clear();
    out.area = slot.rect;
    out.quality = QualityFor(QualitySettings::GetQualityLevel());
    // Replaces the quality level's value, which is meant for the open world, and agrees with the
    // far plane set below.
    out.quality.draw_distance = 80.f;
    // A studio: a warm key light high on the left, a pale backdrop in the slot's own paint.
    out.sky = SkyAt(10.5f, 1.f);
    const Color paint = slot.backdrop;
    out.sky.zenith = Mix(Shade(paint, 0.35f), {0.1f, 0.11f, 0.14f, 1.f}, 0.5f);
    out.sky.horizon = Mix(Shade(paint, 0.75f), {0.75f, 0.77f, 0.8f, 1.f}, 0.55f);
    out.sky.fog = out.sky.horizon;
    out.sky.ambient_sky = {0.5f, 0.52f, 0.58f, 1.f};
    out.sky.ambient_ground = {0.25f, 0.24f, 0.22f, 1.f};
    CameraView& cam = out.camera;
    cam.kind = CameraView::Kind::Showroom;
    cam.eye = {-7.5f, 4.2f, 8.5f};
    cam.forward = Normalize(Vec3{0.f, 1.3f, 0.f} - cam.eye);
    cam.fov_y = 36.f;
    cam.near_plane = 0.5f;
    cam.far_plane = 80.f;
    cam.focus = {};
    // The platform: a low drum with a rim, turning with the truck.
    const float turn = static_cast<float>(std::fmod(seconds * 24.0, 360.0));
    const Quat spin = Quat::FromYaw(turn);
    out.Add(MeshKind::Pillar, Mat4::Pose({0.f, -0.02f, 0.f}, spin, {11.f, 0.3f, 11.f}),
            {0.32f, 0.33f, 0.36f, 1.f});
    // Narrower than the drum below it and 0.03 higher, which leaves the lower one visible as a
    // rim. Its top at 0.31 is the height of the truck's pose below, so the wheels stand on it.
    out.Add(MeshKind::Pillar, Mat4::Pose({0.f, 0.f, 0.f}, spin, {10.4f, 0.31f, 10.4f}),
            {0.55f, 0.56f, 0.6f, 1.f});
    out.Add(MeshKind::Ground, Mat4::Pose({0.f, -0.6f, 0.f}, {}, {60.f, 1.f, 60.f}),
            Shade(out.sky.horizon, 0.8f));
    const Mat4 pose = Mat4::Pose({0.f, 0.31f, 0.f}, spin);
    // The same 8 by 2.6 m as passed to AddTruck; the two must agree, or the wheels sit off the
    // body.
    std::vector<WheelPose> wheels = RestingWheels(8.f, 2.6f);
    AddTruck(out, slot.truck, TruckLookOf(slot.truck).paint, pose, 8.f, 2.6f, wheels, false);
    // Clear set this to false, so the frame counts as drawable only once it is complete.
    out.has_world = true;
}

}  // namespace haul::frontend
