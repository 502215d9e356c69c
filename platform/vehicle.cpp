/*
 * Drives a truck from touch and key input and throws its loads off in a hard collision. HoldButton
 * writes the shared driving input, OnFrame merges it with the keys, and Drive turns the result
 * into gear, speed, heading and position. A blocked move calls the onImpact handlers, through
 * which LoadCarrier detaches its loads. GearLever acts on whichever vehicle is the active player,
 * held in a file-wide reference along with the input.
 */
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"

namespace haul {
namespace {

MobileController g_scheme = MobileController::TouchScreen;
DrivingInput g_input;
Ref<Vehicle> g_player;

// Lands exactly on the target instead of overshooting, from either side, provided step is not
// negative. Drive relies on this to bring both forward and reverse speed to rest at 0.
float Toward(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

float WrapDegrees(float d) {
    // fmod keeps the sign of its operand, so -30 stays -30 here and becomes 330 below.
    d = std::fmod(d, 360.f);
    return d < 0.f ? d + 360.f : d;
}

}  // namespace

MobileController VehicleSettings::mobileController() {
    return g_scheme;
}
void VehicleSettings::SetMobileController(MobileController scheme) {
    g_scheme = scheme;
}
void VehicleSettings::Reset() {
    g_scheme = MobileController::TouchScreen;
}

DrivingInput& DrivingInput::Current() {
    return g_input;
}
void DrivingInput::Set(float throttle, float steer, float brake) {
    g_input.throttle = std::clamp(throttle, 0.f, 1.f);
    g_input.steer = std::clamp(steer, -1.f, 1.f);
    g_input.brake = std::clamp(brake, 0.f, 1.f);
}
void DrivingInput::Reset() {
    g_input = DrivingInput{};
}

// ---------------------------------------------------------------- Vehicle

void Vehicle::OnEnabled() {
    // The vehicle enabled last becomes the player.
    g_player = this;
    if (wheels_.empty()) {
        const float half_track = 1.05f;
        const float front = wheelBase * 0.5f;
        // The front pair must come first: Drive steers the wheels at index 0 and 1 only.
        for (float z : {front, -front})
            for (float x : {-half_track, half_track})
                wheels_.push_back({{x, 0.55f, z}});
    }
}

void Vehicle::OnDisabled() {
    // Another vehicle may have taken over since, and its registration must survive this one being
    // disabled.
    if (g_player.Is(this)) g_player.reset();
}

Vehicle* Vehicle::ActivePlayer() {
    if (Vehicle* v = g_player.get(); v && v->isActiveAndEnabled()) return v;
    Vehicle* found = Engine::FindFirst<Vehicle>();
    if (found && found->enabled()) {
        g_player = found;
        return found;
    }
    return nullptr;
}

void Vehicle::OnFrame() {
    float throttle = 0.f, steer = 0.f, brake = 0.f;
    // A vehicle that is not the player still calls Drive, with zero input, so it coasts to a stop.
    if (g_player.Is(this)) {
        const DrivingInput& in = g_input;
        throttle = std::max(in.throttle, Input::GetKey(Key::Up) ? 1.f : 0.f);
        brake = std::max({in.brake, Input::GetKey(Key::Down) ? 1.f : 0.f,
                          Input::GetKey(Key::Brake) ? 1.f : 0.f});
        // Keys and touch add up here, so opposite directions cancel; Drive clamps a sum beyond 1.
        steer = in.steer + (Input::GetKey(Key::Right) ? 1.f : 0.f) -
                (Input::GetKey(Key::Left) ? 1.f : 0.f);
    }
    Drive(throttle, steer, brake, Time::deltaTime());
}

// Only starts the change: currentGear keeps its old value until Drive has counted shift_left_
// down. A second call during a change replaces the target and restarts the wait. Gear -1 is
// reverse and 0 the lowest forward gear, so with 5 forward gears a request for 7 becomes 4.
void Vehicle::StartGearChange(int gear) {
    changingGear = true;
    shift_to_ = std::clamp(gear, -1, forwardGears - 1);
    shift_left_ = gearShiftSeconds;
}

void Vehicle::Teleport(Vec3 position, float yaw) {
    gameObject().SetPosition(position);
    gameObject().SetYaw(yaw);
    // Speed and steering are cleared so the truck rests at the new place; the gear and a pending
    // gear change carry over.
    speed_ = 0.f;
    steer_angle_ = 0.f;
}

void Vehicle::AutoShift() {
    if (!semiAutomaticGear || changingGear || NGear || currentGear < 0) return;
    // The up and down thresholds are kept apart so that gears don't flip back and forth. With a
    // top speed of 20 and 5 gears the band is 4: gear 1 shifts up above 7.6, and gear 2 shifts
    // down only below 6.4.
    float band = maxForwardSpeed / static_cast<float>(forwardGears);
    if (currentGear < forwardGears - 1 &&
        speed_ > band * (static_cast<float>(currentGear) + 0.9f)) {
        StartGearChange(currentGear + 1);
    } else if (currentGear > 0 && speed_ < band * (static_cast<float>(currentGear) - 0.4f)) {
        StartGearChange(currentGear - 1);
    }
}

void Vehicle::Drive(float throttle, float steer, float brake, float dt) {
    // With no time passed, nothing moves and a gear change doesn't progress.
    if (dt <= 0.f) return;
    throttle = std::clamp(throttle, 0.f, 1.f);
    steer = std::clamp(steer, -1.f, 1.f);
    brake = std::clamp(brake, 0.f, 1.f);

    // The countdown runs before the drive force, so the frame that completes a change already
    // pulls in the new gear.
    if (changingGear) {
        shift_left_ -= dt;
        if (shift_left_ <= 0.f) {
            currentGear = shift_to_;
            changingGear = false;
        }
    }

    // Drive force: none in neutral or while the clutch is out for a gear change.
    bool engaged = !NGear && !changingGear;
    if (engaged && throttle > 0.f) {
        if (currentGear < 0) {
            float a = acceleration * 0.7f * throttle;
            // Throttle in reverse pushes speed downwards, so a truck still rolling forwards is
            // slowed through 0 first.
            if (speed_ > -maxReverseSpeed) speed_ = std::max(-maxReverseSpeed, speed_ - a * dt);
        } else {
            float band = maxForwardSpeed / static_cast<float>(forwardGears);
            // Without automatic shifting each gear has its own ceiling: at 20 over 5 gears, gear 1
            // stops pulling at 8. A speed already above the ceiling isn't cut, only left to the
            // resistances.
            float top =
                semiAutomaticGear ? maxForwardSpeed : band * static_cast<float>(currentGear + 1);
            float pull = 1.f - 0.1f * static_cast<float>(currentGear);
            float a = acceleration * pull * throttle;
            if (speed_ < top) speed_ = std::min(top, speed_ + a * dt);
        }
    }
    // Resistances: rolling, brakes, and the engine holding back when the foot is off.
    float decel = rollingDeceleration + brake * brakeDeceleration;
    if (engaged && throttle == 0.f) decel += 0.5f;
    speed_ = Toward(speed_, 0.f, decel * dt);

    // Steering: the wheels turn at a bounded rate, and less far the faster the truck goes.
    float limit = maxSteerAngle / (1.f + std::fabs(speed_) / 12.f);
    steer_angle_ = Toward(steer_angle_, steer * limit, steerRate * dt);

    GameObject& o = gameObject();
    float yaw = o.yaw();
    // Turning follows from speed, wheelbase and wheel angle, so a standing truck can't turn and a
    // reversing one swings the other way.
    float yaw_rate = speed_ / wheelBase * std::tan(DegToRad(steer_angle_)) * 180.f / kPi;
    float new_yaw = yaw + yaw_rate * dt;
    // Moving along the average of the old and new heading follows the curve more closely. It must
    // use the unwrapped value: 359 and 361 average to 360, but 359 and 1 would give 180, the
    // opposite direction.
    float mid = DegToRad((yaw + new_yaw) * 0.5f);
    Vec3 pos = o.position();
    Vec3 next{pos.x + std::sin(mid) * speed_ * dt, pos.y, pos.z + std::cos(mid) * speed_ * dt};

    // The test comes before the move, so a blocked truck keeps its old position and heading, and
    // the early return skips the wheels and AutoShift.
    if (body && speed_ != 0.f) {
        if (Collider* blocker = Physics::Blocker(*body, next, new_yaw)) {
            float impact = std::fabs(speed_);
            speed_ = 0.f;
            last_impact_ = impact;
            Physics::ReportBlocked(*body, *blocker);
            // Iterating over a copy lets a handler add to or clear onImpact without breaking the
            // loop.
            auto handlers = onImpact;
            for (auto& h : handlers)
                h(impact);
            return;
        }
    }
    o.SetPosition(next);
    o.SetYaw(WrapDegrees(new_yaw));
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        WheelState& w = wheels_[i];
        w.steerDegrees = i < 2 ? steer_angle_ : 0.f;
        w.spinDegrees = WrapDegrees(w.spinDegrees + speed_ * dt / w.radius * 180.f / kPi);
    }
    AutoShift();
}

// ---------------------------------------------------------------- LoadCarrier

void LoadCarrier::OnCreated() {
    // Returning before hooked_ is set lets a later call still subscribe once a vehicle is
    // assigned; after that, repeat calls add no second handler.
    if (hooked_ || !vehicle) return;
    hooked_ = true;
    Ref<LoadCarrier> self(this);
    vehicle->onImpact.push_back([self](float impact) {
        if (self && self->isActiveAndEnabled() && impact >= self->vehicle->hardImpactSpeed)
            self->ThrowLoads(impact);
    });
}

int LoadCarrier::ThrowLoads(float impact_speed) {
    GameObject& holder = gameObject();
    float yaw = holder.yaw();
    float a = DegToRad(yaw);
    Vec3 forward{std::sin(a), 0.f, std::cos(a)};
    Vec3 right{std::cos(a), 0.f, -std::sin(a)};
    // Collected first because SetParent below changes the holder's children, which would upset a
    // loop over them.
    std::vector<Ref<GameObject>> loads;
    for (auto& child : holder.children())
        if (child->activeSelf()) loads.emplace_back(child.get());
    int thrown = 0;
    for (auto& ref : loads) {
        GameObject* load = ref.get();
        if (!load) continue;
        // The pose is read before detaching and written back afterwards, so the load starts its
        // flight from where it lay.
        Vec3 at = load->position();
        float load_yaw = load->yaw();
        load->SetParent(nullptr);
        load->SetPosition(at);
        load->SetYaw(load_yaw);
        FreeBody& fb = load->AddComponent<FreeBody>();
        // A harder hit throws further forward: with throwSpeed 2 and an impact of 10, the forward
        // part is 5.
        fb.velocity = forward * (throwSpeed + impact_speed * 0.3f) + right * throwSide +
                      Vec3{0.f, throwUp, 0.f};
        if (auto* c = load->GetComponent<Collider>()) {
            c->dynamic = true;
            c->SetEnabled(true);
        }
        ++thrown;
    }
    return thrown;
}

// ---------------------------------------------------------------- GearLever

void GearLever::OnCreated() {
    if (hooked_ || !scrollbar) return;
    hooked_ = true;
    Ref<GearLever> self(this);
    scrollbar->onValueChanged.push_back([self](float v) {
        if (self) self->OnLeverMoved(v);
    });
}

void GearLever::OnLeverMoved(float value) {
    Vehicle* v = Vehicle::ActivePlayer();
    if (!v) return;
    // Truncation splits the lever's range: below 0.5 gives 0, from 0.5 up to but not including 1
    // gives 1, and only a full 1 gives 2.
    int p = static_cast<int>(value * 2.f);
    // The scrollbar can report many values within one position, and repeating the action would
    // restart the gear change.
    if (p == position_) return;
    position_ = p;
    v->semiAutomaticGear = true;
    if (p == Reverse) {
        v->StartGearChange(-1);
        v->NGear = false;
    } else if (p == Neutral) {
        v->NGear = true;
    } else if (p == Drive) {
        v->StartGearChange(0);
        v->NGear = false;
    }
    if (report) report(static_cast<Position>(p));
}

// ---------------------------------------------------------------- HoldButton

void HoldButton::OnPointerDown(const Event& /*e*/) {
    Apply(true);
}
void HoldButton::OnPointerUp(const Event& /*e*/) {
    Apply(false);
}
void HoldButton::OnDisabled() {
    // A button disabled while pressed must release its axis here, or the input would stay on; one
    // not held leaves the shared value alone.
    if (held_) Apply(false);
}

void HoldButton::Apply(bool down) {
    held_ = down;
    DrivingInput& in = DrivingInput::Current();
    float v = down ? 1.f : 0.f;
    switch (axis) {
        case Axis::Throttle:
            in.throttle = v;
            break;
        case Axis::Brake:
            in.brake = v;
            break;
        case Axis::SteerLeft:
            // Both steering directions write the same field, so the latest press or release
            // decides it.
            in.steer = -v;
            break;
        case Axis::SteerRight:
            in.steer = v;
            break;
    }
}

}  // namespace haul
