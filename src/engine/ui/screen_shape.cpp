/*
 * Switches a node between its phone layout and the variants for wider screens. Awake records the
 * node's rect and grid settings as the phone baseline, and Apply rebuilds from that baseline
 * whenever the canvas size changes, so values from one variant do not linger in the next. Between
 * size changes Update restores just the rect members that the current variant names.
 */
#include "engine/ui/screen_shape.h"

#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"

namespace eng {

ScreenShape::Shape ScreenShape::ShapeOf(Vec2 px) {
  // A zero height counts as aspect 0 and so as Phone. For example, 1080x1920 gives 0.56 (Phone),
  // 1536x2048 gives 0.75 (Tablet) and 1920x1080 gives 1.78 (Landscape).
  float aspect = px.y > 0 ? px.x / px.y : 0;
  return aspect < 0.65f ? Shape::Phone : aspect < 1.2f ? Shape::Tablet : Shape::Landscape;
}

void ScreenShape::Deserialize(const nlohmann::json& d) {
  auto variant = [&](const char* key, nlohmann::json& out) {
    if (!d.contains(key)) return;
    if (d[key].is_object()) out = d[key];
    else LogError(std::string("ScreenShape: ") + key + " is an object of rect and grid fields");
  };
  variant("tablet", tablet_);
  variant("landscape", landscape_);
}

void ScreenShape::Awake() {
  // Must be taken before the first Apply, which overwrites the node's rect with this baseline.
  phone_ = node->rect;
  if (auto* g = node->GetComponent<RecyclingGridView>()) {
    haveGrid_ = true;
    phoneGrid_ = {
        g->columns, g->cellSize, g->spacing, {g->padding.left, g->padding.right, g->padding.top, g->padding.bottom}};
  }
}

void ScreenShape::Update(float) {
  Apply();
  if (!current_) return;
  // The variant is applied to a copy of the present rect, so members it does not name keep what
  // other code has set.
  RectTransform want = node->rect;
  ApplyRect(*current_, want);
  auto same = [](const RectTransform& a, const RectTransform& b) {
    return a.anchorMin == b.anchorMin && a.anchorMax == b.anchorMax && a.pivot == b.pivot &&
           a.anchoredPosition == b.anchoredPosition && a.sizeDelta == b.sizeDelta && a.localScale == b.localScale &&
           a.rotation == b.rotation;
  };
  if (!same(want, node->rect)) node->rect = want;
}

void ScreenShape::Apply() {
  const Canvas* canvas = nullptr;
  for (const Node* n = node; n && !canvas; n = n->Parent()) canvas = n->GetComponent<Canvas>();
  // Sizes are compared, not shapes, so a resize within the same shape also resets the rect to the
  // baseline.
  if (!canvas || canvas->ScreenPx() == laidOutFor_) return;
  laidOutFor_ = canvas->ScreenPx();
  Shape shape = ShapeOf(laidOutFor_);
  const nlohmann::json* v = shape == Shape::Tablet ? &tablet_ : shape == Shape::Landscape ? &landscape_ : nullptr;
  // A variant that was not given is still null, and the phone baseline is used alone.
  if (v && v->is_null()) v = nullptr;
  // Points into tablet_ or landscape_, so it holds only as long as that member is not reassigned.
  current_ = v && v->contains("rect") ? &(*v)["rect"] : nullptr;
  node->rect = phone_;
  if (current_) ApplyRect(*current_, node->rect);
  if (!haveGrid_) return;
  auto* g = node->GetComponent<RecyclingGridView>();
  if (!g) return;
  nlohmann::json grid = {
      {"columns", phoneGrid_.columns},
      {"cellSize", {phoneGrid_.cellSize.x, phoneGrid_.cellSize.y}},
      {"spacing", {phoneGrid_.spacing.x, phoneGrid_.spacing.y}},
      {"padding", {phoneGrid_.padding[0], phoneGrid_.padding[1], phoneGrid_.padding[2], phoneGrid_.padding[3]}}};
  if (v)
    for (const char* key : {"columns", "cellSize", "spacing", "padding"})
      if (v->contains(key)) grid[key] = (*v)[key];
  // At least one column, because the grid divides item indices by this number.
  g->columns = std::max(1, grid["columns"].is_number_integer() ? grid["columns"].get<int>() : phoneGrid_.columns);
  auto vec = [](const nlohmann::json& j, Vec2 def) {
    return j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()
               ? Vec2{j[0].get<float>(), j[1].get<float>()}
               : def;
  };
  g->cellSize = vec(grid["cellSize"], phoneGrid_.cellSize);
  g->spacing = vec(grid["spacing"], phoneGrid_.spacing);
  const auto& p = grid["padding"];
  if (p.is_array() && p.size() == 4)
    g->padding = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()};
  // Setting the same count again recomputes the content length and places and binds the cells for
  // the new metrics.
  if (g->ItemCount() > 0) g->SetItemCount(g->ItemCount());
}

}  // namespace eng
