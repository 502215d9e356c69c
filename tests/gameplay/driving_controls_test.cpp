/*
 * Checks that touches, tilt and keys end up as the right throttle, brake and steer. Each test
 * boots a small scene with a truck and the controls of every scheme, then presses, moves and lifts
 * pointers by number and steps frames between. The controls turn those pointers into the shared
 * driving input, which the tests read back or let the truck act on. A scheme is chosen through the
 * vehicle settings and needs a frame to take effect. Pointers stay down until a test lifts them,
 * so the order of presses, frames and lifts matters.
 */
#include "gameplay/driving_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "ui/ui.h"

namespace haul {
namespace {

// A truck on open ground and every scheme's controls on a canvas, as the driving view has
// them: wheel centred at (200, 200), stick at (640, 200), pedals and arrows along the bottom.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        // The builder captures this fixture, so the list is set anew before each boot; the member
        // pointers then lead into the scene that was just built.
        SceneManager::SetBuildList({{"Test", {[this](Scene& s) { Build(s); }}}});
        Engine::BootScene("Test");
        Frames(1);
    }
    static GameObject& Control(GameObject& canvas, const char* name, Vec2 centre, Vec2 size) {
        GameObject& o = canvas.AddChild(name);
        // Anchored at the canvas origin, so a control's centre is given in the same numbers the
        // tests use as pointer positions. The gas at (1180, 80) is pressed at exactly (1180, 80).
        AddRect(o).At({0.f, 0.f}, centre, size);
        o.AddComponent<Image>();
        return o;
    }
    void Build(Scene& s) {
        s.CreateObject("World").AddComponent<PhysicsWorld>();
        GameObject& t = s.CreateObject("truck");
        Collider& body = t.AddComponent<Collider>();
        body.size = {2.6f, 8.f};
        body.top = 3.4f;
        body.dynamic = true;
        truck_ = &t.AddComponent<Vehicle>();
        truck_->body = &body;
        truck_->semiAutomaticGear = true;

        GameObject& canvas = s.CreateObject("Canvas");
        canvas.AddComponent<Canvas>();
        AddRect(canvas).Stretch();
        GameObject& w = Control(canvas, "Wheel", {200, 200}, {240, 240});
        wheel_ = &w.AddComponent<SteeringWheelControl>();
        wheel_->rim = w.GetComponent<Image>();
        GameObject& k = Control(canvas, "Stick", {640, 200}, {200, 200});
        stick_ = &k.AddComponent<JoystickControl>();
        GameObject& tilt = canvas.AddChild("Tilt");
        tilt_ = &tilt.AddComponent<TiltSteering>();
        // Notices are collected instead of shown, so that a test can compare the whole list and
        // catch a repeated one.
        tilt_->say = [this](const std::string& text) { said_.push_back(text); };
        // The explicit reference return matters: the addresses of these buttons are stored in the
        // controls below, and a deduced return type would be a value.
        auto pedal = [&](const char* name, Vec2 at, HoldButton::Axis axis) -> GameObject& {
            GameObject& o = Control(canvas, name, at, {100, 100});
            o.AddComponent<HoldButton>().axis = axis;
            return o;
        };
        GameObject& gas = pedal("Gas", {1180, 80}, HoldButton::Axis::Throttle);
        GameObject& brake = pedal("Brake", {1060, 80}, HoldButton::Axis::Brake);
        GameObject& left = pedal("Left", {80, 500}, HoldButton::Axis::SteerLeft);
        GameObject& right = pedal("Right", {200, 500}, HoldButton::Axis::SteerRight);
        GameObject& toggle = Control(canvas, "WheelToggle", {640, 650}, {100, 50});
        toggle_ = &toggle.AddComponent<Toggle>();

        controls_ = &s.CreateObject("Controls").AddComponent<DrivingControls>();
        controls_->arrows = {&left, &right};
        controls_->pedals = {&gas, &brake};
        controls_->wheel = &w;
        controls_->stick = &k;
        controls_->tilt = &tilt;
        controls_->wheelToggle = toggle_;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Engine::Frame(1.0 / 60.0);
    }
    void Scheme(MobileController m) {
        VehicleSettings::SetMobileController(m);
        Frames(1);
    }
    // Drags pointer `id` from `from` to `to` along a straight line, a frame per step.
    static void Drag(int id, Vec2 from, std::vector<Vec2> path) {
        // The press gets a frame of its own, so the control sees where the drag began before
        // anything moves. The pointer is left down at the end, and a caller that needs the release
        // must lift it.
        UiPointer::Down(from, id);
        Frames(1);
        for (Vec2 p : path) {
            UiPointer::Move(p, id);
            Frames(1);
        }
    }
    // Points on the circle of radius r about c, from `from` to `to` degrees clockwise from up.
    static std::vector<Vec2> Arc(Vec2 c, float r, float from, float to, int steps) {
        std::vector<Vec2> out;
        // Starts at step 1 because the caller has already pressed at the start of the arc. Angles
        // run from up, hence sine for x and cosine for y: radius 100 about (200, 200) at 90
        // degrees gives (300, 200).
        for (int i = 1; i <= steps; ++i) {
            float a =
                DegToRad(from + (to - from) * static_cast<float>(i) / static_cast<float>(steps));
            out.push_back({c.x + r * std::sin(a), c.y + r * std::cos(a)});
        }
        return out;
    }
    bool Shown(const char* name) {
        GameObject* canvas = SceneManager::GetActiveScene().FindRoot("Canvas");
        // Looks at direct children of the canvas and at their own active flag. A name that is not
        // found counts as not shown.
        for (std::size_t i = 0; i < canvas->childCount(); ++i)
            if (canvas->GetChild(i)->name() == name) return canvas->GetChild(i)->activeSelf();
        return false;
    }

    Vehicle* truck_ = nullptr;
    SteeringWheelControl* wheel_ = nullptr;
    JoystickControl* stick_ = nullptr;
    TiltSteering* tilt_ = nullptr;
    Toggle* toggle_ = nullptr;
    DrivingControls* controls_ = nullptr;
    std::vector<std::string> said_;
};

TEST_F(Controls, EachSchemeShowsItsOwnControls) {
    struct Case {
        MobileController scheme;
        bool arrows, pedals, wheel, stick, tilt, toggle_on;
    };
    // The rows run one after another in the same scene, so each also checks that the controls of
    // the row before are put away.
    const Case cases[] = {
        {MobileController::TouchScreen, true, true, false, false, false, false},
        {MobileController::Gyro, false, true, false, false, true, false},
        {MobileController::SteeringWheel, false, true, true, false, false, true},
        {MobileController::Joystick, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scheme));
        Scheme(c.scheme);
        EXPECT_EQ(controls_->shown(), c.scheme);
        EXPECT_EQ(Shown("Left"), c.arrows);
        EXPECT_EQ(Shown("Right"), c.arrows);
        EXPECT_EQ(Shown("Gas"), c.pedals);
        EXPECT_EQ(Shown("Brake"), c.pedals);
        EXPECT_EQ(Shown("Wheel"), c.wheel);
        EXPECT_EQ(Shown("Stick"), c.stick);
        EXPECT_EQ(Shown("Tilt"), c.tilt);
        EXPECT_EQ(toggle_->isOn(), c.toggle_on);
    }
}

TEST_F(Controls, WheelDraggedRoundSteersThatWayUpToTheLockAndSpringsBack) {
    Scheme(MobileController::SteeringWheel);
    const Vec2 c{200, 200};
    struct Case {
        float to;  // degrees clockwise the finger goes round from the top
        float steer;
    };
    // A quarter turn is half the lock; winding on past half a turn keeps counting.
    const Case cases[] = {{90.f, 0.5f}, {-90.f, -0.5f}, {170.f, 170.f / 180.f}, {300.f, 1.f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        // Twelve steps keep each move small, at most 25 degrees, so the way round is clear. The
        // end point at 300 degrees is the same spot as at -60, which alone would read as a third
        // of the lock to the left; adding up the moves gives the full lock to the right.
        Drag(1, {c.x, c.y + 100.f}, Arc(c, 100.f, 0.f, k.to, 12));
        EXPECT_NEAR(DrivingInput::Current().steer, k.steer, 0.01f);
        EXPECT_NEAR(wheel_->rim->rotation, k.steer * wheel_->lockDegrees, 1.f);
        // Lifted where it already is, so the release adds no turn of its own.
        UiPointer::Up(UiPointer::PositionOf(1), 1);
        Frames(60);  // back to the centre within a second
        EXPECT_EQ(wheel_->angle(), 0.f);
        EXPECT_EQ(DrivingInput::Current().steer, 0.f);
    }
}

TEST_F(Controls, WheelTurnedRightTurnsTheTruckRight) {
    Scheme(MobileController::SteeringWheel);
    DrivingInput::Set(0.6f, 0.f, 0.f);
    const float yaw = truck_->gameObject().yaw();
    Drag(1, {200, 300}, Arc({200, 200}, 100.f, 0.f, 90.f, 6));
    Frames(120);
    // Brings the difference into -180 to 180, so crossing north does not spoil it: from 355 to 5
    // degrees is -350, plus 540 is 190, less 180 is 10 to the right.
    float turned = std::fmod(truck_->gameObject().yaw() - yaw + 540.f, 360.f) - 180.f;
    EXPECT_GT(turned, 5.f);
}

TEST_F(Controls, StickDeflectionDrivesBrakesAndSteers) {
    Scheme(MobileController::Joystick);
    const Vec2 c{640, 200};
    struct Case {
        Vec2 to;
        float throttle, brake, steer;
    };
    // Up on the canvas is forward. The first row ends outside the stick's own rectangle, whose top
    // is at y 300, so the held stick must keep following the finger. The last is about 6.4 pixels
    // off centre and must give nothing on either axis.
    const Case cases[] = {
        {{c.x, c.y + 200.f}, 1.f, 0.f, 0.f},      // forward, past the travel: full throttle
        {{c.x, c.y - 70.f}, 0.f, 1.f, 0.f},       // back
        {{c.x + 70.f, c.y}, 0.f, 0.f, 1.f},       // right
        {{c.x + 4.f, c.y + 5.f}, 0.f, 0.f, 0.f},  // inside the dead zone
    };
    for (const Case& k : cases) {
        // The sum only labels the row; it differs for each: 1040, 770, 910 and 849.
        SCOPED_TRACE(k.to.x + k.to.y);
        Drag(1, c, {k.to});
        const DrivingInput& in = DrivingInput::Current();
        EXPECT_NEAR(in.throttle, k.throttle, 0.01f);
        EXPECT_NEAR(in.brake, k.brake, 0.01f);
        EXPECT_NEAR(in.steer, k.steer, 0.01f);
        UiPointer::Up(k.to, 1);
        Frames(1);
        EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
        EXPECT_EQ(stick_->value().y, 0.f);
    }
}

TEST_F(Controls, StickForwardAcceleratesTheTruck) {
    Scheme(MobileController::Joystick);
    Drag(1, {640, 200}, {{640, 300}});
    Frames(120);
    EXPECT_GT(truck_->speed(), 3.f);
}

TEST_F(Controls, TiltSteersByTheSensorElseByThePointerAndSaysSoOnce) {
    Scheme(MobileController::Gyro);
    Frames(1);
    // This is 960 of 1280, or 320 pixels right of the middle. That is half the way to the edge,
    // yet 0.625 is expected, so steering grows faster than the pointer's share of the half width.
    UiPointer::Move({1280.f * 0.75f, 400.f});  // no pointer down: it only hovers
    Frames(1);
    EXPECT_NEAR(DrivingInput::Current().steer, 0.625f, 0.01f);
    // Pressing a pedal is not a lean.
    UiPointer::Down({1180, 80}, 0);
    // The press is at x 1180, much further right than the hover, so an unchanged steer shows that
    // the lean was not taken from it.
    Frames(1);
    EXPECT_NEAR(DrivingInput::Current().steer, 0.625f, 0.01f);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    UiPointer::Up({1180, 80}, 0);
    Scheme(MobileController::TouchScreen);
    EXPECT_EQ(DrivingInput::Current().steer, 0.f);
    Scheme(MobileController::Gyro);
    Frames(1);
    // The whole list is compared: tilt has been shown twice by now, and the notice must have come
    // once.
    EXPECT_EQ(said_, std::vector<std::string>{TiltSteering::kStandInNotice});

    // Once the sensor reports, its value is used as it is and the pointer's place no longer
    // counts.
    Input::SetTilt(-0.4f);
    Frames(1);
    EXPECT_NEAR(DrivingInput::Current().steer, -0.4f, 1e-6f);
}

TEST_F(Controls, TwoFingersHoldTheGasWhileSteering) {
    UiPointer::Down({1180, 80}, 1);  // gas
    UiPointer::Down({200, 500}, 2);  // right arrow
    Frames(1);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    EXPECT_EQ(DrivingInput::Current().steer, 1.f);
    GameObject* canvas = SceneManager::GetActiveScene().FindRoot("Canvas");
    int held = 0;
    // Each finger must hold its own control, and neither press may take hold of a second one.
    for (std::size_t i = 0; i < canvas->childCount(); ++i)
        held += UiPointer::IsHeld(*canvas->GetChild(i)) ? 1 : 0;
    EXPECT_EQ(held, 2);
    // The steering finger lifts; the gas stays down.
    UiPointer::Up({200, 500}, 2);
    Frames(1);
    EXPECT_EQ(DrivingInput::Current().steer, 0.f);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    EXPECT_TRUE(Input::PointerHeld());
    UiPointer::Up({1180, 80}, 1);
    // Read without a frame in between: lifting the finger must clear the throttle at once.
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
    EXPECT_FALSE(Input::PointerHeld());
}

TEST_F(Controls, AKeyChangeDoesNotLetGoOfAPedalTheMouseHolds) {
    UiPointer::Down({1180, 80}, 0);  // gas, held with the mouse
    Frames(1);
    // The window sends the keyboard's whole driving input when an arrow key goes down or up.
    DrivingInput::Set(0.f, 1.f, 0.f);
    Frames(1);
    DrivingInput::Set(0.f, 0.f, 0.f);
    Frames(1);
    EXPECT_EQ(DrivingInput::Current().throttle, 1.f);
    UiPointer::Up({1180, 80}, 0);
    Frames(1);
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
}

TEST_F(Controls, PointerWithoutIdMeansTheLastOneDown) {
    UiPointer::Down({1180, 80}, 3);
    UiPointer::Down({200, 500}, 4);
    // With finger 4 gone, the last pointer falls back to 3, which is still down, and the next lift
    // without a number goes to that one.
    UiPointer::Up({200, 500});  // finger 4
    EXPECT_TRUE(UiPointer::IsDown(3));
    EXPECT_FALSE(UiPointer::IsDown(4));
    EXPECT_EQ(UiPointer::LastPointer(), 3);
    UiPointer::Up({1180, 80});
    EXPECT_FALSE(UiPointer::IsDown(3));
    EXPECT_EQ(DrivingInput::Current().throttle, 0.f);
}

}  // namespace
}  // namespace haul
