// Small vector and rotation maths for the scene graph: Vec3, 3x3 rotation matrices and
// the Euler-angle convention of the engine (degrees; roll z, then pitch x, then yaw y;
// y is up, yaw 0 looks along +z, yaw 90 along +x).
#pragma once

#include <cmath>
#include <numbers>

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr bool operator==(const Vec3&) const = default;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
inline Vec3 normalize(Vec3 v) {
    float l = length(v);
    return l > 0 ? v * (1.0f / l) : v;
}

// Row-major 3x3 matrix; m[r][c]. Used for rotations (orthonormal) only.
struct Mat3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Mat3 identity() { return {}; }
    Vec3 operator*(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Mat3 operator*(const Mat3& o) const;
    Mat3 transposed() const;
    bool isIdentity() const;
};

// sin and cos of an angle in degrees; exact (0, +-1) for multiples of 90, so that
// frame-counted turns and walks compose without rounding.
void sinCosDegrees(float degrees, float& s, float& c);

// Rotation matrix of Euler angles in degrees, applied roll (z), then pitch (x), then yaw (y).
Mat3 rotationFromEuler(Vec3 eulerDegrees);

// Euler angles in degrees of a rotation matrix (inverse of rotationFromEuler), each in
// (-180, 180] before read-back normalisation.
Vec3 eulerFromRotation(const Mat3& r);

// The engine's read-back of one Euler angle: reduced modulo 360, then below -0.005729578
// raised by 360 and above 359.99426 lowered by 360.
// The tangent of half a vertical field of view given in degrees: the slope of the view's
// top edge, from which every projection of a camera's view is made (rays from screen
// points, screen points of world points, the clip volume, the renderer's matrix).
inline float tanHalfFov(float fovDegrees) { return std::tan(fovDegrees * 0.5f * std::numbers::pi_v<float> / 180.0f); }

// At least the distance from the centre of a w x h quad, scaled by `scale`, to its corners
// whatever its rotation: half the sum of its sides, never less than half its diagonal.
inline float quadReach(Vec3 scale, float w, float h) { return (std::abs(scale.x * w) + std::abs(scale.y * h)) / 2; }

float normalizeAngle(float degrees);
inline Vec3 normalizeEuler(Vec3 e) {
    return {normalizeAngle(e.x), normalizeAngle(e.y), normalizeAngle(e.z)};
}

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
};

}  // namespace engine
