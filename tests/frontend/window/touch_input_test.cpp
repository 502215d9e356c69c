#include "frontend/window/touch_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/views/commands.h"
#include "frontend/views/game_view.h"
#include "frontend/window/input_map.h"
#include "frontend/frontend_fixture.h"
#include "physics/vehicle.h"

namespace haul::frontend {
namespace {

using Touch = testing::WorldTest;

// Pedals and arrows as the driving view lays them out, each holding its share of the input.
void Pedals(Scene& s) {
    GameObject& canvas = s.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    AddRect(canvas).Stretch();
    auto pedal = [&](const char* name, Vec2 at, HoldButton::Axis axis) {
        GameObject& o = canvas.AddChild(name);
        AddRect(o).At({0.f, 0.f}, at, {120, 120});
        o.AddComponent<Image>();
        o.AddComponent<HoldButton>().axis = axis;
    };
    pedal("Gas", {1190, 110}, HoldButton::Axis::Throttle);
    pedal("Right", {230, 110}, HoldButton::Axis::SteerRight);
}

TEST_F(Touch, FingersGetTheirOwnPointerIdsWhichComeFreeWhenLifted) {
    TouchInput t;
    EXPECT_EQ(t.IdOf(1001, true), 1);
    EXPECT_EQ(t.IdOf(2002, true), 2);
    EXPECT_EQ(t.IdOf(1001, false), 1);  // the same finger keeps its id
    EXPECT_EQ(t.IdOf(3003, false), 0);  // a finger never seen going down has none
    t.Release(1001);
    EXPECT_EQ(t.IdOf(4004, true), 1);
    for (std::int64_t f = 10; f < 17; ++f)
        EXPECT_GT(t.IdOf(f, true), 0);
    EXPECT_EQ(t.IdOf(99, true), 0);  // all nine are down
}

TEST_F(Touch, TheGasStaysHeldWhileAnotherFingerSteers) {
    Boot(Pedals);
    GameView view;
    view.PointerDown({1190, 110}, 1);
    view.PointerDown({230, 110}, 2);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    EXPECT_EQ(DrivingInput::Current().steer, 1.f);
    view.PointerMove({235, 112}, 2);
    view.PointerUp({235, 112}, 2);
    EXPECT_EQ(DrivingInput::Current().steer, 0.f);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    // The mouse works beside the fingers as pointer 0.
    view.PointerDown({230, 110});
    EXPECT_EQ(DrivingInput::Current().steer, 1.f);
    view.PointerUp({230, 110});
    view.PointerUp({1190, 110}, 1);
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
}

// What a session records: the mouse alone as it always was, fingers with their ids.
TEST_F(Touch, PointersReachTheGameAsCommandsNamingTheirFinger) {
    Boot(Pedals);
    GameView view;
    std::vector<std::string> sent;
    view.SetCommands([&sent](const std::string& line) {
        sent.push_back(line);
        return RunCommandNow(line);
    });
    view.PointerDown({100, 100});
    view.PointerMove({110, 100});
    view.Tick(0.016);
    view.PointerUp({110, 100});
    view.PointerDown({1190, 110}, 1);
    view.PointerDown({230, 110}, 2);
    view.PointerMove({240, 110}, 2);
    view.Tick(0.016);
    view.PointerUp({240, 110}, 2);
    view.PointerUp({1190, 110}, 1);
    const std::vector<std::string> want = {
        "pointer down " + PointerText({100, 100}),
        "pointer move " + PointerText({110, 100}),
        "pointer up",
        "pointer down " + PointerText({1190, 110}) + " 1",
        "pointer down " + PointerText({230, 110}) + " 2",
        "pointer move " + PointerText({240, 110}) + " 2",
        "pointer up 2",
        "pointer up 1",
    };
    EXPECT_EQ(sent, want);
}

// SDL's own finger events, in a window of the dummy video driver: each finger drives as its
// own pointer, a mouse event SDL makes up from a touch is passed over, the lean is a command.
TEST_F(Touch, SdlFingerEventsAreFingersNotTheMouse) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TouchInput::PrepareHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << SDL_GetError();
    }
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << SDL_GetError();
    Boot(Pedals);
    GameView view;
    std::vector<std::string> sent;
    auto send = [&sent](const std::string& line) {
        sent.push_back(line);
        return RunCommandNow(line);
    };
    view.SetCommands(send);
    TouchInput touch;
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = SDL_GetWindowID(window);
        e.tfinger.fingerId = id;
        e.tfinger.x = x;  // fractions of the window, from its top left
        e.tfinger.y = y;
        return touch.Handle(e, view, send);
    };
    EXPECT_TRUE(finger(SDL_FINGERDOWN, 77, 1190.f / 1280.f, 1.f - 110.f / 720.f));  // gas
    EXPECT_TRUE(finger(SDL_FINGERDOWN, 78, 230.f / 1280.f, 1.f - 110.f / 720.f));   // right
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    EXPECT_EQ(DrivingInput::Current().steer, 1.f);
    EXPECT_TRUE(finger(SDL_FINGERUP, 78, 230.f / 1280.f, 1.f - 110.f / 720.f));
    EXPECT_EQ(DrivingInput::Current().steer, 0.f);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    EXPECT_TRUE(finger(SDL_FINGERUP, 77, 1190.f / 1280.f, 1.f - 110.f / 720.f));
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].substr(0, 13), "pointer down ");
    EXPECT_EQ(sent[3], "pointer up 1");

    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    mouse.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(touch.Handle(mouse, view, send));
    EXPECT_TRUE(TouchInput::FromTouch(mouse));
    mouse.button.which = 0;
    EXPECT_FALSE(TouchInput::FromTouch(mouse));

    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

TEST_F(Touch, LeanIsFullAtThirtyDegrees) {
    EXPECT_FLOAT_EQ(LeanFromGravity(0.f), 0.f);
    EXPECT_FLOAT_EQ(LeanFromGravity(9.81f * 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(LeanFromGravity(-9.81f), -1.f);
}

// The keyboard's one-press keys become the script's key commands once per press: R is the
// reverse key, beside the camera and horn keys.
TEST_F(Touch, KeysThatPressOnceSendTheirCommandOnce) {
    std::vector<std::string> sent;
    KeyState keys([&sent](const std::string& line) {
        sent.push_back(line);
        return std::string();
    });
    keys.OnKey(SDLK_r, true, false);
    keys.OnKey(SDLK_r, true, true);  // the keyboard's own repeat
    keys.OnKey(SDLK_r, false, false);
    keys.OnKey(SDLK_c, true, false);
    keys.OnKey(SDLK_h, true, false);
    EXPECT_EQ(sent, (std::vector<std::string>{"key reverse", "key camera", "key horn"}));
    EXPECT_EQ(RunCommandNow("key reverse"), "");
}

}  // namespace
}  // namespace haul::frontend

namespace haul::frontend {
namespace {

// In the window the driving keys reach the game as held keys, at once, and go to the recording
// only as the `drive` line that replays them; nothing of them runs as a command.
TEST_F(Touch, DrivingKeysAreHeldAtOnceAndOnlyRecordedAsTheirDriveLine) {
    std::vector<std::string> ran, recorded;
    KeyState keys(
        [&ran](const std::string& line) {
            ran.push_back(line);
            return std::string();
        },
        [&recorded](const std::string& line) {
            recorded.push_back(line);
            return std::string();
        });
    keys.OnKey(SDLK_UP, true, false);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    keys.OnKey(SDLK_LEFT, true, false);
    keys.OnKey(SDLK_LEFT, true, true);  // a repeat changes nothing
    EXPECT_EQ(DrivingInput::Current().steer, -1.f);
    keys.OnKey(SDLK_UP, false, false);
    keys.OnKey(SDLK_LEFT, false, false);
    keys.OnKey(SDLK_SPACE, true, false);
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
    EXPECT_EQ(DrivingInput::Current().brake, 1.f);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(recorded, (std::vector<std::string>{
                            "drive throttle 1 steer 0 brake 0", "drive throttle 1 steer -1 brake 0",
                            "drive throttle 0 steer -1 brake 0", "drive throttle 0 steer 0 brake 0",
                            "drive throttle 0 steer 0 brake 1"}));
}

}  // namespace
}  // namespace haul::frontend
