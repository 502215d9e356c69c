#include "frontend/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace haul::frontend {
namespace {

Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// Text textures not drawn for this many frames are dropped, so labels that change every frame
// (timers, coin counters) do not pile up.
constexpr std::uint64_t kTextMaxIdleFrames = 120;
constexpr std::size_t kTextCacheSoftLimit = 1500;

}  // namespace

SDL_Color ToSdl(Color c) {
    return SDL_Color{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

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

Painter::Painter(SDL_Renderer* renderer, std::string font_file)
    : renderer_(renderer), font_file_(std::move(font_file)) {
    if (!font_file_.empty()) {
        ttf_started_ = TTF_Init() == 0;
        if (!ttf_started_) font_file_.clear();
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Painter::~Painter() {
    for (auto& [key, entry] : texts_)
        SDL_DestroyTexture(entry.texture);
    for (auto& [size, font] : fonts_)
        TTF_CloseFont(font);
    if (ttf_started_) TTF_Quit();
}

void Painter::BeginFrame(int out_w, int out_h, Color clear) {
    ++frame_;
    view_ = Viewport::Letterbox(out_w, out_h);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SetColor(clear);
    SDL_RenderClear(renderer_);
    DrawBars();
    SetClip(std::nullopt);
}

void Painter::EndFrame() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    DrawBars();
    if (frame_ % 30 == 0 || texts_.size() > kTextCacheSoftLimit) {
        for (auto it = texts_.begin(); it != texts_.end();) {
            if (frame_ - it->second.last_used > kTextMaxIdleFrames ||
                (texts_.size() > kTextCacheSoftLimit && it->second.last_used != frame_)) {
                SDL_DestroyTexture(it->second.texture);
                it = texts_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Painter::DrawBars() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const float cw = kCanvasWidth * view_.scale;
    const float ch = kCanvasHeight * view_.scale;
    const auto w = static_cast<float>(view_.out_w);
    const auto h = static_cast<float>(view_.out_h);
    if (view_.offset_x >= 0.5f) {
        SDL_FRect left{0.f, 0.f, view_.offset_x, h};
        SDL_FRect right{view_.offset_x + cw, 0.f, w - view_.offset_x - cw, h};
        SDL_RenderFillRectF(renderer_, &left);
        SDL_RenderFillRectF(renderer_, &right);
    }
    if (view_.offset_y >= 0.5f) {
        SDL_FRect top{0.f, 0.f, w, view_.offset_y};
        SDL_FRect bottom{0.f, view_.offset_y + ch, w, h - view_.offset_y - ch};
        SDL_RenderFillRectF(renderer_, &top);
        SDL_RenderFillRectF(renderer_, &bottom);
    }
}

void Painter::SetColor(Color c) {
    SDL_Color s = ToSdl(c);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
}

void Painter::Fill(const Rect& r, Color c) {
    if (c.a <= 0.f || r.w <= 0.f || r.h <= 0.f) return;
    SetColor(c);
    SDL_FRect px = view_.ToPixels(r);
    SDL_RenderFillRectF(renderer_, &px);
}

void Painter::Outline(const Rect& r, Color c, float t) {
    Fill({r.x, r.y, r.w, t}, c);
    Fill({r.x, r.y + r.h - t, r.w, t}, c);
    Fill({r.x, r.y + t, t, r.h - 2.f * t}, c);
    Fill({r.x + r.w - t, r.y + t, t, r.h - 2.f * t}, c);
}

void Painter::Polygon(const std::vector<Vec2>& points, Color c) {
    if (points.size() < 3 || c.a <= 0.f) return;
    verts_.clear();
    indices_.clear();
    const SDL_Color col = ToSdl(c);
    for (Vec2 p : points)
        verts_.push_back(SDL_Vertex{view_.ToPixels(p), col, SDL_FPoint{0.f, 0.f}});
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
        indices_.push_back(0);
        indices_.push_back(i);
        indices_.push_back(i + 1);
    }
    SDL_RenderGeometry(renderer_, nullptr, verts_.data(), static_cast<int>(verts_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

void Painter::Quad(const Vec2 (&corners)[4], const Color (&colors)[4]) {
    SDL_Vertex v[4];
    for (std::size_t i = 0; i < 4; ++i)
        v[i] = SDL_Vertex{view_.ToPixels(corners[i]), ToSdl(colors[i]), SDL_FPoint{0.f, 0.f}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, v, 4, idx, 6);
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
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    // White glyphs, tinted when drawn, so one texture serves every colour of a label.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
        font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap_px));
    if (!surface) return nullptr;
    CachedText entry;
    entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    entry.w = surface->w;
    entry.h = surface->h;
    entry.last_used = frame_;
    SDL_FreeSurface(surface);
    if (!entry.texture) return nullptr;
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    return &texts_.emplace(key_, entry).first->second;
}

void Painter::Text(const std::string& text, int font_size, Color c, const Rect& r,
                   TextAlign align) {
    if (text.empty() || c.a <= 0.f || font_size <= 0) return;
    const int px =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * view_.scale)));
    const int wrap = std::max(0, static_cast<int>(r.w * view_.scale));
    const CachedText* t = TextTexture(text, px, wrap, align);
    if (!t) return;
    SDL_FRect box = view_.ToPixels(r);
    float x = box.x;
    const auto tw = static_cast<float>(t->w);
    const auto th = static_cast<float>(t->h);
    if (align == TextAlign::Center) x = box.x + (box.w - tw) * 0.5f;
    if (align == TextAlign::Right) x = box.x + box.w - tw;
    float y = box.y + (box.h - th) * 0.5f;
    SDL_Color s = ToSdl(c);
    SDL_SetTextureColorMod(t->texture, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(t->texture, s.a);
    SDL_FRect dst{std::round(x), std::round(y), tw, th};
    SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
}

Vec2 Painter::MeasureText(const std::string& text, int font_size) {
    TTF_Font* font = Font(font_size);
    int w = 0;
    int h = 0;
    if (font && !text.empty()) TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void Painter::SetClip(const std::optional<Rect>& r) {
    Rect canvas{0.f, 0.f, kCanvasWidth, kCanvasHeight};
    Rect c = r.value_or(canvas);
    SDL_FRect f = view_.ToPixels(c);
    SDL_Rect px{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
                static_cast<int>(std::ceil(f.w)), static_cast<int>(std::ceil(f.h))};
    if (px.w <= 0 || px.h <= 0) px = SDL_Rect{0, 0, 0, 0};
    SDL_RenderSetClipRect(renderer_, &px);
}

}  // namespace haul::frontend
