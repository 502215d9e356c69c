#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "frontend/render/gl_context.h"
#include "frontend/views/commands.h"
#include "frontend/views/game_view.h"
#include "frontend/views/shot.h"
#include "frontend/views/ui_view.h"
#include "looks/minimap.h"
#include "physics/vehicle.h"
#include "scenes/scene_kit.h"
#include "ui/ui_effects.h"

namespace haul::frontend {
namespace {

using namespace haul::frontend::testing;

TEST(ViewportTest, CanvasTakesTheOutputsShapeAndMapsBothWays) {
    struct Case {
        int w, h;
        float scale, canvas_w, canvas_h;
    };
    const Case cases[] = {
        {1280, 720, 1.f, 1280.f, 720.f},         // the canvas itself
        {1920, 1080, 1.5f, 1280.f, 720.f},       // same shape, larger
        {2340, 1080, 1.5f, 1560.f, 720.f},       // a phone at 19.5:9: wider
        {1024, 768, 0.8f, 1280.f, 960.f},        // 4:3: taller
        {1000, 1000, 0.78125f, 1280.f, 1280.f},  // square
        {2560, 720, 1.f, 2560.f, 720.f},         // very wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Viewport v = Viewport::Fit(c.w, c.h);
        EXPECT_FLOAT_EQ(v.scale, c.scale);
        EXPECT_FLOAT_EQ(v.canvas_w, c.canvas_w);
        EXPECT_FLOAT_EQ(v.canvas_h, c.canvas_h);
        // No bars: the canvas fills the output.
        EXPECT_NEAR(v.offset_x, 0.f, 1e-3f);
        EXPECT_NEAR(v.offset_y, 0.f, 1e-3f);
        // The canvas origin is its bottom-left corner; outputs count rows from the top.
        PixelPoint bottom_left = v.ToPixels(Vec2{0.f, 0.f});
        EXPECT_NEAR(bottom_left.x, 0.f, 1e-3f);
        EXPECT_NEAR(bottom_left.y, static_cast<float>(c.h), 1e-2f);
        Vec2 back = v.ToCanvas(v.ToPixels(Vec2{300.f, 200.f}).x, v.ToPixels(Vec2{300.f, 200.f}).y);
        EXPECT_NEAR(back.x, 300.f, 1e-3f);
        EXPECT_NEAR(back.y, 200.f, 1e-3f);
    }
}

constexpr Color kBack{0.1f, 0.2f, 0.3f, 1.f};
constexpr Color kGreen{0.f, 1.f, 0.f, 1.f};
constexpr Color kOrange{0.95f, 0.62f, 0.12f, 1.f};

class UiDrawTest : public WorldTest {
  protected:
    static GameObject& Box(GameObject& parent, const char* name, Rect r, Color c) {
        return kit::Panel(parent, name, kit::kBottomLeft, {r.x + r.w * 0.5f, r.y + r.h * 0.5f},
                          {r.w, r.h}, c);
    }
};

TEST_F(UiDrawTest, ElementsDrawInCanvasOrderWithFillsClipsAndControlStates) {
    Boot([](Scene& s) {
        // Made first, drawn last: the higher sorting order covers the lower one.
        GameObject& over = kit::CanvasRoot(s, "Over", 5);
        Box(over, "Cover", {700, 400, 100, 100}, kGreen);

        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kBack);
        GameObject& bar = Box(root, "Bar", {100, 100, 400, 40}, kGreen);
        bar.GetComponent<Image>()->filled = true;
        bar.GetComponent<Image>()->fillAmount = 0.5f;
        Box(root, "Hidden", {700, 100, 100, 100}, {1.f, 0.f, 0.f, 1.f}).SetActive(false);
        Box(root, "Under", {700, 400, 100, 100}, {1.f, 0.f, 0.f, 1.f});

        Button& on = kit::MakeButton(root, "On", "", kit::kBottomLeft, {200, 330}, {200, 60});
        Button& off = kit::MakeButton(root, "Off", "", kit::kBottomLeft, {500, 330}, {200, 60});
        on.gameObject().GetComponent<Image>()->color = kOrange;
        off.gameObject().GetComponent<Image>()->color = kOrange;
        off.interactable = false;

        GameObject& view = Box(root, "View", {900, 400, 200, 100}, {0.f, 0.f, 0.f, 0.f});
        ScrollView& sv = view.AddComponent<ScrollView>();
        GameObject& content = Box(view, "Content", {0, -100, 200, 200}, kGreen);
        sv.content = &content;
    });
    Picture pic = RenderCurrentFrame();
    ASSERT_FALSE(pic.empty());
    EXPECT_TRUE(Near(pic.MeanInCanvas(20, 600, 50, 50), kBack)) << "background";
    EXPECT_TRUE(Near(pic.MeanInCanvas(110, 105, 180, 30), kGreen)) << "filled half";
    EXPECT_TRUE(Near(pic.MeanInCanvas(310, 105, 180, 30), kBack)) << "cut half";
    EXPECT_TRUE(Near(pic.MeanInCanvas(710, 110, 80, 80), kBack)) << "inactive object drawn";
    EXPECT_TRUE(Near(pic.MeanInCanvas(710, 410, 80, 80), kGreen)) << "sorting order";
    Color on = pic.MeanInCanvas(120, 320, 160, 30);
    Color off = pic.MeanInCanvas(420, 320, 160, 30);
    EXPECT_TRUE(Near(on, kOrange)) << Show(on);
    EXPECT_LT(Brightness(off), Brightness(on) - 0.15f) << "a button that cannot be used looks "
                                                          "dimmer: "
                                                       << Show(off);
    // The content reaches below the scroll view but shows only inside it.
    EXPECT_TRUE(Near(pic.MeanInCanvas(910, 410, 180, 80), kGreen));
    EXPECT_TRUE(Near(pic.MeanInCanvas(910, 320, 180, 60), kBack)) << "content outside the view";
}

TEST_F(UiDrawTest, TextShowsInItsLabelsColour) {
    Boot([](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", {0.f, 0.f, 0.f, 1.f});
        kit::Label(root, "Hello", "HELLO", kit::kBottomLeft, {400, 500}, {400, 100}, 60).color = {
            1.f, 0.f, 0.f, 1.f};
    });
    GameView view;
    if (!view.painter().HasFont()) GTEST_SKIP() << "no font on this machine";
    view.Draw(1280, 720);
    Picture pic = view.Snapshot();
    int red = 0;
    int other = 0;
    for (int y = 720 - 550; y < 720 - 450; ++y) {
        for (int x = 200; x < 600; ++x) {
            Pixel p = pic.At(x, y);
            if (p.r > 200 && p.g < 60) ++red;
            if (p.g > 60 || p.b > 60) ++other;
        }
    }
    EXPECT_GT(red, 1500) << "glyphs drawn";
    EXPECT_EQ(other, 0) << "text is tinted, not drawn in its glyphs' own colour";
    // Nothing outside the label's box.
    EXPECT_TRUE(Near(pic.MeanInCanvas(0, 0, 1280, 300), {0.f, 0.f, 0.f, 1.f}));
}

// A still screen is painted once; whatever changes what it shows paints it again, and the
// picture is then the one a fresh view draws.
TEST_F(UiDrawTest, AStillScreenIsPaintedOnceAndEachChangePaintsItAgain) {
    Text* label = nullptr;
    Image* bar = nullptr;
    Button* button = nullptr;
    Toggle* toggle = nullptr;
    GameObject* panel = nullptr;
    Boot([&](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kBack);
        label = &kit::Label(root, "Label", "ONE", kit::kBottomLeft, {400, 500}, {400, 100}, 40);
        bar = Box(root, "Bar", {100, 100, 400, 40}, kGreen).GetComponent<Image>();
        bar->filled = true;
        button = &kit::MakeButton(root, "Button", "GO", kit::kBottomLeft, {200, 330}, {200, 60});
        GameObject& t = Box(root, "Toggle", {700, 300, 200, 60}, kOrange);
        toggle = &t.AddComponent<Toggle>();
        panel = &Box(root, "Panel", {900, 100, 100, 100}, kOrange);
    });
    GameView view;
    // Whole or only where an element changed.
    auto paintings = [&view] { return view.repaints() + view.partial_repaints(); };
    ASSERT_TRUE(view.Prepare(1280, 720));
    view.Render();
    const long first = paintings();
    ASSERT_TRUE(view.Prepare(1280, 720));
    EXPECT_FALSE(view.changed());
    EXPECT_EQ(paintings(), first) << "nothing changed, nothing painted";

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"text", [&] { label->SetText("TWO"); }},
        {"text colour", [&] { label->color = kGreen; }},
        {"fill", [&] { bar->fillAmount = 0.5f; }},
        {"image colour", [&] { bar->color = kOrange; }},
        {"button usable", [&] { button->interactable = false; }},
        {"toggle", [&] { toggle->SetIsOnWithoutNotify(true); }},
        {"moved", [&] { panel->GetComponent<RectTransform>()->anchoredPosition.x += 40.f; }},
        {"hidden", [&] { panel->SetActive(false); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const long before = paintings();
        ASSERT_TRUE(view.Prepare(1280, 720));
        EXPECT_EQ(paintings(), before + 1);
        EXPECT_TRUE(view.changed());
        view.Render();
        GameView fresh;
        fresh.Draw(1280, 720);
        EXPECT_TRUE(view.Snapshot().pixels() == fresh.Snapshot().pixels());
        ASSERT_TRUE(view.Prepare(1280, 720));
        EXPECT_EQ(paintings(), before + 1) << "painted again though nothing changed";
    }
    EXPECT_GT(view.partial_repaints(), 0) << "a small change paints only its element";
}

// A menu with a shine sweeping over one card changes every frame, but only there: the rest
// is not painted again, and each frame is still the picture a fresh view draws.
TEST_F(UiDrawTest, AShineSweepingOverACardPaintsOnlyTheCard) {
    Boot([&](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kBack);
        kit::Label(root, "Title", "DAILY", kit::kBottomLeft, {640, 600}, {400, 100}, 40);
        Box(root, "Card", {300, 200, 200, 250}, kOrange).AddComponent<ShineEffect>();
        Box(root, "Other", {700, 200, 200, 250}, kGreen);
    });
    GameView view;
    ASSERT_TRUE(view.Prepare(1280, 720));
    int shining = 0;
    for (int i = 0; i < 90; ++i) {
        Engine::Frame(1.0 / 60.0);
        ASSERT_TRUE(view.Prepare(1280, 720));
        GameView fresh(&view.renderer());
        ASSERT_TRUE(fresh.Prepare(1280, 720));
        const Raster& a = view.painter().raster();
        const Raster& b = fresh.painter().raster();
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        ASSERT_EQ(std::memcmp(a.pixels(), b.pixels(),
                              static_cast<std::size_t>(a.width()) *
                                  static_cast<std::size_t>(a.height()) * sizeof(std::uint32_t)),
                  0)
            << "frame " << i;
        shining += Engine::FindFirst<ShineEffect>()->location() >= 0.f ? 1 : 0;
    }
    EXPECT_GT(shining, 30) << "the band swept over the card";
    EXPECT_LE(view.repaints(), 2) << "the whole menu painted once, not every frame";
    EXPECT_GT(view.partial_repaints(), 30);
}

class PointerTest : public UiDrawTest {};

TEST_F(PointerTest, ClickGoesToTheTopmostControlAndLooksPressedWhileHeld) {
    int under = 0;
    int top = 0;
    Boot([&](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kBack).GetComponent<Image>()->raycastTarget = false;
        kit::MakeButton(root, "Under", "", kit::kBottomLeft, {300, 300}, {200, 200},
                        [&] { ++under; });
        Button& b = kit::MakeButton(root, "Top", "", kit::kBottomLeft, {300, 300}, {100, 100},
                                    [&] { ++top; });
        b.gameObject().GetComponent<Image>()->color = kOrange;
    });
    GameView view;
    view.PointerDown({300, 300});
    view.Draw(1280, 720);
    Color held = view.Snapshot().MeanInCanvas(270, 270, 60, 60);
    view.PointerUp({300, 300});
    view.PointerMove({1000, 600});  // away, so it is not lit as hovered
    view.Draw(1280, 720);
    Color released = view.Snapshot().MeanInCanvas(270, 270, 60, 60);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(under, 0);
    EXPECT_TRUE(Near(released, kOrange)) << Show(released);
    EXPECT_LT(Brightness(held), Brightness(released) - 0.05f) << Show(held);

    // Going down on one control and up elsewhere clicks nothing.
    view.PointerDown({300, 300});
    view.PointerMove({700, 600});
    view.PointerUp({700, 600});
    EXPECT_EQ(top, 1);
}

TEST_F(PointerTest, WheelScrollsAScrollViewWithinItsContent) {
    Ref<RectTransform> content_rt;
    Ref<ScrollView> view_ref;
    Boot([&](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        GameObject& view = Box(root, "View", {100, 100, 400, 200}, kBack);
        ScrollView& sv = view.AddComponent<ScrollView>();
        // Twice the view's height, its top at the view's top.
        GameObject& content = Box(view, "Content", {0, -200, 400, 400}, kGreen);
        sv.content = &content;
        content_rt = content.GetComponent<RectTransform>();
        view_ref = &sv;
    });
    GameView view;
    const float start = content_rt->anchoredPosition.y;
    view.PointerWheel({300, 200}, -1.f);  // down: the content moves up
    EXPECT_GT(content_rt->anchoredPosition.y, start);
    for (int i = 0; i < 20; ++i)
        view.PointerWheel({300, 200}, -1.f);
    // Never further than its bottom at the view's bottom.
    EXPECT_FLOAT_EQ(content_rt->CanvasRect().y, 100.f);
    EXPECT_FLOAT_EQ(view_ref->verticalNormalizedPosition, 0.f);
    for (int i = 0; i < 20; ++i)
        view.PointerWheel({300, 200}, 1.f);
    EXPECT_FLOAT_EQ(content_rt->anchoredPosition.y, start);
    EXPECT_FLOAT_EQ(view_ref->verticalNormalizedPosition, 1.f);
    // Outside the view the wheel does nothing.
    view.PointerWheel({900, 600}, -1.f);
    EXPECT_FLOAT_EQ(content_rt->anchoredPosition.y, start);
}

}  // namespace
}  // namespace haul::frontend

namespace haul::frontend {
namespace {

// Pedals look held while a finger or the keyboard holds them; the current preset among
// disabled ones reads as chosen, not as unusable; the wheel's mark turns with the wheel.
TEST_F(UiDrawTest, DrivingControlsShowHeldChosenAndTurned) {
    Image* rim = nullptr;
    Boot([&](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kBack).GetComponent<Image>()->raycastTarget = false;
        for (auto [name, x, axis] : {std::tuple{"Gas", 200.f, HoldButton::Axis::Throttle},
                                     std::tuple{"Brake", 400.f, HoldButton::Axis::Brake}}) {
            GameObject& pedal = Box(root, name, {x, 100, 120, 120}, kOrange);
            pedal.AddComponent<HoldButton>().axis = axis;
        }
        Button& chosen =
            kit::MakeButton(root, "Chosen", "", kit::kBottomLeft, {700, 160}, {160, 60});
        chosen.interactable = false;
        chosen.gameObject().AddComponent<ChosenMark>();
        Button& off = kit::MakeButton(root, "Off", "", kit::kBottomLeft, {900, 160}, {160, 60});
        off.interactable = false;
        GameObject& wheel = Box(root, "Wheel", {500, 400, 200, 200}, {0.2f, 0.2f, 0.2f, 1.f});
        rim = wheel.GetComponent<Image>();
        rim->sprite = "steering_wheel";
    });
    GameView view;
    auto mean = [&view](float x, float y, float w, float h) {
        view.Draw(1280, 720);
        return view.Snapshot().MeanInCanvas(x, y, w, h);
    };
    const Color gas_idle = mean(230, 130, 60, 60);
    view.PointerDown({260, 160}, 3);  // a finger on the gas
    const Color gas_finger = mean(230, 130, 60, 60);
    view.PointerUp({260, 160}, 3);
    RunCommandNow("drive throttle 0 steer 0 brake 1");  // the keyboard's brake
    const Color brake_key = mean(430, 130, 60, 60);
    const Color gas_after = mean(230, 130, 60, 60);
    EXPECT_LT(Brightness(gas_finger), Brightness(gas_idle) - 0.05f) << Show(gas_finger);
    EXPECT_LT(Brightness(brake_key), Brightness(gas_after) - 0.05f) << Show(brake_key);

    const Color chosen = mean(640, 150, 60, 20);
    const Color off = mean(840, 150, 60, 20);
    EXPECT_GT(chosen.g, chosen.r + 0.2f) << "chosen reads green: " << Show(chosen);
    EXPECT_GT(Brightness(chosen), Brightness(off) + 0.05f) << Show(off);

    // The orange mark sits at the top of the rim, then at the right once turned a quarter.
    const Color top_before = mean(594, 584, 12, 12);
    rim->rotation = 90.f;
    const Color right_after = mean(684, 494, 12, 12);
    const Color top_after = mean(594, 584, 12, 12);
    EXPECT_TRUE(Near(top_before, kOrange, 0.2f)) << Show(top_before);
    EXPECT_TRUE(Near(right_after, kOrange, 0.2f)) << Show(right_after);
    EXPECT_FALSE(Near(top_after, kOrange, 0.2f)) << Show(top_after);
}

// The minimap gives way to the beams of light over the pickup and the drop-off: with a beam
// behind its corner it moves to the other one, and back once the beam has gone.
TEST_F(UiDrawTest, MinimapMovesOutOfTheWayOfABeam) {
    Boot([](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "HUD", 0);
        kit::Panel(root, "Minimap", kit::kTopRight, {-120, -120}, {200, 200}, kBack)
            .AddComponent<Minimap>();
    });
    WorldFrame world;
    world.has_world = true;
    world.camera.eye = {0.f, 2.f, 0.f};
    world.camera.forward = {0.f, 0.f, 1.f};
    UiView view;
    view.SetWorld(&world);
    auto map_at = [&](float x, float y) {
        Painter painter;
        painter.BeginFrame(1280, 720, {0.f, 0.f, 0.f, 1.f});
        view.Draw(painter, {});
        painter.EndFrame();
        // The map's own green, off its centre where the truck's mark is.
        return Near(Picture::FromRaster(painter.raster()).MeanInCanvas(x, y, 20.f, 20.f),
                    {0.19f, 0.31f, 0.18f, 1.f}, 0.05f);
    };
    const float right_x = 1090.f, left_x = 50.f, right_y = 530.f, left_y = 440.f;
    EXPECT_TRUE(map_at(right_x, right_y)) << "in its corner with nothing behind it";
    EXPECT_FALSE(map_at(left_x, left_y));
    // A drop-off's beam out to the right, rising behind the map's corner.
    world.AddGlow(MeshKind::Pillar, Mat4::Pose({40.f, 0.f, 60.f}, {}, {10.f, 26.f, 10.f}),
                  {0.2f, 0.95f, 0.35f, 0.25f});
    EXPECT_TRUE(map_at(left_x, left_y)) << "moved to the other corner";
    EXPECT_FALSE(map_at(right_x, right_y));
    // The beam swung round to the left: back it goes.
    world.glow = {};
    world.AddGlow(MeshKind::Pillar, Mat4::Pose({-40.f, 0.f, 60.f}, {}, {10.f, 26.f, 10.f}),
                  {0.2f, 0.95f, 0.35f, 0.25f});
    EXPECT_TRUE(map_at(right_x, right_y));
}

// The way arrow's direction reads from its shape alone: whichever way it turns, its broad end is
// the one it points to and the far end is narrow, so it cannot be taken as pointing back.
TEST(WayArrowTest, BroadEndIsTheEndItPointsTo) {
    constexpr Color kYellow{1.f, 0.85f, 0.2f, 1.f};
    for (float rotation : {0.f, 90.f, 180.f, 270.f, 35.f, -120.f}) {
        SCOPED_TRACE(rotation);
        Painter painter;
        painter.BeginFrame(1280, 720, {0.f, 0.f, 0.f, 1.f});
        ASSERT_TRUE(
            DrawSprite(painter, "hud_arrow", {590.f, 310.f, 100.f, 100.f}, kYellow, rotation));
        painter.EndFrame();
        const Picture pic = Picture::FromRaster(painter.raster());
        // Where it points, in the picture's rows-down frame.
        const float a = DegToRad(rotation);
        const Vec2 tip{std::sin(a), -std::cos(a)};
        const Vec2 across{-tip.y, tip.x};
        // The widest cross-section in each half, along the way it points.
        std::map<int, std::pair<float, float>> rows;  // along -> (least, most) across
        for (int y = 280; y < 440; ++y)
            for (int x = 560; x < 720; ++x) {
                const Pixel px = pic.At(x, y);
                if (px.r < 180 || px.g < 140) continue;  // not the arrow's yellow
                const Vec2 d{static_cast<float>(x) + 0.5f - 640.f,
                             static_cast<float>(y) + 0.5f - 360.f};
                const int along = static_cast<int>(std::lround(d.x * tip.x + d.y * tip.y));
                const float side = d.x * across.x + d.y * across.y;
                auto [it, fresh] = rows.try_emplace(along, side, side);
                if (!fresh) {
                    it->second.first = std::min(it->second.first, side);
                    it->second.second = std::max(it->second.second, side);
                }
            }
        float front = 0.f;
        float back = 0.f;
        for (const auto& [along, span] : rows) {
            const float width = span.second - span.first;
            if (along > 4) front = std::max(front, width);
            if (along < -4) back = std::max(back, width);
        }
        EXPECT_GT(back, 10.f) << "the tail is there";
        EXPECT_GT(front, 2.f * back) << "front " << front << ", back " << back;
    }
}

}  // namespace
}  // namespace haul::frontend

namespace haul::frontend {
namespace {

// A frame drawn smaller than the window (big windows draw at most a 1080p screen's pixels)
// fills the window when it is shown, not its bottom-left corner.
TEST_F(UiDrawTest, AFrameDrawnSmallerFillsTheWindowItIsShownIn) {
    std::string why;
    if (!HeadlessGl::Shared(why)) GTEST_SKIP() << why;
    Boot([](Scene& s) {
        GameObject& root = kit::CanvasRoot(s, "Root", 0);
        kit::FullPanel(root, "Background", kGreen);
    });
    GameView view;
    ASSERT_TRUE(view.Draw(320, 180)) << view.error();
    GLuint fbo = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 640, 360);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    view.renderer().Present(fbo, 640, 360);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    unsigned char corner[4] = {};
    glReadPixels(630, 350, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    EXPECT_LT(corner[0], 60) << "the far corner still shows what was there before";
    EXPECT_GT(corner[1], 200);
}

}  // namespace
}  // namespace haul::frontend
