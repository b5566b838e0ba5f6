/*
 * Converts between Euler angles in degrees and rotation matrices, with the matrix operations that
 * needs. rotationFromEuler fills the matrix from sinCosDegrees, and eulerFromRotation reads the
 * angles back from those same entries, so the two must change together. The angles read back are
 * not wrapped; normalizeAngle is a separate step.
 */
#include "engine/math.h"

#include <numbers>

namespace engine {

Mat3 Mat3::operator*(const Mat3& o) const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

Mat3 Mat3::transposed() const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
}

bool Mat3::isIdentity() const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

void sinCosDegrees(float degrees, float& s, float& c) {
    float q = std::fmod(degrees, 360.0f);
    if (q < 0) q += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, hence the second test.
    if (q == 0.0f || q == 360.0f) { s = 0; c = 1; return; }
    if (q == 90.0f) { s = 1; c = 0; return; }
    if (q == 180.0f) { s = 0; c = -1; return; }
    if (q == 270.0f) { s = -1; c = 0; return; }
    double r = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    s = static_cast<float>(std::sin(r));
    c = static_cast<float>(std::cos(r));
}

Mat3 rotationFromEuler(Vec3 e) {
    float sx, cx, sy, cy, sz, cz;
    sinCosDegrees(e.x, sx, cx);
    sinCosDegrees(e.y, sy, cy);
    sinCosDegrees(e.z, sz, cz);
    // R = Ry * Rx * Rz
    Mat3 r;
    r.m[0][0] = cy * cz + sy * sx * sz;
    r.m[0][1] = -cy * sz + sy * sx * cz;
    r.m[0][2] = sy * cx;
    r.m[1][0] = cx * sz;
    r.m[1][1] = cx * cz;
    r.m[1][2] = -sx;
    r.m[2][0] = -sy * cz + cy * sx * sz;
    r.m[2][1] = sy * sz + cy * sx * cz;
    r.m[2][2] = cy * cx;
    return r;
}

Vec3 eulerFromRotation(const Mat3& r) {
    constexpr double toDeg = 180.0 / std::numbers::pi;
    double sx = -static_cast<double>(r.m[1][2]);
    // Rounding in a matrix product can push this entry just past 1, where asin would give NaN.
    if (sx > 1) sx = 1;
    if (sx < -1) sx = -1;
    double x = std::asin(sx);
    double y, z;
    if (std::abs(sx) < 0.9999995) {
        y = std::atan2(r.m[0][2], r.m[2][2]);
        z = std::atan2(r.m[1][0], r.m[1][1]);
    } else {  // gimbal lock: fold the roll into the yaw
        // The entries used above all carry the cosine of the pitch, here nearly zero. At pitch 90
        // only yaw minus roll can be recovered: yaw 30 with roll 10 comes back as yaw 20, roll 0.
        y = std::atan2(-r.m[2][0], r.m[0][0]);
        z = 0;
    }
    return {static_cast<float>(x * toDeg), static_cast<float>(y * toDeg),
            static_cast<float>(z * toDeg)};
}

float normalizeAngle(float degrees) {
    // The remainder keeps its sign: -90 becomes 270, 725 becomes 5, and -0.003 stays as it is.
    float v = std::fmod(degrees, 360.0f);
    if (v < -0.005729578f) v += 360.0f;
    if (v > 359.99426f) v -= 360.0f;
    return v;
}

}  // namespace engine
