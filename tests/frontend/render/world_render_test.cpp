// The 3D view drawn through EGL without a display, read back region by region: where each
// camera puts the truck, which way the top camera turns, sky over ground ahead, night and
// headlights, the noon shadow, and the showroom's models. Pictures are drawn at half size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "engine/graphics.h"
#include "frontend/frontend_fixture.h"
#include "frontend/render/gl_renderer.h"
#include "frontend/render/world_scene.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "gameplay/cameras.h"
#include "looks/sky.h"
#include "menus/vehicle_selection.h"
#include "physics/vehicle.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

const std::string kToTheRoad = ToLevelOne("wait 0.5\n");

constexpr int kW = 640;
constexpr int kH = 360;

void AtLastFrame(const std::string& script, const std::function<void()>& body) {
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunScriptToLastFrame(in, "test", {}, out, err, body), 0);
    EXPECT_EQ(err.str(), "");
}

Picture Draw() {
    std::string error;
    Picture p = RenderCurrentFrame(&error, kW, kH);
    EXPECT_FALSE(p.empty()) << error;
    return p;
}

// The driving interface is hidden, so what is read is the world itself.
void HideHud() {
    Engine::ForEachObject([](GameObject& o) {
        if (o.name() == "HUD" && !o.parent()) o.SetActive(false);
    });
}

GameObject& Truck() {
    Vehicle* v = Vehicle::ActivePlayer();
    EXPECT_NE(v, nullptr);
    return v->gameObject();
}

void NextCamera() {
    auto* cams = Engine::FindFirst<CameraControllScripts>();
    ASSERT_NE(cams, nullptr);
    cams->CameraControl();
}

Color Around(const Picture& p, Vec3 world, float half = 5.f) {
    CameraView cam;
    EXPECT_TRUE(FindWorldCamera(cam));
    const auto at = cam.ToCanvas(world);
    EXPECT_TRUE(at.has_value());
    if (!at) return {};
    EXPECT_TRUE(at->x > half && at->x < 1280.f - half && at->y > half && at->y < 720.f - half)
        << "off the picture: " << at->x << ", " << at->y;
    return p.MeanInCanvas(at->x - half, at->y - half, 2.f * half, 2.f * half);
}

bool IsCabRed(Color c) {
    return c.r > 0.35f && c.r > 1.8f * c.g && c.r > 1.8f * c.b;
}

float Distance(Color a, Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class WorldRenderTest : public WorldTest {};

// Faces turned away from the eye are skipped, so a triangle wound against its normals would
// vanish from the picture.
TEST(MeshLibraryTest, EveryTriangleIsWoundTheWayItsNormalsFace) {
    for (std::size_t k = 0; k < kMeshKinds; ++k) {
        const MeshData& m = MeshLibrary()[k];
        ASSERT_GT(m.triangles(), 0u) << "kind " << k;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const MeshVertex& a = m.vertices[m.indices[t]];
            const MeshVertex& b = m.vertices[m.indices[t + 1]];
            const MeshVertex& c = m.vertices[m.indices[t + 2]];
            const Vec3 facing = Cross(b.position - a.position, c.position - a.position);
            EXPECT_GT(Dot(facing, a.normal + b.normal + c.normal), 0.f)
                << "kind " << k << ", triangle " << t / 3;
        }
    }
}

TEST_F(WorldRenderTest, CabShowsInItsPaintWhereEachCameraPutsIt) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        // The first truck's cab roof, near its back, in the truck's own frame.
        const Vec3 roof{0.f, 2.8f, 2.1f};
        const Picture main = Draw();
        EXPECT_TRUE(IsCabRed(Around(main, Truck().TransformPoint(roof)))) << "main camera";
        NextCamera();
        const Picture top = Draw();
        EXPECT_TRUE(IsCabRed(Around(top, Truck().TransformPoint(roof)))) << "top camera";
        // Beside the truck is the road or the verge, not paint.
        EXPECT_FALSE(IsCabRed(Around(top, Truck().TransformPoint({6.f, 0.f, 2.1f}))));
    });
}

TEST_F(WorldRenderTest, TopCameraTurnsWithTheTrucksHeading) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        NextCamera();
        Vehicle* v = Vehicle::ActivePlayer();
        ASSERT_NE(v, nullptr);
        const Vec3 at = v->gameObject().position();
        std::vector<Picture> pics;
        for (float yaw : {0.f, 90.f}) {
            v->Teleport(at, yaw);
            pics.push_back(Draw());
        }
        // The cab is above the middle of the screen whichever way the truck faces...
        for (const Picture& p : pics)
            EXPECT_TRUE(IsCabRed(p.MeanInCanvas(630, 360 + 50, 20, 20)));
        // ...while the world turns under it: the road that ran up the screen now runs across.
        const Color ahead_0 = pics[0].MeanInCanvas(620, 640, 40, 40);
        const Color ahead_90 = pics[1].MeanInCanvas(620, 640, 40, 40);
        EXPECT_GT(Distance(ahead_0, ahead_90), 0.15f) << Show(ahead_0) << Show(ahead_90);
        const Color side_0 = pics[0].MeanInCanvas(300, 340, 40, 40);
        const Color side_90 = pics[1].MeanInCanvas(300, 340, 40, 40);
        EXPECT_GT(Distance(side_0, side_90), 0.15f) << Show(side_0) << Show(side_90);
    });
}

TEST_F(WorldRenderTest, FrontCameraSeesSkyAboveTheHorizonAndGroundBelow) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        NextCamera();
        NextCamera();
        CameraView cam;
        ASSERT_TRUE(FindWorldCamera(cam));
        ASSERT_EQ(cam.kind, CameraView::Kind::Front);
        const Picture p = Draw();
        const Color sky = p.MeanInCanvas(100, 560, 300, 80);
        const Color ground = p.MeanInCanvas(100, 60, 300, 120);
        EXPECT_GT(sky.b, sky.r) << Show(sky);
        EXPECT_GT(Brightness(sky), 0.55f) << Show(sky);
        EXPECT_GT(Distance(sky, ground), 0.4f) << Show(sky) << Show(ground);
        EXPECT_LT(ground.b, sky.b - 0.2f) << Show(ground);
    });
}

TEST_F(WorldRenderTest, NightIsDarkButForTheHeadlightsThatAreOn) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        auto* sky = Engine::FindFirst<SkyController>();
        ASSERT_NE(sky, nullptr);
        NextCamera();  // from above, the road ahead is in view past the cab
        GameObject& t = Truck();
        const Vec3 ahead = t.TransformPoint({0.f, 0.f, 13.f});
        const Vec3 aside = t.TransformPoint({14.f, 0.f, 13.f});
        sky->SetHour(12.f);
        const Picture day = Draw();
        sky->SetHour(0.5f);
        const Picture night = Draw();
        for (std::size_t i = 0; i < t.childCount(); ++i)
            if (t.GetChild(i)->name().rfind("Headlight", 0) == 0) t.GetChild(i)->SetActive(false);
        const Picture unlit = Draw();

        const float aside_day = Brightness(Around(day, aside));
        const float aside_night = Brightness(Around(night, aside));
        const float ahead_night = Brightness(Around(night, ahead));
        const float ahead_unlit = Brightness(Around(unlit, ahead));
        EXPECT_LT(aside_night, aside_day * 0.35f);
        EXPECT_GT(ahead_night, aside_night + 0.12f) << "the road ahead in the headlights";
        EXPECT_LT(ahead_unlit, ahead_night - 0.12f) << "lights switched off";
    });
}

TEST_F(WorldRenderTest, NoonSunCastsTheTrucksShadowOnMediumQualityOnly) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        NextCamera();  // from above, the ground round the truck is in view
        auto* sky = Engine::FindFirst<SkyController>();
        ASSERT_NE(sky, nullptr);
        sky->SetHour(12.f);
        QualitySettings::SetQualityLevel(2);
        const Picture medium = Draw();
        QualitySettings::SetQualityLevel(0);
        const Picture lowest = Draw();
        // Pixels clearly darker with shadows on: near the truck many, far from it none.
        auto darker = [&](float x0, float y0, float w, float h) {
            int n = 0;
            const float k = static_cast<float>(kW) / 1280.f;
            for (int y = static_cast<int>((720.f - y0 - h) * k);
                 y < static_cast<int>((720.f - y0) * k); ++y)
                for (int x = static_cast<int>(x0 * k); x < static_cast<int>((x0 + w) * k); ++x) {
                    const Pixel a = medium.At(x, y);
                    const Pixel b = lowest.At(x, y);
                    if (a.r + a.g + a.b + 60 < b.r + b.g + b.b) ++n;
                }
            return n;
        };
        EXPECT_GT(darker(520, 200, 240, 320), 150) << "under and beside the truck";
        EXPECT_LT(darker(900, 100, 200, 150), 5) << "open ground";
    });
}

// The static casters' shadow map is kept from frame to frame: a kept one must give the same
// picture as one drawn afresh, and what moves must take its shadow along.
TEST_F(WorldRenderTest, KeptShadowsDrawWhatAFreshRendererDraws) {
    AtLastFrame(kToTheRoad, [] {
        HideHud();
        NextCamera();
        Engine::FindFirst<SkyController>()->SetHour(12.f);
        QualitySettings::SetQualityLevel(2);
        GameView kept;
        auto frame = [](GameView& v) {
            EXPECT_TRUE(v.Draw(kW, kH)) << v.error();
            return v.Snapshot();
        };
        auto fresh = [&] {
            GameView v;
            return frame(v);
        };
        auto same = [](const Picture& a, const Picture& b) {
            return a.width() == b.width() && a.height() == b.height() && a.pixels() == b.pixels();
        };
        const Picture once = fresh();
        frame(kept);
        EXPECT_TRUE(same(frame(kept), once)) << "the still world's map just drawn";
        EXPECT_EQ(kept.renderer().stats().static_shadow_draws, 1);
        EXPECT_TRUE(same(frame(kept), once)) << "the still world's map kept";
        EXPECT_EQ(kept.renderer().stats().static_shadow_draws, 0);
        // A truck moving along a little, and one turned where it stands: the kept map serves
        // for the scenery, the truck's shadow goes with it.
        for (const Vec3 by : {Vec3{0.6f, 0.f, 0.4f}, Vec3{}}) {
            GameObject& truck = Truck();
            truck.SetPose(truck.position() + by, Quat::FromYaw(25.f) * truck.rotation());
            const Picture moved = frame(kept);
            EXPECT_TRUE(same(moved, fresh()));
            EXPECT_FALSE(same(moved, once));
        }
    });
}

// The ground under the sun's square is drawn with the shadow lookup and the rest without: the
// pieces must cover the slab with no gap, and only the middle one may reach into the square.
TEST(GroundCutTest, OnlyTheMiddlePieceLiesUnderTheSunsSquareAndNoGapOpens) {
    const Instance slab{Mat4::Pose({10.f, -0.3f, -4.f}, {}, {600.f, 0.5f, 500.f}), {}, 0.f};
    const float top = -0.05f;
    for (const Vec3 sun : {Vec3{0.3f, 0.8f, -0.5f}, Vec3{-0.7f, 0.35f, 0.2f}}) {
        const Vec3 dir = Normalize(sun);
        const Mat4 light = Mat4::Ortho(45.f, 45.f, 1.f, 300.f) *
                           Mat4::Translation({-3.f, 2.f, -150.f}) *
                           Mat4::LookAlong({}, dir * -1.f, {0.f, 1.f, 0.f});
        std::vector<Instance> sunlit, plain;
        ASSERT_TRUE(CutGroundBySunSquare(slab, light, sunlit, plain));
        ASSERT_EQ(sunlit.size(), 1u);
        auto holds = [](const Instance& p, float x, float z) {
            return std::abs(x - p.model(0, 3)) <= 0.5f * p.model(0, 0) &&
                   std::abs(z - p.model(2, 3)) <= 0.5f * p.model(2, 2);
        };
        int under = 0;
        for (float x = -289.f; x < 310.f; x += 1.7f)
            for (float z = -253.f; z < 246.f; z += 1.3f) {
                const Vec3 l = light.TransformPoint({x, top, z});
                const bool in_square = std::abs(l.x) <= 1.f && std::abs(l.y) <= 1.f;
                under += in_square ? 1 : 0;
                if (in_square) {
                    EXPECT_TRUE(holds(sunlit[0], x, z)) << x << ", " << z;
                    continue;
                }
                const bool covered = holds(sunlit[0], x, z) ||
                                     std::any_of(plain.begin(), plain.end(),
                                                 [&](const auto& p) { return holds(p, x, z); });
                EXPECT_TRUE(covered) << "a gap at " << x << ", " << z;
            }
        EXPECT_GT(under, 1000) << "the square lies on the slab";
        // A point of an outer piece a little inside its edges is never under the square.
        for (const Instance& p : plain)
            for (const float u : {-0.45f, 0.f, 0.45f})
                for (const float v : {-0.45f, 0.f, 0.45f}) {
                    const float x = p.model(0, 3) + u * (p.model(0, 0) - 0.2f);
                    const float z = p.model(2, 3) + v * (p.model(2, 2) - 0.2f);
                    const Vec3 l = light.TransformPoint({x, top, z});
                    EXPECT_TRUE(std::abs(l.x) > 1.f || std::abs(l.y) > 1.f) << x << ", " << z;
                }
    }
    // A turned slab is left whole.
    std::vector<Instance> sunlit, plain;
    const Instance turned{Mat4::Pose({}, Quat::FromYaw(10.f), {600.f, 0.5f, 500.f}), {}, 0.f};
    EXPECT_FALSE(CutGroundBySunSquare(turned, Mat4{}, sunlit, plain));
    EXPECT_TRUE(sunlit.empty() && plain.empty());
}

// Over the 3D view the UI is painted again only where an element changed: frame after frame
// of a drive, with the speed, the distance and the minimap changing, what the kept painting
// shows must be what a whole new painting shows.
TEST_F(WorldRenderTest, PaintingOnlyWhatChangedLeavesTheWholeUi) {
    AtLastFrame(ToLevelOne("drive throttle 1 steer 0.4 brake 0\nwait 1\n"), [] {
        GameView kept;
        ASSERT_TRUE(kept.Prepare(kW, kH)) << kept.error();
        for (int i = 0; i < 40; ++i) {
            // Half way the brake is held, then let go: the pedal shows it.
            if (i == 20 || i == 30) Input::SetKeyHeld(Key::Down, i == 20);
            Engine::Frame(1.0 / 60.0);
            ASSERT_TRUE(kept.Prepare(kW, kH));
            GameView fresh(&kept.renderer());
            ASSERT_TRUE(fresh.Prepare(kW, kH));
            const Raster& a = kept.painter().raster();
            const Raster& b = fresh.painter().raster();
            ASSERT_EQ(a.width(), b.width());
            ASSERT_EQ(a.height(), b.height());
            const std::size_t n =
                static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
            long differing = 0;
            for (std::size_t k = 0; k < n; ++k)
                differing += a.pixels()[k] != b.pixels()[k] ? 1 : 0;
            ASSERT_EQ(differing, 0) << "frame " << i;
        }
        EXPECT_GT(kept.partial_repaints(), 30) << "most frames paint only what changed";
    });
}

// On a drive the sun's square follows the truck in steps: between them the still world's
// shadows are kept, not drawn again every frame.
TEST_F(WorldRenderTest, DrivingKeepsTheStillWorldsShadowsBetweenSteps) {
    AtLastFrame(ToLevelOne("call SkyController.SetHour 10.5\ndrive throttle 1 steer 0 brake "
                           "0\nwait 3\n"),
                [] {
                    QualitySettings::SetQualityLevel(2);
                    GameView view;
                    int redrawn = 0;
                    for (int i = 0; i < 60; ++i) {
                        Engine::Frame(1.0 / 60.0);
                        ASSERT_TRUE(view.Draw(kW, kH)) << view.error();
                        redrawn += view.renderer().stats().static_shadow_draws;
                    }
                    EXPECT_GE(redrawn, 1) << "the first frame draws them";
                    EXPECT_LE(redrawn, 10) << "60 frames at about 50 km/h";
                });
}

TEST_F(WorldRenderTest, ShowroomShowsEachTruckAsItsOwnModel) {
    const std::string script =
        "prefs text LastRewardTime \"2026-01-01T12:00:00.0000000+00:00\"\n"
        "prefs int LastReward 1\nstart\nwait 9.5\n"
        "call MainMenuButtonsHandler.ModeSelected 0\n"
        "call MainMenuButtonsHandler.GoToVehicleSelection\nwait 0.1\n";
    AtLastFrame(script, [] {
        auto* showroom = Engine::FindFirst<VehicleSelection>();
        ASSERT_NE(showroom, nullptr);
        Rect slot{};
        auto slot_of = [&](int i) {
            auto* rt =
                showroom->Vehicles[static_cast<std::size_t>(i)]->GetComponent<RectTransform>();
            return rt->CanvasRect();
        };
        slot = slot_of(0);
        const Picture first = Draw();
        for (int i = 0; i < 4; ++i)
            showroom->NextVehicle();
        ASSERT_TRUE(showroom->Vehicles[4]->activeInHierarchy());
        const Picture last = Draw();
        // The model fills the middle of the slot: the cab's paint differs, red against purple.
        const Rect mid{slot.x + slot.w * 0.25f, slot.y + slot.h * 0.2f, slot.w * 0.5f,
                       slot.h * 0.5f};
        const Color a = first.MeanInCanvas(mid.x, mid.y, mid.w, mid.h);
        const Color b = last.MeanInCanvas(mid.x, mid.y, mid.w, mid.h);
        EXPECT_GT(Distance(a, b), 0.12f) << Show(a) << Show(b);
        EXPECT_EQ(slot_of(4).x, slot.x);
    });
}

}  // namespace
}  // namespace haul::frontend
