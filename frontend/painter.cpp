/*
 * Turns drawing in canvas units, y pointing up, into pixels on a software raster of the output's
 * size, y pointing down. BeginFrame must come first: it fits the canvas into the output and sets
 * the view that the shape, text and clip calls share. Shapes come down to rectangles and filled
 * polygons, while text is rendered once per size, wrap width and alignment into a coverage mask
 * that later frames reuse. EndFrame repaints the bars beside the canvas and prunes those masks.
 */
#include "frontend/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace haul::frontend {
namespace {

// Rounded, not cut off, so 0.5 becomes 128 (from 127.5) and 1 becomes 255; values outside 0 to 1
// are clamped first, as the cast could not hold them.
Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// Text textures not drawn for this many frames are dropped, so labels that change every frame
// (timers, coin counters) do not pile up.
constexpr std::uint64_t kTextMaxIdleFrames = 120;
// Above this many masks EndFrame also drops those not drawn this frame, until the count is back at
// the limit; masks in use this frame stay even if they alone exceed it.
constexpr std::size_t kTextCacheSoftLimit = 1500;

}  // namespace

Rgba ToRgba(Color c) {
    return Rgba{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

// The smaller of the two ratios wins, so the whole canvas fits and the spare room is split evenly.
// An output twice as wide and three times as high as the canvas gives scale 2 and an offset_y of
// half a canvas height. Sizes below 1 are raised to 1, which keeps scale above zero for the
// division in ToCanvas.
Viewport Viewport::Letterbox(int out_w, int out_h) {
    Viewport v;
    v.out_w = std::max(out_w, 1);
    v.out_h = std::max(out_h, 1);
    v.scale = std::min(static_cast<float>(v.out_w) / kCanvasWidth,
                       static_cast<float>(v.out_h) / kCanvasHeight);
    v.offset_x = (static_cast<float>(v.out_w) - kCanvasWidth * v.scale) * 0.5f;
    v.offset_y = (static_cast<float>(v.out_h) - kCanvasHeight * v.scale) * 0.5f;
    return v;
}

// A canvas rectangle is held by its lower edge, a pixel one by its upper, so the top, y + h, is
// measured down from the canvas height.
SDL_FRect Viewport::ToPixels(const Rect& r) const {
    return SDL_FRect{offset_x + r.x * scale, offset_y + (kCanvasHeight - r.y - r.h) * scale,
                     r.w * scale, r.h * scale};
}

SDL_FPoint Viewport::ToPixels(Vec2 p) const {
    return SDL_FPoint{offset_x + p.x * scale, offset_y + (kCanvasHeight - p.y) * scale};
}

Vec2 Viewport::ToCanvas(float px, float py) const {
    return Vec2{(px - offset_x) / scale, kCanvasHeight - (py - offset_y) / scale};
}

// A path from the environment goes first, but one that is not a regular file falls through to the
// list. An empty result means no font was found, and a Painter given it draws shapes but no text.
std::string FindFontFile() {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("HAUL_FONT"); env && *env) candidates.emplace_back(env);
    candidates.insert(
        candidates.end(),
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
         "/usr/share/fonts/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/freefont/FreeSans.ttf"});
    for (const auto& path : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

// An empty font_file_ is the sign of having no text: a failed TTF_Init clears it, so Font returns
// null and the text calls give up early.
Painter::Painter(std::string font_file) : font_file_(std::move(font_file)) {
    if (!font_file_.empty()) {
        ttf_started_ = TTF_Init() == 0;
        if (!ttf_started_) font_file_.clear();
    }
}

Painter::~Painter() {
    for (auto& [size, font] : fonts_)
        TTF_CloseFont(font);
    if (ttf_started_) TTF_Quit();
}

void Painter::BeginFrame(int out_w, int out_h, Color clear) {
    ++frame_;
    view_ = Viewport::Letterbox(out_w, out_h);
    raster_.Resize(view_.out_w, view_.out_h);
    raster_.Clear(ToRgba(clear));
    DrawBars();
    SetClip(std::nullopt);
}

// The bars are painted a second time with the clip lifted, to cover whatever ran over the canvas'
// edge during the frame. A mask last drawn on frame 100 goes in the sweep of frame 240: at 210 it
// has been idle for 110 frames, not yet more than 120.
void Painter::EndFrame() {
    raster_.ClearClip();
    DrawBars();
    if (frame_ % 30 == 0 || texts_.size() > kTextCacheSoftLimit) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.last_used > kTextMaxIdleFrames ||
                (texts_.size() > kTextCacheSoftLimit && it->second.last_used != frame_)) {
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Painter::DrawBars() {
    const Rgba black{0, 0, 0, 255};
    const float cw = kCanvasWidth * view_.scale;
    const float ch = kCanvasHeight * view_.scale;
    const auto w = static_cast<float>(view_.out_w);
    const auto h = static_cast<float>(view_.out_h);
    if (view_.offset_x >= 0.5f) {
        raster_.FillRect(0.f, 0.f, view_.offset_x, h, black);
        raster_.FillRect(view_.offset_x + cw, 0.f, w - view_.offset_x - cw, h, black);
    }
    if (view_.offset_y >= 0.5f) {
        raster_.FillRect(0.f, 0.f, w, view_.offset_y, black);
        raster_.FillRect(0.f, view_.offset_y + ch, w, h - view_.offset_y - ch, black);
    }
}

void Painter::Fill(const Rect& r, Color c) {
    if (c.a <= 0.f || r.w <= 0.f || r.h <= 0.f) return;
    SDL_FRect px = view_.ToPixels(r);
    raster_.FillRect(px.x, px.y, px.w, px.h, ToRgba(c));
}

// The side strips stop short of the top and bottom ones, so a see-through colour is not laid twice
// on the corners: at height 40 and t 2 they are 36 high.
void Painter::Outline(const Rect& r, Color c, float t) {
    Fill({r.x, r.y, r.w, t}, c);
    Fill({r.x, r.y + r.h - t, r.w, t}, c);
    Fill({r.x, r.y + t, t, r.h - 2.f * t}, c);
    Fill({r.x + r.w - t, r.y + t, t, r.h - 2.f * t}, c);
}

void Painter::Polygon(const std::vector<Vec2>& points, Color c) {
    if (points.size() < 3 || c.a <= 0.f) return;
    points_.clear();
    for (Vec2 p : points) {
        SDL_FPoint q = view_.ToPixels(p);
        points_.push_back({q.x, q.y});
    }
    raster_.FillPolygon(points_.data(), static_cast<int>(points_.size()), ToRgba(c));
}

void Painter::Quad(const Vec2 (&corners)[4], const Color (&colors)[4]) {
    // Bands from the first edge (corners 0, 1) to the opposite one (3, 2), each in the colour
    // of its middle: gradients and light cones need no more.
    constexpr int kBands = 10;
    auto lerp = [](Vec2 a, Vec2 b, float t) { return a + (b - a) * t; };
    auto mix = [](Color a, Color b, float t) {
        return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                     a.a + (b.a - a.a) * t};
    };
    for (int i = 0; i < kBands; ++i) {
        const float t0 = static_cast<float>(i) / kBands;
        const float t1 = static_cast<float>(i + 1) / kBands;
        const float tm = (t0 + t1) * 0.5f;
        // The two sides are averaged, so the colour varies from the first edge to the opposite one
        // but not across a band. Fading from alpha 1 to 0, the first band takes 0.95 and the last
        // 0.05.
        const Color c = mix(mix(colors[0], colors[3], tm), mix(colors[1], colors[2], tm), 0.5f);
        Polygon({lerp(corners[0], corners[3], t0), lerp(corners[1], corners[2], t0),
                 lerp(corners[1], corners[2], t1), lerp(corners[0], corners[3], t1)},
                c);
    }
}

void Painter::Disc(Vec2 centre, float radius, Color c, int segments) {
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        float a = 2.f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    Polygon(pts, c);
}

void Painter::Line(Vec2 a, Vec2 b, float thickness, Color c) {
    Vec2 d = b - a;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len <= 0.f) return;
    // Half the thickness to either side, at right angles to the line: from (0, 0) to (10, 0) with
    // thickness 2, n is (0, 1) and the corners lie at y 1 and -1.
    Vec2 n{-d.y / len * thickness * 0.5f, d.x / len * thickness * 0.5f};
    Polygon({a + n, b + n, b - n, a - n}, c);
}

TTF_Font* Painter::Font(int pixel_size) {
    if (font_file_.empty()) return nullptr;
    auto it = fonts_.find(pixel_size);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(font_file_.c_str(), pixel_size);
    fonts_[pixel_size] = font;  // a failed open stays null, so it is not retried every frame
    return font;
}

// The key holds size, wrap width, alignment and text, but not colour. Alignment is a single
// character, so a text that starts with digits cannot be mistaken for part of the numbers. The
// returned pointer is into texts_ and holds until EndFrame erases the entry.
const Painter::CachedText* Painter::TextTexture(const std::string& text, int pixel_size,
                                                int wrap_px, TextAlign align) {
    key_.clear();
    key_ += std::to_string(pixel_size);
    key_ += '|';
    key_ += std::to_string(wrap_px);
    key_ += '|';
    key_ += static_cast<char>('0' + static_cast<int>(align));
    key_ += text;
    auto it = texts_.find(key_);
    if (it != texts_.end()) {
        it->second.last_used = frame_;
        return &it->second;
    }
    TTF_Font* font = Font(pixel_size);
    if (!font) return nullptr;
    // Alignment is a setting of the font, which labels of this size share, so it is set before
    // each rendering.
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    // Only the glyphs' coverage is kept; the label's colour tints it when drawn.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended_Wrapped(
        font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap_px));
    if (!rendered) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return nullptr;
    CachedText entry;
    entry.mask.w = argb->w;
    entry.mask.h = argb->h;
    entry.mask.alpha.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    SDL_LockSurface(argb);
    // Rows are stepped by pitch, as a surface may pad them, while the mask is packed without gaps.
    for (int y = 0; y < argb->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            entry.mask.alpha[static_cast<std::size_t>(y * argb->w + x)] =
                static_cast<std::uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    entry.last_used = frame_;
    return &texts_.emplace(key_, std::move(entry)).first->second;
}

void Painter::Text(const std::string& text, int font_size, Color c, const Rect& r,
                   TextAlign align) {
    if (text.empty() || c.a <= 0.f || font_size <= 0) return;
    // The mask is made at its final pixel size and is not stretched later: size 20 at scale 1.5 is
    // rendered at 30 pixels.
    const int px =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * view_.scale)));
    const int wrap = std::max(0, static_cast<int>(r.w * view_.scale));
    const CachedText* t = TextTexture(text, px, wrap, align);
    if (!t) return;
    SDL_FRect box = view_.ToPixels(r);
    float x = box.x;
    const auto tw = static_cast<float>(t->mask.w);
    const auto th = static_cast<float>(t->mask.h);
    if (align == TextAlign::Center) x = box.x + (box.w - tw) * 0.5f;
    if (align == TextAlign::Right) x = box.x + box.w - tw;
    float y = box.y + (box.h - th) * 0.5f;
    raster_.BlendMask(t->mask, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                      ToRgba(c));
}

Vec2 Painter::MeasureText(const std::string& text, int font_size) {
    TTF_Font* font = Font(font_size);
    int w = 0;
    int h = 0;
    if (font && !text.empty()) TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Makes or reuses the very mask a centred Text of the same size and width would draw, then
// converts back: 90 pixels at scale 1.5 are 60 canvas units.
Vec2 Painter::MeasureWrapped(const std::string& text, int font_size, float width) {
    if (text.empty() || font_size <= 0) return {};
    const int px =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * view_.scale)));
    const int wrap = std::max(0, static_cast<int>(width * view_.scale));
    const CachedText* t = TextTexture(text, px, wrap, TextAlign::Center);
    if (!t) return {};
    return {static_cast<float>(t->mask.w) / view_.scale,
            static_cast<float>(t->mask.h) / view_.scale};
}

void Painter::SetClip(const std::optional<Rect>& r) {
    Rect canvas{0.f, 0.f, kCanvasWidth, kCanvasHeight};
    Rect c = r.value_or(canvas);
    SDL_FRect f = view_.ToPixels(c);
    // The four edges are rounded, not the size, so clips that share an edge meet on the same
    // pixel: x 10.4 and width 5.3 give 10 to 16.
    raster_.SetClip(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                    static_cast<int>(std::lround(f.x + f.w)),
                    static_cast<int>(std::lround(f.y + f.h)));
}

}  // namespace haul::frontend
