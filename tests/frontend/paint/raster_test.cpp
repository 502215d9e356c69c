// The raster's see-through layer: what it marks as drawn is what goes over the 3D view, and a
// see-through clear must leave nothing of the last frame behind, even where it clears only
// the tiles that were drawn on.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/paint/raster.h"

namespace haul::frontend {
namespace {

bool AllClear(const Raster& r) {
    const std::uint32_t* p = r.pixels();
    return std::all_of(p, p + r.width() * r.height(), [](std::uint32_t v) { return v == 0u; });
}

int DrawnTiles(const Raster& r) {
    int n = 0;
    for (int ty = 0; ty < r.tiles_y(); ++ty)
        for (int tx = 0; tx < r.tiles_x(); ++tx)
            n += r.TileDrawn(tx, ty) ? 1 : 0;
    return n;
}

TEST(RasterTest, SeeThroughClearForgetsEveryDrawnTileAndMarksOnlyWhatIsDrawnNext) {
    static_assert(Raster::kTile == 32, "the cases below count tiles of 32");
    Raster r;
    r.Resize(200, 130);  // tiles of 32: 7 by 5, the last ones cut short
    r.Clear({10, 20, 30, 255});
    EXPECT_EQ(DrawnTiles(r), 35) << "an opaque clear covers everything";
    r.Clear({0, 0, 0, 0});
    EXPECT_TRUE(AllClear(r));
    EXPECT_EQ(DrawnTiles(r), 0);

    struct Case {
        float x, y, w, h;
        int tiles;
    };
    const Case cases[] = {
        {5, 5, 10, 10, 1},      // inside one tile
        {60, 60, 10, 10, 4},    // across a corner of four
        {195, 129, 20, 20, 1},  // the cut-short corner tile, spilling past the edge
        {0, 0, 200, 130, 35},   // all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        r.FillRect(c.x, c.y, c.w, c.h, {200, 100, 50, 128});
        EXPECT_EQ(DrawnTiles(r), c.tiles);
        EXPECT_FALSE(AllClear(r));
        r.Clear({0, 0, 0, 0});
        EXPECT_TRUE(AllClear(r)) << "a tile of the last frame was left behind";
        EXPECT_EQ(DrawnTiles(r), 0);
    }
    // A mask (text) marks its tiles too, and the blend keeps its alpha for compositing.
    Mask m{3, 3, std::vector<std::uint8_t>(9, 255)};
    r.BlendMask(m, 130, 70, {255, 255, 255, 255});
    EXPECT_EQ(DrawnTiles(r), 1);
    EXPECT_EQ(r.pixels()[71 * 200 + 131] >> 24, 255u);
    r.Clear({0, 0, 0, 0});
    EXPECT_TRUE(AllClear(r));
}

}  // namespace
}  // namespace haul::frontend
