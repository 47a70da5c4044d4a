/*
 * Turns a list of points into a flat triangle list for the renderer. Draw scales the colour's
 * alpha and hands over to BuildVertices, which works in the node's local space and maps each
 * vertex to the screen as it is emitted. It cleans the points first, then lays a quad along each
 * segment, fills the outer wedge of the bends and adds the caps.
 */
#include "engine/ui/line_renderer.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;

Vec2 Rot(Vec2 v, float rad) {
  float c = std::cos(rad), s = std::sin(rad);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
}  // namespace

void UILineRenderer::Deserialize(const nlohmann::json& d) {
  Graphic::Deserialize(d);
  // The fallback is false rather than the current value, so a line takes pointer hits only when
  // its data asks for it.
  raycastTarget = d.value("raycastTarget", false);
  lineThickness = d.value("lineThickness", lineThickness);
  roundJoints = d.value("roundJoints", roundJoints);
  roundCaps = d.value("roundCaps", roundCaps);
  segmentsPerHalfCircle = std::clamp(d.value("segmentsPerHalfCircle", segmentsPerHalfCircle), 1, 64);
  // The member replaces the whole list. Malformed points are logged and skipped, and a value that
  // is not an array leaves the line empty.
  if (d.contains("points")) {
    std::vector<Vec2> pts;
    if (d["points"].is_array()) {
      for (auto& p : d["points"]) {
        if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
          pts.push_back({p[0].get<float>(), p[1].get<float>()});
        else LogError("line renderer " + (node ? node->name : std::string("?")) + ": bad point " + p.dump());
      }
    }
    _points = std::move(pts);
  }
}

void UILineRenderer::BuildVertices(const Affine& m, Color c, std::vector<Vertex>& out) const {
  std::vector<Vec2> p;
  p.reserve(_points.size());
  // Points closer than 1e-4 to the last one kept are dropped. The directions below divide by
  // segment length, which would otherwise be zero for repeated points.
  for (Vec2 q : _points)
    if (p.empty() || (q - p.back()).Length() > 1e-4f) p.push_back(q);
  float h = lineThickness * 0.5f;
  if (h <= 0 || p.empty()) return;
  const int n = std::max(1, segmentsPerHalfCircle);
  auto tri = [&](Vec2 a, Vec2 b, Vec2 d) {
    out.push_back({m.Apply(a), c, {}});
    out.push_back({m.Apply(b), c, {}});
    out.push_back({m.Apply(d), c, {}});
  };
  // A fan around `centre` from offset `from`, turning by `turn` radians in `steps` pieces.
  auto fan = [&](Vec2 centre, Vec2 from, float turn, int steps) {
    for (int i = 0; i < steps; ++i)
      tri(centre, centre + Rot(from, turn * i / steps), centre + Rot(from, turn * (i + 1) / steps));
  };

  if (p.size() == 1) {
    if (roundCaps) fan(p[0], {h, 0}, 2 * kPi, 2 * n);
    return;
  }
  std::vector<Vec2> dir(p.size() - 1);
  for (size_t i = 0; i + 1 < p.size(); ++i) dir[i] = (p[i + 1] - p[i]) / (p[i + 1] - p[i]).Length();
  // The offset to the left edge of a segment: direction (1, 0) with h = 5 gives (0, 5).
  auto normal = [&](size_t i) { return Vec2{-dir[i].y, dir[i].x} * h; };

  for (size_t i = 0; i + 1 < p.size(); ++i) {
    Vec2 nn = normal(i);
    tri(p[i] + nn, p[i + 1] + nn, p[i + 1] - nn);
    tri(p[i] + nn, p[i + 1] - nn, p[i] - nn);
  }
  // Joints: fill the wedge on the outer side of each bend.
  for (size_t k = 1; k + 1 < p.size(); ++k) {
    Vec2 d0 = dir[k - 1], d1 = dir[k];
    // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
    float angle = std::acos(std::clamp(Dot(d0, d1), -1.0f, 1.0f));
    if (angle < 1e-3f) continue;
    bool left = Cross(d0, d1) > 0;  // a left turn opens the right side
    Vec2 from = left ? normal(k - 1) * -1.0f : normal(k - 1);
    float turn = left ? angle : -angle;
    // Steps match the density of a half circle: with n = 8, a 90 degree bend gets 4 pieces. The
    // small subtraction keeps rounding error from adding a fifth.
    if (roundJoints) fan(p[k], from, turn, std::max(1, static_cast<int>(std::ceil(angle / (kPi / n) - 1e-4f))));
    else fan(p[k], from, turn, 1);
  }
  if (roundCaps) {
    // Half discs behind the first point and beyond the last.
    fan(p.front(), normal(0), kPi, n);
    // Starting from the right edge, a positive half turn sweeps through the forward direction. The
    // first cap starts from the left edge and so sweeps backwards.
    fan(p.back(), normal(dir.size() - 1) * -1.0f, kPi, n);
  }
}

void UILineRenderer::Draw(DrawContext& ctx, const Affine& toScreen, float alpha) {
  if (!ctx.renderer || _points.empty()) return;
  Color c = color;
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  TrianglesDraw td;
  BuildVertices(toScreen, c, td.vertices);
  if (!td.vertices.empty()) ctx.renderer->DrawTriangles(td);
}

}  // namespace eng
