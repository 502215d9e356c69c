/*
 * Builds and combines rotations and reads heading, pitch and roll back in degrees. The angle
 * readers rotate an axis (z forward, y up, x right) and measure where it lands, so they expect
 * unit quaternions.
 */
#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace haul {

Quat Quat::FromYaw(float degrees) {
    const float h = DegToRad(degrees) * 0.5f;
    return {std::cos(h), 0.f, std::sin(h), 0.f};
}

// The axis must have unit length; it is not normalized here.
Quat Quat::FromAxisAngle(Vec3 a, float degrees) {
    const float h = DegToRad(degrees) * 0.5f;
    const float s = std::sin(h);
    return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

Quat Quat::Normalized() const {
    const float n = std::sqrt(w * w + x * x + y * y + z * z);
    // The negated test also catches NaN, which would pass a plain n <= 0 check.
    if (!(n > 0.f) || !std::isfinite(n)) return {};
    return {w / n, x / n, y / n, z / n};
}

bool Quat::IsYawOnly() const {
    return x == 0.f && z == 0.f;
}

Vec3 Quat::Rotate(Vec3 v) const {
    // v + 2w(u x v) + 2u x (u x v), with u the vector part.
    const Vec3 u{x, y, z};
    const Vec3 t = Cross(u, v) * 2.f;
    return v + t * w + Cross(u, t);
}

// The product applies b first, then a.
Quat operator*(Quat a, Quat b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

float YawOf(Quat q) {
    const Vec3 f = q.Rotate({0.f, 0.f, 1.f});
    if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) {
        // Pointing straight up or down: the heading is where the truck's roof points.
        const Vec3 u = q.Rotate({0.f, 1.f, 0.f});
        // Nose up, the roof points backwards, so its direction is negated; nose down, f.y is -1
        // and cancels that.
        return RadToDeg(std::atan2(-u.x * f.y, -u.z * f.y));
    }
    return RadToDeg(std::atan2(f.x, f.z));
}

float PitchOf(Quat q) {
    const Vec3 f = q.Rotate({0.f, 0.f, 1.f});
    // Rounding can push f.y just past 1, where asin gives NaN.
    return RadToDeg(std::asin(std::clamp(f.y, -1.f, 1.f)));
}

float RollOf(Quat q) {
    const Vec3 r = q.Rotate({1.f, 0.f, 0.f});
    const Vec3 u = q.Rotate({0.f, 1.f, 0.f});
    return RadToDeg(std::atan2(-r.y, u.y));
}

float UnwrapDegrees(float degrees, float reference) {
    // Picks the equivalent angle nearest the reference: -170 with reference 170 gives d = 20, so
    // 190.
    float d = std::remainder(degrees - reference, 360.f);
    return reference + d;
}

std::string ToString(Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(v.x),
                  static_cast<double>(v.y));
    return buf;
}

}  // namespace haul
