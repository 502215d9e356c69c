// The 3D view on OpenGL ES 3.0: the meshes in vertex buffers, drawn instanced (one call per
// mesh kind and pass), one shader family lit by the sun, the sky's ambient light and up to
// four spot lights, with distance fog and a sun shadow map; then the UI layers laid over it.
// Needs a current GL ES 3 context (the window's, or the headless one of gl_context.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/paint/painter.h"
#include "frontend/paint/picture.h"
#include "frontend/render/world_scene.h"

namespace haul::frontend {

struct RenderStats {
    int draw_calls = 0;
    long triangles = 0;
    // Pixels the UI layers laid over the picture, and, while shading is counted, the
    // fragments the 3D view ran its shaders for (every pass, the sky included).
    long ui_pixels = 0;
    long world_fragments = 0;
    // Times the static casters' shadow map was drawn this frame (0 when the kept one served).
    int static_shadow_draws = 0;
};

// Cuts a level, unturned slab of ground (a box mesh) into the piece under the sun's square, the
// part of the world `light` maps into -1..1 across, added to `sunlit`, and the pieces around
// it, added to `plain`; false, adding nothing, when the slab is turned or tilted.
bool CutGroundBySunSquare(const Instance& ground, const Mat4& light, std::vector<Instance>& sunlit,
                          std::vector<Instance>& plain);

class GlRenderer {
  public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Builds the shaders and buffers on the current context; false with a reason.
    bool Init(std::string& error);
    bool ready() const { return ready_; }

    // One frame at the output's size: the world (or the backdrop when none runs), the UI, the
    // showroom's models between the UI's two layers.
    void Render(const WorldFrame& world, const std::vector<WorldFrame>& models, const Painter& ui,
                Color backdrop);
    // Waits until the driver has drawn everything asked of it (for timing).
    void Finish();
    // Copies the finished frame into a framebuffer (0: the window's), scaled to `out_w` x
    // `out_h` when given: a frame drawn smaller than a large window fills it. Nothing to copy
    // when the frame was drawn straight into it.
    void Present(unsigned framebuffer, int out_w = 0, int out_h = 0);
    // Frames of `w` x `h` with no multisampling are drawn straight into `framebuffer` (the
    // window's, which must have a depth buffer) instead of the renderer's own: a whole-screen
    // copy per frame saved. Any other frame is drawn as before and copied by Present.
    void DrawInto(unsigned framebuffer, int w, int h);
    // The finished frame as a picture, top row first.
    Picture ReadPicture() const;
    const RenderStats& stats() const { return stats_; }
    // For measuring: the 3D view's fragments are counted instead of coloured (the picture is
    // then meaningless), at the price of reading the frame back.
    void SetCountShading(bool on) { count_shading_ = on; }

  private:
    struct Receivers;
    // Texels [x0, x1) x [y0, y1) of a shadow map; empty when x0 >= x1 or y0 >= y1.
    struct TexelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool Empty() const { return x0 >= x1 || y0 >= y1; }
        // Takes in a point given in 0..1 of a map `size` texels wide.
        void Add(float u, float v, int size);
        TexelRect Grown(int by) const;
        TexelRect Within(int lo, int hi) const;
        TexelRect Union(const TexelRect& o) const;
    };
    struct Mesh {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int index_count = 0;
    };
    struct Program {
        unsigned id = 0;
        int viewproj = -1, light = -1, sun_dir = -1, sun_color = -1, amb_sky = -1, amb_ground = -1,
            eye = -1, fog_color = -1, fog = -1, spot_pos = -1, spot_dir = -1, spot_col = -1,
            shadow_map = -1, retro = -1, inv_viewproj = -1, zenith = -1, horizon = -1, tex = -1;
    };
    void EnsureTargets(int w, int h, int samples);
    void EnsureShadow(int size);
    // Splits the world's shadow casters into those that stood still since the last frame and
    // the rest, leaving out what lies outside the sun's square; true when the still ones'
    // shadow map has to be drawn again.
    bool SplitCasters(const WorldFrame& world, const Mat4& light, float half);
    void DrawShadows(bool redraw_still, const Mat4& light);
    // Sorts the lit lists that reach into the view by whether they may reach into the sun's
    // square (`light` null: no shadows, none does). A lookup outside it always finds sun, and
    // on a software rasteriser it is about half of what a pixel costs.
    void SplitReceivers(const WorldFrame& world, const Mat4& viewproj, const Mat4* light,
                        float half);
    void MakeShadowMap(int size, unsigned& tex, unsigned& fbo);
    void DrawWorld(const WorldFrame& world, int x, int y, int w, int h);
    void DrawInstances(const std::vector<Instance>* lists, const std::vector<std::size_t>& offsets);
    void UploadInstances(const WorldFrame& world);
    // Builds (or keeps) the batch of the lit lists and uploads it.
    void BatchReceivers();
    void DrawBatch(const Receivers& r);
    void DrawLayer(const Raster& layer);
    void CountFragments();

    bool ready_ = false;
    // The lit family, one program per count of spot lights, with and without the sun's
    // shadow: a loop bound or a lookup the driver knows is absent costs a pixel nothing.
    std::array<std::array<Program, 2>, kMaxSpots + 1> lit_{};
    Program glow_, depth_, sky_, ui_;
    Program count_lit_, count_glow_, count_sky_;
    bool count_shading_ = false;
    std::vector<Mesh> meshes_;
    unsigned instance_vbo_ = 0;
    std::vector<float> instance_data_;
    // The lit lists split by the sun's square ([pass][1]: may reach into it). They are drawn
    // as one batch of corners placed in the world, a few draws in all: a software driver
    // pays for every instance of a mesh on the game's thread.
    struct Receivers {
        std::array<std::vector<Instance>, kMeshKinds> lists;
        // Their triangles in the batch's indices.
        std::size_t first = 0, count = 0;
    };
    static constexpr std::size_t kSolidPass = 0, kShinyPass = 1, kFlatPass = 2;
    static constexpr std::size_t kReceiverPasses = 3;
    std::array<std::array<Receivers, 2>, kReceiverPasses> receivers_{};
    std::vector<std::size_t> glow_offset_;
    static constexpr int kBatchFloats = 10;  // position, normal, colour
    unsigned batch_vao_ = 0, batch_vbo_ = 0, batch_ibo_ = 0;
    std::vector<float> batch_vertices_;
    std::vector<std::uint32_t> batch_indices_;
    std::uint64_t batch_key_ = 0;
    bool batch_valid_ = false;
    unsigned empty_vao_ = 0;
    // Targets: a multisampled scene buffer when asked for, resolved into the final one.
    unsigned scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
    unsigned final_fbo_ = 0, final_color_ = 0, final_depth_ = 0;
    // Where frames may be drawn straight into, and where the last one was drawn.
    unsigned direct_fbo_ = 0;
    int direct_w_ = 0, direct_h_ = 0;
    unsigned frame_fbo_ = 0;
    int width_ = 0, height_ = 0, samples_ = -1;
    unsigned shadow_fbo_ = 0, shadow_tex_ = 0;
    int shadow_size_ = 0;
    // The static casters' shadows, drawn only when they or the sun's square change; each
    // frame starts from a copy of it and adds what moves.
    unsigned still_fbo_ = 0, still_tex_ = 0;
    std::array<std::vector<Instance>, kMeshKinds> still_, moving_;
    std::vector<std::size_t> still_offset_, moving_offset_;
    std::vector<std::uint64_t> caster_keys_, last_caster_keys_;
    std::uint64_t still_key_ = 0;
    bool still_valid_ = false;
    // The moving casters' map is the kept one (or an empty one) plus what moves: where they
    // were drawn last frame is all that differs from its base.
    enum class MovingBase { None, Still, Empty };
    MovingBase moving_base_ = MovingBase::None;
    TexelRect moving_rect_, moving_dirty_;
    // Which map the lit pass reads this frame.
    unsigned shadow_read_ = 0;
    unsigned ui_tex_ = 0;
    unsigned ui_vao_ = 0, ui_vbo_ = 0;
    std::vector<float> ui_quads_;
    int ui_w_ = 0, ui_h_ = 0;
    RenderStats stats_;
};

}  // namespace haul::frontend
