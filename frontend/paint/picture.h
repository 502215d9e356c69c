// A drawn frame as plain pixels: what `haul shot` writes as PNG and what tests look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/math.h"
#include "frontend/paint/raster.h"

namespace haul::frontend {

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Pixel, Pixel) = default;
};

static_assert(sizeof(Pixel) == 3, "pixels are packed RGB rows");

class Picture {
  public:
    Picture() = default;
    Picture(int width, int height);
    static Picture FromRaster(const Raster& raster);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    // Row 0 is the top row, as in the file.
    Pixel At(int x, int y) const;
    void Set(int x, int y, Pixel p);
    // The mean colour of a rectangle given in canvas units (origin bottom left, y up), for a
    // picture of the whole canvas at any scale.
    Color MeanInCanvas(float x, float y, float w, float h) const;
    const std::vector<Pixel>& pixels() const { return pixels_; }

    // False with a reason when the file cannot be written.
    bool WritePng(const std::filesystem::path& path, std::string& error) const;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

}  // namespace haul::frontend
