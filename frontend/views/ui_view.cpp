/*
 * Paints the interface of the loaded scenes with flat shapes and text, and can tell beforehand
 * whether the painting would come out the same. Draw and Elements walk the same list from
 * CollectUiDrawOrder: Draw sets each object's clip and hands it to DrawObject, while Elements
 * folds the values DrawObject reads into a number and estimates the area it may touch. Fingerprint
 * joins those numbers, or gives none while something moves by itself. DrawObject appends truck
 * models to slots_ instead of painting them, and picks the minimap's corner as it draws.
 * Coordinates are canvas units with y going up.
 */
#include "frontend/views/ui_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/input.h"
#include "frontend/render/live.h"
#include "frontend/views/minimap_view.h"
#include "looks/minimap.h"
#include "physics/vehicle.h"
#include "ui/ui.h"
#include "ui/ui_effects.h"

namespace haul::frontend {
namespace {

Color Scale(Color c, float k) {
    return {std::min(c.r * k, 1.f), std::min(c.g * k, 1.f), std::min(c.b * k, 1.f), c.a};
}

// A control the player cannot use reads as greyed out, as on the phone.
Color Disabled(Color c) {
    // Each channel goes 70% of the way to the average and is then darkened, so pure red comes out
    // near (0.29, 0.13, 0.13): dull, with a trace of its hue.
    float grey = (c.r + c.g + c.b) / 3.f;
    return {0.55f * (c.r * 0.3f + grey * 0.7f), 0.55f * (c.g * 0.3f + grey * 0.7f),
            0.55f * (c.b * 0.3f + grey * 0.7f), c.a * 0.75f};
}

// Narrows `a` in place and says whether anything is left. Rectangles that only touch count as
// empty, and a size never goes below zero.
bool Intersect(Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x);
    float y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w);
    float y1 = std::min(a.y + a.h, b.y + b.h);
    a = Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    return a.w > 0.f && a.h > 0.f;
}

// Scroll views show their content through their own rectangle only.
std::optional<Rect> ClipOf(GameObject& o) {
    // The walk starts at the parent, so a scroll view's own image is not cut by itself, and it
    // goes on to the root, so nested scroll views narrow each other.
    std::optional<Rect> clip;
    for (GameObject* p = o.parent(); p; p = p->parent()) {
        if (!Live<ScrollView>(*p)) continue;
        auto* rt = p->GetComponent<RectTransform>();
        if (!rt) continue;
        Rect r = rt->CanvasRect();
        // The result of Intersect is ignored on purpose of the meaning: an empty rectangle must
        // stay a clip, since no clip at all would show the content everywhere.
        if (clip) {
            Intersect(*clip, r);
        } else {
            clip = r;
        }
    }
    return clip;
}

// The nearest button among three ancestors decides, and the search ends there. A button with a
// ChosenMark does not count as disabled, so the label of the current choice keeps its full
// strength.
bool InsideDisabledButton(GameObject& o) {
    int depth = 0;
    for (GameObject* p = o.parent(); p && depth < 3; p = p->parent(), ++depth) {
        if (auto* b = Live<Button>(*p)) return !b->interactable && !Live<ChosenMark>(*p);
    }
    return false;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Matches anywhere in the name, so "block" has "lock" too; the order of the tests in DrawSprite
// therefore matters.
bool Has(const std::string& s, const char* word) {
    return s.find(word) != std::string::npos;
}

// The stroke runs from the left down to the low point b, then up to the right; its parts are
// fractions of the box, so it scales with it.
void DrawCheck(Painter& p, const Rect& box, Color c) {
    float t = std::max(2.f, box.w * 0.14f);
    Vec2 a{box.x + box.w * 0.2f, box.y + box.h * 0.5f};
    Vec2 b{box.x + box.w * 0.42f, box.y + box.h * 0.25f};
    Vec2 d{box.x + box.w * 0.82f, box.y + box.h * 0.78f};
    p.Line(a, b, t, c);
    p.Line(b, d, t, c);
}

void DrawToggle(Painter& p, const Toggle& toggle, const Rect& r, bool disabled) {
    // A small box at the left edge, so a caption centred on the toggle still reads.
    float size = std::min(r.h * 0.4f, 22.f);
    // A toggle 10 units high or less gets no box, as 0.4 of its height would be 4 or under; from
    // 55 units up the box stays at 22.
    if (size <= 4.f) return;
    Rect box{r.x + 6.f, r.y + (r.h - size) * 0.5f, size, size};
    Color back = disabled ? Color{0.5f, 0.5f, 0.5f, 0.8f} : Color{0.96f, 0.96f, 0.96f, 1.f};
    p.Fill(box, back);
    p.Outline(box, {0.1f, 0.1f, 0.1f, 0.9f}, 2.f);
    if (toggle.isOn()) DrawCheck(p, box, {0.1f, 0.55f, 0.2f, 1.f});
}

// The knob's place and size come from Slider's own KnobX and KnobRadius, and the coloured part of
// the track ends at the knob's centre, under the disc painted after it.
void DrawSlider(Painter& p, const Slider& s, const Rect& r, bool pressed) {
    float track_h = std::clamp(r.h * 0.3f, 4.f, 14.f);
    float cy = r.y + r.h * 0.5f;
    Rect track{r.x, cy - track_h * 0.5f, r.w, track_h};
    Color fill = s.interactable ? Color{0.95f, 0.62f, 0.12f, 1.f} : Color{0.5f, 0.5f, 0.5f, 1.f};
    p.Fill(track, {0.f, 0.f, 0.f, 0.45f});
    const float radius = Slider::KnobRadius(r);
    Vec2 knob{s.KnobX(r), cy};
    p.Fill({track.x, track.y, knob.x - track.x, track.h}, fill);
    p.Disc(knob, radius + 2.f, {0.1f, 0.1f, 0.1f, 0.9f});
    p.Disc(knob, radius, pressed ? Color{0.8f, 0.8f, 0.8f, 1.f} : Color{1.f, 1.f, 1.f, 1.f});
}

// A pedal or arrow whose share of the driving input is being asked for some other way (the
// keyboard's `drive`) reads as held too.
bool InputHolds(const HoldButton& b) {
    // Steering is one signed number, negative to the left, so each arrow looks at its own sign;
    // throttle and brake are separate values that count from just above zero.
    const DrivingInput& in = DrivingInput::Current();
    switch (b.axis) {
        case HoldButton::Axis::Throttle:
            return in.throttle > 0.f || Input::GetKey(Key::Up);
        case HoldButton::Axis::Brake:
            return in.brake > 0.f || Input::GetKey(Key::Down) || Input::GetKey(Key::Brake);
        case HoldButton::Axis::SteerLeft:
            return in.steer < 0.f || Input::GetKey(Key::Left);
        case HoldButton::Axis::SteerRight:
            return in.steer > 0.f || Input::GetKey(Key::Right);
    }
    return false;
}

// Looks at direct children only; a text deeper down, or on a child switched off, does not count as
// a caption.
bool HasChildText(GameObject& o) {
    for (std::size_t i = 0; i < o.childCount(); ++i)
        if (o.GetChild(i)->activeSelf() && Live<Text>(*o.GetChild(i))) return true;
    return false;
}

void DrawDropdown(Painter& p, GameObject& o, const Dropdown& d, const Rect& r) {
    float a = std::min(r.h * 0.3f, 12.f);
    Vec2 c{r.x + r.w - a * 2.f, r.y + r.h * 0.5f};
    p.Polygon({{c.x - a, c.y + a * 0.5f}, {c.x + a, c.y + a * 0.5f}, {c.x, c.y - a * 0.6f}},
              {0.1f, 0.1f, 0.1f, 1.f});
    // Leaving on an empty list also protects the clamp below, whose upper bound would be -1, under
    // its lower one.
    if (HasChildText(o) || d.options.empty()) return;
    // A value outside the list shows the nearest option: 7 among three options shows the last,
    // index 2.
    auto idx =
        static_cast<std::size_t>(std::clamp(d.value(), 0, static_cast<int>(d.options.size()) - 1));
    // The label ends 4a before the right edge and the triangle begins 3a before it, which leaves a
    // gap of a: at a height of 40, a is 12, so the text stops 48 short and the triangle starts 36
    // short.
    Rect label{r.x + 12.f, r.y, r.w - a * 4.f - 12.f, r.h};
    p.Text(d.options[idx], static_cast<int>(std::clamp(r.h * 0.5f, 12.f, 28.f)),
           {0.1f, 0.1f, 0.1f, 1.f}, label, TextAlign::Left);
}

}  // namespace

namespace {

// Three discs on one centre, the largest first, since each covers the middle of the one before and
// leaves a ring of it.
void Coin(Painter& p, Vec2 c, float m, float a) {
    p.Disc(c, m, {0.72f, 0.5f, 0.05f, a});
    p.Disc(c, m * 0.82f, {1.f, 0.8f, 0.15f, a});
    p.Disc(c, m * 0.5f, {0.93f, 0.67f, 0.08f, a});
}

// The shackle goes first: its outline reaches down to 0.05m below the centre, and the body, whose
// top is 0.15m above it, hides that lower edge.
void Padlock(Painter& p, Vec2 c, float m, Color tint) {
    const float t = std::max(2.f, m * 0.18f);
    p.Outline({c.x - m * 0.42f, c.y - 0.05f * m, m * 0.84f, m * 0.85f},
              {0.78f, 0.8f, 0.84f, tint.a}, t);
    p.Fill({c.x - m * 0.7f, c.y - m * 0.85f, m * 1.4f, m * 1.f}, tint);
    p.Disc({c.x, c.y - m * 0.3f}, m * 0.16f, {0.1f, 0.08f, 0.05f, tint.a});
    p.Fill({c.x - m * 0.06f, c.y - m * 0.62f, m * 0.12f, m * 0.3f}, {0.1f, 0.08f, 0.05f, tint.a});
}

// The lid overlaps the top of the box and is a little wider; the ribbon goes last to cross both.
// The ribbon takes its alpha from `a`, the box and the lid from `box`.
void Gift(Painter& p, Vec2 c, float m, Color box, float a) {
    p.Fill({c.x - m * 0.75f, c.y - m * 0.75f, m * 1.5f, m * 1.1f}, box);
    p.Fill({c.x - m * 0.85f, c.y + m * 0.3f, m * 1.7f, m * 0.35f}, Scale(box, 0.85f));
    p.Fill({c.x - m * 0.12f, c.y - m * 0.75f, m * 0.24f, m * 1.4f}, {0.85f, 0.1f, 0.15f, a});
}

// A truck seen from the side, facing right, filling `r`.
void SideTruck(Painter& p, const Rect& r, Color paint) {
    // The drawing is laid out as 10 by 4.6 units, and the smaller scale wins so it fits both ways
    // and is centred: in a rectangle of 200 by 46 a unit is 10, and the truck is 100 wide with 50
    // free at each side.
    const float u = std::min(r.w / 10.f, r.h / 4.6f);
    const float x0 = r.x + (r.w - 10.f * u) * 0.5f;
    const float y0 = r.y + (r.h - 4.6f * u) * 0.5f;
    const Color dark = Scale(paint, 0.6f);
    p.Fill({x0, y0 + 0.9f * u, 6.6f * u, 3.2f * u}, Scale(paint, 1.15f));  // box body
    p.Outline({x0, y0 + 0.9f * u, 6.6f * u, 3.2f * u}, dark, std::max(1.f, 0.12f * u));
    p.Fill({x0 + 6.8f * u, y0 + 0.9f * u, 3.f * u, 2.4f * u}, paint);  // cab
    p.Fill({x0 + 8.1f * u, y0 + 2.1f * u, 1.4f * u, 1.f * u}, {0.7f, 0.85f, 0.95f, paint.a});
    p.Fill({x0, y0 + 0.7f * u, 9.8f * u, 0.35f * u}, {0.15f, 0.15f, 0.17f, paint.a});  // chassis
    for (float wx : {1.4f, 3.0f, 8.2f}) {
        p.Disc({x0 + wx * u, y0 + 0.7f * u}, 0.75f * u, {0.1f, 0.1f, 0.12f, paint.a});
        p.Disc({x0 + wx * u, y0 + 0.7f * u}, 0.35f * u, {0.6f, 0.6f, 0.62f, paint.a});
    }
}

// The menus' backdrop: a sky over green hills and a road into the distance.
void Landscape(Painter& p, const Rect& r, Color tint) {
    const float a = tint.a;
    // The corners go round from the lower left, so the first two colours lie on the horizon and
    // the last two at the top, and the sky blends from orange to blue.
    const Vec2 q[4] = {{r.x, r.y + r.h * 0.45f},
                       {r.x + r.w, r.y + r.h * 0.45f},
                       {r.x + r.w, r.y + r.h},
                       {r.x, r.y + r.h}};
    const Color sky[4] = {{0.98f, 0.75f, 0.45f, a},
                          {0.98f, 0.75f, 0.45f, a},
                          {0.3f, 0.5f, 0.8f, a},
                          {0.3f, 0.5f, 0.8f, a}};
    p.Quad(q, sky);
    // The hills are whole discs centred below the horizon. The ground painted next covers
    // everything under 0.45 of the height, so just their caps show; painting it earlier would
    // leave round edges across the field.
    p.Disc({r.x + r.w * 0.22f, r.y + r.h * 0.3f}, r.w * 0.35f, {0.25f, 0.5f, 0.28f, a}, 48);
    p.Disc({r.x + r.w * 0.8f, r.y + r.h * 0.25f}, r.w * 0.4f, {0.2f, 0.45f, 0.25f, a}, 48);
    p.Fill({r.x, r.y, r.w, r.h * 0.45f}, {0.28f, 0.55f, 0.3f, a});
    p.Polygon({{r.x + r.w * 0.3f, r.y},
               {r.x + r.w * 0.7f, r.y},
               {r.x + r.w * 0.52f, r.y + r.h * 0.45f},
               {r.x + r.w * 0.48f, r.y + r.h * 0.45f}},
              {0.32f, 0.32f, 0.35f, a});
    // The menus draw over it: keep it dim so their text reads.
    p.Fill(r, {tint.r * 0.4f, tint.g * 0.4f, tint.b * 0.4f, 0.55f * a});
}

}  // namespace

// Picks a drawing by the lowercased name, and the first test that matches wins: whole names come
// first, then parts of names. False means that no drawing fits and nothing was painted, so the
// caller can fill the rectangle itself. `rotation` turns the HUD arrow and the steering wheel; the
// other drawings ignore it.
bool DrawSprite(Painter& p, const std::string& sprite, const Rect& r, Color tint, float rotation) {
    const std::string s = Lower(sprite);
    const Vec2 c{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    const float m = std::min(r.w, r.h) * 0.5f;
    // A point at (right, up) in the picture's own frame, turned clockwise by `rotation`.
    const float ra = DegToRad(rotation);
    // At 90 degrees the point (0, 1), straight up, lands at (1, 0), to the right.
    auto turned = [&](float x, float y) {
        return Vec2{c.x + x * std::cos(ra) + y * std::sin(ra),
                    c.y - x * std::sin(ra) + y * std::cos(ra)};
    };
    if (s == "hud_arrow") {
        // A head on a shaft: the broad head and the narrow tail cannot be taken one for the
        // other, whichever way it turns (a notched dart's two tail points read as a second
        // head, pointing back).
        const Color edge{0.05f, 0.05f, 0.05f, tint.a};
        // `grow` pushes the edges outwards. The dark pass with a growth of 0.13m must come before
        // the tinted one, which then leaves a border of it showing. Head and shaft overlap,
        // between 0.06m and 0.12m, so no gap opens between them.
        auto arrow = [&](float grow, Color fill) {
            p.Polygon({turned(0.f, m * 1.02f + grow), turned(m * 0.78f + grow, m * 0.06f - grow),
                       turned(-m * 0.78f - grow, m * 0.06f - grow)},
                      fill);
            p.Polygon({turned(-m * 0.27f - grow, m * 0.12f), turned(m * 0.27f + grow, m * 0.12f),
                       turned(m * 0.27f + grow, -m * 0.98f - grow),
                       turned(-m * 0.27f - grow, -m * 0.98f - grow)},
                      fill);
        };
        arrow(m * 0.13f, edge);
        arrow(0.f, tint);
        return true;
    }
    if (s == "steering_wheel") {
        const Color grip{0.08f, 0.08f, 0.09f, tint.a};
        p.Disc(c, m, grip, 48);
        p.Disc(c, m * 0.8f, {0.f, 0.f, 0.f, 0.35f * tint.a}, 48);
        for (float a : {-90.f, 90.f, 180.f}) {
            const float k = DegToRad(a);
            p.Line(c, turned(std::cos(k) * m * 0.82f, std::sin(k) * m * 0.82f), m * 0.16f, tint);
        }
        p.Disc(c, m * 0.26f, tint, 24);
        // The mark at the top of the rim shows how far it is turned.
        p.Disc(turned(0.f, m * 0.9f), m * 0.1f, {0.95f, 0.62f, 0.12f, tint.a}, 12);
        return true;
    }
    if (s == "stick_base") {
        p.Disc(c, m, tint, 40);
        p.Disc(c, m * 0.93f, {0.f, 0.f, 0.f, 0.25f * tint.a}, 40);
        for (int i = 0; i < 4; ++i) {  // the four ways it goes
            const float a = static_cast<float>(i) * kPi * 0.5f;
            // d points outwards and n across it, so one formula gives all four triangles: for i =
            // 1, d is (0, 1) and n is (-1, 0), a triangle pointing up with its base level.
            const Vec2 d{std::cos(a), std::sin(a)};
            const Vec2 n{-d.y, d.x};
            const Vec2 tip{c.x + d.x * m * 0.86f, c.y + d.y * m * 0.86f};
            const Vec2 base{c.x + d.x * m * 0.7f, c.y + d.y * m * 0.7f};
            p.Polygon({tip,
                       {base.x + n.x * m * 0.1f, base.y + n.y * m * 0.1f},
                       {base.x - n.x * m * 0.1f, base.y - n.y * m * 0.1f}},
                      {1.f, 1.f, 1.f, 0.6f * tint.a});
        }
        return true;
    }
    if (s == "stick_knob") {
        p.Disc(c, m, {0.1f, 0.08f, 0.05f, tint.a}, 32);
        p.Disc(c, m * 0.88f, tint, 32);
        return true;
    }
    // Tested before the truck names, so a name such as "truck_background" gives the landscape.
    if (Has(s, "background") || Has(s, "landscape")) {
        Landscape(p, r, tint);
        return true;
    }
    // The name has to start with "truck". This flat picture stands in when there are no slots_ for
    // models; with them, DrawObject takes names with something after "truck_" and does not come
    // here.
    if (s.rfind("truck", 0) == 0) {
        p.Fill(r, {0.85f + tint.r * 0.15f, 0.87f + tint.g * 0.13f, 0.9f + tint.b * 0.1f, tint.a});
        p.Fill({r.x, r.y, r.w, r.h * 0.22f}, {0.55f, 0.56f, 0.6f, tint.a});
        SideTruck(p, {r.x + r.w * 0.08f, r.y + r.h * 0.12f, r.w * 0.84f, r.h * 0.62f}, tint);
        return true;
    }
    // Has to come before the coin test, or a name like "coin_pile" would show a single coin. The
    // upper coin is painted last and lies over the other two.
    if (Has(s, "pile")) {
        Coin(p, {c.x - m * 0.35f, c.y - m * 0.25f}, m * 0.5f, tint.a);
        Coin(p, {c.x + m * 0.35f, c.y - m * 0.25f}, m * 0.5f, tint.a);
        Coin(p, {c.x, c.y + m * 0.3f}, m * 0.5f, tint.a);
        return true;
    }
    if (Has(s, "coin")) {
        Coin(p, c, m, tint.a);
        return true;
    }
    if (Has(s, "lock")) {
        Padlock(p, c, m, tint);
        return true;
    }
    // Has to come before the plain "reward" test, which would match both names. "reward_unclaimed"
    // does not contain "reward_claimed", as the "un" stands between, so looking for the latter
    // tells the two apart.
    if (Has(s, "reward_claimed") || Has(s, "reward_unclaimed")) {
        // A day's card: lit while its prize can be (or has been) claimed, grey until then.
        const bool lit = Has(s, "reward_claimed");
        Color card = lit ? Color{1.f, 0.86f, 0.45f, tint.a} : Color{0.62f, 0.64f, 0.68f, tint.a};
        p.Fill(r, card);
        Gift(p, {c.x, c.y + r.h * 0.02f}, m * 0.45f,
             lit ? Color{0.98f, 0.98f, 0.98f, tint.a} : Color{0.82f, 0.82f, 0.84f, tint.a}, tint.a);
        return true;
    }
    if (Has(s, "gift") || Has(s, "reward") || Has(s, "prize")) {
        Gift(p, c, m, tint, tint.a);
        return true;
    }
    if (Has(s, "star")) {
        std::vector<Vec2> pts;
        pts.push_back(c);
        // Even points lie on the outer radius and odd ones at 0.42 of it, starting straight up.
        // Eleven points make a full turn, as i = 10 repeats i = 0, so triangles fanned out from
        // the centre, the first point in the list, close the star.
        for (int i = 0; i <= 10; ++i) {
            float a = kPi / 2.f + static_cast<float>(i) * kPi / 5.f;
            float rad = (i % 2 == 0) ? m : m * 0.42f;
            pts.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
        }
        p.Polygon(pts, tint);
        return true;
    }
    if (Has(s, "check") || Has(s, "tick")) {
        DrawCheck(p, {c.x - m, c.y - m, 2.f * m, 2.f * m}, tint);
        return true;
    }
    // Points right unless the name has "left" or "prev"; d mirrors the x offsets only.
    if (Has(s, "arrow") || Has(s, "next") || Has(s, "prev")) {
        const float d = (Has(s, "left") || Has(s, "prev")) ? -1.f : 1.f;
        p.Polygon({{c.x + d * m * 0.7f, c.y},
                   {c.x - d * m * 0.5f, c.y + m * 0.7f},
                   {c.x - d * m * 0.5f, c.y - m * 0.7f}},
                  tint);
        return true;
    }
    return false;
}

namespace {

// Folds values into a running number, byte for byte.
class Print {
  public:
    // Each byte is mixed in before the multiplication, so the order of values counts as well as
    // the values. Types with padding should not come through here, because padding bytes can
    // differ between equal values; rectangles and colours have overloads that go field by field.
    template <class T>
    Print& Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes) {
            h_ ^= b;
            h_ *= 0x100000001b3ull;
        }
        return *this;
    }
    Print& Add(const std::string& s) {
        // The length goes in first, so neighbouring strings cannot run together: "ab", "c" and
        // "a", "bc" give different byte sequences.
        Add(s.size());
        for (char c : s)
            Add(c);
        return *this;
    }
    Print& Add(const Rect& r) { return Add(r.x).Add(r.y).Add(r.w).Add(r.h); }
    Print& Add(const Color& c) { return Add(c.r).Add(c.g).Add(c.b).Add(c.a); }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// Adds `by` on all four sides, so the width grows by twice that. For a turned picture a quarter of
// the side is enough: the corner of a square of 100 reaches 70.7 from the centre, 20.7 past the
// edge, and the growth is 25.
Rect Grow(const Rect& r, float by) {
    return {r.x - by, r.y - by, r.w + 2.f * by, r.h + 2.f * by};
}

// Like Intersect, but it leaves its arguments alone; rectangles that do not meet give a size of
// zero.
Rect Clipped(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    return {x0, y0, std::max(0.f, std::min(a.x + a.w, b.x + b.w) - x0),
            std::max(0.f, std::min(a.y + a.h, b.y + b.h) - y0)};
}

}  // namespace

// Keep in step with DrawObject: whatever it reads to paint goes in here too.
void UiView::Elements(Painter& painter, const UiLook& look, std::vector<ElementPrint>& out) {
    // order_ is a working list shared with Draw, and both refill it before use. The entries in
    // `out` keep the drawing order.
    order_.clear();
    CollectUiDrawOrder(order_);
    out.clear();
    for (GameObject* o : order_) {
        auto* rt = o->GetComponent<RectTransform>();
        // DrawObject skips objects without a RectTransform too, so they get no entry.
        if (!rt) continue;
        ElementPrint e;
        e.object = o;
        Print print;
        const Rect placed = rt->CanvasRect();
        Rect bounds = placed;
        // The object's address is part of the number, so a different object with the same look in
        // the same place still counts as a change. It also means that the numbers mean nothing
        // outside this process.
        print.Add(o).Add(placed);
        const std::optional<Rect> clip = ClipOf(*o);
        // Whether there is a clip is folded in before the clip itself, so gaining or losing one
        // changes the number.
        print.Add(clip.has_value());
        if (clip) print.Add(*clip);
        if (Live<Minimap>(*o)) {
            // It moves by itself, in either of its two corners.
            e.moves = true;
            // The bounds take in both corners because the choice falls later, in MapDock. That
            // method is not called here, since it may flip map_moved_, and listing the elements
            // must not move the map.
            bounds = Union(placed, MapOtherCorner(placed));
        }
        print.Add((look.pressed.Is(o) && look.pressed.get()) || UiPointer::IsHeld(*o));
        print.Add(look.hovered.Is(o) && look.hovered.get());
        if (auto* hold = Live<HoldButton>(*o)) print.Add(hold->held() || InputHolds(*hold));
        if (Image* img = Live<Image>(*o)) {
            // This is the test DrawObject uses to hand a picture over as a 3D model; the two have
            // to agree, or a model would be taken for a still picture.
            if (slots_ && img->sprite.size() > 6 && Lower(img->sprite).rfind("truck_", 0) == 0)
                e.moves = true;
            print.Add(img->color).Add(img->fillAmount).Add(img->sprite).Add(img->filled);
            print.Add(img->rotation);
            // A turned picture reaches past the corners of its square.
            if (img->rotation != 0.f) bounds = Grow(bounds, 0.25f * std::max(bounds.w, bounds.h));
        }
        // A negative location means that no band is on the image, so the element stands still
        // between sweeps.
        if (auto* shine = Live<ShineEffect>(*o)) {
            if (shine->location() >= 0.f) e.moves = true;
        }
        // The mark goes in as a pointer: null without one, so gaining or losing it changes the
        // number.
        if (Button* b = Live<Button>(*o)) print.Add(b->interactable).Add(Live<ChosenMark>(*o));
        if (Toggle* t = Live<Toggle>(*o))
            print.Add(t->interactable).Add(t->isOn()).Add(HasChildText(*o));
        if (Slider* sl = Live<Slider>(*o)) {
            print.Add(sl->interactable).Add(sl->value()).Add(sl->minValue).Add(sl->maxValue);
        }
        // All the options are folded in, not just the one shown, so a change to the list counts
        // even while the value stays.
        if (Dropdown* d = Live<Dropdown>(*o)) {
            print.Add(d->interactable).Add(d->value()).Add(HasChildText(*o));
            for (const std::string& option : d->options)
                print.Add(option);
            // Its list opens below it, anywhere on the screen.
            e.anywhere = true;
        }
        if (Text* t = Live<Text>(*o)) {
            print.Add(t->text).Add(t->fontSize).Add(t->color).Add(t->alignment);
            print.Add(InsideDisabledButton(*o));
            // Words longer than the box, or more lines than it is high, spill over its edges.
            const Vec2 size = painter.MeasureWrapped(t->text, t->fontSize, placed.w);
            // The larger overshoot is added on every side, whichever way the alignment sends it: a
            // word of 130 in a box of 100 adds 30 all round. Text that fits gives negative
            // differences, and the 0 keeps those from shrinking the bounds.
            bounds = Grow(bounds, std::max({0.f, size.x - placed.w, size.y - placed.h}));
        }
        // Edges, outlines and rounding reach a few units past the box.
        bounds = Grow(bounds, 12.f);
        // Cut last, after all the growing, because nothing is painted outside the scroll view
        // however far it spills.
        if (clip) bounds = Clipped(bounds, *clip);
        e.print = print.value();
        e.bounds = bounds;
        out.push_back(e);
    }
}

std::optional<std::uint64_t> UiView::Fingerprint(Painter& painter, const UiLook& look) {
    // The whole list is built before any element is looked at, so elements_ is complete even when
    // the result is empty.
    Elements(painter, look, elements_);
    Print print;
    print.Add(elements_.size());
    for (const ElementPrint& e : elements_) {
        // An element that moves by itself can look different with all its folded values unchanged,
        // so no number could vouch for the picture.
        if (e.moves) return std::nullopt;
        print.Add(e.print);
    }
    return print.value();
}

void UiView::Draw(Painter& painter, const UiLook& look) {
    order_.clear();
    CollectUiDrawOrder(order_);
    // clip_ mirrors the clip last given to the painter. It starts empty, so the painter has to
    // come in without a clip.
    clip_.reset();
    for (GameObject* o : order_) {
        std::optional<Rect> clip = ClipOf(*o);
        // Neighbours in the drawing order often share a clip, so the painter is told only when it
        // differs, by presence or by any of its four numbers.
        bool same = clip.has_value() == clip_.has_value() &&
                    (!clip || (clip->x == clip_->x && clip->y == clip_->y && clip->w == clip_->w &&
                               clip->h == clip_->h));
        if (!same) {
            painter.SetClip(clip);
            clip_ = clip;
        }
        DrawObject(painter, *o, look);
    }
    // Leaves the painter unclipped, as the next Draw expects.
    if (clip_) painter.SetClip(std::nullopt);
}

namespace {

// Where the beams of light stand on the canvas: the tall self-lit pillars over the pickup and
// the drop-off, each as the box round its projected outline.
std::vector<Rect> BeamsOnCanvas(const WorldFrame& world) {
    std::vector<Rect> beams;
    if (!world.has_world) return beams;
    const CameraView& cam = world.camera;
    // This direction lies across the view, so stepping a radius along it either way gives the
    // pillar's outline from wherever the camera looks.
    const Vec3 right = Normalize(Cross(cam.up, cam.forward));
    for (const Instance& in : world.glow[static_cast<std::size_t>(MeshKind::Pillar)]) {
        // The matrix's second column is the pillar's axis at full height, its fourth the foot, and
        // its first spans the width, so half its length is the radius. An axis of (0, 12, 0) and a
        // first column of length 4 give a beam 12 high with a radius of 2.
        const Vec3 axis{in.model(0, 1), in.model(1, 1), in.model(2, 1)};
        const float height = Length(axis);
        if (height < 5.f) continue;  // a ring on the ground, not a beam
        const Vec3 base{in.model(0, 3), in.model(1, 3), in.model(2, 3)};
        const float radius = 0.5f * Length(Vec3{in.model(0, 0), in.model(1, 0), in.model(2, 0)});
        // The limits start inside out, so the first point found sets all four.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        int seen = 0;
        for (float up : {0.f, 1.f})
            for (float side : {-1.f, 1.f}) {
                const auto at = cam.ToCanvas(base + axis * up + right * (side * radius));
                if (!at) continue;
                ++seen;
                x0 = std::min(x0, at->x);
                x1 = std::max(x1, at->x);
                y0 = std::min(y0, at->y);
                y1 = std::max(y1, at->y);
            }
        // A beam counts only if both sides of its foot and top have a place on the canvas; with
        // fewer, the box would not be its real outline.
        if (seen == 4) beams.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return beams;
}

// The shared area, and 0 for rectangles that are apart or only touch. A shared part of 20 by 30
// gives 600.
float Overlap(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0.f && h > 0.f ? w * h : 0.f;
}

}  // namespace

Rect UiView::MapOtherCorner(const Rect& placed) {
    // At the other side of the top, a fifth smaller, below the pause button and the load gauge
    // and above the horn.
    const Vec2 canvas = CanvasSize();
    // On a canvas 1280 wide, a map at (20, 500) of 200 by 200 gives a side of 160 and a top of 700
    // - 192 = 508, so the result is at (1060, 348). The width alone sets the size, so the result
    // is square.
    const float side = placed.w * 0.8f;
    const float top = placed.y + placed.h - 192.f;
    return {canvas.x - placed.x - placed.w, top - side, side, side};
}

Rect UiView::MapDock(const Rect& placed) {
    const Rect other = MapOtherCorner(placed);
    if (!world_) return placed;
    // `here` is the beam area hidden by the map where it now is, `there` what it would hide in the
    // other corner; map_moved_ says which is which. With 600 here it moves for 250 there but stays
    // for 350. After the move the figures swap, and 600 is not under half of 250, so it does not
    // jump back.
    float here = 0.f;
    float there = 0.f;
    for (const Rect& beam : BeamsOnCanvas(*world_)) {
        here += Overlap(beam, map_moved_ ? other : placed);
        there += Overlap(beam, map_moved_ ? placed : other);
    }
    // It moves only when where it is hides a beam and the other corner hides less, so a beam at
    // the edge does not send it to and fro.
    if (here > 0.f && there < here * 0.5f) map_moved_ = !map_moved_;
    return map_moved_ ? other : placed;
}

// Paints one object from back to front: image, shine, minimap, control parts, then text, so a
// caption lies over its own background. It relies on Draw having set the clip and clip_ for this
// object. Any new value read here has to go into Elements too, or a change in it would not be
// repainted.
void UiView::DrawObject(Painter& p, GameObject& o, const UiLook& look) {
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->CanvasRect();
    if (Live<Minimap>(o)) r = MapDock(r);
    Button* button = Live<Button>(o);
    Toggle* toggle = Live<Toggle>(o);
    Slider* slider = Live<Slider>(o);
    Dropdown* dropdown = Live<Dropdown>(o);
    const bool pressed = (look.pressed.Is(&o) && look.pressed.get()) || UiPointer::IsHeld(o);
    // Pedals and arrows show that they are held, by a finger or by the keyboard.
    bool held_control = false;
    if (auto* hold = Live<HoldButton>(o)) held_control = hold->held() || InputHolds(*hold);
    const bool hovered = look.hovered.Is(&o) && look.hovered.get();
    // An object without a control counts as usable; if it had several, the last one tested here
    // would decide.
    bool usable = true;
    if (button) usable = button->interactable;
    if (toggle) usable = toggle->interactable;
    if (slider) usable = slider->interactable;
    if (dropdown) usable = dropdown->interactable;
    // A slider is left out, so its image keeps its plain colour and DrawSlider alone shows its
    // state.
    const bool control = button || toggle || dropdown;
    // The current choice among presets: disabled so it cannot be picked again, shown as picked.
    const bool chosen = button && !usable && Live<ChosenMark>(o);

    if (Image* img = Live<Image>(o)) {
        Color c = img->color;
        // One state wins, in this order: chosen, unusable, pressed, hovered. The glow of a toggle
        // is mixed in afterwards, so it shows on top of any of them: a grey of 0.5 becomes (0.32,
        // 0.6, 0.35).
        if (control) {
            if (chosen) {
                c = {0.25f, 0.75f, 0.35f, c.a};
            } else if (!usable) {
                c = Disabled(c);
            } else if (pressed) {
                c = Scale(c, 0.75f);
            } else if (hovered) {
                c = Scale(c, 1.1f);
            }
            // A toggle that is on glows green.
            if (toggle && toggle->isOn())
                c = {c.r * 0.4f + 0.12f, c.g * 0.4f + 0.4f, c.b * 0.4f + 0.15f, c.a};
        }
        // Outside the block above because a pedal need not be a button. If it is one and pressed,
        // both factors apply.
        if (held_control) c = Scale(c, 0.7f);
        // A filled image is cut from the right: 200 wide at 0.25 shows 50. This holds for plain
        // rectangles; a drawn sprite gets the whole of r.
        Rect shown = r;
        if (img->filled) shown.w = r.w * std::clamp(img->fillAmount, 0.f, 1.f);
        const bool truck_model =
            slots_ && img->sprite.size() > 6 && Lower(img->sprite).rfind("truck_", 0) == 0;
        // A truck model is not painted here: its place, the number after "truck_" and the tint go
        // into slots_, and what is painted afterwards belongs to the overlay in front of it. The
        // prefix is 6 characters long, hence the offset for atoi, which gives 0 if no digits
        // follow.
        if (truck_model) {
            slots_->push_back({r, std::atoi(img->sprite.c_str() + 6), c});
            p.StartOverlay();
        } else if (c.a > 0.f && shown.w > 0.f) {
            // The plain rectangle serves both an image without a sprite and a name DrawSprite does
            // not know. The raised edge, the held outline and the chosen tick belong to it alone;
            // a drawn sprite shows its state through its colour.
            if (img->sprite.empty() || !DrawSprite(p, img->sprite, r, c, img->rotation)) {
                p.Fill(shown, c);
                // A raised edge tells a button from a panel.
                if (button && !pressed && r.h >= 24.f)
                    p.Fill({shown.x, shown.y, shown.w, 3.f}, Scale(c, 0.6f));
                if (held_control) p.Outline(shown, {1.f, 1.f, 1.f, 0.9f}, 4.f);
                if (chosen) {
                    p.Outline(shown, {1.f, 1.f, 1.f, 0.95f}, 3.f);
                    // m is half the tick's size, at most 14: on a button 40 high it is 12, so the
                    // tick takes a square of 24, centred in height.
                    const float m = std::min(r.h * 0.3f, 14.f);
                    DrawCheck(p, {r.x + 8.f, r.y + (r.h - 2.f * m) * 0.5f, 2.f * m, 2.f * m},
                              {1.f, 1.f, 1.f, 1.f});
                }
            }
        }
    }
    if (auto* shine = Live<ShineEffect>(o)) {
        const float at = shine->location();
        if (at >= 0.f) {
            // The band sweeps over the image only.
            const float w = r.w * shine->width;
            // Both ends are cut to the image, so the band slides in and out: on an image 200 wide
            // starting at 0, a band of 40 centred at 0.05 would span -10 to 30 and is painted from
            // 0 to 30.
            float x0 = std::max(r.x, r.x + r.w * at - w * 0.5f);
            float x1 = std::min(r.x + r.w, r.x + r.w * at + w * 0.5f);
            if (x1 > x0) p.Fill({x0, r.y, x1 - x0, r.h}, shine->color);
        }
    }
    if (auto* map = Live<Minimap>(o)) {
        DrawMinimap(p, *map, r);
        // DrawMinimap ends by lifting the clip while clip_ still holds the old one. Without this,
        // following objects with the same clip would be painted unclipped, because Draw would see
        // no difference.
        p.SetClip(clip_);
    }
    // A toggle with a caption of its own shows its state by its glow alone.
    if (toggle && !HasChildText(o)) DrawToggle(p, *toggle, r, !usable);
    if (slider) DrawSlider(p, *slider, r, pressed);
    if (dropdown) DrawDropdown(p, o, *dropdown, r);
    if (Text* t = Live<Text>(o)) {
        Color c = t->color;
        // The label is an object of its own under the button, so the greying of the button's image
        // does not reach it and it is faded here.
        if (InsideDisabledButton(o)) c.a *= 0.55f;
        Rect box = r;
        if (toggle) {  // the label sits right of the check box
            // The same size as in DrawToggle plus its left margin of 6, so the label starts at the
            // box's right edge; a change to one needs the other. For a toggle 40 high that is 16 +
            // 6 = 22.
            float shift = std::min(r.h * 0.4f, 22.f) + 6.f;
            box = {r.x + shift, r.y, r.w - shift, r.h};
        }
        p.Text(t->text, t->fontSize, c, box, t->alignment);
    }
}

}  // namespace haul::frontend
