// The frontend's own software rasteriser: flat and blended rectangles, polygons and alpha masks
// (text) on a 32-bit pixel buffer. The UI of every frame is drawn here, for pictures and for the
// window alike, and laid over the 3D view as one texture.
#pragma once

#include <cstdint>
#include <vector>

namespace haul::frontend {

// A colour as bytes, alpha 0..255.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// An 8-bit coverage mask, e.g. a line of text.
struct Mask {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> alpha;
};

struct PointF {
    float x = 0.f;
    float y = 0.f;
};

class Raster {
  public:
    // Pixels are 0xAARRGGBB words with the colour premultiplied by the alpha, rows from the
    // top, no padding.
    void Resize(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }
    const std::uint32_t* pixels() const { return px_.data(); }

    // Everything after is drawn inside this pixel rectangle (clamped to the buffer).
    void SetClip(int x0, int y0, int x1, int y1);
    void ClearClip() { SetClip(0, 0, w_, h_); }

    void Clear(Rgba c);
    // Makes the clip's pixels see-through, the rest kept.
    void ClearInClip();

    // Which 32-pixel tiles have been drawn on since a see-through Clear (all of them after an
    // opaque one), so what goes over another picture can leave the untouched ones out.
    static constexpr int kTile = 32;
    int tiles_x() const { return tiles_x_; }
    int tiles_y() const { return tiles_y_; }
    bool TileDrawn(int tx, int ty) const {
        return drawn_[static_cast<std::size_t>(ty * tiles_x_ + tx)] != 0;
    }
    // Pixel coordinates, y down; edges round to the nearest pixel.
    void FillRect(float x, float y, float w, float h, Rgba c);
    // A simple polygon (even-odd rule), pixel coordinates.
    void FillPolygon(const PointF* points, int count, Rgba c);
    // A mask with its top-left corner at (x, y), tinted with `c` (its alpha scales the mask).
    void BlendMask(const Mask& m, int x, int y, Rgba c);

  private:
    void Span(int y, int x0, int x1, Rgba c);
    void MarkDrawn(int x0, int y0, int x1, int y1);

    int w_ = 0;
    int h_ = 0;
    int cx0_ = 0, cy0_ = 0, cx1_ = 0, cy1_ = 0;
    std::vector<std::uint32_t> px_;
    std::vector<float> crossings_;
    int tiles_x_ = 0;
    int tiles_y_ = 0;
    std::vector<std::uint8_t> drawn_;
};

}  // namespace haul::frontend
