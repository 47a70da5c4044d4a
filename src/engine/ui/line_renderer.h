#pragma once
// A polyline drawn as triangles on the UI canvas: a quad per segment, with
// round joints and caps (triangle fans) so a traced path bends smoothly.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/ui.h"

namespace eng {

class UILineRenderer : public Graphic {
public:
  UILineRenderer() { raycastTarget = false; }  // the line must not hide what lies under it
  const char* TypeName() const override { return "UILineRenderer"; }
  // {"lineThickness": 20, "roundJoints": true, "roundCaps": true, "points": [[x, y], ...], "color": ...}
  void Deserialize(const nlohmann::json& d) override;
  void Draw(DrawContext& ctx, const Affine& toScreen, float alpha) override;

  // Points in the node's local space; the line is drawn from the next frame on.
  void SetPoints(std::vector<Vec2> points) { _points = std::move(points); }
  const std::vector<Vec2>& Points() const { return _points; }

  float lineThickness = 10;  // local units
  bool roundJoints = true;   // else bevelled
  bool roundCaps = true;     // else square-cut at the end points
  int segmentsPerHalfCircle = 8;

  // The triangles (3 vertices each) of the line mapped by `toScreen`, coloured `c`.
  // Repeated points are dropped; a single distinct point gives a dot with round caps.
  void BuildVertices(const Affine& toScreen, Color c, std::vector<Vertex>& out) const;

private:
  std::vector<Vec2> _points;
};

}  // namespace eng
