/*
 * Draws a frame with OpenGL ES: a 3D scene with shadows, fog and spot lights, the painter's raster
 * over it, small model scenes on top and a last overlay. Init must succeed once with a context
 * current; Render then fits the targets to the painter's view and sends each scene through
 * DrawWorld, which sorts instances into still and moving shadow casters and into sunlit and plain
 * receivers before uploading and drawing them. Shadow maps, caster keys and the batch outlive a
 * call, so that unchanged parts need not be made again. Present and ReadPicture take the frame
 * Render left.
 */
#include "frontend/render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace haul::frontend {
namespace {

// The lit family shares one source, compiled per count of spot lights and with or without the
// sun's shadow (SPOTS and SHADOW defined in front of it), and once more as GLOW for the lamps
// and markers that light themselves. BATCHED reads corners already placed in the world, with
// their colour, instead of a mesh and its instance's rows. The sun and the sky are worked out per
// corner: every face is flat or smooth, so that is exact for them, and a pixel then pays only for
// its shadow lookup, its fog and the lights that are on.
constexpr const char* kLitVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
#if !BATCHED
layout(location = 2) in vec4 i_r0;
layout(location = 3) in vec4 i_r1;
layout(location = 4) in vec4 i_r2;
#endif
layout(location = 5) in vec4 i_color;
uniform mat4 u_viewproj;
uniform mat4 u_light;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_amb_sky;
uniform vec3 u_amb_ground;
uniform vec3 u_eye;
// rgb: what the sky lights (or the colour itself when it glows).
out vec3 v_ambient;
out vec3 v_from_eye;
// rgb: what the sun adds where it is not shadowed; a: the colour's opacity.
out vec4 v_sun;
#if SHADOW
out vec3 v_shadow;
#endif
#if SPOTS > 0
out vec3 v_world;
out vec3 v_normal;
out vec3 v_base;
#endif
void main() {
#if BATCHED
    vec3 w = a_pos;
#else
    vec4 p = vec4(a_pos, 1.0);
    vec3 w = vec3(dot(i_r0, p), dot(i_r1, p), dot(i_r2, p));
#endif
    gl_Position = u_viewproj * vec4(w, 1.0);
    // Fog goes by the distance from the eye, worked out per pixel from this, which runs
    // straight across a face: the ground's few large faces fade as finely as anything.
    v_from_eye = w - u_eye;
    v_sun.a = i_color.a;
    vec3 base = i_color.rgb;
#if GLOW
    v_ambient = base;
    v_sun.rgb = vec3(0.0);
#else
#if BATCHED
    vec3 n = a_normal;
#else
    // The rows give the model's turn transposed; its inverse turns normals right under any
    // scale.
    vec3 n = normalize(inverse(mat3(i_r0.xyz, i_r1.xyz, i_r2.xyz)) * a_normal);
#endif
    float facing = max(dot(n, u_sun_dir), 0.0);
    v_ambient = base * mix(u_amb_ground, u_amb_sky, n.y * 0.5 + 0.5);
    v_sun.rgb = base * u_sun_color * facing;
#if SHADOW
    // u_light already maps into the map's 0..1 square; the sun's square is orthographic.
    v_shadow = (u_light * vec4(w, 1.0)).xyz;
    v_shadow.z -= mix(0.004, 0.0012, facing);
#endif
#if SPOTS > 0
    v_world = w;
    v_normal = n;
    v_base = base;
#endif
#endif
}
)";

// The shadow dims the sun's part alone; ambient and spot light are added whole. Each lamp packs a
// number into w: the range in u_spot_pos, the cosine of the outer cone in u_spot_dir and of the
// inner one in u_spot_col. Brightness falls as 1 - r * r, so 0.75 at half the range and nothing at
// its end. Glowing things fade into the fog by 0.6 at most, so they still show far off. The colour
// leaves multiplied by its opacity, as the blending in DrawWorld expects.
constexpr const char* kLitFs = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 v_ambient;
in vec3 v_from_eye;
in vec4 v_sun;
#if SHADOW
in vec3 v_shadow;
uniform sampler2DShadow u_shadow_map;
#endif
#if SPOTS > 0
in vec3 v_world;
in vec3 v_normal;
in vec3 v_base;
uniform vec3 u_eye;
uniform vec4 u_spot_pos[4];
uniform vec4 u_spot_dir[4];
uniform vec4 u_spot_col[4];
uniform float u_retro;
#endif
uniform vec3 u_fog_color;
uniform vec2 u_fog;
out vec4 o_color;
void main() {
#if SHADOW
    // One lookup, the depth comparison filtered over the four nearest texels. The map's
    // outermost texels are kept clear, so what lies beyond its square is in the sun.
    vec3 c = v_ambient + v_sun.rgb * texture(u_shadow_map, v_shadow);
#else
    vec3 c = v_ambient + v_sun.rgb;
#endif
#if SPOTS > 0
    vec3 n = normalize(v_normal);
    vec3 light = vec3(0.0);
    for (int i = 0; i < SPOTS; ++i) {
        vec3 d = u_spot_pos[i].xyz - v_world;
        float dist = length(d);
        vec3 l = d / max(dist, 0.001);
        float cone = smoothstep(u_spot_dir[i].w, u_spot_col[i].w, dot(-l, u_spot_dir[i].xyz));
        float r = dist / u_spot_pos[i].w;
        float fall = clamp(1.0 - r * r, 0.0, 1.0);
        // A reflector sends a beam back the way it came: bright to an eye beside the lamp
        // (headlights seen from the cab or behind it), and from twice as far.
        float back = u_retro * clamp(1.0 - r * r * 0.25, 0.0, 1.0) *
                     pow(max(dot(l, normalize(u_eye - v_world)), 0.0), 4.0);
        light += u_spot_col[i].rgb * cone *
                 (fall * (0.35 + 0.65 * max(dot(n, l), 0.0)) + 1.6 * back);
    }
    c += v_base * light;
#endif
#if GLOW
    float f = smoothstep(u_fog.x, u_fog.y, length(v_from_eye)) * 0.6;
#else
    float f = smoothstep(u_fog.x, u_fog.y, length(v_from_eye));
#endif
    c = mix(c, u_fog_color, f);
    o_color = vec4(c * v_sun.a, v_sun.a);
}
)";

// Takes the same mesh and instance rows as the glow shader, at the same locations, so
// DrawInstances serves both. Here u_light must lead to clip space, not to the 0..1 square the lit
// shaders look up.
constexpr const char* kDepthVs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec4 i_r0;
layout(location = 3) in vec4 i_r1;
layout(location = 4) in vec4 i_r2;
uniform mat4 u_light;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    gl_Position = u_light * vec4(dot(i_r0, p), dot(i_r1, p), dot(i_r2, p), 1.0);
}
)";

constexpr const char* kDepthFs = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Three corners from gl_VertexID alone, (-1, -1), (3, -1) and (-1, 3), make one triangle that
// covers the whole view without a vertex buffer. Its depth is exactly 1, the cleared value, so it
// needs GL_LEQUAL and passes where nothing was drawn.
constexpr const char* kSkyVs = R"(#version 300 es
uniform mat4 u_inv_viewproj;
// The far plane's point under each corner: it runs straight across the one triangle.
out vec4 v_far;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_far = u_inv_viewproj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The division by w is left to the pixel, after interpolation. s is the cosine of the angle to the
// sun: the disc's edge softens between about 4 and 3 degrees, and a wide glow follows s to the
// 24th power, built by repeated multiplying instead of another pow. Below the horizon the base
// colour is flat.
constexpr const char* kSkyFs = R"(#version 300 es
precision highp float;
in vec4 v_far;
uniform vec3 u_eye;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
    vec3 dir = normalize(v_far.xyz / v_far.w - u_eye);
    float e = dir.y;
    vec3 c = e > 0.0 ? mix(u_horizon, u_zenith, pow(e, 0.55)) : u_horizon * 0.9;
    float s = max(dot(dir, u_sun_dir), 0.0);
    float s8 = s * s;
    s8 *= s8;
    s8 *= s8;
    float s24 = s8 * s8 * s8;
    c += u_sun_color * (smoothstep(0.9975, 0.9985, s) * 1.5 + 0.18 * s24);
    o_color = vec4(c, 1.0);
}
)";

constexpr const char* kUiVs = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

// The painter's words are 0xAARRGGBB, so in memory blue comes first.
constexpr const char* kUiFs = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o_color;
void main() {
    o_color = texture(u_tex, v_uv).bgra;
}
)";

// Counting: every fragment adds one to the red channel.
constexpr const char* kCountFs = R"(#version 300 es
precision mediump float;
out vec4 o_color;
void main() {
    o_color = vec4(1.0 / 255.0, 0.0, 0.0, 0.0);
}
)";

// Returns 0 on failure, a name GL gives to no real shader, with the driver's log in error; the
// failed shader is deleted here, so the caller has nothing to free.
unsigned Compile(GLenum type, const char* src, std::string& error) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// On failure out is left as it was, and whatever was made on the way is deleted again.
bool Link(const char* vs, const char* fs, unsigned& out, std::string& error) {
    const unsigned v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    const unsigned f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return false;
    }
    out = p;
    return true;
}

void Uniform3(int loc, Color c) {
    glUniform3f(loc, c.r, c.g, c.b);
}
void Uniform3(int loc, Vec3 v) {
    glUniform3f(loc, v.x, v.y, v.z);
}

Mat4 Inverse(const Mat4& a) {
    // Cofactors of a general 4x4 matrix; only the sky needs it, once a frame.
    const auto& m = a.m;
    std::array<float, 16> inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row times the first column of cofactors gives the determinant. A matrix that
    // cannot be inverted, its determinant within 1e-12 of zero, yields all zeros instead of
    // infinities.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Mat4 r;
    const float k = std::abs(det) > 1e-12f ? 1.f / det : 0.f;
    for (std::size_t i = 0; i < 16; ++i)
        r.m[i] = inv[i] * k;
    return r;
}

// The sun's square follows the truck in steps of this many shadow-map texels: between two steps
// the static casters' map stays valid.
constexpr float kShadowStepTexels = 64.f;
// The same along the sun's rays, but in metres, since depth has no texels: SunMatrix rounds the
// focus to multiples of it, which moves it by 4 metres at most.
constexpr float kShadowDepthStep = 8.f;

// The sun's view of the ground around `focus`, `half` metres each way.
Mat4 SunMatrix(const SkyLook& sky, Vec3 focus, float half, int size) {
    const Vec3 dir = sky.sun_direction;
    // Looking almost straight down, the world's up would be nearly parallel to the view and could
    // not settle its turn, so z takes its place.
    const Vec3 up = std::abs(dir.y) > 0.95f ? Vec3{0.f, 0.f, 1.f} : Vec3{0.f, 1.f, 0.f};
    // Whole steps of whole texels, so the shadows do not crawl as the truck moves and the
    // static casters' map can be kept.
    const float texel = 2.f * half / static_cast<float>(std::max(size, 1)) * kShadowStepTexels;
    const Mat4 rot = Mat4::LookAlong({}, dir * -1.f, up);
    Vec3 f = rot.TransformPoint(focus);
    // texel is a whole step here: with half 45 and a size of 2048 it is 90 / 2048 * 64 = 2.8125
    // metres, so a focus at 4.0 goes to 2.8125 and one at 4.3 to 5.625.
    f.x = std::round(f.x / texel) * texel;
    f.y = std::round(f.y / texel) * texel;
    // Along the sun's rays too: only the depths change with it, but the kept map is only good
    // for the matrix it was drawn with. A few metres either way fit easily in its depth range.
    f.z = std::round(f.z / kShadowDepthStep) * kShadowDepthStep;
    // The rounded focus ends up 150 metres in front of the sun's eye, about the middle of the
    // depth range of 1 to 300, which leaves room for casters on both sides of it.
    const Mat4 view = Mat4::Translation({-f.x, -f.y, -f.z - 150.f}) * rot;
    return Mat4::Ortho(half, half, 1.f, 300.f) * view;
}

int Loc(unsigned p, const char* name) {
    return glGetUniformLocation(p, name);
}

// Each name is asked of whatever program comes in. One it does not use gives -1, and GL quietly
// ignores setting a uniform there, so DrawWorld can set up the variants with the same code.
void FillLocations(unsigned id, auto& p) {
    p.id = id;
    p.viewproj = Loc(id, "u_viewproj");
    p.light = Loc(id, "u_light");
    p.sun_dir = Loc(id, "u_sun_dir");
    p.sun_color = Loc(id, "u_sun_color");
    p.amb_sky = Loc(id, "u_amb_sky");
    p.amb_ground = Loc(id, "u_amb_ground");
    p.eye = Loc(id, "u_eye");
    p.fog_color = Loc(id, "u_fog_color");
    p.fog = Loc(id, "u_fog");
    p.spot_pos = Loc(id, "u_spot_pos");
    p.spot_dir = Loc(id, "u_spot_dir");
    p.spot_col = Loc(id, "u_spot_col");
    p.shadow_map = Loc(id, "u_shadow_map");
    p.retro = Loc(id, "u_retro");
    p.inv_viewproj = Loc(id, "u_inv_viewproj");
    p.zenith = Loc(id, "u_zenith");
    p.horizon = Loc(id, "u_horizon");
    p.tex = Loc(id, "u_tex");
}

// Three rows of the model, then the colour, four floats each. UploadInstances writes them in this
// order and DrawInstances points attributes 2 to 5 at them, so the three must change together.
constexpr int kInstanceFloats = 16;

// How far an instance's mesh may reach from its origin: no mesh leaves its unit cube.
float MeshReach(const Mat4& m) {
    // The lengths of the three scaled axes added up, a bound that holds however the mesh is
    // turned: scales of 2, 1 and 4 give 7. Too large only costs work; too small would drop things
    // still in view.
    float reach = 0.f;
    for (int col = 0; col < 3; ++col)
        reach += std::sqrt(m(0, col) * m(0, col) + m(1, col) * m(1, col) + m(2, col) * m(2, col));
    return reach;
}

// An instance's mesh and placement as one number: the same number next frame means it did not
// move (its colour does not matter to a shadow).
std::uint64_t CasterKey(std::size_t kind, const Mat4& m) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ kind;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            // The bits are taken, not the value: the slightest change gives a new key, and even 0
            // and -0 count as different.
            std::uint32_t bits = 0;
            const float v = m(row, col);
            std::memcpy(&bits, &v, sizeof bits);
            h ^= bits;
            h *= 0x100000001b3ull;
            h ^= h >> 29;
        }
    return h;
}

}  // namespace

// Takes map coordinates of 0 to 1 and widens the rectangle to the texel under them. The far ends
// are exclusive, so 0.5 in a map of 2048 adds 1024 to 1025. Clamping to -1..2 keeps far-off points
// within an int, yet still outside the map for Within to cut away.
void GlRenderer::TexelRect::Add(float u, float v, int size) {
    const float n = static_cast<float>(size);
    const int x = static_cast<int>(std::floor(std::clamp(u, -1.f, 2.f) * n));
    const int y = static_cast<int>(std::floor(std::clamp(v, -1.f, 2.f) * n));
    *this = Union({x, y, x + 1, y + 1});
}

// Empty must stay empty: grown, it would become a small real rectangle where nothing moved.
GlRenderer::TexelRect GlRenderer::TexelRect::Grown(int by) const {
    if (Empty()) return *this;
    return {x0 - by, y0 - by, x1 + by, y1 + by};
}

GlRenderer::TexelRect GlRenderer::TexelRect::Within(int lo, int hi) const {
    return {std::max(x0, lo), std::max(y0, lo), std::min(x1, hi), std::min(y1, hi)};
}

// The smallest rectangle round both. An empty one adds nothing; otherwise its coordinates would
// stretch the result.
GlRenderer::TexelRect GlRenderer::TexelRect::Union(const TexelRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
    if (!ready_) return;
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    glDeleteBuffers(1, &instance_vbo_);
    glDeleteVertexArrays(1, &empty_vao_);
    glDeleteVertexArrays(1, &ui_vao_);
    glDeleteBuffers(1, &ui_vbo_);
    for (const auto& family : lit_)
        for (const Program& p : family)
            glDeleteProgram(p.id);
    glDeleteBuffers(1, &batch_vbo_);
    glDeleteBuffers(1, &batch_ibo_);
    glDeleteVertexArrays(1, &batch_vao_);
    for (unsigned p :
         {glow_.id, count_glow_.id, depth_.id, sky_.id, ui_.id, count_lit_.id, count_sky_.id})
        glDeleteProgram(p);
    glDeleteFramebuffers(1, &scene_fbo_);
    glDeleteFramebuffers(1, &final_fbo_);
    glDeleteFramebuffers(1, &shadow_fbo_);
    for (unsigned rb : {scene_color_, scene_depth_, final_color_, final_depth_})
        glDeleteRenderbuffers(1, &rb);
    glDeleteFramebuffers(1, &still_fbo_);
    glDeleteTextures(1, &shadow_tex_);
    glDeleteTextures(1, &still_tex_);
    glDeleteTextures(1, &ui_tex_);
}

// Compiles the programs first, then makes buffers, meshes and the UI texture; render targets and
// shadow maps wait until Render knows their size. The first failure ends it with a reason in
// error, and only a full run sets ready_, after which another call returns at once.
bool GlRenderer::Init(std::string& error) {
    if (ready_) return true;
    unsigned id = 0;
    // A null fs takes the lit fragment source with the same defines as the vertex source, as the
    // values passed between them must agree. A given one, kCountFs, brings its own version line
    // and goes in as it is.
    auto lit = [&](std::size_t spots, int shadow, int glow, const char* fs, Program& out) {
        // Only the lamps and markers are drawn as instances of meshes.
        const std::string defines = "#version 300 es\n#define SPOTS " + std::to_string(spots) +
                                    "\n#define SHADOW " + std::to_string(shadow) +
                                    "\n#define GLOW " + std::to_string(glow) +
                                    "\n#define BATCHED " + (glow ? "0" : "1") + "\n";
        const std::string vs_text = defines + kLitVs;
        const std::string fs_text = fs ? std::string(fs) : defines + kLitFs;
        if (!Link(vs_text.c_str(), fs_text.c_str(), id, error)) return false;
        FillLocations(id, out);
        return true;
    };
    for (std::size_t spots = 0; spots < lit_.size(); ++spots)
        for (int shadow = 0; shadow < 2; ++shadow)
            if (!lit(spots, shadow, 0, nullptr, lit_[spots][static_cast<std::size_t>(shadow)]))
                return false;
    if (!lit(0, 0, 1, nullptr, glow_)) return false;
    // Counting needs only the coverage, so one variant without lamps or shadow serves for the
    // whole lit family.
    if (!lit(0, 0, 0, kCountFs, count_lit_)) return false;
    if (!lit(0, 0, 1, kCountFs, count_glow_)) return false;
    if (!Link(kDepthVs, kDepthFs, id, error)) return false;
    FillLocations(id, depth_);
    if (!Link(kSkyVs, kSkyFs, id, error)) return false;
    FillLocations(id, sky_);
    if (!Link(kUiVs, kUiFs, id, error)) return false;
    FillLocations(id, ui_);
    if (!Link(kSkyVs, kCountFs, id, error)) return false;
    FillLocations(id, count_sky_);

    glGenBuffers(1, &instance_vbo_);
    glGenVertexArrays(1, &batch_vao_);
    glGenBuffers(1, &batch_vbo_);
    glGenBuffers(1, &batch_ibo_);
    glBindVertexArray(batch_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, batch_vbo_);
    // A vertex array remembers its index buffer, so DrawBatch need bind only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch_ibo_);
    // Position, normal and colour start at floats 0, 3 and 6, the order in which BatchReceivers
    // appends them. Colour uses location 5, as it does for instances, so both forms of the vertex
    // shader share i_color.
    constexpr GLsizei kStride = kBatchFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    glGenVertexArrays(1, &empty_vao_);
    glGenVertexArrays(1, &ui_vao_);
    glGenBuffers(1, &ui_vbo_);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    // Kept in the library's order, so meshes_[k] is the same mesh as library[k] in BatchReceivers.
    for (const MeshData& data : MeshLibrary()) {
        Mesh m;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(sizeof(Vec3)));
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        // The rows and colour advance once per instance, not per corner. Where they start differs
        // from draw to draw, so DrawInstances sets the pointers.
        for (GLuint a = 2; a <= 5; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        m.index_count = static_cast<int>(data.indices.size());
        meshes_.push_back(m);
    }
    glBindVertexArray(0);
    glGenTextures(1, &ui_tex_);
    glBindTexture(GL_TEXTURE_2D, ui_tex_);
    // The UI lies on the output pixel for pixel, so nearest is exact. The default minifying filter
    // would need mipmaps, without which the texture is incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR) {
        error = "the GL ES 3 buffers cannot be made";
        return false;
    }
    ready_ = true;
    return true;
}

// Keeps two framebuffers: the final one has a single sample per pixel and is made at each new
// size, the multisampled scene one only when samples is above 0.
void GlRenderer::EnsureTargets(int w, int h, int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    samples = std::min(samples, static_cast<int>(most));
    // Compared after the driver's limit is applied: otherwise a wish for 8 samples where 4 are the
    // most would rebuild the targets every frame.
    if (w == width_ && h == height_ && samples == samples_) return;
    width_ = w;
    height_ = h;
    samples_ = samples;
    auto storage = [&](unsigned& rb, GLenum format, int n) {
        if (!rb) glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (n > 0) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, format, w, h);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        }
    };
    if (!final_fbo_) glGenFramebuffers(1, &final_fbo_);
    storage(final_color_, GL_RGBA8, 0);
    // Model scenes are drawn straight into the final framebuffer after the resolve, so it needs a
    // depth buffer as well.
    storage(final_depth_, GL_DEPTH_COMPONENT24, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, final_fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, final_color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, final_depth_);
    if (samples > 0) {
        if (!scene_fbo_) glGenFramebuffers(1, &scene_fbo_);
        storage(scene_color_, GL_RGBA8, samples);
        storage(scene_depth_, GL_DEPTH_COMPONENT24, samples);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  scene_color_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  scene_depth_);
    }
}

// New storage holds no useful depths, so both the kept map and the copy made from it are declared
// void; SplitCasters and DrawShadows then see to it that they are made whole. A size of 0 or less
// leaves things as they are.
void GlRenderer::EnsureShadow(int size) {
    if (size == shadow_size_ || size <= 0) return;
    shadow_size_ = size;
    still_valid_ = false;
    moving_base_ = MovingBase::None;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    for (auto [tex, fbo] : {std::pair{&shadow_tex_, &shadow_fbo_}, {&still_tex_, &still_fbo_}})
        MakeShadowMap(size, *tex, *fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

// With comparing switched on, a lookup returns not a depth but whether it passes: 1 where the
// asked depth is at or before the stored one, and, through linear filtering, shares in between at
// a shadow's edge. There is no colour attachment, so colour output is switched off. The new
// framebuffer stays bound, which is why EnsureShadow puts the old one back.
void GlRenderer::MakeShadowMap(int size, unsigned& tex, unsigned& fbo) {
    if (!tex) glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
}

// Lays the glowing things, the still casters and the moving casters end to end in one buffer, kind
// by kind, so SplitCasters must have filled its lists first. The offsets count instances, not
// bytes: with 2 glowing instances of the first kind, the second kind starts at 2, which is byte
// 128.
void GlRenderer::UploadInstances(const WorldFrame& world) {
    instance_data_.clear();
    glow_offset_.assign(kMeshKinds, 0);
    auto put = [this](const Instance& in) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                instance_data_.push_back(in.model(row, col));
        instance_data_.push_back(in.color.r);
        instance_data_.push_back(in.color.g);
        instance_data_.push_back(in.color.b);
        instance_data_.push_back(in.color.a);
    };
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        glow_offset_[k] = instance_data_.size() / kInstanceFloats;
        for (const Instance& in : world.glow[k])
            put(in);
    }
    still_offset_.assign(kMeshKinds, 0);
    moving_offset_.assign(kMeshKinds, 0);
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        still_offset_[k] = instance_data_.size() / kInstanceFloats;
        for (const Instance& in : still_[k])
            put(in);
    }
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        moving_offset_[k] = instance_data_.size() / kInstanceFloats;
        for (const Instance& in : moving_[k])
            put(in);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)),
                 instance_data_.data(), GL_STREAM_DRAW);
}

// Places every receiver's corners in the world here and writes them to one buffer, so each half of
// a pass takes a single draw. The key covers count, placement and colour in list order. If it
// matches, the first and count left in receivers_ still hold, as SplitReceivers refills only the
// lists.
void GlRenderer::BatchReceivers() {
    // The same lists as last frame (a still view, a menu over the world) keep their batch.
    std::uint64_t key = 0x84222325cbf29ce4ull;
    for (const auto& pass : receivers_)
        for (const Receivers& r : pass)
            for (std::size_t k = 0; k < kMeshKinds; ++k) {
                // Count and kind go in ahead of the instances, so moving one from the end of a
                // list to the start of the next changes the key.
                key = (key ^ (r.lists[k].size() + k)) * 0x100000001b3ull;
                for (const Instance& in : r.lists[k]) {
                    key ^= CasterKey(k, in.model);
                    for (const float c : {in.color.r, in.color.g, in.color.b, in.color.a}) {
                        std::uint32_t bits = 0;
                        std::memcpy(&bits, &c, sizeof bits);
                        key = (key ^ bits) * 0x100000001b3ull;
                    }
                }
            }
    if (batch_valid_ && key == batch_key_) return;
    batch_key_ = key;
    batch_valid_ = true;
    batch_vertices_.clear();
    batch_indices_.clear();
    const auto& library = MeshLibrary();
    for (auto& pass : receivers_)
        for (Receivers& r : pass) {
            r.first = batch_indices_.size();
            for (std::size_t k = 0; k < kMeshKinds; ++k) {
                const MeshData& mesh = library[k];
                for (const Instance& in : r.lists[k]) {
                    const Mat4& m = in.model;
                    // Normals go by the cofactors of the model's turn and scale: its inverse
                    // transposed, up to a factor the normalising takes away (but its sign).
                    const float c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
                    const float c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
                    const float c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
                    const float c10 = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
                    const float c11 = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
                    const float c12 = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
                    const float c20 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
                    const float c21 = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
                    const float c22 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
                    const float det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
                    // A mirrored model has a negative determinant, and its cofactors turn normals
                    // the wrong way round. With scales -1, 1, 1 they are 1, -1, -1, while the
                    // inverse transposed is -1, 1, 1: the sign puts that right.
                    const float sign = det < 0.f ? -1.f : 1.f;
                    // Mesh indices start at 0, so they are moved up by the corners already in the
                    // batch: index 3 of a mesh that follows 24 corners becomes 27. They are
                    // widened to 32 bits, as a batch can outgrow 16.
                    const auto base =
                        static_cast<std::uint32_t>(batch_vertices_.size() / kBatchFloats);
                    for (const MeshVertex& v : mesh.vertices) {
                        const Vec3 p = v.position;
                        const Vec3 n = v.normal;
                        const Vec3 w = Normalize({(c00 * n.x + c01 * n.y + c02 * n.z) * sign,
                                                  (c10 * n.x + c11 * n.y + c12 * n.z) * sign,
                                                  (c20 * n.x + c21 * n.y + c22 * n.z) * sign});
                        batch_vertices_.insert(
                            batch_vertices_.end(),
                            {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                             m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                             m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3), w.x, w.y, w.z,
                             in.color.r, in.color.g, in.color.b, in.color.a});
                    }
                    for (const std::uint16_t i : mesh.indices)
                        batch_indices_.push_back(base + i);
                }
            }
            r.count = batch_indices_.size() - r.first;
        }
    // With a vertex array bound, the index buffer below would be recorded into it; with none
    // bound, a mesh's own indices stay untouched.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, batch_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_vertices_.size() * sizeof(float)),
                 batch_vertices_.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch_ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(batch_indices_.size() * sizeof(std::uint32_t)),
                 batch_indices_.data(), GL_STREAM_DRAW);
}

// Draws with whatever program is in use. The offset is in bytes: a first of 300 starts at 1200.
void GlRenderer::DrawBatch(const Receivers& r) {
    if (r.count == 0) return;
    glBindVertexArray(batch_vao_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(r.first * sizeof(std::uint32_t)));
    ++stats_.draw_calls;
    stats_.triangles += static_cast<long>(r.count / 3);
}

// One instanced draw for each kind that has instances, with the program already in use. The lists
// must be those UploadInstances wrote at these offsets, as only their sizes are read here.
void GlRenderer::DrawInstances(const std::vector<Instance>* lists,
                               const std::vector<std::size_t>& offsets) {
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        const auto count = static_cast<GLsizei>(lists[k].size());
        if (count == 0) continue;
        const Mesh& m = meshes_[k];
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
        const std::size_t base = offsets[k] * kInstanceFloats * sizeof(float);
        // OpenGL ES 3.0 has no argument for a first instance, so the attributes are pointed at it
        // instead: offset 10 is byte 640, with the rows at 640, 656 and 672 and the colour at 688.
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                  reinterpret_cast<const void*>(base + a * 4 * sizeof(float)));
        glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_SHORT, nullptr, count);
        ++stats_.draw_calls;
        stats_.triangles += static_cast<long>(m.index_count / 3) * count;
    }
}

// Fills receivers_ from the solid, shiny and flat lists, each split into what may touch the sun's
// square (index 1) and what cannot (index 0). A null light means no shadows: everything in view
// goes to the plain half.
void GlRenderer::SplitReceivers(const WorldFrame& world, const Mat4& viewproj, const Mat4* light,
                                float half) {
    // The view's six planes, pointing inwards, from the rows of its matrix.
    std::array<std::array<float, 4>, 6> planes{};
    for (int i = 0; i < 3; ++i)
        for (int side = 0; side < 2; ++side) {
            auto& pl = planes[static_cast<std::size_t>(i * 2 + side)];
            const float sgn = side ? -1.f : 1.f;
            // A point is inside when its clip x, y and z lie between -w and w, so w + x and w - x
            // must both be at least 0, and so on: row 3 plus and minus each other row.
            for (int c = 0; c < 4; ++c)
                pl[static_cast<std::size_t>(c)] = viewproj(3, c) + sgn * viewproj(i, c);
            // At unit length a plane's value is a distance in metres and can be held against an
            // instance's reach: with reach 7, a centre 5 outside is kept and one 8 outside is
            // dropped.
            const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            for (float& v : pl)
                v /= std::max(len, 1e-12f);
        }
    // What lies wholly outside the view is not sent: the driver would place and clip every
    // corner of it on the game's thread first.
    auto in_view = [&](const Mat4& m, float reach) {
        // Something beyond a corner of the view may pass all six tests; it costs a little work but
        // leaves no hole in the picture.
        for (const auto& pl : planes)
            if (pl[0] * m(0, 3) + pl[1] * m(1, 3) + pl[2] * m(2, 3) + pl[3] < -reach) return false;
        return true;
    };
    const std::array<const std::array<std::vector<Instance>, kMeshKinds>*, kReceiverPasses> from{
        &world.solid, &world.shiny, &world.flat};
    std::vector<Instance> cut_sunlit, cut_plain;
    for (std::size_t pass = 0; pass < kReceiverPasses; ++pass) {
        auto& sunlit = receivers_[pass][1].lists;
        auto& plain = receivers_[pass][0].lists;
        for (std::size_t k = 0; k < kMeshKinds; ++k) {
            sunlit[k].clear();
            plain[k].clear();
            for (const Instance& in : (*from[pass])[k]) {
                const Mat4& m = in.model;
                // A slab of ground that touched the sun's square anywhere would pay for the shadow
                // lookup everywhere, so it is cut first and its pieces are tested against the view
                // one by one.
                if (light && k == static_cast<std::size_t>(MeshKind::Ground)) {
                    cut_sunlit.clear();
                    cut_plain.clear();
                    if (CutGroundBySunSquare(in, *light, cut_sunlit, cut_plain)) {
                        for (const Instance& piece : cut_sunlit)
                            if (in_view(piece.model, MeshReach(piece.model)))
                                sunlit[k].push_back(piece);
                        for (const Instance& piece : cut_plain)
                            if (in_view(piece.model, MeshReach(piece.model)))
                                plain[k].push_back(piece);
                        continue;
                    }
                }
                const float reach = MeshReach(m);
                if (!in_view(m, reach)) continue;
                if (!light) {
                    plain[k].push_back(in);
                    continue;
                }
                const Vec3 at = light->TransformPoint({m(0, 3), m(1, 3), m(2, 3)});
                // In the sun's view the square runs from -1 to 1, and half metres make 1: at half
                // 45, a reach of 9 puts the limit at 1.2. Whatever might touch the square counts
                // as sunlit, since the shadowed program is right on both sides of its edge and the
                // plain one is not.
                const float edge = 1.f + reach / half;
                const bool outside = std::abs(at.x) > edge || std::abs(at.y) > edge;
                (outside ? plain : sunlit)[k].push_back(in);
            }
        }
    }
}

// Cuts a slab into up to nine pieces along the box round the sun's square, the middle one to
// sunlit and the rest to plain. False means it was not cut and nothing was added, so the caller
// must place the slab whole.
bool CutGroundBySunSquare(const Instance& ground, const Mat4& light, std::vector<Instance>& sunlit,
                          std::vector<Instance>& plain) {
    const Mat4& m = ground.model;
    // Only a level, unturned slab is cut: its top is a rectangle of the ground plane.
    if (m(0, 1) != 0.f || m(0, 2) != 0.f || m(1, 0) != 0.f || m(1, 2) != 0.f || m(2, 0) != 0.f ||
        m(2, 1) != 0.f)
        return false;
    // The slab's mesh reaches half a unit up from its origin, so one centred at -0.5 and 1 thick
    // has its top at 0.
    const float top = m(1, 3) + 0.5f * m(1, 1);
    // Where the sun's square meets that plane: its x and y there are linear in the world's x
    // and z, so each corner of the square is one small solve.
    const float a = light(0, 0), b = light(0, 2), c = light(0, 1) * top + light(0, 3);
    const float d = light(1, 0), e = light(1, 2), f = light(1, 1) * top + light(1, 3);
    const float det = a * e - b * d;
    // Close to 0 the sun's rays run along the ground, and the square has no usable outline on it.
    if (std::abs(det) < 1e-6f) return false;
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
    for (const float lx : {-1.f, 1.f})
        for (const float ly : {-1.f, 1.f}) {
            // Cramer's rule for a*x + b*z = lx - c and d*x + e*z = ly - f. The square may lie
            // turned on the ground, so the box round its four corners is taken; the middle piece
            // then holds the square and perhaps some ground beyond it.
            const float x = (e * (lx - c) - b * (ly - f)) / det;
            const float z = (-d * (lx - c) + a * (ly - f)) / det;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            z0 = std::min(z0, z);
            z1 = std::max(z1, z);
        }
    const float gx0 = m(0, 3) - 0.5f * std::abs(m(0, 0)), gx1 = m(0, 3) + 0.5f * std::abs(m(0, 0));
    const float gz0 = m(2, 3) - 0.5f * std::abs(m(2, 2)), gz1 = m(2, 3) + 0.5f * std::abs(m(2, 2));
    // Limits outside the slab fall back onto its edge. A slab from -100 to 100 and a box from -40
    // to 60 give widths of 60, 100 and 40; a box from 120 to 200 gives 200, 0 and 0, which leaves
    // the middle piece out.
    const std::array<float, 4> xs{gx0, std::clamp(x0, gx0, gx1), std::clamp(x1, gx0, gx1), gx1};
    const std::array<float, 4> zs{gz0, std::clamp(z0, gz0, gz1), std::clamp(z1, gz0, gz1), gz1};
    // Three by three pieces meeting edge to edge, no corner on another's side, and each a
    // little over its neighbours so no crack opens between them: where they overlap they are
    // outside the square, and both programs give the same colour there.
    constexpr float kOverlap = 0.05f;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const float w = xs[i + 1] - xs[i];
            const float l = zs[j + 1] - zs[j];
            if (w <= 0.f || l <= 0.f) continue;
            Instance piece = ground;
            piece.model = Mat4::Pose({xs[i] + 0.5f * w, m(1, 3), zs[j] + 0.5f * l}, {},
                                     {w + kOverlap, m(1, 1), l + kOverlap});
            (i == 1 && j == 1 ? sunlit : plain).push_back(piece);
        }
    return true;
}

// Sorts the solid casters by whether the previous call had one with the same mesh and placement. A
// thing that comes to rest is moving on the call it arrives and still from the next, when the kept
// map is drawn once more to include it. Returns whether that map must be redrawn.
bool GlRenderer::SplitCasters(const WorldFrame& world, const Mat4& light, float half) {
    caster_keys_.clear();
    moving_rect_ = {};
    const int size = shadow_size_;
    // The light goes in first, under a kind no mesh has: a map drawn with another matrix is of no
    // use.
    std::uint64_t key = CasterKey(kMeshKinds, light);
    std::size_t still_count = 0;
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        still_[k].clear();
        moving_[k].clear();
        for (const Instance& in : world.solid[k]) {
            const Mat4& m = in.model;
            const float reach = MeshReach(m);
            const Vec3 at = light.TransformPoint({m(0, 3), m(1, 3), m(2, 3)});
            const float edge = 1.f + reach / half;
            // The sun's rays run along the map's depth, so what lies beside the square casts no
            // shadow into it.
            if (std::abs(at.x) > edge || std::abs(at.y) > edge) continue;
            const std::uint64_t h = CasterKey(k, m);
            caster_keys_.push_back(h);
            if (std::binary_search(last_caster_keys_.begin(), last_caster_keys_.end(), h)) {
                still_[k].push_back(in);
                // Added up, so the order of the lists does not matter, and two equal casters do
                // not cancel as they would with an exclusive or.
                key += h * 0x9e3779b97f4a7c15ull;
                ++still_count;
            } else {
                moving_[k].push_back(in);
                // The box round the caster, taken from -1..1 to 0..1: centred, with r 0.1, it
                // spans 0.45 to 0.55, which is texels 921 to 1126 of 2048. Two opposite corners
                // are enough.
                const float r = reach / half;
                moving_rect_.Add((at.x - r) * 0.5f + 0.5f, (at.y - r) * 0.5f + 0.5f, size);
                moving_rect_.Add((at.x + r) * 0.5f + 0.5f, (at.y + r) * 0.5f + 0.5f, size);
            }
        }
    }
    // Sorted for the next call's binary search; the swap also hands the old list's memory on to be
    // refilled.
    std::sort(caster_keys_.begin(), caster_keys_.end());
    std::swap(caster_keys_, last_caster_keys_);
    key += still_count;
    // With nothing still the kept map is not drawn, so a later call must not take it for good.
    if (still_count == 0) {
        still_valid_ = false;
        return false;
    }
    const bool redraw = !still_valid_ || key != still_key_;
    still_key_ = key;
    still_valid_ = true;
    return redraw;
}

// Leaves in shadow_read_ the map the lit passes are to use: the kept map itself if something is
// still and nothing moves, otherwise the second map, a copy of it with the moving casters added.
// With no casters at all the second map is cleared of them and everything is in the sun.
void GlRenderer::DrawShadows(bool redraw_still, const Mat4& light) {
    auto any = [](const std::array<std::vector<Instance>, kMeshKinds>& lists) {
        return std::any_of(lists.begin(), lists.end(), [](const auto& l) { return !l.empty(); });
    };
    const bool still = any(still_);
    const bool moving = any(moving_);
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    const int size = shadow_size_;
    glViewport(0, 0, size, size);
    // Clearing obeys the scissor box, so it is off until the casters are drawn: the kept map must
    // be cleared out to its edge texels.
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Pushes the stored depths a little away from the sun, more so on slanting faces, so a lit
    // face does not shadow itself.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.f);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glUseProgram(depth_.id);
    glUniformMatrix4fv(depth_.light, 1, GL_FALSE, light.m.data());
    // Casters never reach the map's outermost texels: clamped to them, a lookup beyond the
    // sun's square finds nothing in front and is lit, with no test in the shader.
    glScissor(1, 1, size - 2, size - 2);
    // Drawn only when SplitCasters found a change. The second map was copied from the old one,
    // hence MovingBase::None: it is copied anew in full when next needed.
    if (still && redraw_still) {
        glBindFramebuffer(GL_FRAMEBUFFER, still_fbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        DrawInstances(still_.data(), still_offset_);
        glDisable(GL_SCISSOR_TEST);
        ++stats_.static_shadow_draws;
        moving_base_ = MovingBase::None;
    }
    if (still && !moving) {
        shadow_read_ = still_tex_;
    } else {
        // What moves goes onto a copy of the kept map. The copy is made whole only when the
        // kept map changed; otherwise only where the moving casters were last frame and are
        // now is put back, a few texels of a large map.
        const TexelRect now = moving_rect_.Grown(2).Within(1, size - 1);
        // Where the second map already rests on the right base, only the old and new places of the
        // moving casters are restored: 96 to 136 before and 100 to 140 now give 96 to 140. Another
        // base, as when the last still caster has gone, means the whole map.
        const MovingBase base = still ? MovingBase::Still : MovingBase::Empty;
        const TexelRect restore =
            moving_base_ == base ? now.Union(moving_dirty_) : TexelRect{0, 0, size, size};
        moving_base_ = base;
        moving_dirty_ = now;
        if (!restore.Empty()) {
            if (still) {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, still_fbo_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo_);
                // The blit obeys the scissor box too, which is off here. Both maps share size and
                // depth format, as copying depth demands.
                glBlitFramebuffer(restore.x0, restore.y0, restore.x1, restore.y1, restore.x0,
                                  restore.y0, restore.x1, restore.y1, GL_DEPTH_BUFFER_BIT,
                                  GL_NEAREST);
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
                glEnable(GL_SCISSOR_TEST);
                glScissor(restore.x0, restore.y0, restore.x1 - restore.x0, restore.y1 - restore.y0);
                glClear(GL_DEPTH_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        if (!now.Empty()) {
            glEnable(GL_SCISSOR_TEST);
            // Drawing is held to the rectangle that is restored next time, so nothing drawn now
            // can be left behind; it also stays off the edge texels.
            glScissor(now.x0, now.y0, now.x1 - now.x0, now.y1 - now.y0);
            DrawInstances(moving_.data(), moving_offset_);
            glDisable(GL_SCISSOR_TEST);
        }
        shadow_read_ = shadow_tex_;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(fbo));
}

// Draws one scene into a rectangle of the bound framebuffer, y counted from the bottom. The order
// matters: casters and receivers are split before the uploads that read their lists, and the
// shadow maps are drawn before the viewport is set, as they change it. Render calls it for the
// world and again for each model, so it sets up its own state each time.
void GlRenderer::DrawWorld(const WorldFrame& world, int x, int y, int w, int h) {
    const CameraView& cam = world.camera;
    CameraView c = cam;
    c.aspect = static_cast<float>(w) / static_cast<float>(std::max(h, 1));
    const Mat4 viewproj = c.Projection() * c.View();
    const int shadow = world.sky.sun_up ? world.quality.shadow_size : 0;
    // A showroom's square is 16 metres across instead of 90, so its shadows are over five times
    // finer: at 2048 texels, under 1 centimetre each instead of about 4.4.
    const float shadow_half = cam.kind == CameraView::Kind::Showroom ? 8.f : 45.f;
    Mat4 light;
    bool redraw_still = false;
    if (shadow > 0) {
        EnsureShadow(shadow);
        light = SunMatrix(world.sky, cam.focus, shadow_half, shadow);
        redraw_still = SplitCasters(world, light, shadow_half);
    } else {
        // Emptied, or UploadInstances would send the last scene's casters.
        for (std::size_t k = 0; k < kMeshKinds; ++k) {
            still_[k].clear();
            moving_[k].clear();
        }
    }
    SplitReceivers(world, viewproj, shadow > 0 ? &light : nullptr, shadow_half);
    UploadInstances(world);
    BatchReceivers();
    if (shadow > 0) DrawShadows(redraw_still, light);
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // This too stays inside the scissor box, so a model drawn over the UI leaves the depths
    // elsewhere alone. Colour is not cleared, as the sky fills what the scene leaves open.
    glClear(GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Lamps beyond the limit are dropped and the first ones kept. Without shadows lit and plain
    // are the same program, which the comparison of addresses below notices.
    const std::size_t n = std::min(world.spots.size(), kMaxSpots);
    const Program& lit = count_shading_ ? count_lit_ : lit_[n][shadow > 0 ? 1 : 0];
    const Program& plain = count_shading_ ? count_lit_ : lit_[n][0];
    // From the sun's -1..1 cube into its map's 0..1 square.
    const Mat4 light_map = Mat4::Pose({0.5f, 0.5f, 0.5f}, {}, {0.5f, 0.5f, 0.5f}) * light;
    // Room for four lamps of four floats, the size of the shader's arrays, with the range and the
    // two cone cosines in the fourth place. Unused ones stay 0.
    float pos[16] = {}, dir[16] = {}, col[16] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const SpotLight& s = world.spots[i];
        const float p4[4] = {s.position.x, s.position.y, s.position.z, s.range};
        const float d4[4] = {s.direction.x, s.direction.y, s.direction.z, s.cos_outer};
        const float c4[4] = {s.color.r, s.color.g, s.color.b, s.cos_inner};
        std::memcpy(pos + i * 4, p4, sizeof p4);
        std::memcpy(dir + i * 4, d4, sizeof d4);
        std::memcpy(col + i * 4, c4, sizeof c4);
    }
    auto use = [&](const Program& p) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.viewproj, 1, GL_FALSE, viewproj.m.data());
        glUniformMatrix4fv(p.light, 1, GL_FALSE, light_map.m.data());
        Uniform3(p.sun_dir, world.sky.sun_direction);
        Uniform3(p.sun_color, world.sky.sun_color);
        Uniform3(p.amb_sky, world.sky.ambient_sky);
        Uniform3(p.amb_ground, world.sky.ambient_ground);
        Uniform3(p.eye, cam.eye);
        Uniform3(p.fog_color, world.sky.fog);
        // Fog starts at 0.55 of the far plane and is full at 0.98: with a far plane of 1000
        // metres, from 550 to 980, so straight ahead things are lost in it before they are cut
        // off.
        glUniform2f(p.fog, cam.far_plane * 0.55f, cam.far_plane * 0.98f);
        glUniform4fv(p.spot_pos, 4, pos);
        glUniform4fv(p.spot_dir, 4, dir);
        glUniform4fv(p.spot_col, 4, col);
        glUniform1i(p.shadow_map, 0);
        glUniform1f(p.retro, 0.f);
    };
    // A program keeps its uniforms: each is set up once, and only the reflectors' switch
    // changes between the passes.
    use(plain);
    if (&lit != &plain) use(lit);
    if (count_shading_) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadow > 0 ? shadow_read_ : 0);
    // Every mesh is closed and wound by its normals: faces turned away are never seen. The
    // game's axes are left-handed, so a face wound counter-clockwise shows clockwise on screen.
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    // Each list twice: what may lie in the sun's square with the shadow lookup, the rest
    // without it, the same picture for half a pixel's cost out there.
    auto receivers = [&](std::size_t pass, float retro) {
        for (int sun = 1; sun >= 0; --sun) {
            const Program& p = sun ? lit : plain;
            glUseProgram(p.id);
            glUniform1f(p.retro, retro);
            DrawBatch(receivers_[pass][static_cast<std::size_t>(sun)]);
        }
    };
    receivers(kSolidPass, 0.f);
    // Reflectors and road lines, before the surfaces they lie on.
    receivers(kShinyPass, 1.f);
    // The flat ground after what stands on it, so less of it is shaded.
    receivers(kFlatPass, 0.f);
    glDisable(GL_CULL_FACE);
    // The sky last, behind everything: only where nothing was drawn is it shaded.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    const Program& sky = count_shading_ ? count_sky_ : sky_;
    glUseProgram(sky.id);
    const Mat4 inv = Inverse(viewproj);
    glUniformMatrix4fv(sky.inv_viewproj, 1, GL_FALSE, inv.m.data());
    Uniform3(sky.eye, cam.eye);
    Uniform3(sky.zenith, world.sky.zenith);
    Uniform3(sky.horizon, world.sky.horizon);
    Uniform3(sky.sun_dir, world.sky.sun_direction);
    // With the sun down the same disc and glow are drawn in a fixed pale colour at sun_direction.
    Uniform3(sky.sun_color,
             world.sky.sun_up ? world.sky.sun_color : Color{0.5f, 0.55f, 0.65f, 1.f});
    glBindVertexArray(empty_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;

    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    use(count_shading_ ? count_glow_ : glow_);
    // Lamps and markers: self-lit and see-through, over the solid world.
    glEnable(GL_BLEND);
    if (!count_shading_) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Tested against the solid world but not stored, so one lamp does not hide another behind it.
    // Culling is off by now, so both sides of each are drawn.
    glDepthMask(GL_FALSE);
    DrawInstances(world.glow.data(), glow_offset_);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}

// Lays one raster over the bound framebuffer. Render calls it for the UI and again for the
// overlay, through the same texture: texels left from before do no harm, as only tiles uploaded in
// this call get a quad.
void GlRenderer::DrawLayer(const Raster& layer) {
    // Only the tiles the UI drew on are uploaded and laid over the picture, in runs along
    // each row of tiles.
    glBindTexture(GL_TEXTURE_2D, ui_tex_);
    if (layer.width() != ui_w_ || layer.height() != ui_h_) {
        ui_w_ = layer.width();
        ui_h_ = layer.height();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ui_w_, ui_h_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The row length and the skips let GL pick a rectangle out of the full-width picture, with no
    // copy made of it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, ui_w_);
    ui_quads_.clear();
    const int t = Raster::kTile;
    const auto fw = static_cast<float>(ui_w_);
    const auto fh = static_cast<float>(ui_h_);
    for (int ty = 0; ty < layer.tiles_y(); ++ty) {
        for (int tx = 0; tx < layer.tiles_x();) {
            if (!layer.TileDrawn(tx, ty)) {
                ++tx;
                continue;
            }
            // Drawn tiles side by side become one upload and one quad: tiles 2, 3 and 4 make a run
            // with end at 5.
            int end = tx;
            while (end < layer.tiles_x() && layer.TileDrawn(end, ty))
                ++end;
            const int x0 = tx * t;
            const int y0 = ty * t;
            const int x1 = std::min(end * t, ui_w_);
            const int y1 = std::min(y0 + t, ui_h_);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, y0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                            layer.pixels());
            stats_.ui_pixels += static_cast<long>(x1 - x0) * (y1 - y0);
            // Texture rows run from the top of the picture; GL's y from the bottom.
            const float u0 = static_cast<float>(x0) / fw;
            const float u1 = static_cast<float>(x1) / fw;
            const float v0 = static_cast<float>(y0) / fh;
            const float v1 = static_cast<float>(y1) / fh;
            // From 0..1 to clip space, with y turned over: a top at v 0.25 becomes 0.5, and v 1
            // becomes -1, the bottom.
            const float px0 = u0 * 2.f - 1.f;
            const float px1 = u1 * 2.f - 1.f;
            const float py0 = 1.f - v0 * 2.f;
            const float py1 = 1.f - v1 * 2.f;
            const float quad[6][4] = {{px0, py0, u0, v0}, {px1, py0, u1, v0}, {px1, py1, u1, v1},
                                      {px0, py0, u0, v0}, {px1, py1, u1, v1}, {px0, py1, u0, v1}};
            for (const auto& v : quad)
                ui_quads_.insert(ui_quads_.end(), v, v + 4);
            tx = end;
        }
    }
    // These settings belong to the context, not the texture: left set, a later upload would read
    // from the wrong place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    if (ui_quads_.empty()) return;
    // DrawWorld may have left a smaller viewport, but the quads are placed on the whole output.
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_.id);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(ui_.tex, 0);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_quads_.size() * sizeof(float)),
                 ui_quads_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ui_quads_.size() / 4));
    ++stats_.draw_calls;
    glDisable(GL_BLEND);
}

// The world comes first, resolved to single samples, then the UI, the models over it and the
// overlay over them. stats_ starts from zero and gathers the whole frame. Afterwards frame_fbo_
// names where the picture is, for Present and ReadPicture.
void GlRenderer::Render(const WorldFrame& world, const std::vector<WorldFrame>& models,
                        const Painter& ui, Color backdrop) {
    stats_ = {};
    const Viewport& vp = ui.viewport();
    const int w = vp.out_w;
    const int h = vp.out_h;
    int samples = world.has_world || !models.empty() ? world.quality.msaa : 0;
    if (count_shading_) samples = 0;  // a sample each would count a pixel more than once
    EnsureTargets(w, h, world.has_world ? samples : 0);
    const bool msaa = samples_ > 0;
    // With equal sizes, no multisampling and no counting the picture is drawn straight into the
    // framebuffer given to DrawInto, which spares the copy in Present. Otherwise it goes to the
    // final framebuffer.
    const bool direct = direct_w_ == w && direct_h_ == h && !msaa && !count_shading_;
    frame_fbo_ = direct ? direct_fbo_ : final_fbo_;
    auto scene_target = [&] { glBindFramebuffer(GL_FRAMEBUFFER, msaa ? scene_fbo_ : frame_fbo_); };
    scene_target();
    glDisable(GL_SCISSOR_TEST);
    if (count_shading_) {
        glClearColor(0.f, 0.f, 0.f, 0.f);
    } else {
        glClearColor(backdrop.r, backdrop.g, backdrop.b, 1.f);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The canvas' place in the output, counted from the bottom as GL does.
    const int cx = static_cast<int>(std::lround(vp.offset_x));
    // The margins above and below are equal, so the offset from the top serves from the bottom
    // too.
    const int cy = static_cast<int>(std::lround(vp.offset_y));
    const int cw = static_cast<int>(std::lround(vp.canvas_w * vp.scale));
    const int ch = static_cast<int>(std::lround(vp.canvas_h * vp.scale));
    if (world.has_world) DrawWorld(world, cx, cy, cw, ch);
    // Must come before the UI, whose colours would end up in the sums.
    if (count_shading_) CountFragments();
    // Resolving needs equal rectangles on both sides. It comes before the UI and the models, which
    // are drawn with a single sample per pixel.
    auto resolve = [&] {
        if (!msaa) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_fbo_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
    };
    resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
    DrawLayer(ui.raster());
    for (const WorldFrame& m : models) {
        const PixelRect px = vp.ToPixels(m.area);
        const int x = static_cast<int>(std::lround(px.x));
        // Pixels count from the top and GL from the bottom, so the model's lower edge is taken: in
        // 1080 rows, a top of 100 and a height of 300 give y 680.
        const int y = h - static_cast<int>(std::lround(px.y + px.h));
        DrawWorld(m, x, y, static_cast<int>(std::lround(px.w)),
                  static_cast<int>(std::lround(px.h)));
    }
    if (const Raster* top = ui.overlay()) DrawLayer(*top);
    glBindVertexArray(0);
}

// kCountFs adds 1/255, one step of an 8-bit channel, for each fragment, so a red byte is the
// number of fragments its pixel took, up to 255. It reads the final framebuffer, where Render
// draws while counting, since that rules out both multisampling and direct drawing.
void GlRenderer::CountFragments() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) *
                                   static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, final_fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    long sum = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        sum += rgba[i];
    stats_.world_fragments = sum;
}

// Only notes the target; Render uses it from the next frame on, if the size equals the painter's
// output.
void GlRenderer::DrawInto(unsigned framebuffer, int w, int h) {
    direct_fbo_ = framebuffer;
    direct_w_ = w;
    direct_h_ = h;
}

// Returns only when GL has carried out everything asked of it so far.
void GlRenderer::Finish() {
    glFinish();
}

// Copies the last frame to a framebuffer, stretching it if the sizes differ; a width or height of
// 0 or less means the frame's own size. If Render already drew into that framebuffer at this size,
// there is nothing to copy.
void GlRenderer::Present(unsigned framebuffer, int out_w, int out_h) {
    if (out_w <= 0 || out_h <= 0) {
        out_w = width_;
        out_h = height_;
    }
    if (frame_fbo_ == framebuffer && out_w == width_ && out_h == height_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    const bool same = out_w == width_ && out_h == height_;
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, out_w, out_h, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, final_fbo_);
}

// Reads from wherever the last frame was drawn, which may be the framebuffer given to DrawInto, so
// it must come before that one is drawn on again. Without a finished Init or a first Render the
// picture is empty.
Picture GlRenderer::ReadPicture() const {
    if (!ready_ || width_ <= 0 || height_ <= 0) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) *
                                   static_cast<std::size_t>(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Picture pic(width_, height_);
    // GL returns the bottom row first: in 600 rows, y 0 comes from row 599. Opacity is dropped.
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(height_ - 1 - y) *
                                                    static_cast<std::size_t>(width_) * 4;
        for (int x = 0; x < width_; ++x)
            pic.Set(x, y, {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
    }
    return pic;
}

}  // namespace haul::frontend
