// Night you can see in: at the darkest hours the chase and top cameras still show the road, its
// edges, the scenery and the truck, and night still looks like night. Measured on small pictures
// of the world (the driving interface hidden) against the same view at noon: the middle of the
// view keeps at least a quarter of noon's median brightness and at most half of it is near
// black, while it stays clearly darker than the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "frontend/views/shot.h"
#include "gameplay/cameras.h"
#include "looks/sky.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

const std::string kOnTheRoad = ToLevelOne(
    "drive throttle 0.6 steer 0 brake 0\n"
    "wait 1.5\n");

constexpr int kW = 320;
constexpr int kH = 180;
// Darker than this (0..1, the mean of the channels) reads as black on a phone in a lit room.
constexpr float kNearBlack = 0.08f;

struct Middle {
    float median = 0.f;
    float lit_share = 0.f;  // not near black
};

// The middle half of the view across and down.
Middle MeasureMiddle(const Picture& p) {
    std::vector<float> v;
    for (int y = p.height() / 4; y < p.height() * 3 / 4; ++y)
        for (int x = p.width() / 4; x < p.width() * 3 / 4; ++x) {
            const Pixel px = p.At(x, y);
            v.push_back(static_cast<float>(px.r + px.g + px.b) / (3.f * 255.f));
        }
    Middle m;
    const auto lit = std::count_if(v.begin(), v.end(), [](float b) { return b >= kNearBlack; });
    m.lit_share = static_cast<float>(lit) / static_cast<float>(v.size());
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    m.median = v[v.size() / 2];
    return m;
}

class NightViewTest : public WorldTest {};

TEST_F(NightViewTest, MainAndTopCamerasShowTheWorldAtEveryDarkHour) {
    std::istringstream in(kOnTheRoad);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunScriptToLastFrame(in, "night", {}, out, err, [] {
        Engine::ForEachObject([](GameObject& o) {
            if (o.name() == "HUD" && !o.parent()) o.SetActive(false);
        });
        auto* sky = Engine::FindFirst<SkyController>();
        auto* cams = Engine::FindFirst<CameraControllScripts>();
        ASSERT_NE(sky, nullptr);
        ASSERT_NE(cams, nullptr);
        for (const char* camera : {"main", "top"}) {
            SCOPED_TRACE(camera);
            sky->SetHour(12.f);
            std::string error;
            const Picture noon_picture = RenderCurrentFrame(&error, kW, kH);
            ASSERT_FALSE(noon_picture.empty()) << error;
            const Middle noon = MeasureMiddle(noon_picture);
            for (float hour : {0.f, 3.f, 22.f}) {
                SCOPED_TRACE(hour);
                sky->SetHour(hour);
                const Middle night = MeasureMiddle(RenderCurrentFrame(&error, kW, kH));
                std::printf("%s %4.1f h: median %.3f (noon %.3f), lit %.2f\n", camera,
                            static_cast<double>(hour), static_cast<double>(night.median),
                            static_cast<double>(noon.median), static_cast<double>(night.lit_share));
                EXPECT_GE(night.median, noon.median * 0.25f);
                EXPECT_GE(night.lit_share, 0.5f);
                EXPECT_LE(night.median, noon.median * 0.7f) << "night looks like night";
            }
            cams->CameraControl();  // main, then top
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace haul::frontend
