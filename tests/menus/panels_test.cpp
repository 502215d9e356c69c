/*
 * Checks where a sliding panel starts, how far it moves in each frame and where closing sends it,
 * and that Deactivate hides its own object. Panels are built by hand under the run-long root and
 * stepped frame by frame, without a menu scene. The fixed screen of 1000 by 500 is what the
 * expected positions are worked out from.
 */
#include "menus/panels.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/input.h"
#include "ui/ui.h"

namespace haul {
namespace {

using Slide = UISliding::SlideType;

class PanelsTest : public ::testing::Test {
  protected:
    void SetUp() override { Screen::SetSize(1000, 500); }
    // A panel laid out at `rest`, sliding in from `type`.
    static UISliding& MakePanel(Vec2 rest, Slide type, float smooth) {
        GameObject& o = Engine::RunLongRoot().CreateObject("Panel");
        // Switched off while it is being set up: activation is when the panel takes its laid-out
        // place as the goal and jumps to its start, so place, type and smooth must be there
        // before.
        o.SetActive(false);
        AddRect(o).anchoredPosition = rest;
        UISliding& s = o.AddComponent<UISliding>();
        s.slideType = type;
        s.smooth = smooth;
        o.SetActive(true);
        return s;
    }
    static Vec2 Position(UISliding& s) {
        return s.gameObject().GetComponent<RectTransform>()->anchoredPosition;
    }
};

TEST_F(PanelsTest, OpeningStartsOneScreenAwayOnTheEntryEdge) {
    struct Case {
        Vec2 rest;
        Slide type;
        Vec2 start;
    };
    // The distance is the resting coordinate plus one screen, with the sign of the edge. Resting
    // at y 100, a panel from the bottom starts at -(100 + 500) = -600, not at -400; resting at x
    // 40, one from the left starts at -(40 + 1000) = -1040.
    for (Case c :
         {Case{{0, 0}, Slide::FromBottom, {0, -500}}, Case{{0, 0}, Slide::FromTop, {0, 500}},
          Case{{0, 100}, Slide::FromBottom, {0, -600}}, Case{{0, 100}, Slide::FromTop, {0, 600}},
          Case{{40, 0}, Slide::FromLeft, {-1040, 0}}, Case{{40, 0}, Slide::FromRight, {1040, 0}}}) {
        UISliding& s = MakePanel(c.rest, c.type, 0.5f);
        EXPECT_EQ(Position(s), c.start) << static_cast<int>(c.type);
    }
}

TEST_F(PanelsTest, EachFrameCoversTheSmoothstepFractionOfWhatIsLeft) {
    struct Case {
        float smooth;
        float after_two_frames;  // y of a FromTop panel resting at 0, starting at 500
    };
    // For 0.5 the smoothstep fraction is 3 * 0.25 - 2 * 0.125 = 0.5, so 500 becomes 250 and then
    // 125. Values outside 0 to 1 are clamped: 3 arrives like 1, and -1 stands still like 0.
    for (Case c :
         {Case{0.5f, 125.f}, Case{1.f, 0.f}, Case{3.f, 0.f}, Case{0.f, 500.f}, Case{-1.f, 500.f}}) {
        UISliding& s = MakePanel({0, 0}, Slide::FromTop, c.smooth);
        Engine::Frame(1.0 / 60.0);
        Engine::Frame(1.0 / 60.0);
        EXPECT_FLOAT_EQ(Position(s).y, c.after_two_frames) << c.smooth;
        EXPECT_FLOAT_EQ(Position(s).x, 0.f);
        s.gameObject().SetActive(false);
    }
}

TEST_F(PanelsTest, ClosingRaisesTheRestingPlaceForVerticalSlidesOnly) {
    // With smooth 1 a single frame covers the whole way, so the position after the next frame is
    // the goal itself.
    UISliding& up = MakePanel({0, 0}, Slide::FromBottom, 1.f);
    UISliding& side = MakePanel({0, 0}, Slide::FromLeft, 1.f);
    Engine::Frame(1.0 / 60.0);
    Engine::Frame(1.0 / 60.0);
    up.closeWindow();
    side.closeWindow();
    Engine::Frame(1.0 / 60.0);
    // The goal rose by 625, one and a quarter screen heights.
    EXPECT_EQ(Position(up), (Vec2{0, 625}));
    EXPECT_EQ(Position(side), (Vec2{0, 0}));

    // Shown again, it slides towards the raised place, one screen further up than it was.
    up.gameObject().SetActive(false);
    up.gameObject().SetActive(true);
    // The start is reckoned from the raised place: -(625 + 500) = -1125.
    EXPECT_EQ(Position(up), (Vec2{0, -1125}));
    Engine::Frame(1.0 / 60.0);
    EXPECT_EQ(Position(up), (Vec2{0, 625}));
}

TEST_F(PanelsTest, HideDeactivatesItsOwnObject) {
    GameObject& o = Engine::RunLongRoot().CreateObject("Dialogue");
    o.AddComponent<Deactivate>().Hide();
    EXPECT_FALSE(o.activeSelf());
}

}  // namespace
}  // namespace haul
