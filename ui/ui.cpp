/*
 * Lays out UI rectangles, keeps the values of the controls and turns pointer events into clicks
 * and value changes. Rectangles are worked out on demand by walking up the parents, so drawing,
 * hit testing and dragging read the same current layout. A press walks the draw order backwards to
 * find its target and records it under the pointer's id; later moves and the release go to that
 * recorded object, whatever then lies under the pointer. The records belong to the current World,
 * so each world has its own set of pressed pointers.
 */
#include "ui/ui.h"
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/tween.h"

namespace haul {

void TweenFillAmount(Image& image, float to, float duration, std::function<void()> on_complete) {
    TweenSystem::Float(image, image.fillAmount, to, duration, std::move(on_complete));
}

// One side is held at its design size and the other grows. A 2400 x 1080 screen gives 1600 x 720;
// a 1024 x 768 one gives 1280 x 960.
Vec2 CanvasFor(float width, float height) {
    // Written as negated comparisons so that NaN, like zero or a negative size, falls back to the
    // design canvas before anything is divided.
    if (!(width > 0.f) || !(height > 0.f)) return {kCanvasWidth, kCanvasHeight};
    if (width * kCanvasHeight >= height * kCanvasWidth)
        return {kCanvasHeight * width / height, kCanvasHeight};
    return {kCanvasWidth, kCanvasWidth * height / width};
}

Vec2 CanvasSize() {
    return CanvasFor(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

// Recurses up to the root on each call, with nothing cached. A parent that has no RectTransform
// counts as the whole canvas, even if an object above it has one.
Rect RectTransform::CanvasRect() const {
    const Vec2 canvas = CanvasSize();
    Rect parent_rect{0.f, 0.f, canvas.x, canvas.y};
    if (GameObject* p = gameObject().parent()) {
        if (auto* pr = p->GetComponent<RectTransform>()) parent_rect = pr->CanvasRect();
    }
    float ax0 = parent_rect.x + parent_rect.w * anchorMin.x;
    float ay0 = parent_rect.y + parent_rect.h * anchorMin.y;
    float ax1 = parent_rect.x + parent_rect.w * anchorMax.x;
    float ay1 = parent_rect.y + parent_rect.h * anchorMax.y;
    // sizeDelta is added to the span between the anchors: with equal anchors it is the full size,
    // with stretched ones a margin. On a 1280 x 720 canvas, anchors at (1, 1), position (-100,
    // -50), size 160 x 60 and a centred pivot give the pivot (1180, 670) and a rectangle starting
    // at (1100, 640).
    float w = (ax1 - ax0) + sizeDelta.x;
    float h = (ay1 - ay0) + sizeDelta.y;
    // The pivot sits at the anchor reference point plus the anchored position.
    float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return Rect{px - w * pivot.x, py - h * pivot.y, w, h};
}

// The pivot is left alone: with zero offset and zero sizeDelta it cancels out and the result is
// the parent's rectangle.
RectTransform& RectTransform::Stretch() {
    anchorMin = {0.f, 0.f};
    anchorMax = {1.f, 1.f};
    anchoredPosition = {};
    sizeDelta = {};
    return *this;
}

RectTransform& RectTransform::At(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
    return *this;
}

// True means the click was accepted, even when no listener is registered.
bool Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    auto listeners = onClick;  // a listener may change the list (or destroy this button)
    for (auto& fn : listeners)
        fn();
    return true;
}

void Toggle::SetIsOn(bool on) {
    // Setting the same state notifies nobody, which also ends the recursion when a listener sets
    // the toggle to the value it was just given.
    if (is_on_ == on) return;
    is_on_ = on;
    auto listeners = onValueChanged;
    for (auto& fn : listeners)
        fn(on);
}

float Slider::Clamp(float v) const {
    // std::clamp needs minValue to be no greater than maxValue.
    v = std::clamp(v, minValue, maxValue);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::SetValue(float v) {
    v = Clamp(v);
    if (v == value_) return;
    // Stored before the listeners run, so one that reads value() sees the new number.
    value_ = v;
    auto listeners = onValueChanged;
    for (auto& fn : listeners)
        fn(v);
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamp(v);
}

float Slider::KnobRadius(const Rect& r) {
    return std::clamp(r.h * 0.45f, 6.f, 18.f);
}

// The inverse of ValueAt, so both must use the same inset. For a slider at x 100, 200 wide and 20
// high, the radius is 9 and the travel 182; a half-way value puts the knob at 100 + 9 + 91 = 200.
float Slider::KnobX(const Rect& r) const {
    const float range = maxValue - minValue;
    const float t = range != 0.f ? std::clamp((value_ - minValue) / range, 0.f, 1.f) : 0.f;
    // Capped at half the width so that a very narrow slider keeps its knob centred instead of
    // getting a negative travel.
    const float inset = std::min(KnobRadius(r), r.w * 0.5f);
    return r.x + inset + (r.w - 2.f * inset) * t;
}

float Slider::ValueAt(const Rect& r, float x) const {
    const float inset = std::min(KnobRadius(r), r.w * 0.5f);
    const float travel = r.w - 2.f * inset;
    const float t = travel > 0.f ? std::clamp((x - r.x - inset) / travel, 0.f, 1.f) : 0.f;
    return minValue + t * (maxValue - minValue);
}

void Dropdown::SetValue(int v) {
    // With no options there is no range to clamp to, and the value is stored as given.
    if (!options.empty()) v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (v == value_) return;
    value_ = v;
    auto listeners = onValueChanged;
    for (auto& fn : listeners)
        fn(v);
}

RectTransform& AddRect(GameObject& obj) {
    if (auto* r = obj.GetComponent<RectTransform>()) return *r;
    return obj.AddComponent<RectTransform>();
}

namespace {

// A parent is added before its children, so children draw over it and are hit first.
void CollectUnder(GameObject& o, std::vector<GameObject*>& out) {
    if (!o.Alive() || !o.activeInHierarchy() || !o.GetComponent<RectTransform>()) return;
    out.push_back(&o);
    for (std::size_t i = 0; i < o.childCount(); ++i)
        CollectUnder(*o.GetChild(i), out);
}

struct PointerState {
    int id = 0;
    Ref<GameObject> pressed;
    Vec2 position;
};

// `last` keeps its value when the final pointer goes up.
struct Pointers {
    std::vector<PointerState> down;  // in the order they went down
    int last = 0;
};

Pointers& P() {
    return World::Current().Part<Pointers>();
}

// The result points into the vector, so it must not be used after an entry is added or removed.
PointerState* Find(int id) {
    for (auto& s : P().down)
        if (s.id == id) return &s;
    return nullptr;
}

// The first enabled handler or control in component order decides. A button that is not
// interactable answers false at once, even with an image after it, and the hit test goes on to
// what lies below; an image with raycastTarget ahead of the button answers true first.
bool TakesPointer(GameObject& o) {
    for (auto& c : o.components()) {
        if (!c->Alive() || !c->enabled()) continue;
        if (dynamic_cast<PointerHandler*>(c.get())) return true;
        if (auto* b = dynamic_cast<Button*>(c.get())) return b->interactable;
        if (auto* t = dynamic_cast<Toggle*>(c.get())) return t->interactable;
        if (auto* s = dynamic_cast<Slider*>(c.get())) return s->interactable;
        if (auto* d = dynamic_cast<Dropdown*>(c.get())) return d->interactable;
        if (auto* img = dynamic_cast<Image*>(c.get())) {
            // A plain panel that blocks the pointer from what lies below it.
            if (img->raycastTarget) return true;
        }
    }
    return false;
}

}  // namespace

// Appends to `out` without clearing it. The canvas objects themselves are not added, only what is
// under them.
void CollectUiDrawOrder(std::vector<GameObject*>& out) {
    std::vector<std::pair<int, GameObject*>> canvases;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        if (auto* c = o.GetComponent<Canvas>()) canvases.emplace_back(c->sortingOrder, &o);
    });
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, obj] : canvases) {
        (void)order;
        for (std::size_t i = 0; i < obj->childCount(); ++i)
            CollectUnder(*obj->GetChild(i), out);
    }
}

GameObject* UiPointer::HitTest(Vec2 position) {
    std::vector<GameObject*> order;
    CollectUiDrawOrder(order);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* o = *it;
        auto* rt = o->GetComponent<RectTransform>();
        if (rt && rt->CanvasRect().Contains(position) && TakesPointer(*o)) return o;
    }
    return nullptr;
}

void UiPointer::Down(Vec2 position, int pointer_id) {
    Input::SetPointerPosition(position);
    Input::SetPointerHeld(true);
    // A pointer that goes down again without having gone up lets go of its old control first.
    if (Find(pointer_id)) Up(PositionOf(pointer_id), pointer_id);
    GameObject* hit = HitTest(position);
    // Recorded before the handlers run, so IsHeld is already true inside OnPointerDown. A press
    // that hits nothing is recorded too, which makes IsDown true for it.
    P().down.push_back({pointer_id, Ref<GameObject>(hit), position});
    P().last = pointer_id;
    if (!hit) return;
    // Indexed with the size read anew each time, because a handler may add components and move the
    // list's storage.
    for (std::size_t i = 0; i < hit->components().size(); ++i) {
        if (auto* h = dynamic_cast<PointerHandler*>(hit->components()[i].get()))
            h->OnPointerDown({pointer_id, position});
    }
}

void UiPointer::Move(Vec2 position) {
    Move(position, P().last);
}

void UiPointer::Move(Vec2 position, int pointer_id) {
    Input::SetPointerPosition(position);
    PointerState* state = Find(pointer_id);
    if (!state) return;
    state->position = position;
    GameObject* o = state->pressed.get();
    if (!o) return;
    // Only sliders follow a drag. The pointer may leave the rectangle, since ValueAt clamps to the
    // ends.
    if (auto* s = o->GetComponent<Slider>()) {
        if (s->interactable)
            s->SetValue(s->ValueAt(o->GetComponent<RectTransform>()->CanvasRect(), position.x));
    }
}

void UiPointer::Up(Vec2 position) {
    Up(position, P().last);
}

void UiPointer::Up(Vec2 position, int pointer_id) {
    Input::SetPointerPosition(position);
    auto& down = P().down;
    auto it = std::find_if(down.begin(), down.end(),
                           [pointer_id](const PointerState& s) { return s.id == pointer_id; });
    if (it == down.end()) {
        Input::SetPointerHeld(!down.empty());
        return;
    }
    GameObject* o = it->pressed.get();
    // The object is fetched first because erasing invalidates the iterator. With the entry gone,
    // this pointer no longer counts as holding the object when OnPointerUp runs.
    down.erase(it);
    Input::SetPointerHeld(!down.empty());
    // Pointers 0, 1 and 2 down with 2 lifted leaves 1 as the last; lifting 0 instead leaves 2.
    if (!down.empty() && P().last == pointer_id) P().last = down.back().id;
    if (!o) return;
    for (std::size_t i = 0; i < o->components().size(); ++i) {
        if (auto* h = dynamic_cast<PointerHandler*>(o->components()[i].get()))
            h->OnPointerUp({pointer_id, position});
    }
    // Handlers hear the release wherever it happens, but the control acts only if it outlived them
    // and the pointer is still inside its rectangle.
    if (!o->Alive()) return;
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt || !rt->CanvasRect().Contains(position)) return;
    if (auto* b = o->GetComponent<Button>()) {
        b->Click();
    } else if (auto* t = o->GetComponent<Toggle>()) {
        if (t->interactable && t->isActiveAndEnabled()) t->SetIsOn(!t->isOn());
    } else if (auto* s = o->GetComponent<Slider>()) {
        if (s->interactable) s->SetValue(s->ValueAt(rt->CanvasRect(), position.x));
    } else if (auto* d = o->GetComponent<Dropdown>()) {
        if (d->interactable && !d->options.empty())
            d->SetValue((d->value() + 1) % static_cast<int>(d->options.size()));
    }
}

bool UiPointer::IsHeld(const GameObject& o) {
    for (auto& s : P().down)
        if (s.pressed.Is(&o) && s.pressed.get()) return true;
    return false;
}

bool UiPointer::IsDown(int pointer_id) {
    return Find(pointer_id) != nullptr;
}

// A pointer that is not down has no position of its own, so the shared input position is returned.
Vec2 UiPointer::PositionOf(int pointer_id) {
    if (PointerState* s = Find(pointer_id)) return s->position;
    return Input::PointerPosition();
}

int UiPointer::LastPointer() {
    return P().last;
}

namespace {

// Unlike HitTest, this passes over objects with no enabled scroll view on themselves or above
// them, so a plain panel on top does not stop the wheel.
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
    // The half-unit margin also keeps `range` above zero for the division below. Sideways
    // scrolling is used only when the height fits.
    if (c.h > view.h + 0.5f) {
        // Wheel up shows what is above: the content moves down.
        float dy = -amount * kStep;
        float top_gap = view.y + view.h - (c.y + c.h + dy);  // > 0: content top below view top
        float bottom_gap = (c.y + dy) - view.y;              // > 0: content bottom above view's
        // At most one gap can be positive, as the content is taller than the view. With a view 300
        // high at y 0 and content 500 high at y -200, four notches down ask for 240; the bottom
        // gap of 40 cuts that to 200 and the position becomes 0.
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
        // Runs from 0 at the left end to 1 at the right, while the vertical position is 1 at the
        // top.
        sv.horizontalNormalizedPosition = std::clamp((view.x - (c.x + dx)) / range, 0.f, 1.f);
    }
}

}  // namespace

void UiPointer::Wheel(Vec2 position, float notches) {
    if (ScrollView* sv = ScrollViewAt(position)) Scroll(*sv, notches);
}

// Drops the records without calling OnPointerUp or clicking anything.
void UiPointer::Reset() {
    P() = Pointers{};
}

}  // namespace haul
