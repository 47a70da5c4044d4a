/*
 * Plain float arithmetic on small types passed by value. The node tree builds its layout on Rect
 * and Affine: a transform maps a node's points into its parent, and multiplying transforms from
 * the root down gives the map to world space.
 */
#pragma once
// Small value types shared by the engine: vectors, colours, rectangles, 2D affine transforms.
#include <algorithm>
#include <cmath>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 xy() const { return {x, y}; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  // White with no alpha rather than black, so a fade from White changes alpha alone: halfway is
  // {1, 1, 1, 0.5}.
  static constexpr Color Clear() { return {1, 1, 1, 0}; }
};

// t is not clamped, so values outside 0 to 1 overshoot: Lerp(0, 10, 1.5) is 15.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
inline Color Lerp(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // x, y: the minimum corner
  // All four edges count as inside, so a point on a shared border is in both rectangles.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Maps local points to a parent space: p' = M * p + t.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // | a c tx |  | b d ty |
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // Order matters: a move by 10 times a scale by 2 takes x = 1 to 12, while the scale times the
  // move takes it to 22.
  Affine operator*(const Affine& o) const {  // this after o
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Affine Inverse() const {
    float det = a * d - b * c;
    // A transform with zero scale has no inverse; the identity is returned instead of dividing by
    // almost nothing.
    if (std::fabs(det) < 1e-12f) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The move is undone in the inverted axes. For scale 2 and tx 10 the result is scale 0.5 and
    // tx -5, which takes 12 back to 1.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  // Scales first, then rotates, then moves. With 90 degrees and scale (2, 1), the point (1, 0)
  // lands at about (0, 2) from t.
  static Affine TRS(Vec2 t, float rotDeg, Vec2 s) {
    float r = rotDeg * 3.14159265358979f / 180.0f, cs = std::cos(r), sn = std::sin(r);
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
  }
  // The length of the transformed x axis. The sign is lost: a scale of -2 reads as 2.
  float ScaleX() const { return std::sqrt(a * a + b * b); }
  float ScaleY() const { return std::sqrt(c * c + d * d); }
  float RotationDeg() const { return std::atan2(b, a) * 180.0f / 3.14159265358979f; }
};

}  // namespace eng
