#include "gameplay/camera_rig.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "physics/physics.h"
#include "physics/vehicle.h"

namespace haul {
namespace {

float Wrap180(float d) {
    d = std::fmod(d + 180.f, 360.f);
    if (d < 0.f) d += 360.f;
    return d - 180.f;
}

float Toward(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

// Where the rig looks: the middle of the cab's height, not the ground under the truck.
constexpr float kLookHeight = 2.f;
// A followed object that moves farther than this in one frame was placed (a level start, a
// restart): the camera is put behind it at once instead of flying there.
constexpr float kJump = 25.f;
// The ways over an obstacle, tried in turn: the orbit drawn in towards the truck and raised,
// up to nearly straight above it.
constexpr std::array<float, 5> kLifts{0.f, 0.25f, 0.5f, 0.75f, 1.f};
constexpr float kLiftInward = 0.7f;  // of the radius, at full lift
constexpr float kLiftUp = 12.f;      // metres, at full lift
// Up at once, so the view clears quickly; back down slowly, so it does not pump.
constexpr float kLiftUpPerSecond = 3.f;
constexpr float kLiftDownPerSecond = 0.6f;
// Once the way is clear again the camera goes back out at this share of the line per second.
constexpr float kReachOutPerSecond = 0.8f;

}  // namespace

void FreeLookRig::OnFrame() {
    xAxisValue = Wrap180(xAxisValue);
    yAxisValue = std::clamp(yAxisValue, 0.f, 1.f);
    // Recentering and the chase run on real time: a paused game still shows the rig settling,
    // and a replay shown while the game stands still is followed like the drive itself.
    float dt = Time::unscaledDeltaTime();
    if (!recenterHeading && !recenterVertical) {
        idle_ = 0.f;
    } else {
        idle_ += dt;
        if (idle_ >= recenterWait) {
            if (recenterHeading)
                xAxisValue = Toward(xAxisValue, 0.f, recenterDegreesPerSecond * dt);
            if (recenterVertical)
                yAxisValue = Toward(yAxisValue, 0.5f, recenterVerticalPerSecond * dt);
        }
    }
    Follow(dt);
}

void FreeLookRig::Snap() {
    following_ = false;
    Follow(0.f);
}

void FreeLookRig::Follow(float dt) {
    if (!follow) return;
    const Vec3 pos = follow->position();
    const float yaw = follow->yaw();
    // A camera that was off (another one was chosen) has no state worth keeping either.
    const bool fresh =
        !following_ || Length(pos - last_position_) > kJump || Time::frameCount() > last_frame_ + 1;
    last_position_ = pos;
    last_frame_ = Time::frameCount();
    if (fresh) {
        following_ = true;
        heading_ = yaw;
        turn_rate_ = 0.f;
        lift_ = 0.f;
        reach_ = 1.f;
    } else if (dt > 0.f) {
        // One exact step of a critically damped spring towards the truck's heading, taken the
        // short way round; stable for any frame length.
        const float target = heading_ + Wrap180(yaw - heading_);
        const float w = std::max(followRate, 0.01f);
        const float x = heading_ - target;
        const float k = turn_rate_ + w * x;
        const float decay = std::exp(-w * dt);
        heading_ = target + (x + k * dt) * decay;
        turn_rate_ = (turn_rate_ - w * k * dt) * decay;
        heading_ = target + Wrap180(heading_ - target);
    }
    offset_ = ClearOffset(dt, fresh);
}

float FreeLookRig::FollowedHeading() const {
    if (following_) return heading_;
    return follow ? follow->yaw() : 0.f;
}

float FreeLookRig::CameraHeading() const {
    return FollowedHeading() + headingBias + xAxisValue;
}

Vec3 FreeLookRig::LookTarget() const {
    return (follow ? follow->position() : Vec3{}) + Vec3{0.f, kLookHeight, 0.f};
}

Vec3 FreeLookRig::OrbitOffset(float lift) const {
    float t = std::clamp(yAxisValue, 0.f, 1.f);
    float radius = lowRadius + (highRadius - lowRadius) * t;
    float height = lowHeight + (highHeight - lowHeight) * t;
    radius *= 1.f - kLiftInward * lift;
    height += kLiftUp * lift;
    float a = DegToRad(CameraHeading());
    // Behind the target along the heading.
    return {-std::sin(a) * radius, height, -std::cos(a) * radius};
}

Vec3 FreeLookRig::ClearOffset(float dt, bool fresh) {
    const Vec3 base = follow ? follow->position() : Vec3{};
    if (!avoidScenery) return OrbitOffset(0.f);
    const Vec3 target = LookTarget();
    // How much of the line from the target to the eye is free, for an orbit at `lift`.
    auto free_share = [&](float lift) {
        const Vec3 eye = base + OrbitOffset(lift);
        return Physics::SweepStatic(target, eye, eyeRadius);
    };
    // The lowest way whose line is clear far enough that the truck does not fill the view;
    // where none is, the one that sees farthest.
    float wanted = 0.f;
    float farthest = -1.f;
    for (float lift : kLifts) {
        const float len = Length(base + OrbitOffset(lift) - target);
        const float share = free_share(lift);
        if (share >= 0.999f || share * len >= minDistance) {
            wanted = lift;
            break;
        }
        if (share * len > farthest) {
            farthest = share * len;
            wanted = lift;
        }
    }
    if (fresh) {
        lift_ = wanted;
    } else if (wanted > lift_) {
        lift_ = std::min(wanted, lift_ + kLiftUpPerSecond * dt);
    } else {
        lift_ = std::max(wanted, lift_ - kLiftDownPerSecond * dt);
    }
    // Whatever the lift, nothing stands on the line: in at once, out again gently.
    const Vec3 orbit = base + OrbitOffset(lift_);
    const float len = Length(orbit - target);
    float share = free_share(lift_);
    if (share < 0.999f && len > 0.f) share = std::max(0.f, share - 0.05f / len);
    reach_ = fresh ? share : std::min(share, reach_ + kReachOutPerSecond * dt);
    return target + (orbit - target) * reach_ - base;
}

Vec3 FreeLookRig::CameraPosition() const {
    const Vec3 target = follow ? follow->position() : Vec3{};
    Vec3 eye = target + (following_ ? offset_ : OrbitOffset(0.f));
    // A truck that has just crashed shakes the camera with it, fading as its shake does.
    if (const Vehicle* v = follow ? follow->GetComponent<Vehicle>() : nullptr;
        v && v->shake() > 0.f) {
        const float s = v->shake() * v->shake() * 0.35f;
        const auto now = static_cast<float>(Time::realtimeSinceStartup());
        eye =
            eye + Vec3{std::sin(now * 47.f), 0.6f * std::sin(now * 61.f), std::cos(now * 53.f)} * s;
    }
    return eye;
}

}  // namespace haul
