// What the 3D view shows, read from the scene objects themselves each frame: the first live view
// point, the sun, sky and fog of the sky's hour, a truck's headlights, and every object with a
// look as instances of a few low-poly meshes placed by its transform over its collider's
// extent. Only the looks say what a thing is. No GL here: the renderer draws a WorldFrame, and
// tests can read one.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "frontend/render/meshes.h"
#include "ui/ui.h"

namespace haul::frontend {

enum class MeshKind {
    Box,
    Cylinder,
    Pillar,
    Wedge,
    Cone,
    Rock0,
    Rock1,
    Rock2,
    Cab0,
    Cab1,
    Cab2,
    Cab3,
    Cab4,
    Ground,  // a box too, drawn after everything that lies on it, so less of it is shaded
    Count
};
constexpr std::size_t kMeshKinds = static_cast<std::size_t>(MeshKind::Count);
// The meshes of every kind, built once.
const std::array<MeshData, kMeshKinds>& MeshLibrary();

struct Instance {
    Mat4 model;
    Color color;
    float glow = 0.f;  // 0: lit by the scene; 1: shines by itself (lamps, markers)
};

struct SpotLight {
    Vec3 position;
    Vec3 direction;  // unit
    Color color;     // already scaled by the intensity
    float range = 30.f;
    float cos_outer = 0.85f;
    float cos_inner = 0.95f;
};
constexpr std::size_t kMaxSpots = 4;

struct CameraView {
    enum class Kind { Main, Top, Front, Showroom };
    Kind kind = Kind::Main;
    Vec3 eye;
    Vec3 forward{0.f, 0.f, 1.f};
    Vec3 up{0.f, 1.f, 0.f};
    float fov_y = 55.f;
    float near_plane = 0.3f;
    float far_plane = 300.f;
    float aspect = 16.f / 9.f;  // the screen's width over its height
    // Where shadows and the draw distance are centred.
    Vec3 focus;
    // The chase camera looks at the truck: drawn scenery that nothing in physics stands for
    // (the trees) is left out where it would stand between the two or round the eye.
    bool clear_to_focus = false;
    Vec3 look_at;

    Mat4 View() const;
    // The vertical field of view at this aspect, degrees: `fov_y` from 16:9 up, more below it.
    float FieldOfView() const;
    Mat4 Projection() const;
    // A world point on the screen's canvas (origin bottom left), nullopt behind the camera.
    std::optional<Vec2> ToCanvas(Vec3 world) const;
};

struct SkyLook {
    Vec3 sun_direction{0.3f, 0.8f, -0.5f};  // towards the sun (or the moon at night), unit
    Color sun_color;                        // scaled by its strength
    Color ambient_sky;                      // light from above
    Color ambient_ground;                   // light bounced from below
    Color zenith;
    Color horizon;
    Color fog;
    bool sun_up = true;
};
// The sky at an hour of the day (0 up to 24) with the sun at `sun_intensity`: sunrise at 6,
// noon at 12, sunset at 18.
SkyLook SkyAt(float hour, float sun_intensity);

// What a quality level of the settings screen buys.
struct QualityLook {
    int shadow_size = 0;  // 0: no shadows
    int msaa = 0;         // samples; 0 off
    float draw_distance = 200.f;
};
QualityLook QualityFor(int level);

// A truck of the showroom drawn as a model in a rectangle of the canvas.
struct ModelSlot {
    Rect rect;
    int truck = 0;
    Color backdrop;
};

struct WorldFrame {
    bool has_world = false;  // a level is running: the 3D view fills the screen
    Rect area{0.f, 0.f, kCanvasWidth, kCanvasHeight};  // where on the canvas it shows
    CameraView camera;
    SkyLook sky;
    QualityLook quality;
    std::vector<SpotLight> spots;
    std::array<std::vector<Instance>, kMeshKinds> solid;
    // Lit like the solid ones but lying flat on the ground, so they cast no shadow worth
    // drawing (ground, roads and their markings, fields): left out of the sun's pass.
    std::array<std::vector<Instance>, kMeshKinds> flat;
    // Lit like the flat ones, and sending the headlights' beam back to the eye: road lines,
    // the reflectors on the marker posts.
    std::array<std::vector<Instance>, kMeshKinds> shiny;
    std::array<std::vector<Instance>, kMeshKinds> glow;  // see-through and self-lit
    std::vector<ModelSlot> models;                       // the showroom's trucks

    void Clear();
    void Add(MeshKind kind, const Mat4& model, Color c);
    void AddFlat(MeshKind kind, const Mat4& model, Color c);
    void AddShiny(MeshKind kind, const Mat4& model, Color c);
    void AddGlow(MeshKind kind, const Mat4& model, Color c);
};

// The active camera of the player's truck; false when no level is running.
bool FindWorldCamera(CameraView& out);

// Everything the 3D view shows this frame.
void CollectWorld(WorldFrame& out);

// A showroom truck turning on its platform, `seconds` into its turn, for its slot.
void CollectShowroom(const ModelSlot& slot, double seconds, WorldFrame& out);

// One wheel of a truck model in the truck's own frame.
struct WheelPose {
    Vec3 hub;
    float radius = 0.55f;
    float steer = 0.f;  // degrees, positive to the right
    float spin = 0.f;   // degrees rolled
};
// The resting wheels of a truck model of that length and width.
std::vector<WheelPose> RestingWheels(float length, float width);

// The parts of a truck model in its own frame (origin on the ground under its middle, +z
// forward) placed by `pose`: chassis, cab in `paint` with windows, the look's body, wheels and
// lamps.
void AddTruck(WorldFrame& out, int look, Color paint, const Mat4& pose, float length, float width,
              const std::vector<WheelPose>& wheels, bool lamps_lit);

// One of the four loads (crates, barrels, logs, sacks) in a footprint of `size` (x, z) and
// `height`, placed by `pose` on its bottom face.
void AddLoad(WorldFrame& out, int kind, const Mat4& pose, Vec2 size, float height);

}  // namespace haul::frontend
