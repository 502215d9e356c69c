// The truck and its driving controls: a chassis on four sprung wheels that the physics world
// moves, driven by throttle, brake and steering, with gears (reverse -1, first forward 0), a
// neutral flag, a semi-automatic setting and a gear change that takes a moment; the global
// mobile control scheme; the on-screen gear lever and pedals; and the load carrier whose loads
// ride on the bed until a crash tears them off.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "physics/physics.h"
#include "ui/ui.h"

namespace haul {

// The global mobile control scheme of the driving controls.
enum class MobileController { TouchScreen = 0, Gyro = 1, SteeringWheel = 2, Joystick = 3 };

class VehicleSettings {
  public:
    static MobileController mobileController();
    static void SetMobileController(MobileController scheme);
    static void Reset();
};

// What the driver asks of the player's truck. Several sources ask at once, each through a share
// of its own: the script's `drive` line, the held driving keys (Input::SetKeyHeld: the arrows,
// space for the brake), and each on-screen control that is being held (a pedal or arrow, the
// wheel, the stick, tilt). The truck takes the merge once per frame, when it takes its frame:
// throttle and brake are the most that any source asks for; steer is the sum of what every
// source asks for, held to -1..1, so opposite asks cancel.
struct DrivingInput {
    float throttle = 0.f;  // 0..1
    float steer = 0.f;     // -1 (left) .. 1 (right)
    float brake = 0.f;     // 0..1

    // The merge of every share as it stands now.
    static DrivingInput Current();
    // The script's share (the `drive` line; the window's keyboard records itself as one):
    // held until changed. Out of range is pressed as far as it goes.
    static void Set(float throttle, float steer, float brake);
    // An on-screen control's share, held until it lets go or is gone.
    static void Hold(const Component& control, DrivingInput share);
    static void Release(const Component& control);
    // Every share back to nothing.
    static void Reset();
};

// One wheel as drawing sees it, in the truck's own frame.
struct WheelState {
    Vec3 localPosition;        // the hub, with the suspension at rest
    float radius = 0.55f;      // m
    float steerDegrees = 0.f;  // about the vertical, positive turns the wheel to the right
    float spinDegrees = 0.f;   // how far it has rolled about its axle, forward positive
    float suspension = 0.f;    // how far the hub sits above its rest position, m
};

class Vehicle : public NamedComponent<Vehicle> {
  public:
    static constexpr const char* kTypeName = "Vehicle";

    Vehicle();
    ~Vehicle() override;

    // Tuning, set in the scene: a loaded truck is slow to start and slow to stop.
    float maxForwardSpeed = 22.f;  // m/s
    float maxReverseSpeed = 5.f;
    float acceleration = 3.2f;  // m/s² at full throttle in first gear
    float brakeDeceleration = 9.f;
    float rollingDeceleration = 0.6f;
    // What the engine gives at the wheels once the truck is rolling: above walking pace the
    // pull falls with speed, so a heavy truck gathers its last speed slowly.
    float enginePower = 260000.f;  // W
    float wheelBase = 5.2f;
    float maxSteerAngle = 34.f;  // degrees, at a standstill
    // The lock narrows with speed: at this speed it is half the standing lock.
    float steerNarrowSpeed = 9.f;  // m/s
    // The wheels go from straight to the speed's full lock in steerSeconds; let go, the caster
    // brings them back over steerReturnSeconds instead of at once.
    float steerSeconds = 0.5f;
    float steerReturnSeconds = 0.9f;
    float gearShiftSeconds = 0.35f;
    int forwardGears = 5;
    // The chassis: mass and how low its weight sits above the ground.
    float mass = 9000.f;  // kg
    float centerOfMassHeight = 1.4f;
    float trackWidth = 2.1f;
    float wheelRadius = 0.55f;
    // Suspension, per wheel: travel from rest, and damping per unit of chassis mass. The
    // springs are as stiff as the body's roll stiffness asks.
    float suspensionTravel = 0.4f;
    float suspensionCompression = 2.6f;
    float suspensionRelaxation = 4.f;
    // How hard the springs resist the body leaning over in a turn: N·m per degree of roll.
    float rollStiffness = 15000.f;
    // Friction of the tyres on a road; other surfaces give a share of it (Surface).
    float tyreGrip = 0.8f;
    // How much of the tyres' side pull tips the truck over (1: all of it, as on a real one).
    float rollInfluence = 0.76f;
    // An impact that changes the truck's speed by this much at once is a crash: it shakes.
    float hardImpactSpeed = 6.f;
    Ref<Collider> body;

    // Gear state as the driving controls see it.
    int currentGear = 0;  // -1 reverse, 0 first forward, up to forwardGears - 1
    bool NGear = false;   // neutral: the engine does not drive the wheels
    bool semiAutomaticGear = false;
    bool changingGear = false;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;
    void OnFrame() override;

    // Starts a change to `gear`; the new gear engages after gearShiftSeconds of game time.
    void StartGearChange(int gear);

    float speed() const { return speed_; }       // signed, along the heading; m/s
    float brakeInput() const { return brake_; }  // what the driver asks of the brakes, 0..1
    // How far the tyres slide over the ground: 0 while they grip, towards 1 as they let go
    // (cornering past their grip, or braking harder than the ground allows).
    float slide() const { return slide_; }
    // How much of the truck's weight a turn has moved onto its outer wheels: 0 standing
    // straight, 1 when the inner wheels carry nothing and the truck tips.
    float tipRisk() const { return tip_risk_; }
    // The body's acceleration in its own frame, m/s² (sideways to the right, forward), over
    // about a tenth of a second.
    float lateralAcceleration() const { return lateral_accel_; }
    float forwardAcceleration() const { return forward_accel_; }
    // The surface under the wheels, averaged over those on the ground.
    Surface surface() const { return surface_; }
    // The spring stiffness per unit of chassis mass that rollStiffness asks for.
    float SuspensionStiffness() const;
    float steerAngle() const { return steer_angle_; }
    float lastImpactSpeed() const { return last_impact_; }
    // 1 right after a crash, fading to 0: the camera shakes by it.
    float shake() const { return shake_; }
    // Standing where it was placed, untouched by physics until the driver pulls away.
    bool parked() const;
    // The wheels, front pair first (the steered ones), left before right.
    const std::vector<WheelState>& wheels() const { return wheels_; }
    // Places the truck and stops it: it stands parked there.
    void Teleport(Vec3 position, float yaw);

    // Run on a crash (see hardImpactSpeed), with the speed lost in it.
    std::vector<std::function<void(float)>> onImpact;

    // The player's truck: the last one enabled that is still active, or nullptr.
    static Vehicle* ActivePlayer();

    // What the truck is asked to do when it is not the player's (tests, demos); the player's
    // truck reads the driver's input instead.
    void SetControls(float throttle, float steer, float brake);

  private:
    struct Rig;
    friend struct Rig;
    void ControlStep(float dt);
    void AutoShift();
    std::unique_ptr<Rig> rig_;
    float throttle_ = 0.f, steer_ = 0.f, brake_ = 0.f;
    float own_throttle_ = 0.f, own_steer_ = 0.f, own_brake_ = 0.f;
    float speed_ = 0.f;
    float steer_angle_ = 0.f;
    float shift_left_ = 0.f;
    int shift_to_ = 0;
    float last_impact_ = 0.f;
    float shake_ = 0.f;
    float slide_ = 0.f;
    float tip_risk_ = 0.f;
    float lateral_accel_ = 0.f;
    float forward_accel_ = 0.f;
    Surface surface_;
    std::vector<WheelState> wheels_;
};

// The truck's cargo holder: its children are the loads. A shown load is a body of its own,
// held on the bed by a joint that a crash, hard braking or a rollover tears; a torn-off load
// leaves the truck and falls, tumbles and lands where physics takes it.
class LoadCarrier : public NamedComponent<LoadCarrier> {
  public:
    static constexpr const char* kTypeName = "LoadCarrier";
    LoadCarrier();
    ~LoadCarrier() override;

    Ref<Vehicle> vehicle;
    float loadMass = 600.f;  // kg
    // A load lies on the bed: it slides once the truck's turning, braking or lean ask more
    // than the bed's friction, as far as the room left by the sides, the cab wall in front and
    // the tailgate behind (from where it was loaded, m).
    float bedFriction = 0.45f;
    float sideRoom = 0.15f;
    float frontRoom = 0.3f;
    float backRoom = 0.3f;
    // The sides and the tailgate hold a load pressed on them with up to this much of its
    // weight; beyond it they give, by strainRate per second per g too much, and the load goes
    // over once they have given all the way. Left alone they settle back by strainRecovery.
    float holdG = 0.65f;
    float strainRate = 1.2f;
    float strainRecovery = 0.3f;
    // The bed holds a load through a blow of up to this change of its speed in one step.
    float holdSpeedChange = 1.f;  // m/s
    float throwSpeed = 4.f;       // m/s along the truck's heading, on top of its own speed
    float throwUp = 3.5f;         // m/s upwards
    float throwSide = 2.5f;       // m/s to the right

    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;
    // Loads riding on the bed.
    int loadCount() const;
    // Why the first load left the bed, as the player would say it: "rolled at 61 km/h", "hit a
    // rock at 48 km/h", "braked hard at 70 km/h", "took a turn too fast at 55 km/h"; the speed
    // is the truck's just before. Empty while every load is on the bed.
    const std::string& lossCause() const { return loss_cause_; }
    // How secure the load is: 1 lying where it was loaded, lower once it has slid, and down
    // towards 0 as the sides it presses on give. 1 with nothing on the bed.
    float security() const { return security_; }
    // A load is sliding over the bed now; shiftCount() counts the slides begun.
    bool sliding() const { return sliding_; }
    int shiftCount() const { return shifts_; }
    // Tears the shown loads off and throws them; returns how many.
    int ThrowLoads(float impact_speed);

    // Run once for each load that has left the bed, when it first comes down on something
    // other than the truck: the ground, a road, a rock, a field. `on` is what it touched, or
    // nullptr for the bare ground.
    std::vector<std::function<void(GameObject& load, GameObject* on)>> onLoadLanded;

  private:
    struct Holds;
    friend struct Holds;
    std::unique_ptr<Holds> holds_;
    std::string loss_cause_;
    float security_ = 1.f;
    bool sliding_ = false;
    int shifts_ = 0;
};

// The on-screen gear lever: a scrollbar from 0 (drive) over 0.5 (neutral) to 1 (reverse), with
// a notch at each.
// Moving it shifts the player's truck; the game hears of drive and reverse through `report`.
class GearLever : public NamedComponent<GearLever> {
  public:
    static constexpr const char* kTypeName = "GearLever";
    enum Position { Drive = 0, Neutral = 1, Reverse = 2 };

    Ref<Slider> scrollbar;
    // Called after the truck has been shifted, with the new lever position.
    std::function<void(Position)> report;

    void OnCreated() override;
    // The gear handling, run when the lever is moved.
    void OnLeverMoved(float value);
    // The keyboard's reverse key: to R, or from R back to D.
    void ToggleReverse();
    int storedPosition() const { return position_; }

  private:
    int position_ = Drive;
    bool hooked_ = false;
};

// An on-screen pedal or steering button: holds its share of the driving input while pressed.
class HoldButton : public NamedComponent<HoldButton>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "HoldButton";
    enum class Axis { Throttle, Brake, SteerLeft, SteerRight };
    Axis axis = Axis::Throttle;
    void OnPointerDown(const Event& e) override;
    void OnPointerUp(const Event& e) override;
    void OnDisabled() override;
    // While a pointer holds it: drawn pressed.
    bool held() const { return held_; }

  private:
    void Apply(bool down);
    bool held_ = false;
};

}  // namespace haul
