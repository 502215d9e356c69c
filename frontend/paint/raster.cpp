/*
 * Draws rectangles, polygons and coverage masks into one buffer of premultiplied 32-bit words.
 * FillRect and FillPolygon cut their shape into rows for Span, which clips each, flags the touched
 * tiles and then overwrites or blends; BlendMask does those steps itself because its coverage
 * varies by pixel. The tile flags let a see-through Clear skip what is untouched. Resize has to
 * come first: until then the clip is empty and nothing is drawn.
 */
#include "frontend/paint/raster.h"

#include <algorithm>
#include <cmath>

namespace haul::frontend {
namespace {

// The colour premultiplied by its alpha, so a see-through clear composites as drawn.
std::uint32_t Pack(Rgba c) {
    const std::uint32_t a = c.a;
    auto pm = [a](std::uint8_t v) { return (std::uint32_t{v} * a + 127u) / 255u; };
    return (a << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
}

// Source over destination with coverage `a` (0..255), two channels per multiply: the red and
// blue lanes of a word never overflow into each other since a + (255 - a) = 255. The colour is
// premultiplied, so the same sum serves a see-through destination; its alpha grows by what is
// covered, and an opaque one stays opaque.
inline std::uint32_t Blend(std::uint32_t d, std::uint32_t src_rb, std::uint32_t src_g,
                           std::uint32_t a) {
    // The source colour comes in unpremultiplied; multiplying by `a` here does that. Each lane's
    // sum is at most 255 * 255 = 65025, so it fits in 16 bits.
    const std::uint32_t ia = 255u - a;
    const std::uint32_t rb = (((d & 0xff00ffu) * ia + src_rb * a) >> 8) & 0xff00ffu;
    const std::uint32_t g = (((d & 0x00ff00u) * ia + src_g * a) >> 8) & 0x00ff00u;
    // Works on what is still uncovered: alpha 128 under a = 128 leaves (127 * 127 + 127) / 255 =
    // 63, so the result is 192. With an opaque destination `clear` is 0 and the result is 255.
    const std::uint32_t clear = 255u - (d >> 24);
    const std::uint32_t out_a = 255u - (clear * ia + 127u) / 255u;
    return (out_a << 24) | rb | g;
}

int Round(float v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

void Raster::Resize(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    // At an unchanged size the pixels and tile flags are kept and only the clip is reset. A new
    // size flags each tile as drawn, so the next see-through Clear wipes the opaque black put
    // here.
    if (w != w_ || h != h_) {
        w_ = w;
        h_ = h;
        px_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff000000u);
        // Rounded up so a partial tile counts: 720 rows make 23 tiles, the last 16 pixels high.
        tiles_x_ = (w + kTile - 1) / kTile;
        tiles_y_ = (h + kTile - 1) / kTile;
        drawn_.assign(static_cast<std::size_t>(tiles_x_) * static_cast<std::size_t>(tiles_y_), 1);
    }
    ClearClip();
}

void Raster::SetClip(int x0, int y0, int x1, int y1) {
    cx0_ = std::clamp(x0, 0, w_);
    cy0_ = std::clamp(y0, 0, h_);
    // The far corner is clamped from the near one, so a reversed rectangle becomes an empty clip,
    // not a negative one.
    cx1_ = std::clamp(x1, cx0_, w_);
    cy1_ = std::clamp(y1, cy0_, h_);
}

// The tile flags are left alone: a tile may stay flagged with nothing on it, which costs a
// needless clear but never hides a drawn pixel.
void Raster::ClearInClip() {
    for (int y = cy0_; y < cy1_; ++y) {
        std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * w_;
        std::fill(row + cx0_, row + cx1_, 0u);
    }
}

void Raster::Clear(Rgba c) {
    if (c.a == 0) {
        // Tiles nothing was drawn on since the last see-through clear are clear already.
        for (int ty = 0; ty < tiles_y_; ++ty)
            for (int tx = 0; tx < tiles_x_; ++tx) {
                if (!TileDrawn(tx, ty)) continue;
                const int x0 = tx * kTile;
                const int x1 = std::min(x0 + kTile, w_);
                for (int y = ty * kTile; y < std::min((ty + 1) * kTile, h_); ++y) {
                    std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * w_;
                    std::fill(row + x0, row + x1, 0u);
                }
            }
        std::fill(drawn_.begin(), drawn_.end(), 0);
        return;
    }
    std::fill(px_.begin(), px_.end(), Pack(c));
    std::fill(drawn_.begin(), drawn_.end(), 1);
}

// The rectangle must not be empty. The end is exclusive, hence the - 1: columns 0 to 32 touch tile
// 0 only.
void Raster::MarkDrawn(int x0, int y0, int x1, int y1) {
    // Pixel rectangle [x0, x1) x [y0, y1), already inside the buffer.
    for (int ty = y0 / kTile; ty <= (y1 - 1) / kTile; ++ty)
        for (int tx = x0 / kTile; tx <= (x1 - 1) / kTile; ++tx)
            drawn_[static_cast<std::size_t>(ty * tiles_x_ + tx)] = 1;
}

void Raster::Span(int y, int x0, int x1, Rgba c) {
    if (y < cy0_ || y >= cy1_) return;
    x0 = std::max(x0, cx0_);
    x1 = std::min(x1, cx1_);
    if (x0 >= x1) return;
    MarkDrawn(x0, y, x1, y + 1);
    std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * w_;
    // Storing an opaque colour directly also keeps it exact: Blend divides by 256, so 255 would
    // come out as 254.
    if (c.a == 255) {
        std::fill(row + x0, row + x1, Pack(c));
        return;
    }
    const std::uint32_t rb = (std::uint32_t{c.r} << 16) | c.b;
    const std::uint32_t g = std::uint32_t{c.g} << 8;
    const std::uint32_t a = c.a;
    for (int x = x0; x < x1; ++x)
        row[x] = Blend(row[x], rb, g, a);
}

void Raster::FillRect(float x, float y, float w, float h, Rgba c) {
    if (c.a == 0 || w <= 0.f || h <= 0.f) return;
    const int x0 = Round(x);
    // The far edge is rounded from x + w, not from a rounded width, so rectangles that share an
    // edge meet with no gap or overlap.
    const int x1 = Round(x + w);
    const int y0 = std::max(Round(y), cy0_);
    const int y1 = std::min(Round(y + h), cy1_);
    for (int row = y0; row < y1; ++row)
        Span(row, x0, x1, c);
}

void Raster::FillPolygon(const PointF* p, int n, Rgba c) {
    if (n < 3 || c.a == 0) return;
    float min_y = p[0].y;
    float max_y = p[0].y;
    for (int i = 1; i < n; ++i) {
        min_y = std::min(min_y, p[i].y);
        max_y = std::max(max_y, p[i].y);
    }
    // Rows whose centres lie inside, as a rasteriser samples them.
    const int y0 = std::max(static_cast<int>(std::ceil(min_y - 0.5f)), cy0_);
    const int y1 = std::min(static_cast<int>(std::ceil(max_y - 0.5f)), cy1_);
    for (int row = y0; row < y1; ++row) {
        const float yc = static_cast<float>(row) + 0.5f;
        crossings_.clear();
        // An edge owns its end with the smaller y but not the other, and level edges are never
        // counted. A corner the outline passes through is thus counted once, and the crossings of
        // a row come in pairs.
        for (int i = 0; i < n; ++i) {
            const PointF& a = p[i];
            const PointF& b = p[(i + 1) % n];
            if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y))
                crossings_.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings_.begin(), crossings_.end());
        for (std::size_t k = 0; k + 1 < crossings_.size(); k += 2) {
            // The same centre rule across the row: crossings at 2.2 and 5.7 fill pixels 2 to 5, so
            // polygons with a common edge don't both paint a pixel there.
            const int xa = static_cast<int>(std::ceil(crossings_[k] - 0.5f));
            const int xb = static_cast<int>(std::ceil(crossings_[k + 1] - 0.5f));
            Span(row, xa, xb, c);
        }
    }
}

void Raster::BlendMask(const Mask& m, int x, int y, Rgba c) {
    if (c.a == 0) return;
    const int x0 = std::max(x, cx0_);
    const int x1 = std::min(x + m.w, cx1_);
    const int y0 = std::max(y, cy0_);
    const int y1 = std::min(y + m.h, cy1_);
    const std::uint32_t rb = (std::uint32_t{c.r} << 16) | c.b;
    const std::uint32_t g = std::uint32_t{c.g} << 8;
    const std::uint32_t ca = c.a;
    if (x0 < x1 && y0 < y1) MarkDrawn(x0, y0, x1, y1);
    for (int row = y0; row < y1; ++row) {
        std::uint32_t* out = px_.data() + static_cast<std::ptrdiff_t>(row) * w_;
        // Shifted back by `x` so that the output column indexes the mask too: with the mask at x =
        // 100, in[103] is its column 3.
        const std::uint8_t* in = m.alpha.data() + static_cast<std::ptrdiff_t>(row - y) * m.w - x;
        for (int col = x0; col < x1; ++col) {
            const std::uint32_t a = (std::uint32_t{in[col]} * ca + 127u) / 255u;
            // Skipping zero coverage isn't only for speed: Blend with a = 0 would still lower a
            // channel of 255 to 254.
            if (a != 0) out[col] = Blend(out[col], rb, g, a);
        }
    }
}

}  // namespace haul::frontend
