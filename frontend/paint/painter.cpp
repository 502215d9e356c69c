/*
 * Draws shapes and text into a pixel raster, converting canvas units with y upwards to pixels with
 * y downwards. BeginFrame sizes and clears the main raster, while BeginRepaint keeps its pixels so
 * that RepaintOnly can redraw a part. StartOverlay sends later drawing to a second raster, and
 * EndFrame returns to the main one and trims the text cache. Text is laid out once into a coverage
 * mask, cached by size, wrap, alignment and content, then tinted at each draw.
 */
#include "frontend/paint/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "frontend/paint/libraries.h"

namespace haul::frontend {
namespace {

// Clamping first keeps values outside 0 to 1 from wrapping in the byte; 0.5 becomes 128.
std::uint8_t Channel(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// Text textures not drawn for this many frames are dropped, so labels that change every frame
// (timers, coin counters) do not pile up.
constexpr std::uint64_t kTextMaxIdleFrames = 120;
// Above this count EndFrame sweeps every frame and also drops texts that the current frame did not
// draw.
constexpr std::size_t kTextCacheSoftLimit = 1500;

// One decoded character of a UTF-8 text; malformed bytes read as U+FFFD.
char32_t NextChar(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // The lead byte tells how many bytes follow; a continuation byte in its place gives -1.
    int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
    if (extra < 0) return 0xfffd;
    // Keeps the lead byte's payload bits. For the bytes C3 A9, extra is 1, the mask is 0x1f and c
    // starts at 3; the loop then makes (3 << 6) | 0x29 = 0xe9.
    char32_t c = b & (0x3fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call decodes it as a character of its
        // own.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return 0xfffd;
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3fu);
    }
    return c;
}

}  // namespace

// A font at one pixel size, with the glyphs it has rendered so far.
struct Painter::Face {
    struct Glyph {
        Mask mask;
        int left = 0;     // from the pen to the bitmap's left edge
        int top = 0;      // from the baseline up to the bitmap's top edge
        int advance = 0;  // pixels
    };
    FT_Face face = nullptr;
    int ascent = 0;
    int height = 0;    // one line's height
    int lineskip = 0;  // from one line's top to the next one's
    std::unordered_map<char32_t, Glyph> glyphs;

    // A glyph that fails to load is cached blank with zero advance and not tried again. Returned
    // references survive later insertions, because unordered_map does not move its elements.
    const Glyph& Get(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        if (FontLibrary()->Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g.mask.w = static_cast<int>(bm.width);
            g.mask.h = static_cast<int>(bm.rows);
            g.mask.alpha.resize(static_cast<std::size_t>(g.mask.w) *
                                static_cast<std::size_t>(g.mask.h));
            // Rows are copied one by one because the bitmap's pitch may exceed its width, while
            // the mask is tightly packed.
            for (int y = 0; y < g.mask.h; ++y)
                for (int x = 0; x < g.mask.w; ++x)
                    g.mask.alpha[static_cast<std::size_t>(y * g.mask.w + x)] =
                        bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // The advance is in 1/64 pixel, and adding 32 rounds to the nearest: 620 becomes 652
            // >> 6 = 10.
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }
    int Width(const std::u32string& line) {
        int w = 0;
        for (char32_t c : line)
            w += Get(c).advance;
        return w;
    }
};

namespace {

// Lines of a text no wider than `wrap` pixels (0: only at line breaks), broken at spaces; a word
// wider than the line stands alone on its own line.
std::vector<std::u32string> WrapLines(Painter::Face& f, const std::string& text, int wrap) {
    std::vector<std::u32string> lines(1);
    std::u32string word;
    int line_w = 0;
    auto flush_word = [&] {
        if (word.empty()) return;
        const int ww = f.Width(word);
        std::u32string& line = lines.back();
        const int space = line.empty() ? 0 : f.Get(U' ').advance;
        // With wrap 100, a line of 60, a space of 5 and a word of 40 make 105, so the word starts
        // a new line. An empty line accepts a word of any width.
        if (wrap > 0 && !line.empty() && line_w + space + ww > wrap) {
            lines.push_back(word);
            line_w = ww;
        } else {
            if (!line.empty()) line += U' ';
            line += word;
            line_w += space + ww;
        }
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextChar(text, i);
        if (c == U'\n') {
            flush_word();
            // Each line break adds a line even when nothing follows, so blank lines keep their
            // height.
            lines.emplace_back();
            line_w = 0;
        } else if (c == U' ' && wrap > 0) {
            // When wrapping, a run of spaces collapses into one. With wrap 0 spaces stay part of
            // the word, so their number is kept.
            flush_word();
        } else if (c != U'\r') {
            word += c;
        }
    }
    flush_word();
    return lines;
}

}  // namespace

Rgba ToRgba(Color c) {
    return Rgba{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

// Takes the smaller of the two ratios so the whole canvas fits, and centres it. A 1000x500 canvas
// in a 1000x700 output would get scale 1 and offset_y 100. Sizes below 1 are raised to 1, which
// keeps the scale above zero for ToCanvas to divide by.
Viewport Viewport::Fit(int out_w, int out_h) {
    Viewport v;
    v.out_w = std::max(out_w, 1);
    v.out_h = std::max(out_h, 1);
    const Vec2 canvas = CanvasFor(static_cast<float>(v.out_w), static_cast<float>(v.out_h));
    v.canvas_w = canvas.x;
    v.canvas_h = canvas.y;
    v.scale = std::min(static_cast<float>(v.out_w) / v.canvas_w,
                       static_cast<float>(v.out_h) / v.canvas_h);
    v.offset_x = (static_cast<float>(v.out_w) - v.canvas_w * v.scale) * 0.5f;
    v.offset_y = (static_cast<float>(v.out_h) - v.canvas_h * v.scale) * 0.5f;
    return v;
}

// r.y is the bottom edge, so the height is subtracted as well to reach the top one. With canvas_h
// 100, scale 2 and no offset, y 10 and h 20 give a top of 140 and a height of 40.
PixelRect Viewport::ToPixels(const Rect& r) const {
    return PixelRect{offset_x + r.x * scale, offset_y + (canvas_h - r.y - r.h) * scale, r.w * scale,
                     r.h * scale};
}

PixelPoint Viewport::ToPixels(Vec2 p) const {
    return PixelPoint{offset_x + p.x * scale, offset_y + (canvas_h - p.y) * scale};
}

// The inverse of the point conversion; pixels in the margins around the canvas give coordinates
// outside it.
Vec2 Viewport::ToCanvas(float px, float py) const {
    return Vec2{(px - offset_x) / scale, canvas_h - (py - offset_y) / scale};
}

std::string FindFontFile() {
    std::vector<std::string> candidates;
    // A font named in the environment is tried before the built-in paths; an empty value is
    // ignored.
    if (const char* env = std::getenv("HAUL_FONT"); env && *env) candidates.emplace_back(env);
    candidates.insert(
        candidates.end(),
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
         "/usr/share/fonts/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/freefont/FreeSans.ttf"});
    for (const auto& path : candidates) {
        // With the error code, a path that cannot be examined counts as absent instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

// Keeps the rule that Font relies on: a non-empty font_file_ means the function table exists and
// library_ is initialised. If either fails, the name is cleared and text is not drawn.
Painter::Painter(std::string font_file) : font_file_(std::move(font_file)) {
    if (!font_file_.empty()) {
        FT_Library lib = nullptr;
        const FontFunctions* ft = FontLibrary();
        if (ft && ft->Init_FreeType(&lib) == 0) {
            library_ = lib;
        } else {
            font_file_.clear();
        }
    }
}

Painter::~Painter() {
    for (auto& [size, font] : fonts_) {
        // Faces are closed before the library they belong to; null entries are sizes that failed
        // to open.
        if (font) FontLibrary()->Done_Face(font->face);
        delete font;
    }
    if (library_) FontLibrary()->Done_FreeType(static_cast<FT_Library>(library_));
}

// The viewport must be set before the rasters are sized and the clip computed, and repaint_ must
// be cleared before SetClip, which would otherwise cut the clip to the old area.
void Painter::BeginFrame(int out_w, int out_h, Color clear) {
    ++frame_;
    view_ = Viewport::Fit(out_w, out_h);
    target_ = &raster_;
    overlay_used_ = false;
    raster_.Resize(view_.out_w, view_.out_h);
    raster_.Clear(ToRgba(clear));
    repaint_.reset();
    SetClip(std::nullopt);
}

// Keeps the pixels and viewport of the last BeginFrame, so one must have come before.
void Painter::BeginRepaint() {
    ++frame_;
    target_ = &raster_;
    overlay_used_ = false;
    repaint_.reset();
    SetClip(std::nullopt);
}

void Painter::RepaintOnly(const Rect& r) {
    const PixelRect f = view_.ToPixels(r);
    // Rounds outwards so that partly covered pixels are repainted too: 10.4 to 20.2 becomes 10 to
    // 21.
    const std::array<int, 4> px{
        static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
        static_cast<int>(std::ceil(f.x + f.w)), static_cast<int>(std::ceil(f.y + f.h))};
    repaint_.reset();
    raster_.SetClip(px[0], px[1], px[2], px[3]);
    raster_.ClearInClip();
    // From here until the frame ends or a new area is set, SetClip keeps every clip inside this
    // area.
    repaint_ = px;
    SetClip(std::nullopt);
}

void Painter::StartOverlay() {
    // The overlay is sized and cleared on its first use in a frame; later calls add to what it
    // holds.
    if (!overlay_used_) {
        overlay_.Resize(view_.out_w, view_.out_h);
        overlay_.Clear(Rgba{0, 0, 0, 0});
        overlay_used_ = true;
    }
    target_ = &overlay_;
    // The new target has a clip of its own, so the current one is applied again.
    SetClip(clip_);
}

void Painter::EndFrame() {
    target_ = &raster_;
    repaint_.reset();
    raster_.ClearClip();
    // A text last drawn in frame 60 survives the sweep of frame 180, being idle for exactly 120,
    // and goes in frame 210. Over the soft limit, texts not drawn this frame are erased until the
    // count is back at the limit; those drawn this frame stay even if that leaves it higher.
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

void Painter::Fill(const Rect& r, Color c) {
    if (c.a <= 0.f || r.w <= 0.f || r.h <= 0.f) return;
    PixelRect px = view_.ToPixels(r);
    target_->FillRect(px.x, px.y, px.w, px.h, ToRgba(c));
}

void Painter::Outline(const Rect& r, Color c, float t) {
    Fill({r.x, r.y, r.w, t}, c);
    Fill({r.x, r.y + r.h - t, r.w, t}, c);
    // The sides stop short of the top and bottom strips, so a translucent colour is not blended
    // twice at the corners. A height of 50 with t 5 leaves sides of 40, and Fill drops them once
    // nothing is left.
    Fill({r.x, r.y + t, t, r.h - 2.f * t}, c);
    Fill({r.x + r.w - t, r.y + t, t, r.h - 2.f * t}, c);
}

void Painter::Polygon(const std::vector<Vec2>& points, Color c) {
    if (points.size() < 3 || c.a <= 0.f) return;
    // A member used as scratch space, so its capacity is reused between calls.
    points_.clear();
    for (Vec2 p : points) {
        PixelPoint q = view_.ToPixels(p);
        points_.push_back({q.x, q.y});
    }
    target_->FillPolygon(points_.data(), static_cast<int>(points_.size()), ToRgba(c));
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
        // Averages the two ends of the band, so colour varies only from the first edge to the
        // opposite one. Band 0 spans 0 to 0.1 and takes the colour at 0.05.
        const Color c = mix(mix(colors[0], colors[3], tm), mix(colors[1], colors[2], tm), 0.5f);
        Polygon({lerp(corners[0], corners[3], t0), lerp(corners[1], corners[2], t0),
                 lerp(corners[1], corners[2], t1), lerp(corners[0], corners[3], t1)},
                c);
    }
}

// Approximates the circle by a polygon; fewer than 3 segments draw nothing, as Polygon rejects
// them.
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
    // A line without length has no direction, and going on would divide by zero.
    if (len <= 0.f) return;
    // Half the thickness, at right angles to the line. From (0, 0) to (10, 0) with thickness 4, n
    // is (0, 2) and the strip spans y -2 to 2.
    Vec2 n{-d.y / len * thickness * 0.5f, d.x / len * thickness * 0.5f};
    Polygon({a + n, b + n, b - n, a - n}, c);
}

Painter::Face* Painter::Font(int pixel_size) {
    if (font_file_.empty()) return nullptr;
    auto it = fonts_.find(pixel_size);
    if (it != fonts_.end()) return it->second;
    // A failed open stays null, so it is not retried every frame.
    Face* font = nullptr;
    FT_Face face = nullptr;
    const FontFunctions& ft = *FontLibrary();  // there is a font file only with the library
    if (ft.New_Face(static_cast<FT_Library>(library_), font_file_.c_str(), 0, &face) == 0) {
        if (ft.Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) == 0) {
            font = new Face;
            font->face = face;
            const FT_Size_Metrics& m = face->size->metrics;
            // Metrics are in 1/64 pixel and are rounded up so glyphs are not cut: 950 becomes 1013
            // >> 6 = 15. The descender is negative below the baseline, hence the sign change
            // further down.
            font->ascent = static_cast<int>((m.ascender + 63) >> 6);
            const int descent = static_cast<int>((-m.descender + 63) >> 6);
            font->height = font->ascent + descent;
            font->lineskip = std::max(font->height, static_cast<int>((m.height + 63) >> 6));
        } else {
            ft.Done_Face(face);
        }
    }
    fonts_[pixel_size] = font;
    return font;
}

// Returns the cached mask or lays the text out anew, null when no font opens. The pointer refers
// into texts_ and holds until EndFrame drops the entry.
const Painter::CachedText* Painter::TextTexture(const std::string& text, int pixel_size,
                                                int wrap_px, TextAlign align) {
    key_.clear();
    key_ += std::to_string(pixel_size);
    key_ += '|';
    key_ += std::to_string(wrap_px);
    key_ += '|';
    // The text comes last, after fields of known form, so a '|' inside it cannot make two keys
    // equal.
    key_ += static_cast<char>('0' + static_cast<int>(align));
    key_ += text;
    auto it = texts_.find(key_);
    if (it != texts_.end()) {
        it->second.last_used = frame_;
        return &it->second;
    }
    Face* font = Font(pixel_size);
    if (!font) return nullptr;
    // Only the glyphs' coverage is kept; the label's colour tints it when drawn.
    const std::vector<std::u32string> lines = WrapLines(*font, text, wrap_px);
    std::vector<int> widths;
    int w = 0;
    for (const auto& line : lines) {
        widths.push_back(font->Width(line));
        w = std::max(w, widths.back());
    }
    CachedText entry;
    // At least one pixel wide, even when the text has no visible width.
    entry.mask.w = std::max(w, 1);
    // The last line adds its height instead of a full skip: 3 lines with lineskip 30 and height 28
    // make 88.
    entry.mask.h = font->lineskip * static_cast<int>(lines.size() - 1) + font->height;
    entry.mask.alpha.assign(
        static_cast<std::size_t>(entry.mask.w) * static_cast<std::size_t>(entry.mask.h), 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        int pen = 0;
        if (align == TextAlign::Center) pen = (w - widths[l]) / 2;
        if (align == TextAlign::Right) pen = w - widths[l];
        const int baseline = font->lineskip * static_cast<int>(l) + font->ascent;
        for (char32_t c : lines[l]) {
            const Face::Glyph& g = font->Get(c);
            for (int y = 0; y < g.mask.h; ++y) {
                // top counts upwards from the baseline, so a baseline of 15 and a top of 12 put
                // the first row at 3. Pixels that fall outside the mask are skipped.
                const int ty = baseline - g.top + y;
                if (ty < 0 || ty >= entry.mask.h) continue;
                for (int x = 0; x < g.mask.w; ++x) {
                    const int tx = pen + g.left + x;
                    if (tx < 0 || tx >= entry.mask.w) continue;
                    std::uint8_t& out =
                        entry.mask.alpha[static_cast<std::size_t>(ty * entry.mask.w + tx)];
                    // Where neighbouring glyphs overlap, the stronger coverage wins, so neither
                    // erases the other and the byte cannot overflow.
                    out = std::max(out, g.mask.alpha[static_cast<std::size_t>(y * g.mask.w + x)]);
                }
            }
            pen += g.advance;
        }
    }
    entry.last_used = frame_;
    return &texts_.emplace(key_, std::move(entry)).first->second;
}

void Painter::Text(const std::string& text, int font_size, Color c, const Rect& r,
                   TextAlign align) {
    if (text.empty() || c.a <= 0.f || font_size <= 0) return;
    const int px =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * view_.scale)));
    // A box narrower than one pixel gives 0, which WrapLines takes as no wrapping.
    const int wrap = std::max(0, static_cast<int>(r.w * view_.scale));
    const CachedText* t = TextTexture(text, px, wrap, align);
    if (!t) return;
    PixelRect box = view_.ToPixels(r);
    float x = box.x;
    const auto tw = static_cast<float>(t->mask.w);
    const auto th = static_cast<float>(t->mask.h);
    if (align == TextAlign::Center) x = box.x + (box.w - tw) * 0.5f;
    if (align == TextAlign::Right) x = box.x + box.w - tw;
    // Centred vertically whatever the alignment; text taller than the box sticks out equally above
    // and below.
    float y = box.y + (box.h - th) * 0.5f;
    target_->BlendMask(t->mask, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                       ToRgba(c));
}

// Takes font_size directly as pixels, without the view's scale, and breaks only at line breaks.
// The height is that of one line, however many there are.
Vec2 Painter::MeasureText(const std::string& text, int font_size) {
    Face* font = Font(font_size);
    if (!font || text.empty()) return {};
    int w = 0;
    for (const auto& line : WrapLines(*font, text, 0))
        w = std::max(w, font->Width(line));
    return {static_cast<float>(w), static_cast<float>(font->height)};
}

Vec2 Painter::MeasureWrapped(const std::string& text, int font_size, float width) {
    if (text.empty() || font_size <= 0) return {};
    const int px =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * view_.scale)));
    // The same rounding as in Text, so the measured lines break where the drawn ones will. The
    // mask stays cached, and a centred label of the same size and width reuses it.
    const int wrap = std::max(0, static_cast<int>(width * view_.scale));
    const CachedText* t = TextTexture(text, px, wrap, TextAlign::Center);
    if (!t) return {};
    // Divided by the scale to return from pixels to canvas units.
    return {static_cast<float>(t->mask.w) / view_.scale,
            static_cast<float>(t->mask.h) / view_.scale};
}

void Painter::SetClip(const std::optional<Rect>& r) {
    // Kept in canvas units so StartOverlay can apply it to the other raster.
    clip_ = r;
    Rect canvas{0.f, 0.f, view_.canvas_w, view_.canvas_h};
    // Without a rectangle the clip is the canvas, which leaves out the margins around it.
    Rect c = r.value_or(canvas);
    PixelRect f = view_.ToPixels(c);
    int x0 = static_cast<int>(std::lround(f.x));
    int y0 = static_cast<int>(std::lround(f.y));
    int x1 = static_cast<int>(std::lround(f.x + f.w));
    int y1 = static_cast<int>(std::lround(f.y + f.h));
    if (repaint_) {
        x0 = std::max(x0, (*repaint_)[0]);
        y0 = std::max(y0, (*repaint_)[1]);
        // The outer max keeps the range from turning negative. A clip of 0 to 10 against a repaint
        // area of 50 to 80 gives 50 to 50, which is empty.
        x1 = std::max(x0, std::min(x1, (*repaint_)[2]));
        y1 = std::max(y0, std::min(y1, (*repaint_)[3]));
    }
    target_->SetClip(x0, y0, x1, y1);
}

}  // namespace haul::frontend
