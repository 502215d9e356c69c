/*
 * Turns pointer events into text commands for the game and composes each frame from the 3D world,
 * the UI and the ads. Moves wait in pending_move_ until Tick sends the newest one, or until a
 * press, wheel or release needs the position sent first. A press taken by the ads is kept from the
 * game, and pointer_in_ads_ remembers that until the release.
 */
#include "frontend/game_view.h"

#include <cstdio>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace haul::frontend {
namespace {

constexpr Color kBackdrop{0.08f, 0.1f, 0.14f, 1.f};

}  // namespace

// A null renderer makes the view create and own one; a given one is borrowed and must outlive the
// view.
GameView::GameView(GlRenderer* renderer) : renderer_(renderer) {
    if (!renderer_) {
        own_renderer_ = std::make_unique<GlRenderer>();
        renderer_ = own_renderer_.get();
    }
    ui_.SetModelSlots(&slots_);
}

Picture GameView::Snapshot() const {
    return renderer_->ReadPicture();
}

void GameView::SetCommands(CommandSink sink) {
    sink_ = sink;
    ads_.SetCommands(std::move(sink));
}

std::string GameView::Send(const std::string& line) {
    return sink_ ? sink_(line) : RunCommandNow(line);
}

void GameView::SendMove() {
    if (!pending_move_) return;
    const std::string at = PointerText(*pending_move_);
    pending_move_.reset();
    // A move that ends where the game already has the pointer sends nothing.
    if (at == sent_position_) return;
    sent_position_ = at;
    Send("pointer move " + at);
}

void GameView::Tick(double real_dt) {
    SendMove();
    ads_.Tick(real_dt);
}

bool GameView::Draw(int out_w, int out_h) {
    if (!renderer_->ready() && !renderer_->Init(error_)) return false;
    // The UI is drawn see-through and laid over the 3D view.
    painter_.BeginFrame(out_w, out_h, {0.f, 0.f, 0.f, 0.f});
    // The hovered control stays frozen while the pointer is down. The x test skips the lookup
    // until a first position replaces the initial -1.
    if (!pointer_down_ && !ads_.Covering() && pointer_.x >= 0.f) {
        look_.hovered = UiPointer::HitTest(pointer_);
    } else if (!pointer_down_) {
        look_.hovered.reset();
    }
    CollectWorld(world_);
    // ui_ holds a pointer to this list, so it is emptied before the UI draws and read only
    // afterwards.
    slots_.clear();
    ui_.Draw(painter_, look_);
    ads_.Draw(painter_);
    painter_.EndFrame();
    models_.resize(slots_.size());
    const double now = Time::realtimeSinceStartup();
    for (std::size_t i = 0; i < slots_.size(); ++i)
        CollectShowroom(slots_[i], now, models_[i]);
    renderer_->Render(world_, models_, painter_, kBackdrop);
    return true;
}

void GameView::PointerDown(Vec2 p) {
    SendMove();
    pointer_ = p;
    pointer_down_ = true;
    pointer_in_ads_ = ads_.PointerDown(p);
    if (pointer_in_ads_) return;
    look_.pressed = UiPointer::HitTest(p);
    // Recorded here too, so a later move to the same spot is not sent again.
    sent_position_ = PointerText(p);
    Send("pointer down " + sent_position_);
}

void GameView::PointerMove(Vec2 p) {
    pointer_ = p;
    // A drag that began in the ads leaves no move behind for the game.
    if (pointer_down_ && pointer_in_ads_) return;
    pending_move_ = p;
}

void GameView::PointerUp(Vec2 p) {
    pointer_ = p;
    if (!pointer_down_) return;
    pointer_down_ = false;
    look_.pressed.reset();
    if (pointer_in_ads_) {
        pointer_in_ads_ = false;
        ads_.PointerUp(p);
        return;
    }
    // The release happens where the pointer is: a move there first when it has not been sent.
    pending_move_ = p;
    SendMove();
    Send("pointer up");
}

void GameView::PointerWheel(Vec2 p, float amount) {
    SendMove();
    if (ads_.Covering()) return;
    char notches[32];
    std::snprintf(notches, sizeof notches, "%g", static_cast<double>(amount));
    Send("pointer wheel " + PointerText(p) + " " + notches);
}

}  // namespace haul::frontend
