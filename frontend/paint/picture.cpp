/*
 * Turns a painted raster into packed RGB pixels, reads and averages them, and writes them out as a
 * PNG. FromRaster copies a frame once, so later drawing on the raster doesn't reach the picture.
 * MeanInCanvas converts a canvas rectangle to rows counted from the top, then averages through At.
 * WritePng gives the pixel rows to libpng, reached through a table of functions, in a callback
 * that WriteFileWhole runs.
 */
#include "frontend/paint/picture.h"

#include <algorithm>
#include <cstring>

#include "engine/output_file.h"
#include "frontend/paint/libraries.h"

namespace haul::frontend {

Picture::Picture(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

Picture Picture::FromRaster(const Raster& raster) {
    Picture pic(raster.width(), raster.height());
    const std::uint32_t* in = raster.pixels();
    for (std::size_t i = 0; i < pic.pixels_.size(); ++i) {
        const std::uint32_t p = in[i];
        // Alpha is dropped while the colour stays premultiplied, so a see-through pixel looks as
        // if laid over black: 0x80400000 becomes (64, 0, 0).
        pic.pixels_[i] = Pixel{static_cast<std::uint8_t>(p >> 16),
                               static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
    }
    return pic;
}

Pixel Picture::At(int x, int y) const {
    // Outside the picture reads as black, the same value as a black pixel inside it.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void Picture::Set(int x, int y, Pixel p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = p;
}

Color Picture::MeanInCanvas(float x, float y, float w, float h) const {
    // A smaller picture of the whole canvas is read at its own scale.
    const float scale = static_cast<float>(width_) / 1280.f;
    x *= scale;
    y *= scale;
    w *= scale;
    h *= scale;
    // Rows count down while canvas y goes up, so the upper edge gives the first row: at 1280 x
    // 720, y = 100 and h = 50 cover rows 570 to 619.
    const int x0 = std::clamp(static_cast<int>(x), 0, width_);
    const int x1 = std::clamp(static_cast<int>(x + w), 0, width_);
    const int y0 = std::clamp(height_ - static_cast<int>(y + h), 0, height_);
    const int y1 = std::clamp(height_ - static_cast<int>(y), 0, height_);
    double r = 0, g = 0, b = 0;
    long n = 0;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            Pixel p = At(px, py);
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    }
    // A rectangle that covers no pixel gives alpha 0, which tells it from a real black mean with
    // alpha 1.
    if (n == 0) return {0.f, 0.f, 0.f, 0.f};
    const double k = 1.0 / (255.0 * static_cast<double>(n));
    return {static_cast<float>(r * k), static_cast<float>(g * k), static_cast<float>(b * k), 1.f};
}

bool Picture::WritePng(const std::filesystem::path& path, std::string& error) const {
    if (empty()) {
        error = "nothing was drawn";
        return false;
    }
    // libpng's own file writer removes the path when a write fails, whatever it was; the new
    // picture goes to a file of its own beside it instead, renamed over the old once whole.
    const PngFunctions* png = PngLibrary();
    if (!png) {
        error = "cannot load libpng";
        return false;
    }
    return WriteFileWhole(
        path,
        [this, png](std::FILE* f, std::string& why) {
            png_image image;
            // libpng's simplified API needs the struct zeroed and its version set before any call.
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = static_cast<png_uint_32>(width_);
            image.height = static_cast<png_uint_32>(height_);
            image.format = PNG_FORMAT_RGB;
            // The row stride counts components, not pixels: 3840 for a width of 1280. Passing the
            // vector's data directly relies on Pixel being three packed bytes.
            if (!png->image_write_to_stdio(&image, f, 0, pixels_.data(), width_ * 3, nullptr)) {
                why = image.message[0] ? image.message : "cannot write the file";
                png->image_free(&image);
                return false;
            }
            return true;
        },
        error);
}

}  // namespace haul::frontend
