/*
 * Places an orbiting camera around a followed object. OnFrame keeps the two view axes in range
 * and, once a recentering flag has been on for recenterWait seconds, eases them to the middle.
 * CameraHeading and CameraPosition derive the view from those axes on each call.
 */
#include "platform/camera_rig.h"

#include <algorithm>
#include <cmath>

namespace haul {
namespace {

// Gives an angle in -180 up to but not including 180: 190 becomes -170. fmod keeps the sign of its
// input, hence the added turn for negatives.
float Wrap180(float d) {
    d = std::fmod(d + 180.f, 360.f);
    if (d < 0.f) d += 360.f;
    return d - 180.f;
}

// Stops at the target instead of overshooting when the step is larger than the gap.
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
    // The heading is in degrees; at 0 the camera sits at -z from the target.
    float a = DegToRad(CameraHeading());
    // Behind the target along the heading.
    return {target.x - std::sin(a) * radius, target.y + height, target.z - std::cos(a) * radius};
}

}  // namespace haul
