// The pictures of docs/screenshots/ are made by their scripts (scripts/screenshots.sh): each one
// must still be what its script draws, within the software rasteriser's rounding, so a change to
// how a screen looks cannot leave a stale picture behind.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/views/shot.h"
#include "frontend/frontend_fixture.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

bool ReadPng(const std::filesystem::path& file, Picture& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.string().c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    out = Picture(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const std::uint8_t* p =
                &rgb[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3];
            out.Set(x, y, {p[0], p[1], p[2]});
        }
    return true;
}

class ScreenshotsTest : public WorldTest {};

TEST_F(ScreenshotsTest, EveryCommittedPictureIsWhatItsScriptDraws) {
    const std::filesystem::path dir = std::filesystem::path(HAUL_SOURCE_DIR) / "docs/screenshots";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".haul") continue;
        const auto png = std::filesystem::path(entry.path()).replace_extension(".png");
        SCOPED_TRACE(png.filename().string() + " (regenerate with scripts/screenshots.sh)");
        Picture committed;
        ASSERT_TRUE(ReadPng(png, committed)) << "no picture for " << entry.path();
        std::ifstream in(entry.path());
        std::ostringstream out;
        std::ostringstream err;
        Picture drawn;
        // Drawn at the committed picture's size: the pictures of other screen shapes are made
        // at theirs.
        ASSERT_EQ(ShootScript(in, entry.path().string(), {}, out, err, drawn, committed.width(),
                              committed.height()),
                  0)
            << err.str();
        ASSERT_EQ(drawn.width(), committed.width());
        ASSERT_EQ(drawn.height(), committed.height());
        // A rounding difference moves a few edge pixels a little; a change of look moves many.
        long differing = 0;
        double total = 0.0;
        for (std::size_t i = 0; i < drawn.pixels().size(); ++i) {
            const Pixel a = drawn.pixels()[i];
            const Pixel b = committed.pixels()[i];
            const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            total += d;
            if (d > 90) ++differing;
        }
        const auto n = static_cast<double>(drawn.pixels().size());
        EXPECT_LT(static_cast<double>(differing) / n, 0.003) << differing << " pixels differ";
        EXPECT_LT(total / n, 1.5) << "mean difference per pixel";
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

}  // namespace
}  // namespace haul::frontend
