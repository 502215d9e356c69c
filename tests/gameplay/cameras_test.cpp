#include "gameplay/cameras.h"

#include <cmath>

#include "engine/graphics.h"
#include "engine/input.h"
#include "gameplay/level_flow.h"
#include "gameplay_fixture.h"
#include "physics/vehicle.h"

namespace haul {
namespace {

using Cameras = testing::GameplayWorld;

std::string Lit(const CameraControllScripts& c, int s) {
    std::string out;
    auto i = static_cast<std::size_t>(s);
    if (c.MainCamera[i]->activeInHierarchy()) out += "main ";
    if (c.TopCamera[i]->activeInHierarchy()) out += "top ";
    if (c.FrontCamera[i]->activeInHierarchy()) out += "front ";
    return out;
}

TEST_F(Cameras, ButtonCyclesMainTopFrontOfTheSelectedTruckOnly) {
    Enter(0, 1, 3);
    auto& c = *Game().cameras;
    EXPECT_EQ(Lit(c, 3), "main ");
    c.CameraControl();
    EXPECT_EQ(Lit(c, 3), "top ");
    c.CameraControl();
    EXPECT_EQ(Lit(c, 3), "front ");
    c.CameraControl();
    EXPECT_EQ(Lit(c, 3), "main ");
    for (int other : {0, 1, 2, 4})
        EXPECT_TRUE(c.MainCamera[static_cast<std::size_t>(other)]->activeSelf());
    c.MainCamera[3]->SetActive(false);
    c.CameraControl();
    EXPECT_EQ(Lit(c, 3), "");
}

TEST_F(Cameras, DragOrbitsTheRigAndHoldsItsRecentering) {
    Enter(0, 1);
    GameplayButtonsHandler::Instance->LevelObjectiveOKButtonPressed();  // it covers the field
    Frames(1);
    FreeLookRig& rig = *Game().cinemachineFL;
    rig.yAxisValue = 0.3f;
    EXPECT_TRUE(rig.recenterHeading);
    EXPECT_TRUE(rig.recenterVertical);

    UiPointer::Down({600.f, 400.f}, 3);
    EXPECT_EQ(Count("log PointerID 3"), 1);
    EXPECT_EQ(Count("log pointer_position (600.00, 400.00)"), 1);
    Frames(1, 0.02);  // held still
    TouchField& touch = *Engine::FindFirst<TouchField>();
    EXPECT_EQ(touch.TouchDist, (Vec2{0.f, 0.f}));
    EXPECT_FALSE(rig.recenterHeading);
    EXPECT_FALSE(rig.recenterVertical);

    // 10 pixels right and up within one 0.02 s frame.
    UiPointer::Move({610.f, 410.f});
    float x0 = rig.xAxisValue, y0 = rig.yAxisValue;
    Frames(1, 0.02);
    EXPECT_NEAR(rig.xAxisValue - x0, 40.f, 1e-3f);
    EXPECT_NEAR(rig.yAxisValue - y0, 0.4f, 1e-5f);

    std::size_t lines = log_.size();
    UiPointer::Up({610.f, 410.f});
    Frames(1, 0.02);
    EXPECT_EQ(log_.size(), lines);
    EXPECT_EQ(touch.TouchDist, (Vec2{0.f, 0.f}));
    EXPECT_TRUE(rig.recenterHeading);

    // Stopped time stops the orbit.
    UiPointer::Down({600.f, 400.f});
    Time::SetTimeScale(0.f);
    UiPointer::Move({700.f, 400.f});
    float x1 = rig.xAxisValue;
    Frames(1, 0.02);
    EXPECT_EQ(rig.xAxisValue, x1);
}

float Wrap(float d) {
    return std::remainder(d, 360.f);
}

// The chase camera trails the truck's heading on a spring: behind it in a steady turn by about
// twice the turn rate over the spring's rate, caught up soon after the turn, and put straight
// behind a truck that was placed somewhere new.
TEST_F(Cameras, TheChaseCameraLagsIntoATurnAndCatchesUpAfterIt) {
    Enter(0, 1);
    GameplayButtonsHandler::Instance->LevelObjectiveOKButtonPressed();
    Frames(1);
    FreeLookRig& rig = *Game().cinemachineFL;
    GameObject& truck = Truck();
    EXPECT_NEAR(Wrap(rig.CameraHeading() - truck.yaw()), 0.f, 1e-3f);  // behind it at the start

    DrivingInput::Set(0.6f, 0.f, 0.f);
    Seconds(3);
    EXPECT_NEAR(Wrap(rig.FollowedHeading() - truck.yaw()), 0.f, 0.5f);  // straight: no lag
    DrivingInput::Set(0.4f, 1.f, 0.f);
    Seconds(3);
    const float before = truck.yaw();
    Seconds(0.5);
    const float rate = Wrap(truck.yaw() - before) / 0.5f;  // degrees per second, to the right
    ASSERT_GT(rate, 10.f);
    const float lag = Wrap(truck.yaw() - rig.FollowedHeading());
    EXPECT_NEAR(lag, 2.f * rate / rig.followRate, 0.25f * lag) << "turning at " << rate;
    EXPECT_NEAR(Wrap(rig.CameraHeading() - rig.FollowedHeading()), 0.f, 1e-3f);

    DrivingInput::Set(0.4f, 0.f, 0.f);
    Seconds(2.5);
    EXPECT_NEAR(Wrap(truck.yaw() - rig.FollowedHeading()), 0.f, 1.f);

    Vehicle::ActivePlayer()->Teleport({120.f, 0.f, 250.f}, 90.f);
    Frames(1);
    EXPECT_NEAR(Wrap(rig.FollowedHeading() - 90.f), 0.f, 1e-3f);
}

// Backed up to the valley's wall, the camera does not stand in or behind it: it rises over the
// truck and the wall's top with a clear line down to the truck.
TEST_F(Cameras, TheChaseCameraStaysOnTheTrucksSideOfAWall) {
    Enter(0, 1);
    GameplayButtonsHandler::Instance->LevelObjectiveOKButtonPressed();
    Frames(1);
    FreeLookRig& rig = *Game().cinemachineFL;
    Vehicle::ActivePlayer()->Teleport({-224.f, 0.f, 260.f}, 90.f);  // its back 4 m from the wall
    Seconds(1);
    const Vec3 eye = rig.CameraPosition();
    // On the truck's side of the wall's inner face, or above the wall's top.
    EXPECT_TRUE(eye.x > -228.f + rig.eyeRadius - 0.01f || eye.y > 6.f + rig.eyeRadius)
        << eye.x << ", " << eye.y;
    EXPECT_GE(Physics::SweepStatic(rig.LookTarget(), eye, rig.eyeRadius * 0.9f), 0.999f);
    EXPECT_GT(Length(eye - rig.LookTarget()), rig.minDistance);
    EXPECT_GT(eye.y, 10.f);

    rig.avoidScenery = false;  // bolted to its orbit it would be inside the wall
    Frames(1);
    EXPECT_LT(rig.CameraPosition().x, -228.f);
}

// The gear lever's knob sits wholly on the lever at every notch: a press on it at R takes the
// lever, never the touch field behind it, and a drag from there reaches D; the R key gets there
// and back too.
TEST_F(Cameras, TheGearKnobStaysOnItsLeverAndTheReverseKeyShifts) {
    Enter(0, 1);
    GameplayButtonsHandler::Instance->LevelObjectiveOKButtonPressed();
    Frames(1);
    GearLever& lever = *Engine::FindFirst<GearLever>();
    Slider& slider = *lever.scrollbar;
    const Rect r = lever.gameObject().GetComponent<RectTransform>()->CanvasRect();
    const float radius = Slider::KnobRadius(r);
    for (float v : {0.f, 0.5f, 1.f}) {
        slider.SetValue(v);
        EXPECT_GE(slider.KnobX(r) - radius, r.x) << v;
        EXPECT_LE(slider.KnobX(r) + radius, r.x + r.w) << v;
    }
    slider.SetValue(0.f);
    Frames(1);

    Input::PressKey(Key::Reverse);
    Frames(1);
    Vehicle& truck = *Vehicle::ActivePlayer();
    EXPECT_EQ(slider.value(), 1.f);
    EXPECT_TRUE(Game().isReverse);
    Seconds(1);
    EXPECT_EQ(truck.currentGear, -1);

    // The knob's outer edge at R: where it used to hang past the lever.
    FreeLookRig& rig = *Game().cinemachineFL;
    const float heading = rig.xAxisValue;
    const Vec2 edge{slider.KnobX(r) + radius * 0.8f, r.y + r.h * 0.5f};
    UiPointer::Down(edge, 0);
    EXPECT_TRUE(UiPointer::IsHeld(lever.gameObject()));
    EXPECT_FALSE(Engine::FindFirst<TouchField>()->Pressed);
    for (float x = edge.x; x > r.x; x -= 10.f) {
        UiPointer::Move({x, edge.y}, 0);
        Frames(1);
    }
    UiPointer::Up({r.x, edge.y}, 0);
    Frames(1);
    EXPECT_EQ(rig.xAxisValue, heading);  // the camera did not turn
    EXPECT_EQ(slider.value(), 0.f);
    Seconds(1);
    EXPECT_EQ(truck.currentGear, 0);

    Input::PressKey(Key::Reverse);
    Frames(1);
    Input::PressKey(Key::Reverse);
    Frames(1);
    EXPECT_EQ(slider.value(), 0.f);  // R and back to D
    EXPECT_TRUE(Game().isDrive);
}

TEST_F(Cameras, HeadlightsOfTheSelectedTruckGoPerPixelOnEveryLayer) {
    Enter(0, 1, 2);
    auto& lights = Engine::FindFirst<VehicleHeadlights>()->headlights;
    lights[4]->SetActive(false);  // written also while its object is off
    Frames(1);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const Light& l = *lights[i]->GetComponent<Light>();
        bool selected = i == 4 || i == 5;
        EXPECT_EQ(l.renderMode, selected ? LightRenderMode::ForcePixel : LightRenderMode::Auto)
            << i;
        EXPECT_EQ(l.cullingMask, selected ? -1 : 1) << i;
    }
    EXPECT_TRUE(VehicleHeadlights::instance);
}

}  // namespace
}  // namespace haul
