#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

// Equal bit for bit: tells a write that would change nothing (keeps -0 apart from 0).
inline bool same_bits(const Vec3& a, const Vec3& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
};

// Rotations as quaternions; Euler angles in degrees, applied z, then x, then y.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quat&, const Quat&) = default;

    static Quat identity() { return {0, 0, 0, 1}; }
    static Quat from_euler(const Vec3& deg);
    // The all-zero quaternion reads as no rotation.
    Vec3 to_euler() const;
    Quat operator*(const Quat& o) const;
    Vec3 rotate(const Vec3& v) const;
    Quat normalized() const;
};

} // namespace engine
