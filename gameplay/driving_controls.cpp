#include "gameplay/driving_controls.h"
#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/input.h"

namespace haul {
namespace {

// Whether this run has said that the pointer stands in for a missing accelerometer.
struct StandInNotice {
    bool told = false;
};
bool& ToldStandIn() {
    return World::Current().Part<StandInNotice>().told;
}

Vec2 CentreOf(const GameObject& o) {
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) return {};
    Rect r = rt->CanvasRect();
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// The turn from a to b, the short way round, in degrees.
float Turn(float from, float to) {
    float d = std::fmod(to - from, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d <= -180.f) d += 360.f;
    return d;
}

}  // namespace

// ---------------------------------------------------------------- SteeringWheelControl

// Clockwise from straight up, as a wheel's angle reads.
float SteeringWheelControl::PointerBearing(Vec2 p) const {
    Vec2 c = CentreOf(gameObject());
    return RadToDeg(std::atan2(p.x - c.x, p.y - c.y));
}

void SteeringWheelControl::OnPointerDown(const Event& e) {
    held_ = true;
    steering_ = true;
    pointer_ = e.pointerId;
    bearing_ = PointerBearing(e.position);
}

void SteeringWheelControl::OnPointerUp(const Event& /*e*/) {
    held_ = false;
}

void SteeringWheelControl::OnFrame() {
    if (held_) {
        if (!UiPointer::IsDown(pointer_)) {
            held_ = false;
        } else {
            Vec2 p = UiPointer::PositionOf(pointer_);
            // A finger right on the hub has no bearing to speak of.
            Vec2 c = CentreOf(gameObject());
            if (std::hypot(p.x - c.x, p.y - c.y) > 6.f) {
                float b = PointerBearing(p);
                angle_ = std::clamp(angle_ + Turn(bearing_, b), -lockDegrees, lockDegrees);
                bearing_ = b;
            }
        }
    }
    if (!held_ && angle_ != 0.f) {
        float step = returnRate * Time::deltaTime();
        angle_ = angle_ > 0.f ? std::max(0.f, angle_ - step) : std::min(0.f, angle_ + step);
    }
    if (steering_) {
        DrivingInput share;
        share.steer = lockDegrees > 0.f ? angle_ / lockDegrees : 0.f;
        DrivingInput::Hold(*this, share);
        if (!held_ && angle_ == 0.f) {
            steering_ = false;
            DrivingInput::Release(*this);
        }
    }
    Show();
}

void SteeringWheelControl::OnDisabled() {
    if (steering_) DrivingInput::Release(*this);
    held_ = false;
    steering_ = false;
    angle_ = 0.f;
    Show();
}

void SteeringWheelControl::Show() {
    if (rim) rim->rotation = angle_;
    if (angleText) angleText->SetText(std::to_string(static_cast<int>(std::lround(angle_))) + "°");
}

// ---------------------------------------------------------------- JoystickControl

void JoystickControl::OnPointerDown(const Event& e) {
    held_ = true;
    pointer_ = e.pointerId;
}

void JoystickControl::OnPointerUp(const Event& /*e*/) {
    Release();
}

void JoystickControl::OnFrame() {
    if (!held_) return;
    if (!UiPointer::IsDown(pointer_)) {
        Release();
        return;
    }
    Vec2 c = CentreOf(gameObject());
    Vec2 p = UiPointer::PositionOf(pointer_);
    Vec2 d{p.x - c.x, p.y - c.y};
    float len = std::hypot(d.x, d.y);
    if (len > travel && len > 0.f) d = {d.x * travel / len, d.y * travel / len};
    if (knob) knob->anchoredPosition = d;
    auto axis = [this](float v) {
        float t = travel > 0.f ? v / travel : 0.f;
        if (std::fabs(t) < deadZone) return 0.f;
        // The dead zone is taken off, so full deflection still reads 1.
        float s = t > 0.f ? 1.f : -1.f;
        return s * std::min(1.f, (std::fabs(t) - deadZone) / (1.f - deadZone));
    };
    value_ = {axis(d.x), axis(d.y)};
    DrivingInput share;
    share.steer = value_.x;
    share.throttle = std::max(0.f, value_.y);
    share.brake = std::max(0.f, -value_.y);
    DrivingInput::Hold(*this, share);
}

void JoystickControl::OnDisabled() {
    if (held_) Release();
}

void JoystickControl::Release() {
    held_ = false;
    value_ = {};
    if (knob) knob->anchoredPosition = {};
    DrivingInput::Release(*this);
}

// ---------------------------------------------------------------- TiltSteering

void TiltSteering::OnEnabled() {
    pointer_seen_ = false;
    pointer_at_start_ = Input::PointerPosition();
}

void TiltSteering::OnFrame() {
    if (!Input::HasTilt() && !ToldStandIn()) {
        ToldStandIn() = true;
        if (say) say(kStandInNotice);
    }
    if (Input::HasTilt()) {
        steer_ = Input::Tilt();
    } else {
        // The pointer steers once it has moved: where it happened to rest is no lean.
        Vec2 at = Input::PointerPosition();
        if (at.x != pointer_at_start_.x || at.y != pointer_at_start_.y) pointer_seen_ = true;
        // The pointer pressing a pedal is where the pedal is, not a lean: keep the last one.
        bool on_pedal = false;
        if (Input::PointerHeld()) {
            GameObject* hit = UiPointer::HitTest(at);
            on_pedal = hit && hit->GetComponent<HoldButton>();
        }
        if (pointer_seen_ && !on_pedal) {
            float t = at.x / CanvasSize().x * 2.f - 1.f;
            steer_ = std::clamp(t * 1.25f, -1.f, 1.f);  // the edges give full lock
        }
    }
    DrivingInput share;
    share.steer = steer_;
    DrivingInput::Hold(*this, share);
}

void TiltSteering::OnDisabled() {
    steer_ = 0.f;
    DrivingInput::Release(*this);
}

void TiltSteering::ResetNotice() {
    ToldStandIn() = false;
}

// ---------------------------------------------------------------- DrivingControls

void DrivingControls::OnBeforeFirstFrame() {
    Apply(VehicleSettings::mobileController());
}

void DrivingControls::OnFrame() {
    MobileController scheme = VehicleSettings::mobileController();
    if (!applied_ || scheme != shown_) Apply(scheme);
}

void DrivingControls::Apply(MobileController scheme) {
    shown_ = scheme;
    applied_ = true;
    auto show_one = [](Ref<GameObject>& o, bool on) {
        if (o && o->activeSelf() != on) o->SetActive(on);
    };
    auto show = [&show_one](auto& what, bool on) {
        if constexpr (std::is_same_v<std::decay_t<decltype(what)>, Ref<GameObject>>) {
            show_one(what, on);
        } else {
            for (auto& o : what)
                show_one(o, on);
        }
    };
    // Hide first, so a control that lets go of the driving input does so before the next
    // one takes it.
    show(arrows, scheme == MobileController::TouchScreen);
    show(wheel, scheme == MobileController::SteeringWheel);
    show(stick, scheme == MobileController::Joystick);
    show(tilt, scheme == MobileController::Gyro);
    show(pedals, scheme != MobileController::Joystick);
    if (wheelToggle) wheelToggle->SetIsOnWithoutNotify(scheme == MobileController::SteeringWheel);
}

}  // namespace haul
