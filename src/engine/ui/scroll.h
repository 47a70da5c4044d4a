#pragma once
// Scroll views: ScrollRect moves a content node inside a viewport by drags,
// with inertia and elastic or clamped edges (the familiar ScrollRect rules:
// content smaller than the viewport cannot scroll, normalized position 0 is
// the left / bottom edge, 1 the right / top). RecyclingGridView lays items out
// in a grid on the content and keeps cells only for the items in view, binding
// reused cells to new item indices while the content moves.
//
// The content is expected to be a child of the viewport without rotation or
// scale, so moving its anchored position moves it by as many viewport units.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/ui.h"

namespace eng {

enum class ScrollMovement { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component, public IDragHandler {
public:
  ScrollRect() { wantUpdate = true; }
  const char* TypeName() const override { return "ScrollRect"; }
  // {"content": "Viewport/Content", "viewport": "Viewport", "horizontal": false, "vertical": true,
  //  "movementType": "elastic"|"clamped"|"unrestricted", "elasticity": 0.1, "inertia": true,
  //  "decelerationRate": 0.135}; node paths are below this node, the viewport defaults to it.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDisable() override;
  // Real time, so lists keep moving while the game time is stopped.
  void Update(float dt) override;
  void OnBeginDrag(PointerEvent& e) override;
  void OnDrag(PointerEvent& e) override;
  void OnEndDrag(PointerEvent& e) override;

  Node* content = nullptr;
  Node* viewport = nullptr;  // none: this node
  bool horizontal = true;
  bool vertical = true;
  ScrollMovement movementType = ScrollMovement::Elastic;
  float elasticity = 0.1f;  // seconds to spring back
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  Vec2 velocity{0, 0};              // content units per second

  // Called with the normalized position whenever the content or its bounds moved.
  std::vector<std::function<void(Vec2)>> onValueChanged;
  // Drag notifications for code that works with the drags (carousels that snap).
  std::vector<std::function<void(PointerEvent&)>> onBeginDrag, onEndDrag;

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 p);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float v) { SetAxisNormalized(0, v); }
  void SetVerticalNormalizedPosition(float v) { SetAxisNormalized(1, v); }
  // Puts the content at an anchored position (no clamping) and stops it.
  void ScrollTo(Vec2 contentAnchoredPos);
  void StopMovement() { velocity = {0, 0}; }
  bool IsDragging() const { return _dragging; }

  // One frame of `dt` seconds: inertia, springs, value-changed (Update calls it).
  virtual void Tick(float dt);

  // Bounds in viewport space: the viewport's rect, and the content's rect made
  // at least as large as the viewport (grown away from the content's pivot).
  Rect ViewBounds() const;
  Rect ContentBounds() const;

protected:
  // After the content moved or its bounds changed (value-changed time).
  virtual void OnContentMoved() {}
  void NotifyIfChanged();
  void SetContentAnchoredPosition(Vec2 p);
  void SetAxisNormalized(int axis, float v);
  Vec2 CalculateOffset(Vec2 delta) const;
  Vec2 ScreenToViewport(Vec2 screenPx) const;
  Node* View() const { return viewport ? viewport : node; }

  std::string _contentPath, _viewportPath;
  bool _dragging = false;
  Vec2 _pointerStart, _contentStart;
  Vec2 _prevPosition;  // content position at the last tick, for the drag velocity
  bool _hasPrev = false;
  Rect _notifiedView, _notifiedContent;
  Vec2 _notifiedPos;
  bool _notifying = false;
};

// A scrolling grid of cells copied from a template node. Vertical grids fill
// rows of `columns` cells from the top; horizontal ones fill columns of
// `columns` cells from the left. Only the cells of items within the viewport
// (plus `margin`) exist; others go back to a free list and are bound again.
class RecyclingGridView : public ScrollRect {
public:
  RecyclingGridView() { horizontal = false; }
  const char* TypeName() const override { return "RecyclingGridView"; }
  // ScrollRect fields plus {"template": "Viewport/Content/Cell", "columns": 5,
  //  "cellSize": [w, h], "spacing": [x, y], "padding": [left, right, top, bottom], "margin": 100}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void Tick(float dt) override;

  Node* cellTemplate = nullptr;  // kept inactive; copies become the cells
  int columns = 1;
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
  } padding;
  float margin = 0;  // distance beyond the viewport whose cells are kept too

  // A cell was (re)bound to an item index.
  std::function<void(Node* cell, int index)> onBindCell;
  // A cell was made from the template (once per cell; collect its views here).
  std::function<void(Node* cell)> onCellCreated;

  // Sets the number of items, resizes the content and binds every visible cell again.
  void SetItemCount(int n);
  int ItemCount() const { return _count; }
  // Binds every visible cell again (the data behind the items changed).
  void Refresh();
  // Scrolls so the item sits at `normalizedOffset` of the free viewport room
  // (0: at the start edge, 1: at the far edge, 0.5: centred), within the content.
  void ScrollToItem(int index, float normalizedOffset = 0);
  Node* GetCellForItem(int index) const;
  int ItemIndexOf(const Node* cell) const;  // -1 when the cell is not bound
  int BoundCellCount() const { return static_cast<int>(_bound.size()); }
  int CreatedCellCount() const { return _created; }
  // Places cells for the items in view now (normally done every frame).
  void UpdateCells();

protected:
  void OnContentMoved() override { UpdateCells(); }

private:
  bool VerticalGrid() const { return vertical || !horizontal; }
  void ResizeContent();
  void Place(Node* cell, int index) const;
  Node* TakeCell();
  void Bind(Node* cell, int index);

  std::string _templatePath;
  int _count = 0;
  int _created = 0;
  std::map<int, Node*> _bound;  // item index -> cell
  std::vector<Node*> _free;
  bool _updating = false;
};

}  // namespace eng
