/*
 * Checks the triangles that UILineRenderer makes from a list of points: how many there are for
 * each kind of joint and cap, how far they reach from the path, and which spots at a bend they
 * cover. Most tests set the style and points on a bare renderer and read what BuildVertices
 * appends to a vector. One goes the longer way, from layout data through Draw to a recording
 * renderer, to check transform, colour and opacity. Vertices come as a plain list, three to a
 * triangle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/ui/layout.h"
#include "engine/ui/line_renderer.h"

using namespace eng;

namespace {

// Builds with an identity transform and counts; a length that is no multiple of three would mean a
// broken triangle.
int Triangles(const UILineRenderer& line) {
  std::vector<Vertex> v;
  line.BuildVertices(Affine{}, Color::White(), v);
  EXPECT_EQ(v.size() % 3, 0u);
  return static_cast<int>(v.size() / 3);
}

// Distance from p to the segment a-b.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  // The two points must differ: a segment of zero length would divide zero by zero below.
  Vec2 ab = b - a, ap = p - a;
  // The projection of p along a-b as a fraction; clamping it makes points beyond an end measure to
  // that end, which gives round caps their shape.
  float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0f, 1.0f);
  return (p - (a + ab * t)).Length();
}

}  // namespace

// The counts add up from the parts. Straight on has no joint, 4 + 16 = 20; a bevel is a single
// triangle, 4 + 1 = 5; the hairpin turns almost half a circle, so its joint takes 8, 4 + 16 + 8 =
// 28. Dropped repeats leave one quad, 2 + 16 = 18, and a lone point has just its two caps, or
// nothing with square ends.
TEST(UILineRenderer, TriangleCountsOfJointsAndCaps) {
  struct Case {
    const char* what;
    std::vector<Vec2> points;
    bool roundJoints, roundCaps;
    int triangles;
  };
  // Two quads (4), a cap of 8 at each end (16), a quarter-turn joint of 4.
  const Case cases[] = {
      {"right angle", {{0, 0}, {100, 0}, {100, 100}}, true, true, 24},
      {"straight on", {{0, 0}, {50, 0}, {100, 0}}, true, true, 20},
      {"bevel, square ends", {{0, 0}, {100, 0}, {100, 100}}, false, false, 5},
      {"hairpin", {{0, 0}, {100, 0}, {0, 1}}, true, true, 28},
      {"repeats dropped", {{0, 0}, {0, 0}, {100, 0}, {100, 0}}, true, true, 18},
      {"one point is a dot", {{5, 5}, {5, 5}}, true, true, 16},
      {"one point, square ends", {{5, 5}}, true, false, 0},
      {"nothing", {}, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UILineRenderer line;
    line.roundJoints = c.roundJoints;
    line.roundCaps = c.roundCaps;
    line.SetPoints(c.points);
    EXPECT_EQ(Triangles(line), c.triangles);
  }
}

TEST(UILineRenderer, OutlineStaysAtHalfTheThicknessAroundThePath) {
  UILineRenderer line;
  line.lineThickness = 20;
  std::vector<Vec2> pts = {{0, 0}, {100, 0}, {130, 80}, {40, 60}};
  line.SetPoints(pts);
  std::vector<Vertex> v;
  line.BuildVertices(Affine{}, Color::White(), v);
  ASSERT_FALSE(v.empty());
  int onEdge = 0;
  for (const Vertex& x : v) {
    float d = 1e9f;
    // The nearest segment counts: (100, 10) is 10 from the first one but only about 3.5 from the
    // second, so corners on the inner side of a bend fall short of the edge.
    for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, SegmentDistance(x.pos, pts[i], pts[i + 1]));
    // No vertex reaches further than half the thickness from the path...
    EXPECT_LE(d, 10 + 1e-3f);
    onEdge += std::fabs(d - 10) < 1e-3f;
  }
  // ...and the outline is at that distance: both sides of three quads, two caps, the outer side of two joints.
  EXPECT_GT(onEdge, static_cast<int>(v.size()) / 3);
}

TEST(UILineRenderer, DrawsThroughTheNodeTransformWithItsColourAndIgnoresTouches) {
  RegisterEngineAnimComponents();
  auto n = BuildNode({{"name", "line"},
                      {"components",
                       {{{"type", "UILineRenderer"},
                         {"lineThickness", 4},
                         {"color", "#00FF00"},
                         {"points", {{0, 0}, {10, 0}}},
                         {"roundCaps", false}}}}});
  auto* line = n->GetComponent<UILineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->raycastTarget);
  // Keeps a copy of each triangle draw and ignores the rest; the other overrides exist because the
  // interface demands them.
  struct Recorder : IRenderer {
    std::vector<TrianglesDraw> draws;
    void Begin(Color) override {}
    void DrawShape(const ShapeDraw&) override {}
    void DrawSprite(const SpriteDraw&) override {}
    void DrawText(const TextDraw&) override {}
    void DrawTriangles(const TrianglesDraw& d) override { draws.push_back(d); }
    void End() override {}
    int Width() const override { return 100; }
    int Height() const override { return 100; }
    bool SavePng(const std::string&) override { return false; }
    Vec2 MeasureText(const std::string&, const TextStyle&, float) override { return {}; }
  } r;
  DrawContext ctx;
  ctx.renderer = &r;
  line->Draw(ctx, Affine::TRS({50, 50}, 0, {2, 2}), 0.5f);
  ASSERT_EQ(r.draws.size(), 1u);
  // One segment with square ends is one quad, two triangles.
  ASSERT_EQ(r.draws[0].vertices.size(), 6u);
  float maxX = 0;
  for (auto& v : r.draws[0].vertices) {
    maxX = std::max(maxX, v.pos.x);
    EXPECT_FLOAT_EQ(v.color.g, 1);
    // The opacity given to Draw multiplies the colour's own alpha of 1.
    EXPECT_FLOAT_EQ(v.color.a, 0.5f);
  }
  EXPECT_FLOAT_EQ(maxX, 70);  // 50 + 2 x 10
}

TEST(UILineRenderer, RoundJointFillsTheOuterCornerOfABend) {
  // True if p lies in or on one of the triangles.
  auto covered = [](const std::vector<Vertex>& v, Vec2 p) {
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      Vec2 a = v[i].pos, b = v[i + 1].pos, c = v[i + 2].pos;
      auto side = [&](Vec2 s, Vec2 e) { return (e.x - s.x) * (p.y - s.y) - (e.y - s.y) * (p.x - s.x); };
      float d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
      // The three cross products tell on which side of each edge p lies. Mixed signs mean outside;
      // testing for both signs makes the winding of the triangle irrelevant.
      bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
      if (!(neg && pos)) return true;
    }
    return false;
  };
  for (bool round : {true, false}) {
    UILineRenderer line;
    line.lineThickness = 20;
    line.roundJoints = round;
    line.roundCaps = false;
    line.SetPoints({{0, 0}, {100, 0}, {100, 100}});  // a left turn: the outer corner is lower right
    std::vector<Vertex> v;
    line.BuildVertices(Affine{}, Color::White(), v);
    // The corner is at (100, 0) and the radius is 10. This point is 7 x 1.414 = 9.9 away, within
    // the round joint, but beyond the bevel, whose edge runs from (100, -10) to (110, 0): x - y is
    // 114 here and 110 on that edge.
    EXPECT_EQ(covered(v, {107, -7}), round);
    EXPECT_TRUE(covered(v, {104, -4}));  // inside the bevel too
    // About 21 from the corner, outside either kind of joint.
    EXPECT_FALSE(covered(v, {115, -15}));
  }
}
