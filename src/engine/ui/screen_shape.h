#pragma once
// A node laid out for the shape of the screen: the layout's rect is the phone's, and a "tablet" or "landscape"
// variant replaces what it names (anchors, size, position, scale; for a grid view on the node also its columns,
// cell size, spacing and padding). Checked when the node shows and while it is up, so a window that changes
// shape lays out again; what a variant names also wins over code that sets the rect when its screen shows.
#include <nlohmann/json.hpp>

#include "engine/core/node.h"

namespace eng {

class ScreenShape : public Component {
public:
  enum class Shape { Phone, Tablet, Landscape };
  // Phone below 0.65 width for each unit of height, landscape from 1.2, tablet between.
  static Shape ShapeOf(Vec2 screenPx);

  ScreenShape() { wantUpdate = true; }
  const char* TypeName() const override { return "ScreenShape"; }
  // {"tablet": {"rect": {...}, "columns": 6}, "landscape": {"rect": {...}, "cellSize": [w, h]}}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnEnable() override { Apply(); }
  void Update(float) override;
  // Lays the node out for the screen its canvas has now (nothing when that is the shape it has).
  void Apply();

private:
  nlohmann::json tablet_, landscape_;
  const nlohmann::json* current_ = nullptr;  // the variant in force
  RectTransform phone_;
  struct Grid {
    int columns = 1;
    Vec2 cellSize, spacing;
    float padding[4] = {0, 0, 0, 0};
  } phoneGrid_;
  bool haveGrid_ = false;
  Vec2 laidOutFor_{-1, -1};
};

}  // namespace eng
