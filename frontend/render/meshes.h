// Low-poly shapes built in code (the game ships no model files): boxes, cylinders, wedges,
// extrusions of a side outline, cones and rocks, each with flat normals, and the matrix maths
// that places them. The truck models of the showroom are put together from these shapes.
//
// The engine's own Vec3 and Quat are the game's maths; the renderer only needs a 4x4 matrix on
// top of them, so it carries its own small one rather than a second vector library.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace haul::frontend {

// A column-major 4x4 matrix, as GL reads it. World axes are the game's: x right, y up, z
// forward.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 Translation(Vec3 t);
    static Mat4 Scale(Vec3 s);
    static Mat4 Rotation(Quat q);
    // Translation * rotation * scale: a part of size `s` turned by `q` and placed at `t`.
    static Mat4 Pose(Vec3 t, Quat q, Vec3 s = {1.f, 1.f, 1.f});
    // A camera at `eye` looking along `forward` with `up` roughly up the screen; view space
    // looks down -z with x to the right, as GL's projections expect.
    static Mat4 LookAlong(Vec3 eye, Vec3 forward, Vec3 up);
    static Mat4 Perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);
    static Mat4 Ortho(float half_w, float half_h, float near_plane, float far_plane);

    float operator()(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    Vec3 TransformPoint(Vec3 p) const;
    // x, y, z and w of the product with (p, 1), for projections.
    std::array<float, 4> Project(Vec3 p) const;
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

Vec3 Normalize(Vec3 v);

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::size_t triangles() const { return indices.size() / 3; }
    // Adds a flat convex polygon with one normal for all its corners.
    void AddFace(const std::vector<Vec3>& corners, Vec3 normal);
    // The same, the normal taken from the corners' order (flipped later by OrientOutward).
    void AddFace(const std::vector<Vec3>& corners);
    // Turns every face's normal away from the centre of the vertices: right for convex solids.
    void OrientOutward();
    // Winds every triangle counter-clockwise seen from the side its normals face, so the
    // renderer can skip the faces turned away from the eye.
    void WindByNormals();
};

// A cube of side 1 centred on the origin.
MeshData BoxMesh();
// A cylinder of radius 0.5 and length 1 along the x axis, centred on the origin (a wheel, a
// barrel lying down, a post when turned).
MeshData CylinderMesh(int segments);
// A cylinder standing on the origin along y: radius 0.5, height 1 (markers, barrels, trunks).
MeshData PillarMesh(int segments);
// The unit box with its top sloping down towards +z: full height at the back, `front_height`
// (0..1) of it at the front; a cab's bonnet or a tipper's tail.
MeshData WedgeMesh(float front_height);
// A convex side outline in the (z, y) plane (z forward, y up) extruded `width` wide along x,
// centred on x = 0.
MeshData ExtrusionMesh(const std::vector<Vec2>& outline_zy, float width);
// A cone standing on the origin: base radius 0.5, tip at y = 1.
MeshData ConeMesh(int segments);
// A lumpy low-poly boulder of radius about 1 resting on y = 0; `seed` varies the lumps.
MeshData RockMesh(unsigned seed);

// The look of one truck of the showroom, in the showroom's order.
struct TruckLook {
    const char* name;
    Color paint;
    Color trim;        // chassis, bumpers
    float cab_length;  // m, along z
    float cab_height;  // m above the chassis
    float nose;        // bonnet length in front of the cab, m (0: a flat-fronted cab)
    enum class Body { Flatbed, Crane, Tipper, Stakes, Dropside } body;
};
const TruckLook& TruckLookOf(int index);
constexpr int kTruckLooks = 5;

// The cab of a truck as a side outline: a sloped windscreen and, for a bonneted cab, the bonnet.
MeshData CabMesh(const TruckLook& look, float width);

}  // namespace haul::frontend
