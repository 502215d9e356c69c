// Small vector types for positions, sizes and pointer movement.
#pragma once

#include <cmath>
#include <string>

namespace haul {

struct Vec2 {
    float x = 0.f;
    float y = 0.f;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vec3 a, Vec3 b) = default;
};

struct Color {
    float r = 1.f;
    float g = 1.f;
    float b = 1.f;
    float a = 1.f;
    friend bool operator==(Color x, Color y) = default;
};

// A rotation as a unit quaternion. Axes: x right, y up, z forward; a yaw of a degrees about
// +y turns +z towards +x, so forward becomes (sin a, 0, cos a).
struct Quat {
    float w = 1.f;
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;

    static Quat FromYaw(float degrees);
    static Quat FromAxisAngle(Vec3 unit_axis, float degrees);
    Quat Conjugate() const { return {w, -x, -y, -z}; }
    Quat Normalized() const;
    // True when the rotation is about the vertical axis alone (no pitch or roll).
    bool IsYawOnly() const;
    Vec3 Rotate(Vec3 v) const;
    friend Quat operator*(Quat a, Quat b);
    friend bool operator==(Quat a, Quat b) = default;
};

inline float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 v) {
    return std::sqrt(Dot(v, v));
}

// Heading of a rotation about the vertical axis, in degrees (-180, 180]: the direction its
// forward axis points on the ground. Pitch: the forward axis above the horizon, in degrees.
// Roll: the right axis below the horizon, in degrees (positive leans to the right).
float YawOf(Quat q);
float PitchOf(Quat q);
float RollOf(Quat q);
// The angle nearest `reference` that is `degrees` plus a whole number of turns, so a heading
// read back from a rotation stays continuous with the one it came from.
float UnwrapDegrees(float degrees, float reference);

// The engine's text form of a 2-D vector: "(x.xx, y.yy)".
std::string ToString(Vec2 v);

inline constexpr float kPi = 3.14159265358979f;
inline float DegToRad(float d) {
    return d * kPi / 180.f;
}
inline float RadToDeg(float r) {
    return r * 180.f / kPi;
}

}  // namespace haul
