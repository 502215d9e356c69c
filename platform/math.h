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
    // Compares both components exactly, with no tolerance, so values that differ only by rounding
    // are unequal, and a NaN component makes a vector unequal even to itself.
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

// Every channel defaults to 1, so a Color left unset is opaque white.
struct Color {
    float r = 1.f;
    float g = 1.f;
    float b = 1.f;
    float a = 1.f;
    friend bool operator==(Color x, Color y) = default;
};

// The engine's text form of a 2-D vector: "(x.xx, y.yy)".
std::string ToString(Vec2 v);

inline constexpr float kPi = 3.14159265358979f;
// std::sin and std::cos take radians, so angles kept in degrees must pass through here first: 90
// gives about 1.5708.
inline float DegToRad(float d) {
    return d * kPi / 180.f;
}

}  // namespace haul
