#include "frontend/game_view.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace haul::frontend {
namespace {

constexpr Color kBackdrop{0.08f, 0.1f, 0.14f, 1.f};

ScrollView* ScrollViewAt(Vec2 p) {
    std::vector<GameObject*> order;
    CollectUiDrawOrder(order);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* rt = (*it)->GetComponent<RectTransform>();
        if (!rt || !rt->CanvasRect().Contains(p)) continue;
        for (GameObject* o = *it; o; o = o->parent())
            if (auto* sv = o->GetComponent<ScrollView>(); sv && sv->enabled()) return sv;
    }
    return nullptr;
}

// Moves a scroll view's content by `amount` notches, kept inside the view.
void Scroll(ScrollView& sv, float amount) {
    GameObject* content = sv.content.get();
    auto* view_rt = sv.gameObject().GetComponent<RectTransform>();
    auto* content_rt = content ? content->GetComponent<RectTransform>() : nullptr;
    if (!view_rt || !content_rt) return;
    const Rect view = view_rt->CanvasRect();
    const Rect c = content_rt->CanvasRect();
    constexpr float kStep = 60.f;
    if (c.h > view.h + 0.5f) {
        // Wheel up shows what is above: the content moves down.
        float dy = -amount * kStep;
        float top_gap = view.y + view.h - (c.y + c.h + dy);  // > 0: content top below view top
        float bottom_gap = (c.y + dy) - view.y;              // > 0: content bottom above view's
        if (top_gap > 0.f) dy += top_gap;
        if (bottom_gap > 0.f) dy -= bottom_gap;
        content_rt->anchoredPosition.y += dy;
        float range = c.h - view.h;
        float top_now = c.y + c.h + dy - (view.y + view.h);  // 0 at the top, range at the bottom
        sv.verticalNormalizedPosition = std::clamp(1.f - top_now / range, 0.f, 1.f);
    } else if (c.w > view.w + 0.5f) {
        float dx = -amount * kStep;
        float left_gap = (c.x + dx) - view.x;
        float right_gap = view.x + view.w - (c.x + c.w + dx);
        if (left_gap > 0.f) dx -= left_gap;
        if (right_gap > 0.f) dx += right_gap;
        content_rt->anchoredPosition.x += dx;
        float range = c.w - view.w;
        sv.horizontalNormalizedPosition = std::clamp((view.x - (c.x + dx)) / range, 0.f, 1.f);
    }
}

}  // namespace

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

void GameView::Tick(double real_dt) {
    ads_.Tick(real_dt);
}

bool GameView::Draw(int out_w, int out_h) {
    if (!renderer_->ready() && !renderer_->Init(error_)) return false;
    // The UI is drawn see-through and laid over the 3D view.
    painter_.BeginFrame(out_w, out_h, {0.f, 0.f, 0.f, 0.f});
    if (!pointer_down_ && !ads_.Covering() && pointer_.x >= 0.f) {
        look_.hovered = UiPointer::HitTest(pointer_);
    } else if (!pointer_down_) {
        look_.hovered.reset();
    }
    CollectWorld(world_);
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
    pointer_ = p;
    pointer_down_ = true;
    pointer_in_ads_ = ads_.PointerDown(p);
    if (pointer_in_ads_) return;
    look_.pressed = UiPointer::HitTest(p);
    UiPointer::Down(p);
}

void GameView::PointerMove(Vec2 p) {
    pointer_ = p;
    if (pointer_down_ && !pointer_in_ads_) UiPointer::Move(p);
    if (!pointer_down_) Input::SetPointerPosition(p);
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
    UiPointer::Up(p);
}

void GameView::PointerWheel(Vec2 p, float amount) {
    if (ads_.Covering()) return;
    if (ScrollView* sv = ScrollViewAt(p)) Scroll(*sv, amount);
}

}  // namespace haul::frontend
