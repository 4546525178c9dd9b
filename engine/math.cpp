#include "engine/math.hpp"

#include <numbers>

namespace engine {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

Quat axis(float ax, float ay, float az, float deg) {
    const float h = deg * kDeg * 0.5f;
    const float s = std::sin(h);
    return {ax * s, ay * s, az * s, std::cos(h)};
}

float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Snap values that are within float noise of a whole degree, so 180 reads back as 180.
    const float whole = std::round(r);
    if (std::fabs(r - whole) < 1e-3f) r = whole;
    return r == 360.0f ? 0.0f : r;
}
} // namespace

Quat Quat::operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Quat Quat::normalized() const {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n == 0) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quat Quat::from_euler(const Vec3& deg) {
    return axis(0, 1, 0, deg.y) * axis(1, 0, 0, deg.x) * axis(0, 0, 1, deg.z);
}

Vec3 Quat::to_euler() const {
    const Quat q = normalized();
    const float sinx = 2.0f * (q.w * q.x - q.y * q.z);
    float ex, ey, ez;
    if (std::fabs(sinx) >= 0.9999f) {
        ex = std::copysign(90.0f, sinx);
        ey = 2.0f * std::atan2(q.y, q.w) / kDeg;
        ez = 0;
    } else {
        ex = std::asin(sinx) / kDeg;
        ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) / kDeg;
        ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) / kDeg;
    }
    return {wrap360(ex), wrap360(ey), wrap360(ez)};
}

Vec3 Quat::rotate(const Vec3& v) const {
    // Only the direction of the quaternion counts (the all-zero one is no rotation), as in
    // to_euler: rotations written as (0, 180, 0, 0) must not also scale.
    const Quat q = normalized();
    const Quat p{v.x, v.y, v.z, 0};
    const Quat c{-q.x, -q.y, -q.z, q.w};
    const Quat r = q * p * c;
    return {r.x, r.y, r.z};
}

} // namespace engine
