/*
 * Scrolls a content node behind a viewport and, for grids, shows long item lists with a small set
 * of reused cells. Drags and ticks both move the content's anchoredPosition, with CalculateOffset
 * telling how far a move would leave the bounds, and NotifyIfChanged reports the result to
 * listeners. The grid adds a step after each tick: UpdateCells works out which lines are in view,
 * frees the cells that left and binds cells for the items that came in. Callbacks may destroy the
 * view, so the loops that run them check a life token before touching members again.
 */
#include "engine/ui/scroll.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/time/clock.h"
#include "engine/core/log.h"

namespace eng {

namespace {

float& Axis(Vec2& v, int a) { return a == 0 ? v.x : v.y; }
float Axis(const Vec2& v, int a) { return a == 0 ? v.x : v.y; }
float Min(const Rect& r, int a) { return a == 0 ? r.x : r.y; }
float Size(const Rect& r, int a) { return a == 0 ? r.w : r.h; }
bool Same(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Axis-aligned bounds of a rect mapped by m.
Rect MapBounds(const Affine& m, const Rect& r) {
  // All four corners are mapped because under rotation any of them can become the extreme one.
  Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.w, r.y}), m.Apply({r.x, r.y + r.h}),
               m.Apply({r.x + r.w, r.y + r.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// How far past the edge a drag shows for `overStretching` units of pull.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  float s = overStretching < 0 ? -1.0f : 1.0f;
  // Grows ever more slowly and stays below viewSize: with a view of 100, a pull of 100 shows about
  // 35.5.
  return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * s;
}

// The critically damped spring that scroll views use to return inside their bounds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // Keeps the division below finite when the smoothing time is zero.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // When the step would pass the target, the value lands on it exactly and the velocity becomes
  // zero, so the spring does not swing past. dt must be above zero here, which Tick checks.
  if ((originalTo - current > 0) == (out > originalTo)) {
    out = originalTo;
    velocity = (out - originalTo) / dt;
  }
  return out;
}

Node* FindBelow(Node* self, const std::string& path, const char* what) {
  // An empty path means the node is not wanted and gives null silently, while a path that leads
  // nowhere is logged.
  if (path.empty()) return nullptr;
  Node* n = self->Find(path);
  if (!n) LogError(std::string("scroll view ") + self->Path() + ": no " + what + " node at '" + path + "'");
  return n;
}

Vec2 ReadVec2(const nlohmann::json& j, Vec2 def) {
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
    return {j[0].get<float>(), j[1].get<float>()};
  if (j.is_number()) return {j.get<float>(), j.get<float>()};
  LogError("scroll view: expected [x, y], got " + j.dump());
  return def;
}

}  // namespace

// ---- ScrollRect ------------------------------------------------------------

void ScrollRect::Deserialize(const nlohmann::json& d) {
  _contentPath = d.value("content", _contentPath);
  _viewportPath = d.value("viewport", _viewportPath);
  horizontal = d.value("horizontal", horizontal);
  vertical = d.value("vertical", vertical);
  if (d.contains("movementType")) {
    std::string m = d["movementType"].is_string() ? d["movementType"].get<std::string>() : "";
    if (m == "elastic") movementType = ScrollMovement::Elastic;
    else if (m == "clamped") movementType = ScrollMovement::Clamped;
    else if (m == "unrestricted") movementType = ScrollMovement::Unrestricted;
    else LogError("scroll view: unknown movementType '" + m + "'");
  }
  elasticity = d.value("elasticity", elasticity);
  inertia = d.value("inertia", inertia);
  decelerationRate = Clamp01(d.value("decelerationRate", decelerationRate));
}

void ScrollRect::Awake() {
  // A node already assigned from code is kept, and the path is used only when there is none.
  if (!content) content = FindBelow(node, _contentPath, "content");
  if (!viewport) viewport = FindBelow(node, _viewportPath, "viewport");
}

void ScrollRect::OnDisable() {
  _dragging = false;
  velocity = {0, 0};
}

void ScrollRect::Update(float dt) { Tick(UnscaledFrameDelta(dt)); }

Rect ScrollRect::ViewBounds() const { return View()->LocalRect(); }

Rect ScrollRect::ContentBounds() const {
  if (!content) return {};
  Rect view = ViewBounds();
  // Takes the content's rect through world space into the view's local space, so that both bounds
  // can be compared directly.
  Rect b = MapBounds(View()->LocalToWorld().Inverse() * content->LocalToWorld(), content->LocalRect());
  // Content smaller than the view is treated as view-sized, grown away from its pivot,
  // so it rests against the pivot's side and cannot scroll.
  Vec2 centre = b.Center(), size{b.w, b.h};
  Vec2 excess{view.w - size.x, view.h - size.y};
  // View width 100, content from 0 to 60, pivot x 0: the excess is 40 and the centre moves from 30
  // to 50, so the bounds become 0 to 100 and the left edge stays put.
  if (excess.x > 0) {
    centre.x -= excess.x * (content->rect.pivot.x - 0.5f);
    size.x = view.w;
  }
  if (excess.y > 0) {
    centre.y -= excess.y * (content->rect.pivot.y - 0.5f);
    size.y = view.h;
  }
  return {centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
}

// Returns the correction that brings the content back over the view after a move by delta. With a
// view of 0 to 100 and content of 0 to 300, a delta of 20 uncovers the left side and gives -20,
// while -220 uncovers the right side and gives 20. ContentBounds is at least as large as the view,
// so both sides of an axis cannot be uncovered at once. The 0.001 tolerance keeps rounding noise
// from counting as a pull.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset{0, 0};
  if (movementType == ScrollMovement::Unrestricted || !content) return offset;
  Rect view = ViewBounds(), c = ContentBounds();
  if (horizontal) {
    float minOffset = view.x - (c.x + delta.x);
    float maxOffset = (view.x + view.w) - (c.x + c.w + delta.x);
    if (minOffset < -0.001f) offset.x = minOffset;
    else if (maxOffset > 0.001f) offset.x = maxOffset;
  }
  if (vertical) {
    float minOffset = view.y - (c.y + delta.y);
    float maxOffset = (view.y + view.h) - (c.y + c.h + delta.y);
    if (maxOffset > 0.001f) offset.y = maxOffset;
    else if (minOffset < -0.001f) offset.y = minOffset;
  }
  return offset;
}

Vec2 ScrollRect::ScreenToViewport(Vec2 px) const {
  const Node* root = node;
  while (root->Parent()) root = root->Parent();
  // The canvas is looked for on the topmost node only. Without one, the pixel position is used as
  // the world position.
  auto* canvas = root->GetComponent<Canvas>();
  Vec2 world = canvas ? canvas->ScreenToCanvas(px) : px;
  return View()->LocalToWorld().Inverse().Apply(world);
}

void ScrollRect::SetContentAnchoredPosition(Vec2 p) {
  if (!content) return;
  Vec2 cur = content->rect.anchoredPosition;
  // A locked axis keeps its present coordinate, whatever the caller computed for it.
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  content->rect.anchoredPosition = p;
}

void ScrollRect::OnBeginDrag(PointerEvent& e) {
  if (!IsActiveAndEnabled() || !content) return;
  velocity = {0, 0};
  // The whole drag is measured from these two starting points. Adding up movement event by event
  // would feed the rubber band's damping back into the position.
  _pointerStart = ScreenToViewport(e.screenPos);
  _contentStart = content->rect.anchoredPosition;
  _dragging = true;
  // Copied so that a hook may change the list while it is being walked.
  auto hooks = onBeginDrag;
  for (auto& h : hooks) h(e);
}

void ScrollRect::OnDrag(PointerEvent& e) {
  if (!_dragging || !IsActiveAndEnabled() || !content) return;
  Vec2 delta = ScreenToViewport(e.screenPos) - _pointerStart;
  Vec2 pos = _contentStart + delta;
  // CalculateOffset measures from where the content is now, so it is given the difference to the
  // wanted position rather than the drag distance.
  Vec2 offset = CalculateOffset(pos - content->rect.anchoredPosition);
  pos = pos + offset;
  // Here pos already sits at the bound, and the damped part of the pull is put back. With an
  // offset of -100 and a view of 100, the content ends about 35.5 past its edge.
  if (movementType == ScrollMovement::Elastic) {
    Rect view = ViewBounds();
    if (offset.x != 0) pos.x -= RubberDelta(offset.x, view.w);
    if (offset.y != 0) pos.y -= RubberDelta(offset.y, view.h);
  }
  SetContentAnchoredPosition(pos);
  NotifyIfChanged();
}

void ScrollRect::OnEndDrag(PointerEvent& e) {
  // OnDisable clears the flag, so a drag cut short that way does not run the end hooks.
  if (!_dragging) return;
  _dragging = false;
  auto hooks = onEndDrag;
  for (auto& h : hooks) h(e);
}

void ScrollRect::Tick(float dt) {
  if (!content) return;
  // Without a previous position, the first velocity estimate would treat the content's whole
  // position as movement in one frame.
  if (!_hasPrev) {
    _prevPosition = content->rect.anchoredPosition;
    _hasPrev = true;
  }
  if (dt > 0) {
    Vec2 offset = CalculateOffset({0, 0});
    if (!_dragging && (offset.x != 0 || offset.y != 0 || velocity.x != 0 || velocity.y != 0)) {
      Vec2 pos = content->rect.anchoredPosition;
      for (int a = 0; a < 2; ++a) {
        float& v = Axis(velocity, a);
        // Each axis is handled by itself: one can spring back to its bound while the other still
        // glides.
        if (movementType == ScrollMovement::Elastic && Axis(offset, a) != 0) {
          float& p = Axis(pos, a);
          p = SmoothDamp(p, p + Axis(offset, a), v, elasticity, dt);
          if (std::fabs(v) < 1) v = 0;
        } else if (inertia) {
          // decelerationRate is the share of speed left after one second, independent of frame
          // rate: with 0.25, half the speed is left after 0.5 s.
          v *= std::pow(decelerationRate, dt);
          if (std::fabs(v) < 1) v = 0;
          Axis(pos, a) += v * dt;
        } else {
          v = 0;
        }
      }
      // The glide may have crossed the bound in this step, so the new position is corrected before
      // it is stored.
      if (movementType == ScrollMovement::Clamped) pos = pos + CalculateOffset(pos - content->rect.anchoredPosition);
      SetContentAnchoredPosition(pos);
    }
    if (_dragging && inertia) {
      Vec2 now = content->rect.anchoredPosition;
      Vec2 fresh = (now - _prevPosition) / dt;
      // Blends the measured speed in gradually, so one jerky frame does not decide the throw on
      // release. At dt = 0.02 the new value weighs 0.2, and from 0.1 s on it replaces the old one.
      velocity = Lerp(velocity, fresh, std::min(1.0f, dt * 10));
    }
  }
  if (!horizontal) velocity.x = 0;
  if (!vertical) velocity.y = 0;
  _prevPosition = content->rect.anchoredPosition;
  NotifyIfChanged();
}

void ScrollRect::NotifyIfChanged() {
  // A listener that scrolls the view ends up here again, and the flag stops the recursion. Its
  // change differs from the recorded state, so a later call reports it.
  if (!content || _notifying) return;
  Rect view = ViewBounds(), c = ContentBounds();
  Vec2 pos = content->rect.anchoredPosition;
  if (Same(view, _notifiedView) && Same(c, _notifiedContent) && pos == _notifiedPos) return;
  _notifiedView = view;
  _notifiedContent = c;
  _notifiedPos = pos;
  _notifying = true;
  auto life = LifeToken();
  OnContentMoved();
  Vec2 value = NormalizedPosition();
  auto listeners = onValueChanged;  // a listener may change the list
  for (auto& fn : listeners) {
    fn(value);
    // A listener may have destroyed this view, and then even resetting _notifying would write to
    // freed memory.
    if (life.expired()) return;
  }
  _notifying = false;
}

Vec2 ScrollRect::NormalizedPosition() const {
  if (!content) return {0, 0};
  Rect view = ViewBounds(), c = ContentBounds();
  Vec2 out;
  for (int a = 0; a < 2; ++a) {
    // The position is the hidden length before the view's min edge over the total hidden length.
    // Content from -100 to 200 with a view of 0 to 100 hides 200, of which 100 lies before the
    // view, giving 0.5. When nothing is hidden the division is avoided and the result is 0 or 1.
    float hidden = Size(c, a) - Size(view, a);
    Axis(out, a) = hidden <= 0.0001f ? (Min(view, a) > Min(c, a) ? 1.0f : 0.0f) : (Min(view, a) - Min(c, a)) / hidden;
  }
  return out;
}

void ScrollRect::SetAxisNormalized(int a, float v) {
  if (!content) return;
  Rect view = ViewBounds(), c = ContentBounds();
  float hidden = Size(c, a) - Size(view, a);
  // The inverse of NormalizedPosition: with a view starting at 0 and 200 hidden, v = 1 wants the
  // content to start at -200. The value is not clamped, so one outside 0 to 1 places the content
  // past its bound.
  float wantedMin = Min(view, a) - v * hidden;
  Vec2 pos = content->rect.anchoredPosition;
  float moved = Axis(pos, a) + wantedMin - Min(c, a);
  if (std::fabs(Axis(pos, a) - moved) > 0.01f) {
    Axis(pos, a) = moved;
    content->rect.anchoredPosition = pos;
  }
  Axis(velocity, a) = 0;
  NotifyIfChanged();
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
  SetAxisNormalized(0, p.x);
  SetAxisNormalized(1, p.y);
}

void ScrollRect::ScrollTo(Vec2 contentAnchoredPos) {
  if (!content) return;
  // Written directly, so this also moves an axis the user cannot scroll, and no bounds are applied
  // here.
  content->rect.anchoredPosition = contentAnchoredPos;
  StopMovement();
  NotifyIfChanged();
}

// ---- RecyclingGridView -----------------------------------------------------

void RecyclingGridView::Deserialize(const nlohmann::json& d) {
  ScrollRect::Deserialize(d);
  // A grid scrolls along one axis; naming only "horizontal" makes it a horizontal grid.
  if (d.contains("horizontal") && !d.contains("vertical")) vertical = !horizontal;
  _templatePath = d.value("template", _templatePath);
  // "rows" is read when "columns" is absent and means the same number: the items across the scroll
  // direction. It is kept at 1 or more because line counts and positions divide by it.
  columns = std::max(1, d.value("columns", d.value("rows", columns)));
  if (d.contains("cellSize")) cellSize = ReadVec2(d["cellSize"], cellSize);
  if (d.contains("spacing")) spacing = ReadVec2(d["spacing"], spacing);
  if (d.contains("padding")) {
    auto& p = d["padding"];
    if (p.is_array() && p.size() == 4 && std::all_of(p.begin(), p.end(), [](auto& x) { return x.is_number(); }))
      padding = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()};
    else if (p.is_number()) padding = {p.get<float>(), p.get<float>(), p.get<float>(), p.get<float>()};
    else LogError("grid view: padding is [left, right, top, bottom]");
  }
  margin = std::max(0.0f, d.value("margin", margin));
}

void RecyclingGridView::Awake() {
  ScrollRect::Awake();
  if (!cellTemplate) cellTemplate = FindBelow(node, _templatePath, "template");
  // The template is a pattern and not an item, so it stays hidden. Its copies are switched on when
  // they are bound.
  if (cellTemplate) cellTemplate->SetActive(false);
}

void RecyclingGridView::Tick(float dt) {
  ScrollRect::Tick(dt);
  // Runs after the scroll step so that the cells match the position the content has just reached.
  UpdateCells();
}

void RecyclingGridView::ResizeContent() {
  if (!content) return;
  // Rounds up, so a partly filled line counts: 10 items in 3 columns make 4 lines. With cells of
  // 50 and gaps of 10 they take 4 * 50 + 3 * 10 = 230, before padding.
  int lines = (_count + columns - 1) / columns;
  const bool v = VerticalGrid();
  int a = v ? 1 : 0;
  float cell = Axis(cellSize, a), gap = Axis(spacing, a);
  float length = lines > 0 ? lines * cell + (lines - 1) * gap : 0;
  length += v ? padding.top + padding.bottom : padding.left + padding.right;
  // sizeDelta is what the rect adds to its anchors' span.
  float span = content->Parent() ? Axis(content->Parent()->RectSize(), a) : 0;
  float anchors = Axis(content->rect.anchorMax, a) - Axis(content->rect.anchorMin, a);
  // Content stretched over a parent of 400 needs a sizeDelta of 200 to reach a length of 600. With
  // both anchors on one point, sizeDelta is the length itself.
  Axis(content->rect.sizeDelta, a) = length - anchors * span;
}

void RecyclingGridView::Place(Node* cell, int index) const {
  int line = index / columns, slot = index % columns;
  int col = VerticalGrid() ? slot : line;
  int row = VerticalGrid() ? line : slot;
  float left = padding.left + col * (cellSize.x + spacing.x);
  float top = padding.top + row * (cellSize.y + spacing.y);
  auto& r = cell->rect;
  r.anchorMin = r.anchorMax = {0, 1};  // the content's top-left corner
  // The anchored position refers to the cell's pivot, so the pivot's distance from the cell's
  // top-left corner is added. y grows upwards, which makes offsets down from the top negative.
  r.anchoredPosition = {left + r.pivot.x * cellSize.x, -top - (1 - r.pivot.y) * cellSize.y};
}

Node* RecyclingGridView::TakeCell() {
  // Released cells are reused before a new one is made. onCellCreated therefore runs once per
  // node, while onBindCell runs each time a node gets an item, and a reused cell still carries
  // what its previous item left in it.
  if (!_free.empty()) {
    Node* c = _free.back();
    _free.pop_back();
    return c;
  }
  if (!cellTemplate || !content) return nullptr;
  Node* c = cellTemplate->Instantiate(content);
  if (!c) return nullptr;
  ++_created;
  c->name = cellTemplate->name;
  c->rect.sizeDelta = cellSize;
  if (onCellCreated) onCellCreated(c);
  return c;
}

void RecyclingGridView::Bind(Node* cell, int index) {
  Place(cell, index);
  if (onBindCell) onBindCell(cell, index);
}

void RecyclingGridView::UpdateCells() {
  // A bind callback may call back into the grid. The flag keeps a nested call from changing the
  // cells while the loops below walk them.
  if (!content || _updating) return;
  _updating = true;
  const bool v = VerticalGrid();
  int lines = (_count + columns - 1) / columns;
  // The view's extent measured from the content's start edge, widened by the margin.
  Rect view = MapBounds(content->LocalToWorld().Inverse() * View()->LocalToWorld(), View()->LocalRect());
  Rect cr = content->LocalRect();
  float from, to, pad, cell, pitch;
  if (v) {
    // Distances in a vertical grid are measured down from the content's top edge, so that from and
    // to grow with the line number as they do in a horizontal grid.
    float top = cr.y + cr.h;
    from = top - (view.y + view.h);
    to = top - view.y;
    pad = padding.top;
    cell = cellSize.y;
    pitch = cellSize.y + spacing.y;
  } else {
    from = view.x - cr.x;
    to = view.x + view.w - cr.x;
    pad = padding.left;
    cell = cellSize.x;
    pitch = cellSize.x + spacing.x;
  }
  from -= margin;
  to += margin;
  int first = 0, last = -1;
  if (lines > 0 && pitch > 0) {
    // A line is in view when it ends after `from` and starts before `to`.
    first = std::max(0, static_cast<int>(std::floor((from - pad - cell) / pitch)) + 1);
    last = std::min(lines - 1, static_cast<int>(std::ceil((to - pad) / pitch)) - 1);
  }
  // The last line may be partly filled, so end is capped by the item count. With no line in view
  // the range is empty and all bound cells are released.
  int begin = first * columns, end = last >= first ? std::min(_count, (last + 1) * columns) : begin;

  // Releasing comes before binding, so the cells that just left the view can serve the items that
  // enter it.
  for (auto it = _bound.begin(); it != _bound.end();) {
    if (it->first < begin || it->first >= end) {
      it->second->SetActive(false);
      _free.push_back(it->second);
      it = _bound.erase(it);
    } else {
      ++it;
    }
  }
  auto life = LifeToken();
  for (int i = begin; i < end; ++i) {
    if (_bound.count(i)) continue;
    Node* c = TakeCell();
    if (!c) break;
    // Recorded, placed and activated before the callback, so that GetCellForItem and ItemIndexOf
    // already know the cell while it is being bound.
    _bound[i] = c;
    Place(c, i);
    c->SetActive(true);
    if (onBindCell) onBindCell(c, i);
    if (life.expired()) return;
  }
  _updating = false;
}

void RecyclingGridView::SetItemCount(int n) {
  // A negative count is treated as zero. Cells whose items no longer exist are released here,
  // before Refresh binds the remaining ones again.
  _count = std::max(0, n);
  ResizeContent();
  for (auto it = _bound.begin(); it != _bound.end();) {
    if (it->first >= _count) {
      it->second->SetActive(false);
      _free.push_back(it->second);
      it = _bound.erase(it);
    } else {
      ++it;
    }
  }
  Refresh();
}

void RecyclingGridView::Refresh() {
  // Remembers which cells were bound beforehand, so that those UpdateCells binds now do not get a
  // second callback.
  auto before = _bound;
  UpdateCells();
  // Cells bound just now by UpdateCells already saw the bind call.
  auto life = LifeToken();
  // Walks a copy, since a bind callback may change _bound.
  for (auto& [i, c] : std::map<int, Node*>(_bound)) {
    if (!before.count(i) || before[i] != c) continue;
    Bind(c, i);
    if (life.expired()) return;
  }
}

void RecyclingGridView::ScrollToItem(int index, float normalizedOffset) {
  if (!content || _count == 0) return;
  index = std::clamp(index, 0, _count - 1);
  const bool v = VerticalGrid();
  int line = index / columns;
  Rect view = ViewBounds();
  Rect cr = content->LocalRect();
  Rect inContent = MapBounds(content->LocalToWorld().Inverse() * View()->LocalToWorld(), View()->LocalRect());
  float viewLen = v ? view.h : view.w;
  float contentLen = v ? cr.h : cr.w;
  float cell = v ? cellSize.y : cellSize.x;
  float start = (v ? padding.top : padding.left) + line * (cell + (v ? spacing.y : spacing.x));
  // The offset places the item between the view's start edge (0) and its end edge (1). A line
  // starting at 300 with cells of 50, a view of 100 and an offset of 0.5 gives 275, which centres
  // it.
  float target = start - Clamp01(normalizedOffset) * (viewLen - cell);
  // Items near either end cannot reach the wanted place without showing space beyond the content,
  // so the target stops at the bounds.
  target = std::clamp(target, 0.0f, std::max(0.0f, contentLen - viewLen));
  Vec2 pos = content->rect.anchoredPosition;
  if (v) {
    float now = (cr.y + cr.h) - (inContent.y + inContent.h);
    // Scrolling further moves vertical content up and horizontal content left, hence the opposite
    // signs.
    pos.y += target - now;
  } else {
    float now = inContent.x - cr.x;
    pos.x -= target - now;
  }
  ScrollTo(pos);
}

Node* RecyclingGridView::GetCellForItem(int index) const {
  // Null means the item has no cell at present. Items within the margin outside the view do have
  // one.
  auto it = _bound.find(index);
  return it == _bound.end() ? nullptr : it->second;
}

int RecyclingGridView::ItemIndexOf(const Node* cell) const {
  for (auto& [i, c] : _bound)
    if (c == cell) return i;
  return -1;
}

}  // namespace eng
