#include "gameplay/camera_rig.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

void FreeLookRig::OnFrame() {
    xAxisValue = Wrap180(xAxisValue);
    yAxisValue = std::clamp(yAxisValue, 0.f, 1.f);
    // Recentering runs on real time: a paused game still shows the rig settling.
    float dt = Time::unscaledDeltaTime();
    if (!recenterHeading && !recenterVertical) {
        idle_ = 0.f;
        return;
    }
    idle_ += dt;
    if (idle_ < recenterWait) return;
    if (recenterHeading) xAxisValue = Toward(xAxisValue, 0.f, recenterDegreesPerSecond * dt);
    if (recenterVertical) yAxisValue = Toward(yAxisValue, 0.5f, recenterVerticalPerSecond * dt);
}

float FreeLookRig::CameraHeading() const {
    float base = follow ? follow->yaw() : 0.f;
    return base + headingBias + xAxisValue;
}

Vec3 FreeLookRig::CameraPosition() const {
    Vec3 target = follow ? follow->position() : Vec3{};
    float t = std::clamp(yAxisValue, 0.f, 1.f);
    float radius = lowRadius + (highRadius - lowRadius) * t;
    float height = lowHeight + (highHeight - lowHeight) * t;
    float a = DegToRad(CameraHeading());
    // Behind the target along the heading.
    Vec3 eye{target.x - std::sin(a) * radius, target.y + height, target.z - std::cos(a) * radius};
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
