// The on-screen driving controls of each mobile control scheme beside the pedals and arrows:
// a steering wheel the player drags round, a stick, and steering by tilting the device; and
// the switch that shows the controls of the scheme in force.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "physics/vehicle.h"
#include "ui/ui.h"

namespace haul {

// A wheel turned by dragging round its centre. The angle follows the pointer's turn about the
// centre (so it can be wound past half a turn), up to the lock either way; let go, it springs
// back. Right (clockwise) steers right.
class SteeringWheelControl : public NamedComponent<SteeringWheelControl>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "SteeringWheelControl";
    float lockDegrees = 180.f;  // full steer either way
    float returnRate = 360.f;   // degrees per second back to the centre once let go
    Ref<Image> rim;             // the picture that turns with the wheel
    Ref<Text> angleText;        // the angle, as "45°"

    void OnPointerDown(const Event& e) override;
    void OnPointerUp(const Event& e) override;
    void OnFrame() override;
    void OnDisabled() override;

    float angle() const { return angle_; }
    bool held() const { return held_; }

  private:
    float PointerBearing(Vec2 p) const;
    void Show();
    bool held_ = false;
    bool steering_ = false;
    int pointer_ = 0;
    float bearing_ = 0.f;
    float angle_ = 0.f;
};

// A stick: pushed forward it drives on, pulled back it brakes, sideways it steers.
class JoystickControl : public NamedComponent<JoystickControl>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "JoystickControl";
    float travel = 70.f;      // canvas units from the centre to full deflection
    float deadZone = 0.12f;   // of the travel, ignored around the centre
    Ref<RectTransform> knob;  // follows the finger, inside the travel

    void OnPointerDown(const Event& e) override;
    void OnPointerUp(const Event& e) override;
    void OnFrame() override;
    void OnDisabled() override;

    // The deflection, -1..1 on each axis (y forward).
    Vec2 value() const { return value_; }
    bool held() const { return held_; }

  private:
    void Release();
    bool held_ = false;
    int pointer_ = 0;
    Vec2 value_{};
};

// Steering by leaning the device. Without an accelerometer (a desktop) the pointer's position
// across the screen stands in for the lean, and the player is told so once a run.
class TiltSteering : public NamedComponent<TiltSteering> {
  public:
    static constexpr const char* kTypeName = "TiltSteering";
    // Tells the player something once; the scene routes it to its messages.
    std::function<void(const std::string&)> say;
    static constexpr const char* kStandInNotice = "No tilt sensor: the pointer steers";

    void OnEnabled() override;
    void OnFrame() override;
    void OnDisabled() override;
    float steer() const { return steer_; }
    // A new run may tell the player again.
    static void ResetNotice();

  private:
    float steer_ = 0.f;
    bool pointer_seen_ = false;
    Vec2 pointer_at_start_{};
};

// Shows the controls of the mobile control scheme in force and hides the others: arrows for
// touch buttons, the wheel for the steering wheel, the stick for the joystick, the lean for
// tilt; the pedals everywhere but with the stick, which has its own throttle and brake. The
// in-level wheel toggle reads as the scheme too.
class DrivingControls : public NamedComponent<DrivingControls> {
  public:
    static constexpr const char* kTypeName = "DrivingControls";
    std::vector<Ref<GameObject>> arrows;
    std::vector<Ref<GameObject>> pedals;
    Ref<GameObject> wheel;
    Ref<GameObject> stick;
    Ref<GameObject> tilt;
    Ref<Toggle> wheelToggle;

    void OnBeforeFirstFrame() override;
    void OnFrame() override;
    MobileController shown() const { return shown_; }

  private:
    void Apply(MobileController scheme);
    MobileController shown_ = MobileController::TouchScreen;
    bool applied_ = false;
};

}  // namespace haul
