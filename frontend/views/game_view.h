// One picture of the game as the player sees it: the 3D view when a level runs, the UI of the
// loaded scenes over it (with the showroom's truck models between its layers), the ads over
// everything; and the pointer routed the same way, ads first, then the topmost control.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/paint/painter.h"
#include "frontend/paint/picture.h"
#include "frontend/render/gl_renderer.h"
#include "frontend/render/world_scene.h"
#include "frontend/views/ad_view.h"
#include "frontend/views/commands.h"
#include "frontend/views/ui_view.h"

namespace haul::frontend {

class GameView {
  public:
    // Draws with `renderer` (one per GL context), or with one of its own when none is given.
    explicit GameView(GlRenderer* renderer = nullptr);

    // Where what the player does goes, as scenario commands; without one they run at once.
    void SetCommands(CommandSink sink);

    // Once per window frame, with the real time that passed, before the game's frame.
    void Tick(double real_dt);
    // Draws a frame for an output of that many pixels on the current GL context; false with a
    // reason in error() when the renderer cannot start there.
    bool Draw(int out_w, int out_h);
    // Draw in two steps, so a window can skip frames that would look like the last one:
    // Prepare paints the UI and reads the world (false as Draw), changed() then says whether
    // the picture differs from the last prepared one, and Render draws it.
    bool Prepare(int out_w, int out_h);
    bool changed() const { return changed_; }
    // How many times Prepare has painted the UI (a still screen is not painted again).
    long repaints() const { return repaints_; }
    // Frames that painted only the parts of the UI that changed.
    long partial_repaints() const { return partial_repaints_; }
    void Render();
    Picture Snapshot() const;
    const std::string& error() const { return error_; }

    // The pointer in canvas units (Viewport::ToCanvas). Moves reach the game once per frame
    // (the last position), as a phone delivers touches. The mouse is pointer 0; each finger on
    // a touch screen is a pointer of its own, so one can hold the gas while another steers.
    void PointerDown(Vec2 p, int id = 0);
    void PointerMove(Vec2 p, int id = 0);
    void PointerUp(Vec2 p, int id = 0);
    void PointerWheel(Vec2 p, float amount);

    Painter& painter() { return painter_; }
    AdView& ads() { return ads_; }
    const WorldFrame& world() const { return world_; }
    GlRenderer& renderer() { return *renderer_; }

  private:
    struct Held {
        int id = 0;
        bool in_ads = false;   // went down on an ad, which takes it to the end
        bool ignored = false;  // went down while an ad held another pointer
    };
    std::string Send(const std::string& line);
    void SendMoves();
    void SendMove(int id);
    Held* Find(int id);
    // How a command names the pointer: nothing for the mouse while it is the only one down,
    // as a one-pointer session has always been recorded.
    std::string IdSuffix(int id) const;

    CommandSink sink_;
    std::map<int, Vec2> pending_moves_;
    std::map<int, std::string> sent_positions_;
    std::vector<Held> held_;
    Painter painter_;
    UiView ui_;
    WorldFrame world_;
    std::vector<ModelSlot> slots_;
    std::vector<WorldFrame> models_;
    std::unique_ptr<GlRenderer> own_renderer_;
    GlRenderer* renderer_ = nullptr;
    std::string error_;
    std::vector<std::uint32_t> last_ui_;
    // What the last painted UI showed (UiView::Fingerprint), when it could be told.
    std::optional<std::uint64_t> painted_;
    long repaints_ = 0;
    // The elements the last frame painted, so the next paints only where they changed (false
    // when it has to paint the whole UI). `listed`: the UI's Fingerprint has just listed them.
    bool RepaintChanged(int out_w, int out_h, bool listed);
    std::vector<UiView::ElementPrint> elements_, last_elements_;
    std::optional<std::uint64_t> last_ads_;
    bool repaintable_ = false;
    int last_out_w_ = 0, last_out_h_ = 0;
    long partial_repaints_ = 0;
    int last_w_ = 0;
    bool changed_ = true;
    AdView ads_;
    UiLook look_;
    Vec2 pointer_{-1.f, -1.f};  // the mouse's, for hovering
};

// A drawing size held to no more pixels than a 1080p screen has, in the same shape: the blit to
// the screen scales up the rest of the way.
void CapToFullHd(int& w, int& h);

}  // namespace haul::frontend
