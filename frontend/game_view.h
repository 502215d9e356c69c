// One picture of the game as the player sees it: the driving view when a level runs, the UI of
// the loaded scenes over it, the ads over everything; and the pointer routed the same way, ads
// first, then the topmost control.
#pragma once

#include "frontend/ad_view.h"
#include "frontend/painter.h"
#include "frontend/picture.h"
#include "frontend/ui_view.h"
#include "frontend/world_view.h"

namespace haul::frontend {

class GameView {
  public:
    GameView() = default;

    // Once per window frame, with the real time that passed.
    void Tick(double real_dt);
    // Draws a frame for an output of that many pixels; painter().raster() holds it.
    void Draw(int out_w, int out_h);
    Picture Snapshot() const;

    // The pointer in canvas units (Viewport::ToCanvas).
    void PointerDown(Vec2 p);
    void PointerMove(Vec2 p);
    void PointerUp(Vec2 p);
    void PointerWheel(Vec2 p, float amount);

    Painter& painter() { return painter_; }
    AdView& ads() { return ads_; }
    WorldView& world() { return world_; }

  private:
    Painter painter_;
    UiView ui_;
    WorldView world_;
    AdView ads_;
    UiLook look_;
    Vec2 pointer_{-1.f, -1.f};
    bool pointer_in_ads_ = false;
    bool pointer_down_ = false;
};

}  // namespace haul::frontend
