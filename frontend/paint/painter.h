// Drawing on the 1280 x 720 canvas: the letterbox mapping from canvas units (origin bottom left,
// y up) to output pixels, flat shapes, and text rendered once by FreeType and cached. Needs no
// window or graphics library, so headless commands can draw pictures with it too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "frontend/paint/raster.h"
#include "ui/ui.h"

namespace haul::frontend {

// A point and a rectangle in output pixels (origin top left, y down).
struct PixelPoint {
    float x = 0.f;
    float y = 0.f;
};
struct PixelRect {
    float x = 0.f;
    float y = 0.f;
    float w = 0.f;
    float h = 0.f;
};

// Where the canvas sits in an output of some size: the canvas takes the output's shape
// (CanvasFor), so it fills the output with no bars, scaled to it.
struct Viewport {
    float scale = 1.f;
    float offset_x = 0.f;
    float offset_y = 0.f;
    int out_w = 1280;
    int out_h = 720;
    // The canvas that fills the output (CanvasFor its shape).
    float canvas_w = kCanvasWidth;
    float canvas_h = kCanvasHeight;

    static Viewport Fit(int out_w, int out_h);
    PixelRect ToPixels(const Rect& r) const;
    PixelPoint ToPixels(Vec2 p) const;
    // From an output position (origin top left, y down) to canvas units.
    Vec2 ToCanvas(float px, float py) const;
};

// The first font that exists of: $HAUL_FONT, the DejaVu fonts of fonts-dejavu-core, a few
// other common system fonts. Empty when none is found; text is then left out.
std::string FindFontFile();

class Painter {
  public:
    explicit Painter(std::string font_file = FindFontFile());
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The frame drawn so far, at the output's size.
    const Raster& raster() const { return raster_; }
    // What was drawn after StartOverlay, or nullptr: a second see-through layer that goes over
    // something drawn between the two (a 3D model in a menu).
    const Raster* overlay() const { return overlay_used_ ? &overlay_ : nullptr; }
    // Everything drawn from now until the frame ends goes onto the overlay layer.
    void StartOverlay();
    const Viewport& viewport() const { return view_; }
    bool HasFont() const { return !font_file_.empty(); }

    // Starts a frame for an output of that size and clears it. A clear
    // colour with alpha below 1 leaves the frame see-through there (colours are kept
    // premultiplied), for drawing over a picture made elsewhere.
    void BeginFrame(int out_w, int out_h, Color clear);
    // Starts a frame that keeps what the last one painted, at the same output size, to paint
    // parts of it again (RepaintOnly).
    void BeginRepaint();
    // Clears a canvas rectangle of the kept frame and clips all that follows to it, besides any
    // clip asked for, until the next call or the frame's end: painting everything again then
    // changes only those pixels, and leaves them as a whole new frame would.
    void RepaintOnly(const Rect& r);
    // Ends a frame: the text cache's upkeep.
    void EndFrame();

    void Fill(const Rect& r, Color c);
    void Outline(const Rect& r, Color c, float thickness);
    // A convex or star-shaped polygon, drawn as a fan around its first point; canvas units.
    void Polygon(const std::vector<Vec2>& points, Color c);
    // A quad with one colour per corner (gradients, light cones).
    void Quad(const Vec2 (&corners)[4], const Color (&colors)[4]);
    void Disc(Vec2 centre, float radius, Color c, int segments = 24);
    void Line(Vec2 a, Vec2 b, float thickness, Color c);

    // Text in a rectangle: wrapped at its width, centred vertically, aligned horizontally.
    void Text(const std::string& text, int font_size, Color c, const Rect& r, TextAlign align);
    // The size a text would take, in canvas units (unwrapped).
    Vec2 MeasureText(const std::string& text, int font_size);
    // The size `Text` draws a text at in a rectangle `width` wide, in canvas units.
    Vec2 MeasureWrapped(const std::string& text, int font_size, float width);

    // Clips what follows to a canvas rectangle; nullopt clips to the canvas.
    void SetClip(const std::optional<Rect>& r);

    std::size_t CachedTextCount() const { return texts_.size(); }

    struct Face;  // a font at one size, private to painter.cpp

  private:
    struct CachedText {
        Mask mask;
        std::uint64_t last_used = 0;
    };
    Face* Font(int pixel_size);
    const CachedText* TextTexture(const std::string& text, int pixel_size, int wrap_px,
                                  TextAlign align);

    Raster raster_;
    Raster overlay_;
    Raster* target_ = &raster_;
    bool overlay_used_ = false;
    std::optional<Rect> clip_;
    // RepaintOnly's pixel rectangle, x0 y0 x1 y1.
    std::optional<std::array<int, 4>> repaint_;
    std::string font_file_;
    Viewport view_;
    void* library_ = nullptr;  // the FreeType library handle
    std::unordered_map<int, Face*> fonts_;
    std::unordered_map<std::string, CachedText> texts_;
    std::uint64_t frame_ = 0;
    std::string key_;  // scratch, so a cache hit allocates nothing
    std::vector<PointF> points_;
};

Rgba ToRgba(Color c);

}  // namespace haul::frontend
