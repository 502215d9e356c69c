/*
 * Shows the simulated networks' ads over the game and turns the player's presses into script
 * commands. The state is polled: Tick, Draw, Fingerprint and the pointer methods each call Refresh
 * first, which notices a new cover and restarts its timer and press flags. Tick advances that
 * timer, and both the drawing and the pointer handling read it to choose between countdown, skip
 * and finished. A press is only remembered; the command goes out on release through Send.
 * Rectangles are in canvas units with y growing upwards from the bottom edge.
 */
#include "frontend/views/ad_view.h"

#include <cmath>

#include "ad_services/consent_service.h"
#include "ad_services/secondary_network.h"
#include "engine/script.h"

namespace haul::frontend {
namespace {

using sim::AdFormat;
using sim::BannerPosition;

constexpr Color kAdBack{0.07f, 0.09f, 0.2f, 1.f};
constexpr Color kAdCard{0.93f, 0.94f, 0.97f, 1.f};
constexpr Color kInk{0.1f, 0.1f, 0.14f, 1.f};
constexpr Color kBadge{0.98f, 0.78f, 0.1f, 1.f};
constexpr Color kAccent{0.16f, 0.45f, 0.9f, 1.f};
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};

bool IsRewarded(AdFormat f) {
    return f == AdFormat::Rewarded || f == AdFormat::RewardedInterstitial;
}

// The banner formats have no full-screen title and fall through to the plain one.
const char* Title(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "Interstitial test ad";
        case AdFormat::Rewarded:
            return "Rewarded test ad";
        case AdFormat::RewardedInterstitial:
            return "Rewarded interstitial test ad";
        case AdFormat::AppOpen:
            return "App open test ad";
        case AdFormat::Banner:
        case AdFormat::LargeBanner:
            break;
    }
    return "Test ad";
}

// A rectangle laid out on the 16:9 canvas, moved to the same place round the middle of the
// screen's canvas: the cards and dialogs keep to the middle of a wider or taller screen.
Rect Centred(Rect r) {
    // Only the position shifts, by half of the extra room; the size stays. A canvas 100 units
    // wider than kCanvasWidth moves the rectangle 50 to the right.
    const Vec2 canvas = CanvasSize();
    return {r.x + (canvas.x - kCanvasWidth) * 0.5f, r.y + (canvas.y - kCanvasHeight) * 0.5f, r.w,
            r.h};
}

void Badge(Painter& p, Vec2 top_left) {
    // Callers give the top edge, while a Rect starts at its bottom, hence the 26 units of height
    // taken off.
    Rect r{top_left.x, top_left.y - 26.f, 78.f, 26.f};
    p.Fill(r, kBadge);
    p.Text("Test Ad", 16, kInk, r, TextAlign::Center);
}

void CloseMark(Painter& p, const Rect& r, Color c) {
    p.Disc({r.x + r.w * 0.5f, r.y + r.h * 0.5f}, r.w * 0.5f, {0.f, 0.f, 0.f, 0.55f});
    // The strokes reach 28% of the width from the centre, inside the disc's 50%: for a 56 unit
    // button, about 15.7 within a radius of 28.
    float m = r.w * 0.28f;
    Vec2 c0{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    p.Line({c0.x - m, c0.y - m}, {c0.x + m, c0.y + m}, 4.f, c);
    p.Line({c0.x - m, c0.y + m}, {c0.x + m, c0.y - m}, 4.f, c);
}

void PillButton(Painter& p, const Rect& r, const std::string& text, Color back, Color ink) {
    p.Fill(r, back);
    p.Text(text, 24, ink, r, TextAlign::Center);
}

// The middle of every full-screen test ad: a card that says what it is.
void AdCard(Painter& p, const std::string& title, const std::string& line) {
    const Rect card = Centred({240.f, 150.f, 800.f, 420.f});
    p.Fill(card, kAdCard);
    Badge(p, {card.x + 16.f, card.y + card.h - 16.f});
    p.Text(title, 44, kInk, {card.x, card.y + 250.f, card.w, 80.f}, TextAlign::Center);
    p.Text(line, 26, {0.3f, 0.32f, 0.4f, 1.f}, {card.x + 40.f, card.y + 150.f, card.w - 80.f, 80.f},
           TextAlign::Center);
    // A stand-in for the advertised product.
    p.Fill({card.x + 300.f, card.y + 40.f, 200.f, 90.f}, kAccent);
    p.Text("INSTALL", 28, kWhite, {card.x + 300.f, card.y + 40.f, 200.f, 90.f}, TextAlign::Center);
}

}  // namespace

// The size is used as canvas units without scaling. On a 1280 x 720 canvas, a 320 x 50 banner at
// Top gets x = (1280 - 320) / 2 = 480 and y = 720 - 50 = 670. Drawing and hit testing both come
// here, so a banner is touched exactly where it is seen.
Rect AdView::BannerRect(sim::BannerSize size, BannerPosition position) {
    const auto w = static_cast<float>(size.width);
    const auto h = static_cast<float>(size.height);
    const float cx = (CanvasSize().x - w) * 0.5f;
    const float cy = (CanvasSize().y - h) * 0.5f;
    switch (position) {
        case BannerPosition::Top:
            return {cx, CanvasSize().y - h, w, h};
        case BannerPosition::Bottom:
            return {cx, 0.f, w, h};
        case BannerPosition::TopLeft:
            return {0.f, CanvasSize().y - h, w, h};
        case BannerPosition::TopRight:
            return {CanvasSize().x - w, CanvasSize().y - h, w, h};
        case BannerPosition::BottomLeft:
            return {0.f, 0.f, w, h};
        case BannerPosition::BottomRight:
            return {CanvasSize().x - w, 0.f, w, h};
        case BannerPosition::Center:
            return {cx, cy, w, h};
    }
    return {cx, cy, w, h};
}

Rect AdView::CloseButton() {
    // A 56 unit square kept 20 units from the right and top edges (76 = 56 + 20). It follows the
    // real canvas corner, unlike the dialog buttons, which keep to the middle.
    return {CanvasSize().x - 76.f, CanvasSize().y - 76.f, 56.f, 56.f};
}
Rect AdView::ConsentButton() {
    return Centred({660.f, 200.f, 260.f, 64.f});
}
Rect AdView::RefuseButton() {
    return Centred({360.f, 200.f, 260.f, 64.f});
}

// Picks one cover when several are up: the consent form wins over the primary network, which wins
// over the secondary. It is cheap to repeat, since nothing is reset while the answer stays the
// same.
void AdView::Refresh() {
    Cover cover = Cover::None;
    std::optional<AdFormat> format;
    std::string unit;
    if (sim::ConsentService::Shared().FormOnScreen()) {
        cover = Cover::Consent;
    } else if (auto f = sim::PrimaryAdNetwork::Shared().OnScreen()) {
        cover = Cover::Primary;
        format = f;
    } else if (auto u = sim::SecondaryAdNetwork::Shared().OnScreen()) {
        cover = Cover::Secondary;
        unit = *u;
    }
    // The format and unit count too: one ad directly following another under the same cover must
    // start its own countdown. Clearing earned_ here also ties RewardEarned() to the ad now on
    // screen.
    if (cover != cover_ || format != format_ || unit != unit_) {
        cover_ = cover;
        format_ = format;
        unit_ = unit;
        shown_for_ = 0.0;
        earned_ = false;
        down_on_close_ = false;
        down_on_refuse_ = false;
    }
}

void AdView::Tick(double real_dt) {
    Refresh();
    if (cover_ == Cover::None) return;
    // Added after Refresh, so a newly found ad starts from zero plus this frame and inherits no
    // time from the one before.
    shown_for_ += real_dt;
    if (cover_ == Cover::Primary && format_ && IsRewarded(*format_) && !earned_ &&
        shown_for_ >= kRewardSeconds) {
        // An empty answer means the command ran. If it was refused, earned_ stays false and the
        // next Tick tries again; once true, it keeps the reward from being sent twice.
        earned_ = Send("sdk primary earn " + FormatNumber(kRewardAmount)).empty();
    }
}

std::optional<std::uint64_t> AdView::Fingerprint() {
    Refresh();
    // An ad's countdown runs on real time; the consent form stands still until answered.
    if (cover_ == Cover::Primary || cover_ == Cover::Secondary) return std::nullopt;
    std::uint64_t h = 0xcbf29ce484222325ull;
    // Mixes one value into the running hash. The multiplication makes the order count, so swapping
    // a banner's width and height gives a different number. Whatever DrawBanners starts to depend
    // on must be added below, or a still screen would keep its old painting.
    auto add = [&h](long v) {
        h ^= static_cast<std::uint64_t>(v);
        h *= 0x100000001b3ull;
        h ^= h >> 32;
    };
    add(cover_ == Cover::Consent);
    const auto banners = sim::PrimaryAdNetwork::Shared().VisibleBanners();
    add(static_cast<long>(banners.size()));
    for (const auto& b : banners) {
        add(static_cast<long>(b.format));
        add(b.size.width);
        add(b.size.height);
        add(static_cast<long>(b.position));
    }
    auto& secondary = sim::SecondaryAdNetwork::Shared();
    const auto unit = secondary.BannerShown();
    // Whether there is a unit goes in by itself, so that no banner and a banner differ before the
    // name is hashed.
    add(unit.has_value());
    if (unit) {
        add(static_cast<long>(std::hash<std::string>{}(*unit)));
        add(static_cast<long>(secondary.BannerPosition()));
    }
    return h;
}

void AdView::Draw(Painter& p) {
    Refresh();
    // Banners go first so that a full-screen ad or the consent form paints over them.
    DrawBanners(p);
    switch (cover_) {
        case Cover::Primary:
            DrawPrimary(p);
            break;
        case Cover::Secondary:
            DrawSecondary(p);
            break;
        case Cover::Consent:
            DrawConsent(p);
            break;
        case Cover::None:
            break;
    }
}

void AdView::DrawBanners(Painter& p) {
    for (const auto& b : sim::PrimaryAdNetwork::Shared().VisibleBanners()) {
        Rect r = BannerRect(b.size, b.position);
        p.Fill(r, kAdCard);
        p.Outline(r, {0.55f, 0.58f, 0.66f, 1.f}, 1.f);
        Badge(p, {r.x + 4.f, r.y + r.h - 4.f});
        const std::string size =
            std::to_string(b.size.width) + " x " + std::to_string(b.size.height);
        if (b.format == AdFormat::LargeBanner) {
            p.Text("Nice job!", 30, kInk, {r.x, r.y + r.h - 110.f, r.w, 50.f}, TextAlign::Center);
            p.Text("This is a " + size + " test ad.", 18, {0.3f, 0.32f, 0.4f, 1.f},
                   {r.x + 10.f, r.y + r.h - 160.f, r.w - 20.f, 40.f}, TextAlign::Center);
            // 75 + 150 + 75 = 300, so the button is centred on a banner 300 units wide.
            p.Fill({r.x + 75.f, r.y + 20.f, 150.f, 48.f}, kAccent);
            p.Text("OPEN", 22, kWhite, {r.x + 75.f, r.y + 20.f, 150.f, 48.f}, TextAlign::Center);
        } else {
            // The badge spans 4 to 82 units from the left edge; the text starts at 86 and ends 4
            // short of the right edge.
            p.Text("This is a " + size + " test ad.", 15, kInk, {r.x + 86.f, r.y, r.w - 90.f, r.h},
                   TextAlign::Left);
        }
    }
    auto& secondary = sim::SecondaryAdNetwork::Shared();
    if (auto unit = secondary.BannerShown()) {
        const float w = 320.f;
        const float h = 50.f;
        // The starting values are the bottom centre, which is why BottomCenter changes nothing
        // below; the other cases move only the axis that differs.
        float x = (CanvasSize().x - w) * 0.5f;
        float y = 0.f;
        switch (secondary.BannerPosition()) {
            case sim::SecondaryBannerPosition::TopCenter:
                y = CanvasSize().y - h;
                break;
            case sim::SecondaryBannerPosition::TopLeft:
                x = 0.f;
                y = CanvasSize().y - h;
                break;
            case sim::SecondaryBannerPosition::TopRight:
                x = CanvasSize().x - w;
                y = CanvasSize().y - h;
                break;
            case sim::SecondaryBannerPosition::BottomCenter:
                break;
            case sim::SecondaryBannerPosition::Center:
                y = (CanvasSize().y - h) * 0.5f;
                break;
        }
        Rect r{x, y, w, h};
        p.Fill(r, {0.2f, 0.2f, 0.24f, 1.f});
        Badge(p, {r.x + 4.f, r.y + r.h - 4.f});
        p.Text(*unit, 17, kWhite, {r.x + 86.f, r.y, r.w - 90.f, r.h}, TextAlign::Left);
    }
}

void AdView::DrawPrimary(Painter& p) {
    const AdFormat f = format_.value_or(AdFormat::Interstitial);
    p.Fill({0.f, 0.f, CanvasSize().x, CanvasSize().y}, kAdBack);
    std::string line = "This ad is a test of the ad placement. Close it to go back to the game.";
    if (f == AdFormat::AppOpen) line = "Welcome back. Close this ad to continue to the game.";
    if (IsRewarded(f)) {
        if (earned_) {
            line = "Reward granted. Close the ad to collect it.";
        } else {
            // Rounded up so the count never runs ahead: after 3.2 s, 1.8 s remain and "2" is
            // shown. The floor of 1 covers the time when the countdown is over but the reward has
            // not been accepted yet.
            int left = static_cast<int>(std::ceil(kRewardSeconds - shown_for_));
            line = "Reward in " + std::to_string(left < 1 ? 1 : left) +
                   " s. Closing now gives no reward.";
        }
    }
    AdCard(p, Title(f), line);
    if (IsRewarded(f)) {
        // Capped at 1 because the timer keeps running past the reward, and the bar would otherwise
        // outgrow the screen.
        float t = static_cast<float>(std::min(shown_for_ / kRewardSeconds, 1.0));
        p.Fill({0.f, 0.f, CanvasSize().x, 8.f}, {1.f, 1.f, 1.f, 0.2f});
        p.Fill({0.f, 0.f, CanvasSize().x * t, 8.f}, kBadge);
    }
    CloseMark(p, CloseButton(), kWhite);
}

void AdView::DrawSecondary(Painter& p) {
    p.Fill({0.f, 0.f, CanvasSize().x, CanvasSize().y}, {0.02f, 0.02f, 0.03f, 1.f});
    const bool done = shown_for_ >= kVideoSeconds;
    AdCard(p, "Test video", done ? "You watched the video to the end." : unit_);
    float t = static_cast<float>(std::min(shown_for_ / kVideoSeconds, 1.0));
    p.Fill({0.f, 0.f, CanvasSize().x, 8.f}, {1.f, 1.f, 1.f, 0.2f});
    p.Fill({0.f, 0.f, CanvasSize().x * t, 8.f}, kAccent);
    Rect b = CloseButton();
    if (done) {
        CloseMark(p, b, kWhite);
    } else {
        // Shares the close button's right edge (-84 + 140 = 56) and is centred on its height (4 +
        // 48 + 4 = 56). PointerDown repeats these numbers for its hit test, so both must change
        // together.
        Rect skip{b.x - 84.f, b.y + 4.f, 140.f, 48.f};
        PillButton(p, skip, "Skip", {0.f, 0.f, 0.f, 0.6f}, kWhite);
    }
}

void AdView::DrawConsent(Painter& p) {
    // See-through, unlike the backs of the full-screen ads, so the game stays visible behind the
    // dialog.
    p.Fill({0.f, 0.f, CanvasSize().x, CanvasSize().y}, {0.f, 0.f, 0.f, 0.6f});
    const Rect dialog = Centred({320.f, 160.f, 640.f, 400.f});
    p.Fill(dialog, kWhite);
    p.Text("This game asks for your consent to use your personal data", 28, kInk,
           {dialog.x + 30.f, dialog.y + 270.f, dialog.w - 60.f, 100.f}, TextAlign::Center);
    p.Text(
        "Your data is used to show personalised ads and to measure them. You can change "
        "your choice at any time.",
        20, {0.3f, 0.32f, 0.4f, 1.f}, {dialog.x + 40.f, dialog.y + 140.f, dialog.w - 80.f, 110.f},
        TextAlign::Center);
    PillButton(p, RefuseButton(), "Do not consent", {0.88f, 0.9f, 0.95f, 1.f}, kAccent);
    PillButton(p, ConsentButton(), "Consent", kAccent, kWhite);
}

bool AdView::OverBanner(Vec2 pos) const {
    for (const auto& b : sim::PrimaryAdNetwork::Shared().VisibleBanners())
        if (BannerRect(b.size, b.position).Contains(pos)) return true;
    return false;
}

bool AdView::PointerDown(Vec2 pos) {
    Refresh();
    if (cover_ == Cover::None) return OverBanner(pos);
    Rect close = CloseButton();
    // Until the video is over, the wider Skip pill stands in for the round close mark.
    if (cover_ == Cover::Secondary && shown_for_ < kVideoSeconds)
        close = {close.x - 84.f, close.y + 4.f, 140.f, 48.f};
    if (cover_ == Cover::Consent) {
        // On the consent form down_on_close_ stands for the Consent button, and PointerUp reads it
        // that way.
        down_on_close_ = ConsentButton().Contains(pos);
        down_on_refuse_ = RefuseButton().Contains(pos);
    } else {
        down_on_close_ = close.Contains(pos);
    }
    // Taken even when no button was hit: nothing under a cover may reach the game.
    return true;
}

bool AdView::PointerUp(Vec2 pos) {
    Refresh();
    if (cover_ == Cover::None) return OverBanner(pos);
    const bool on_close = down_on_close_;
    const bool on_refuse = down_on_refuse_;
    // Cleared before any command is sent, so one press can give at most one answer.
    down_on_close_ = down_on_refuse_ = false;
    switch (cover_) {
        case Cover::Primary: {
            // Closing needs both press and release on the button. Sliding off it before letting go
            // does nothing, while a press that began elsewhere counts as a click on the ad.
            if (on_close && CloseButton().Contains(pos)) {
                Send("sdk primary close");
            } else if (!on_close) {
                Send("sdk primary click");
            }
            break;
        }
        case Cover::Secondary: {
            // Judged at release: a press on Skip at 4.9 s that is let go at 5.1 s sends complete.
            const bool done = shown_for_ >= kVideoSeconds;
            if (on_close) {
                Send(done ? "sdk secondary complete" : "sdk secondary skip");
            } else {
                Send("sdk secondary click");
            }
            break;
        }
        case Cover::Consent:
            // Either answer settles the question; the form's service records it as obtained.
            if ((on_close && ConsentButton().Contains(pos)) ||
                (on_refuse && RefuseButton().Contains(pos)))
                Send("consent dismiss obtained");
            break;
        case Cover::None:
            break;
    }
    // The command may have taken the cover away or brought up another; looking again keeps
    // Covering() current before the next Tick.
    Refresh();
    return true;
}

}  // namespace haul::frontend
