/*
 * Builds the renderer's shapes as flat-shaded triangle lists, and the 4x4 matrices that place
 * them. A shape function lays out rings or an outline of corners, AddFace turns each polygon into
 * a fan of triangles with corners of its own, and OrientOutward, where used, points the normals
 * away from the middle. Winding is a separate last step left to the caller: WindByNormals reads
 * the finished normals, so it must run after the orienting and after any change of axes.
 */
#include "frontend/render/meshes.h"

#include <cmath>

namespace haul::frontend {

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    // With column vectors the right-hand matrix acts first: Translation(t) * Scale(s) scales a
    // point and then moves it, while the other order would scale the move as well.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.f;
            for (int k = 0; k < 4; ++k)
                s += a(row, k) * b(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Mat4 Mat4::Translation(Vec3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::Scale(Vec3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 Mat4::Rotation(Quat q) {
    Mat4 r;
    // A rotation matrix's columns are the places where the unit axes end up, so turning the three
    // axes gives the whole matrix and keeps it in step with Quat::Rotate.
    const Vec3 ax = q.Rotate({1.f, 0.f, 0.f});
    const Vec3 ay = q.Rotate({0.f, 1.f, 0.f});
    const Vec3 az = q.Rotate({0.f, 0.f, 1.f});
    const Vec3 cols[3] = {ax, ay, az};
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = cols[c].x;
        r.at(1, c) = cols[c].y;
        r.at(2, c) = cols[c].z;
    }
    return r;
}

Mat4 Mat4::Pose(Vec3 t, Quat q, Vec3 s) {
    Mat4 r = Rotation(q);
    // Scaling the columns equals multiplying by Scale(s) on the right: the size applies along the
    // part's own axes, before the turn, without two full matrix products.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x;
        r.at(row, 1) *= s.y;
        r.at(row, 2) *= s.z;
    }
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Vec3 Normalize(Vec3 v) {
    const float l = Length(v);
    // A vector too short to have a direction comes back as +z, so a degenerate face or heading
    // still yields a unit vector instead of a division by zero.
    return l > 1e-8f ? v * (1.f / l) : Vec3{0.f, 0.f, 1.f};
}

Mat4 Mat4::LookAlong(Vec3 eye, Vec3 forward, Vec3 up) {
    const Vec3 f = Normalize(forward);
    // The game's axes are left-handed (x right, y up, z forward), so right = up x forward.
    const Vec3 r = Normalize(Cross(up, f));
    // `up` only has to lean roughly the right way, but it must not be parallel to `forward`: the
    // cross product for r would vanish and Normalize's +z would take its place.
    const Vec3 u = Cross(f, r);
    Mat4 v;
    const Vec3 rows[3] = {r, u, f * -1.f};
    for (int row = 0; row < 3; ++row) {
        v.at(row, 0) = rows[row].x;
        v.at(row, 1) = rows[row].y;
        v.at(row, 2) = rows[row].z;
        // The eye's own coordinates along the view axes, negated, so that the eye lands on (0, 0,
        // 0).
        v.at(row, 3) = -Dot(rows[row], eye);
    }
    return v;
}

Mat4 Mat4::Perspective(float fov_y_degrees, float aspect, float n, float f) {
    const float t = 1.f / std::tan(DegToRad(fov_y_degrees) * 0.5f);
    Mat4 p;
    // The identity's 1 at (3, 3) has to go, because w must be the distance ahead alone (-z). After
    // the divide, z = -n then gives depth -1 and z = -f gives +1.
    p.m.fill(0.f);
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    p.at(2, 2) = (f + n) / (n - f);
    p.at(2, 3) = 2.f * f * n / (n - f);
    p.at(3, 2) = -1.f;
    return p;
}

Mat4 Mat4::Ortho(float half_w, float half_h, float n, float f) {
    Mat4 p;
    p.at(0, 0) = 1.f / half_w;
    p.at(1, 1) = 1.f / half_h;
    p.at(2, 2) = -2.f / (f - n);
    p.at(2, 3) = -(f + n) / (f - n);
    return p;
}

Vec3 Mat4::TransformPoint(Vec3 p) const {
    // w is dropped, so this suits matrices that place things, where it stays 1, and not a
    // projection, whose result still needs dividing.
    const auto v = Project(p);
    return {v[0], v[1], v[2]};
}

std::array<float, 4> Mat4::Project(Vec3 p) const {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row)
        out[static_cast<std::size_t>(row)] =
            (*this)(row, 0) * p.x + (*this)(row, 1) * p.y + (*this)(row, 2) * p.z + (*this)(row, 3);
    return out;
}

void MeshData::AddFace(const std::vector<Vec3>& c) {
    if (c.size() < 3) return;
    // The first three corners alone set the normal, so they must not lie on one line.
    AddFace(c, Normalize(Cross(c[1] - c[0], c[2] - c[0])));
}

// Only normals change here; the index order stays, so the two may disagree until WindByNormals
// runs. The mean of the vertices has to lie inside the solid for the side test to hold.
void MeshData::OrientOutward() {
    if (vertices.empty()) return;
    Vec3 centre{};
    for (const MeshVertex& v : vertices)
        centre = centre + v.position;
    centre = centre * (1.f / static_cast<float>(vertices.size()));
    // All corners of a face lie in its plane, so each one alone tells the side of the centre.
    for (MeshVertex& v : vertices)
        if (Dot(v.normal, v.position - centre) < 0.f) v.normal = v.normal * -1.f;
}

void MeshData::WindByNormals() {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const MeshVertex& a = vertices[indices[t]];
        const MeshVertex& b = vertices[indices[t + 1]];
        const MeshVertex& c = vertices[indices[t + 2]];
        const Vec3 facing = Cross(b.position - a.position, c.position - a.position);
        // Swapping two corners reverses the triangle without touching its vertices. A triangle of
        // zero area gives 0 and is left alone, and a second run changes nothing.
        if (Dot(facing, a.normal + b.normal + c.normal) < 0.f)
            std::swap(indices[t + 1], indices[t + 2]);
    }
}

void MeshData::AddFace(const std::vector<Vec3>& c, Vec3 n) {
    if (c.size() < 3) return;
    // Indices are 16 bits wide, so one mesh must stay within 65536 vertices.
    const auto base = static_cast<std::uint16_t>(vertices.size());
    for (const Vec3& p : c)
        vertices.push_back({p, n});
    // A fan from the first corner: n corners give n - 2 triangles, so a quad becomes (0, 1, 2) and
    // (0, 2, 3).
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        indices.push_back(base);
        indices.push_back(static_cast<std::uint16_t>(base + i));
        indices.push_back(static_cast<std::uint16_t>(base + i + 1));
    }
}

namespace {

// The faces of a solid spanned by a bottom and a top ring of the same corner count, listed
// counter-clockwise seen from above; the caps are added as well.
void AddPrism(MeshData& m, const std::vector<Vec3>& bottom, const std::vector<Vec3>& top) {
    const std::size_t n = bottom.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        m.AddFace({bottom[i], top[i], top[j], bottom[j]});
    }
    m.AddFace(top);
    m.AddFace(std::vector<Vec3>(bottom.rbegin(), bottom.rend()));
}

}  // namespace

MeshData BoxMesh() {
    // (OrientOutward is applied by WedgeMesh.)
    return WedgeMesh(1.f);
}

MeshData WedgeMesh(float front_height) {
    MeshData m;
    // At front_height 1 this is 0.5 and the top is level, which is how BoxMesh gets its cube; 0.35
    // puts the front edge at -0.15.
    const float h = -0.5f + front_height;
    // Corners counter-clockwise seen from above (the game's axes are left-handed).
    const std::vector<Vec3> bottom{
        {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}};
    const std::vector<Vec3> top{
        {-0.5f, 0.5f, -0.5f}, {-0.5f, h, 0.5f}, {0.5f, h, 0.5f}, {0.5f, 0.5f, -0.5f}};
    AddPrism(m, bottom, top);
    m.OrientOutward();
    return m;
}

MeshData PillarMesh(int segments) {
    MeshData m;
    std::vector<Vec3> bottom;
    std::vector<Vec3> top;
    for (int i = 0; i < segments; ++i) {
        // The angle runs backwards so that the ring goes round the same way as WedgeMesh's
        // corners.
        const float a = -2.f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        bottom.push_back({0.5f * std::cos(a), 0.f, 0.5f * std::sin(a)});
        top.push_back({0.5f * std::cos(a), 1.f, 0.5f * std::sin(a)});
    }
    AddPrism(m, bottom, top);
    m.OrientOutward();
    return m;
}

MeshData CylinderMesh(int segments) {
    MeshData m = PillarMesh(segments);
    // Lay the pillar down along x and centre it.
    for (MeshVertex& v : m.vertices) {
        // Swapping x and y mirrors the mesh, which reverses its winding as well; a WindByNormals
        // afterwards settles the order again.
        v.position = {v.position.y - 0.5f, v.position.x, v.position.z};
        v.normal = {v.normal.y, v.normal.x, v.normal.z};
    }
    return m;
}

MeshData ExtrusionMesh(const std::vector<Vec2>& outline, float width) {
    // The outline runs counter-clockwise in (z, y), so each edge's outward normal is its
    // direction turned a quarter clockwise; the outline may be star-shaped about its first
    // corner (a bonnet below a windscreen), which the caps' fans allow.
    MeshData m;
    const float hw = width * 0.5f;
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = outline[i];
        const Vec2 b = outline[(i + 1) % n];
        // A Vec2 of the outline holds z in x and height in y. The floor edge from (0, 0) to (2, 0)
        // gives (0, -1, 0), straight down.
        const Vec3 normal = Normalize({0.f, -(b.x - a.x), b.y - a.y});
        m.AddFace({{-hw, a.y, a.x}, {hw, a.y, a.x}, {hw, b.y, b.x}, {-hw, b.y, b.x}}, normal);
    }
    std::vector<Vec3> left;
    std::vector<Vec3> right;
    for (Vec2 p : outline) {
        left.push_back({-hw, p.y, p.x});
        right.push_back({hw, p.y, p.x});
    }
    m.AddFace(left, {-1.f, 0.f, 0.f});
    m.AddFace(right, {1.f, 0.f, 0.f});
    return m;
}

MeshData ConeMesh(int segments) {
    MeshData m;
    std::vector<Vec3> base;
    for (int i = 0; i < segments; ++i) {
        const float a = -2.f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        base.push_back({0.5f * std::cos(a), 0.f, 0.5f * std::sin(a)});
    }
    const Vec3 tip{0.f, 1.f, 0.f};
    for (int i = 0; i < segments; ++i)
        m.AddFace({base[static_cast<std::size_t>(i)], tip,
                   base[static_cast<std::size_t>((i + 1) % segments)]});
    m.AddFace(std::vector<Vec3>(base.rbegin(), base.rend()));
    m.OrientOutward();
    return m;
}

MeshData RockMesh(unsigned seed) {
    // Two rings and two poles: an octagonal lump with a flat-ish base.
    constexpr int kRing = 7;
    auto jitter = [&seed](float amount) {
        // Each call advances the seed, so adding, dropping or reordering jitter calls reshapes the
        // boulders of existing seeds. The factor lies within amount / 2 of 1: jitter(0.5) gives
        // 0.75 to 1.25.
        seed = seed * 1103515245u + 12345u;
        return 1.f + amount * (static_cast<float>((seed >> 16) & 0x7fff) / 32767.f - 0.5f);
    };
    std::vector<Vec3> low;
    std::vector<Vec3> high;
    for (int i = 0; i < kRing; ++i) {
        const float a = -2.f * kPi * static_cast<float>(i) / kRing;
        const float r = jitter(0.5f);
        low.push_back({r * std::cos(a), 0.35f * jitter(0.6f), r * std::sin(a)});
        // Half a step further round, so each upper corner sits between two lower ones and the
        // triangles between the rings interlock.
        const float b = a - kPi / kRing;
        const float r2 = 0.7f * jitter(0.5f);
        high.push_back({r2 * std::cos(b), 0.95f * jitter(0.4f), r2 * std::sin(b)});
    }
    MeshData m;
    const Vec3 top{0.1f, 1.35f * jitter(0.3f), -0.05f};
    for (int i = 0; i < kRing; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const auto j = static_cast<std::size_t>((i + 1) % kRing);
        // The foot ring is drawn in to 0.9 and lies on y = 0; no face closes the underside.
        const Vec3 foot_i{low[k].x * 0.9f, 0.f, low[k].z * 0.9f};
        const Vec3 foot_j{low[j].x * 0.9f, 0.f, low[j].z * 0.9f};
        m.AddFace({foot_i, low[k], low[j], foot_j});
        m.AddFace({low[k], high[k], low[j]});
        m.AddFace({low[j], high[k], high[j]});
        m.AddFace({high[k], top, high[j]});
    }
    m.OrientOutward();
    return m;
}

namespace {

constexpr TruckLook kLooks[kTruckLooks] = {
    {"Hauler",
     {0.85f, 0.2f, 0.15f, 1.f},
     {0.18f, 0.18f, 0.2f, 1.f},
     2.2f,
     1.9f,
     0.f,
     TruckLook::Body::Dropside},
    {"Ranger",
     {0.15f, 0.45f, 0.85f, 1.f},
     {0.85f, 0.85f, 0.88f, 1.f},
     2.0f,
     1.7f,
     1.3f,
     TruckLook::Body::Flatbed},
    {"Titan",
     {0.95f, 0.75f, 0.1f, 1.f},
     {0.15f, 0.15f, 0.15f, 1.f},
     2.3f,
     2.1f,
     0.f,
     TruckLook::Body::Tipper},
    {"Bison",
     {0.2f, 0.7f, 0.3f, 1.f},
     {0.3f, 0.25f, 0.2f, 1.f},
     2.1f,
     1.8f,
     1.5f,
     TruckLook::Body::Stakes},
    {"Mammoth",
     {0.55f, 0.25f, 0.7f, 1.f},
     {0.9f, 0.8f, 0.2f, 1.f},
     2.4f,
     2.2f,
     0.f,
     TruckLook::Body::Crane},
};

}  // namespace

const TruckLook& TruckLookOf(int index) {
    // The second modulo brings negative indices into range too: -1 gives 4, and 5 gives 0.
    const int i = ((index % kTruckLooks) + kTruckLooks) % kTruckLooks;
    return kLooks[i];
}

MeshData CabMesh(const TruckLook& look, float width) {
    // Outline in (z, y), counter-clockwise seen from the truck's left; z from the cab's back
    // (0) forwards, y from the chassis top (0) up.
    const float l = look.cab_length;
    const float h = look.cab_height;
    std::vector<Vec2> outline;
    if (look.nose > 0.f) {
        // For a 2.0 m cab 1.7 m high with a 1.3 m nose, the bonnet falls from 0.765 at z = 2.0 to
        // 0.65 at z = 3.3. AddTruck repeats these windscreen corners to place the glass, so change
        // both together.
        const float bonnet = h * 0.45f;
        outline = {{0.f, 0.f},  {l + look.nose, 0.f}, {l + look.nose, bonnet * 0.85f},
                   {l, bonnet}, {l - 0.45f, h},       {0.f, h}};
    } else {
        outline = {{0.f, 0.f}, {l, 0.f}, {l, h * 0.55f}, {l - 0.35f, h}, {0.f, h}};
    }
    return ExtrusionMesh(outline, width);
}

}  // namespace haul::frontend
