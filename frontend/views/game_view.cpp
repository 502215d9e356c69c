#include "frontend/views/game_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/input.h"
#include "ui/ui.h"

namespace haul::frontend {

void CapToFullHd(int& w, int& h) {
    const double pixels = static_cast<double>(w) * static_cast<double>(h);
    constexpr double kMost = 1920.0 * 1080.0;
    if (pixels > kMost) {
        const double k = std::sqrt(kMost / pixels);
        w = static_cast<int>(w * k);
        h = static_cast<int>(h * k);
    }
}
namespace {

constexpr Color kBackdrop{0.08f, 0.1f, 0.14f, 1.f};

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

void GameView::SetCommands(CommandSink sink) {
    sink_ = sink;
    ads_.SetCommands(std::move(sink));
}

std::string GameView::Send(const std::string& line) {
    return sink_ ? sink_(line) : RunCommandNow(line);
}

GameView::Held* GameView::Find(int id) {
    for (Held& h : held_)
        if (h.id == id) return &h;
    return nullptr;
}

std::string GameView::IdSuffix(int id) const {
    if (id == 0 && (held_.empty() || (held_.size() == 1 && held_[0].id == 0))) return "";
    return " " + std::to_string(id);
}

void GameView::SendMove(int id) {
    auto it = pending_moves_.find(id);
    if (it == pending_moves_.end()) return;
    const std::string at = PointerText(it->second);
    pending_moves_.erase(it);
    if (sent_positions_[id] == at) return;
    sent_positions_[id] = at;
    Send("pointer move " + at + IdSuffix(id));
}

void GameView::SendMoves() {
    while (!pending_moves_.empty())
        SendMove(pending_moves_.begin()->first);
}

void GameView::Tick(double real_dt) {
    SendMoves();
    ads_.Tick(real_dt);
}

bool GameView::Draw(int out_w, int out_h) {
    if (!Prepare(out_w, out_h)) return false;
    Render();
    return true;
}

bool GameView::Prepare(int out_w, int out_h) {
    if (!renderer_->ready() && !renderer_->Init(error_)) return false;
    // The screen is what is drawn to: the UI is laid out on the canvas of its shape (in canvas
    // units, which is what the game reads the screen's size in).
    const Vec2 canvas = CanvasFor(static_cast<float>(out_w), static_cast<float>(out_h));
    Screen::SetSize(static_cast<int>(std::lround(canvas.x)),
                    static_cast<int>(std::lround(canvas.y)));
    if (held_.empty() && !ads_.Covering() && pointer_.x >= 0.f) {
        look_.hovered = UiPointer::HitTest(pointer_);
    } else if (held_.empty()) {
        look_.hovered.reset();
    }
    CollectWorld(world_);
    // A still screen: when nothing the UI shows has changed since it was last painted, the
    // last painting stands and nothing is painted or compared.
    std::optional<std::uint64_t> print;
    if (!world_.has_world) {
        const auto ui = ui_.Fingerprint(painter_, look_);
        const auto ads = ads_.Fingerprint();
        if (ui && ads)
            print = *ui ^ (*ads * 0x9e3779b97f4a7c15ull) ^
                    (static_cast<std::uint64_t>(out_w) << 32 | static_cast<std::uint32_t>(out_h));
    }
    // The painting and the element list it was made from stand, so the next change may
    // still paint over it.
    if (print && painted_ == print && models_.empty() && painter_.overlay() == nullptr) {
        changed_ = false;
        return true;
    }
    painted_ = print;
    // The UI is painted again only where an element changed: over the 3D view the speed, the
    // distance, the minimap, a button pressed; on a menu a shine sweeping over one card.
    if (RepaintChanged(out_w, out_h, /*listed=*/!world_.has_world)) {
        changed_ = true;
        last_ui_.clear();  // no longer what is shown: the next whole painting is news
        return true;
    }
    ++repaints_;
    // The UI is drawn see-through and laid over the 3D view.
    painter_.BeginFrame(out_w, out_h, {0.f, 0.f, 0.f, 0.f});
    slots_.clear();
    ui_.SetWorld(&world_);
    ui_.Draw(painter_, look_);
    ads_.Draw(painter_);
    painter_.EndFrame();
    models_.resize(slots_.size());
    const double now = Time::realtimeSinceStartup();
    for (std::size_t i = 0; i < slots_.size(); ++i)
        CollectShowroom(slots_[i], now, models_[i]);
    // A frame like the last one need not be drawn again: the 3D view moves every frame, the UI
    // only when its layers' pixels change.
    const Raster& base = painter_.raster();
    const Raster* top = painter_.overlay();
    const std::size_t n =
        static_cast<std::size_t>(base.width()) * static_cast<std::size_t>(base.height());
    bool same = !world_.has_world && models_.empty() && top == nullptr && last_ui_.size() == n &&
                last_w_ == base.width();
    if (same) same = std::memcmp(last_ui_.data(), base.pixels(), n * sizeof(std::uint32_t)) == 0;
    if (!same) {
        last_ui_.assign(base.pixels(), base.pixels() + n);
        last_w_ = base.width();
    }
    changed_ = !same;
    // The next frame may paint over this one only if this one is the whole UI on one layer,
    // with no truck of the showroom in it.
    repaintable_ = models_.empty() && top == nullptr;
    return true;
}

bool GameView::RepaintChanged(int out_w, int out_h, bool listed) {
    const auto ads = ads_.Fingerprint();
    ui_.SetWorld(&world_);
    if (listed) {
        elements_ = ui_.elements();
    } else {
        ui_.Elements(painter_, look_, elements_);
    }
    std::swap(elements_, last_elements_);
    const std::vector<UiView::ElementPrint>& now = last_elements_;
    const std::vector<UiView::ElementPrint>& before = elements_;
    const bool kept = ads && last_ads_ == ads && repaintable_ && out_w == last_out_w_ &&
                      out_h == last_out_h_ && now.size() == before.size();
    last_ads_ = ads;
    last_out_w_ = out_w;
    last_out_h_ = out_h;
    if (!kept) return false;
    std::vector<Rect> dirty;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const auto& a = before[i];
        const auto& b = now[i];
        if (a.object != b.object || a.anywhere || b.anywhere) return false;
        if (!b.moves && !a.moves && a.print == b.print) continue;
        for (const Rect& r : {a.bounds, b.bounds}) {
            if (r.w <= 0.f || r.h <= 0.f) continue;
            dirty.push_back(r);
        }
    }
    // Overlapping rectangles become one, so no pixel is painted twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < dirty.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < dirty.size(); ++j) {
                const Rect& a = dirty[i];
                const Rect& b = dirty[j];
                if (a.x > b.x + b.w || b.x > a.x + a.w || a.y > b.y + b.h || b.y > a.y + a.h)
                    continue;
                dirty[i] = Union(a, b);
                dirty.erase(dirty.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
    }
    if (dirty.empty()) return true;
    ++partial_repaints_;
    painter_.BeginRepaint();
    slots_.clear();
    for (const Rect& r : dirty) {
        painter_.RepaintOnly(r);
        ui_.Draw(painter_, look_);
        ads_.Draw(painter_);
    }
    painter_.EndFrame();
    return true;
}

void GameView::Render() {
    renderer_->Render(world_, models_, painter_, kBackdrop);
}

void GameView::PointerDown(Vec2 p, int id) {
    SendMoves();
    if (id == 0) pointer_ = p;
    if (Find(id)) PointerUp(p, id);
    // An ad on screen takes one pointer at a time; a second finger on it goes nowhere.
    const bool ads_busy =
        std::any_of(held_.begin(), held_.end(), [](const Held& h) { return h.in_ads; });
    if (ads_busy && ads_.Covering()) {
        held_.push_back({id, false, true});
        return;
    }
    const bool in_ads = !ads_busy && ads_.PointerDown(p);
    held_.push_back({id, in_ads, false});
    if (in_ads) return;
    if (id == 0) look_.pressed = UiPointer::HitTest(p);
    sent_positions_[id] = PointerText(p);
    Send("pointer down " + sent_positions_[id] + IdSuffix(id));
}

void GameView::PointerMove(Vec2 p, int id) {
    if (id == 0) pointer_ = p;
    if (Held* h = Find(id); h && (h->in_ads || h->ignored)) return;
    pending_moves_[id] = p;
}

void GameView::PointerUp(Vec2 p, int id) {
    if (id == 0) pointer_ = p;
    Held* h = Find(id);
    if (!h) return;
    if (id == 0) look_.pressed.reset();
    if (h->ignored) {
        held_.erase(held_.begin() + (h - held_.data()));
        return;
    }
    if (h->in_ads) {
        held_.erase(held_.begin() + (h - held_.data()));
        ads_.PointerUp(p);
        return;
    }
    // The release happens where the pointer is: a move there first when it has not been sent.
    pending_moves_[id] = p;
    SendMove(id);
    const std::string suffix = IdSuffix(id);
    held_.erase(held_.begin() + (h - held_.data()));
    Send("pointer up" + suffix);
}

void GameView::PointerWheel(Vec2 p, float amount) {
    SendMoves();
    if (ads_.Covering()) return;
    char notches[32];
    std::snprintf(notches, sizeof notches, "%g", static_cast<double>(amount));
    Send("pointer wheel " + PointerText(p) + " " + notches);
}

}  // namespace haul::frontend
