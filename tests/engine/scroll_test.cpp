/*
 * Checks dragging, inertia, springing back and scroll positions of ScrollRect, then the reuse of
 * cells in RecyclingGridView, which scrolls the same way. List and Grid each build a canvas with
 * one view from JSON, and the tests drive it by drag events, by ScrollTo or through PointerSystem.
 * Time moves only when a test calls Tick, so inertia, springs and the clamp after a shrink do
 * nothing in between. Grid records each bind and creation through callbacks, and tests compare
 * those records with index ranges worked out from the cell size.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"

using namespace eng;
using J = nlohmann::json;

namespace {

// A 1080 x 1920 canvas (one canvas unit a pixel) with a 400 x 400 list in its middle.
struct List {
  World world;
  Node* root;
  Node* view;
  Node* content;
  ScrollRect* sr;
  // The default 1000 high content in a 400 high view leaves 600 to scroll, the number behind most
  // positions below. `scrollFields` must not set the type, content or horizontal fields, which are
  // overwritten.
  explicit List(const nlohmann::json& scrollFields, float contentHeight = 1000) {
    RegisterEngineAnimComponents();
    root = world.CreateRoot("canvas");
    root->AddComponent<Canvas>()->SetScreen({1080, 1920});
    nlohmann::json f = scrollFields;
    f["type"] = "ScrollRect";
    f["content"] = "Content";
    f["horizontal"] = false;
    // The content hangs from the view's top edge by its own top edge, so y is 0 at the top and
    // grows as the list scrolls down.
    view = BuildUnder(
        {{"name", "List"},
         {"rect", {{"size", {400, 400}}}},
         {"components", {{{"type", "Image"}}, f}},
         {"children",
          {{{"name", "Content"},
            {"rect", {{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}, {"size", {0, contentHeight}}}},
            {"children",
             {{{"name", "Item"},
               {"rect", {{"anchor", {0.5, 1}}, {"pivot", {0.5, 1}}, {"size", {100, 100}}}},
               {"components", {{{"type", "Button"}}, {{"type", "Image"}}}}}}}}}}},
        root);
    sr = view->GetComponent<ScrollRect>();
    content = view->Find("Content");
  }
  float Y() const { return content->rect.anchoredPosition.y; }
  // Drags by `dy` window pixels (positive: the finger moves up), over `frames` frames of 1/60 s.
  void Drag(float dy, int frames = 1, bool release = true) {
    PointerEvent e;
    e.screenPos = {540, 960};
    sr->OnBeginDrag(e);
    for (int i = 1; i <= frames; ++i) {
      // Window y grows downwards, so moving the finger up lowers it. Each position is worked out
      // from the start, not added up, so the last one is exactly `dy` away: 100 over 5 frames
      // gives 940, 920, 900, 880 and 860.
      e.screenPos.y = 960 - dy * static_cast<float>(i) / static_cast<float>(frames);
      sr->OnDrag(e);
      // Ticking while the finger is down lets the list work out a velocity for the release.
      sr->Tick(1.0f / 60);
    }
    // Without a release the drag stays open, so a test can read the pulled position before it
    // springs back.
    if (release) sr->OnEndDrag(e);
  }
};

}  // namespace

TEST(ScrollRect, ClampedContentStopsAtItsEdges) {
  List l(J{{"movementType", "clamped"}});
  ASSERT_EQ(l.sr->content, l.content);
  EXPECT_FLOAT_EQ(l.sr->VerticalNormalizedPosition(), 1);  // at the top
  // The finger moves down while the list is at its top, so nothing may move.
  l.Drag(-200);
  EXPECT_FLOAT_EQ(l.Y(), 0);
  l.Drag(150);
  EXPECT_FLOAT_EQ(l.Y(), 150);
  // 150 + 800 would be 950, so the content stops at its end, 600. No Tick follows the release, so
  // inertia plays no part.
  l.Drag(800);
  EXPECT_FLOAT_EQ(l.Y(), 600);
  EXPECT_FLOAT_EQ(l.sr->VerticalNormalizedPosition(), 0);
  EXPECT_FLOAT_EQ(l.content->rect.anchoredPosition.x, 0);  // the other axis is off
}

TEST(ScrollRect, ElasticPullGivesLessThanTheFingerAndSpringsBack) {
  List l(J{{"movementType", "elastic"}, {"elasticity", 0.1}});
  l.Drag(-200, 1, false);
  float pulled = l.Y();
  // The content follows the finger past the edge, but by less than the full 200.
  EXPECT_LT(pulled, -50);
  EXPECT_GT(pulled, -200);
  PointerEvent e;
  l.sr->OnEndDrag(e);
  float last = pulled;
  // One second of frames from a negative y up to 0; each frame may only come closer.
  for (int i = 0; i < 60; ++i) {
    l.sr->Tick(1.0f / 60);
    EXPECT_GE(l.Y(), last - 1e-4f);  // straight back, no overshoot
    EXPECT_LE(l.Y(), 1e-3f);
    last = l.Y();
  }
  EXPECT_NEAR(l.Y(), 0, 0.5f);
}

TEST(ScrollRect, InertiaCarriesTheContentOnAndDies) {
  List l(J{{"movementType", "clamped"}, {"inertia", true}, {"decelerationRate", 0.135}});
  l.Drag(100, 5);  // 20 units a frame: a fast flick
  EXPECT_FLOAT_EQ(l.Y(), 100);
  // The finger moved at 20 * 60 = 1200 units a second. The bound is loose, to leave room for
  // smoothing.
  EXPECT_GT(l.sr->velocity.y, 300);
  float prev = l.Y(), prevStep = 1e9f;
  // The step stays above 0 only while the content is short of its end at 600, so the flick must be
  // too weak to get there in these 30 frames.
  for (int i = 0; i < 30; ++i) {
    l.sr->Tick(1.0f / 60);
    float step = l.Y() - prev;
    EXPECT_GT(step, 0);
    EXPECT_LE(step, prevStep + 1e-3f);  // slowing down
    prev = l.Y();
    prevStep = step;
  }
  for (int i = 0; i < 600; ++i) l.sr->Tick(1.0f / 60);
  // Ten seconds on, the velocity is exactly 0 and not just small, so the list really comes to
  // rest.
  EXPECT_EQ(l.sr->velocity.y, 0);
  EXPECT_LE(l.Y(), 600);
  float rest = l.Y();
  l.sr->Tick(1.0f / 60);
  EXPECT_FLOAT_EQ(l.Y(), rest);

  // With inertia off the content stays where the finger left it.
  List still(J{{"movementType", "clamped"}, {"inertia", false}});
  still.Drag(100, 5);
  still.sr->Tick(1.0f / 60);
  EXPECT_FLOAT_EQ(still.Y(), 100);
  // A flick that runs into the clamped end stops there.
  List fast(J{{"movementType", "clamped"}});
  fast.Drag(500, 5);
  for (int i = 0; i < 120; ++i) fast.sr->Tick(1.0f / 60);
  EXPECT_FLOAT_EQ(fast.Y(), 600);
}

TEST(ScrollRect, NormalizedPositionScrollToAndValueChanged) {
  List l(J{{"movementType", "clamped"}});
  std::vector<Vec2> values;
  l.sr->onValueChanged.push_back([&](Vec2 v) { values.push_back(v); });
  // Lets any change left from the setup be reported, so the counts below start from zero.
  l.sr->Tick(1.0f / 60);
  values.clear();
  // Reported at once, without a Tick. Position 1 is the top, so 0.5 means (1 - 0.5) * 600 = 300.
  l.sr->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(l.Y(), 300);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_FLOAT_EQ(values[0].y, 0.5f);
  l.sr->ScrollTo({0, 150});
  // 1 - 150 / 600 = 0.75. This makes the second report.
  EXPECT_FLOAT_EQ(l.sr->VerticalNormalizedPosition(), 0.75f);
  // Code that moves the content directly is noticed on the next frame.
  l.content->rect.anchoredPosition.y = 600;
  l.sr->Tick(1.0f / 60);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_FLOAT_EQ(values.back().y, 0);
  l.sr->Tick(1.0f / 60);
  EXPECT_EQ(values.size(), 3u);  // nothing moved
}

TEST(ScrollRect, ContentShorterThanTheViewCannotScroll) {
  // 300 of content in a 400 view leaves nothing to scroll, and the range must not turn negative.
  List l(J{{"movementType", "clamped"}}, 300);
  l.Drag(100);
  EXPECT_FLOAT_EQ(l.Y(), 0);
  l.Drag(-100);
  EXPECT_FLOAT_EQ(l.Y(), 0);
  // An elastic list may still be pulled, but has to come back to its top.
  List e(J{{"movementType", "elastic"}}, 300);
  e.Drag(100);
  for (int i = 0; i < 120; ++i) e.sr->Tick(1.0f / 60);
  EXPECT_NEAR(e.Y(), 0, 0.5f);
}

TEST(ScrollRect, APointerDragMovesTheListAndCancelsTheClickUnderIt) {
  List l(J{{"movementType", "clamped"}});
  int clicks = 0, begins = 0, ends = 0;
  l.content->Find("Item")->GetComponent<Button>()->AddListener([&] { ++clicks; });
  l.sr->onBeginDrag.push_back([&](PointerEvent&) { ++begins; });
  l.sr->onEndDrag.push_back([&](PointerEvent&) { ++ends; });
  // The view's top edge is at 960 - 200 = 760, so the item covers y 760 to 860 and the press at
  // 800 lands on its button.
  PointerSystem p;
  // The item hangs from the middle of the list's top edge.
  p.Down({540, 800});
  p.Move({540, 780});  // the drag starts here
  p.Move({540, 700});
  p.Up({540, 700});
  // Movement counts from where the drag began, so 780 - 700 = 80, not the 100 from the press.
  EXPECT_FLOAT_EQ(l.Y(), 80);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(l.sr->IsDragging());
  // The item now covers 680 to 780, so 770 is on it and still inside the view.
  p.Down({540, 770});  // the item moved up with the content
  p.Up({540, 770});
  EXPECT_EQ(clicks, 1);  // a plain tap still clicks
}

// ---- recycling grid --------------------------------------------------------

namespace {

// A 500 x 400 grid view of 100 x 100 cells.
struct Grid {
  World world;
  Node* root;
  Node* content;
  RecyclingGridView* grid;
  // Pairs of item index and cell in the order of the calls. Tests clear it before the step they
  // want to look at.
  std::vector<std::pair<int, Node*>> binds;
  std::vector<Node*> created;
  explicit Grid(nlohmann::json fields = nlohmann::json::object(), bool horizontalGrid = false) {
    RegisterEngineAnimComponents();
    root = world.CreateRoot("canvas");
    root->AddComponent<Canvas>()->SetScreen({1080, 1920});
    fields["type"] = "RecyclingGridView";
    fields["content"] = "Content";
    fields["template"] = "Content/Cell";
    fields["cellSize"] = {100, 100};
    fields["movementType"] = "clamped";
    if (!fields.contains("columns")) fields["columns"] = 5;
    // The size starts at 0 because the grid sets the length itself from the item count.
    nlohmann::json contentRect = {{"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}, {"size", {0, 0}}};
    if (horizontalGrid) {
      fields["horizontal"] = true;
      // Hangs from the left edge, so scrolling to the right makes x negative.
      contentRect = {{"anchorMin", {0, 0}}, {"anchorMax", {0, 1}}, {"pivot", {0, 0.5}}, {"size", {0, 0}}};
    }
    Node* view = BuildUnder({{"name", "Grid"},
                             {"rect", {{"size", horizontalGrid ? nlohmann::json{400, 300} : nlohmann::json{500, 400}}}},
                             {"components", {{{"type", "Image"}}, fields}},
                             {"children",
                              {{{"name", "Content"},
                                {"rect", contentRect},
                                {"children", {{{"name", "Cell"}, {"components", {{{"type", "Image"}}}}}}}}}}},
                            root);
    grid = view->GetComponent<RecyclingGridView>();
    content = view->Find("Content");
    // Set before any item count, so no bind is missed. Both callbacks hold `this`, so a Grid must
    // stay where it was built.
    grid->onBindCell = [this](Node* c, int i) { binds.emplace_back(i, c); };
    grid->onCellCreated = [this](Node* c) { created.push_back(c); };
  }
  // Refresh binds every cell in use again, which shows what is bound now and not just what
  // changed. The record is emptied before and after, so read older binds before calling this.
  std::vector<int> BoundIndices() {
    binds.clear();
    grid->Refresh();
    std::vector<int> out;
    for (auto& [i, c] : binds) out.push_back(i);
    binds.clear();
    return out;
  }
  // `b` is left out: Range(0, 3) is 0, 1, 2.
  static std::vector<int> Range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i < b; ++i) v.push_back(i);
    return v;
  }
};

}  // namespace

TEST(RecyclingGridView, BindsOnlyTheVisibleCellsOnceAndPlacesThemInRows) {
  Grid g;
  EXPECT_FALSE(g.root->Find("Grid/Content/Cell")->ActiveSelf());  // the template stays hidden
  g.grid->SetItemCount(100);
  std::vector<int> order;
  for (auto& [i, c] : g.binds) order.push_back(i);
  EXPECT_EQ(order, Grid::Range(0, 20));  // four rows of five
  EXPECT_EQ(g.created.size(), 20u);
  // 100 items in rows of five make 20 rows of 100, though only 20 cells exist.
  EXPECT_FLOAT_EQ(g.content->RectSize().y, 2000);
  Node* seven = g.grid->GetCellForItem(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(g.grid->ItemIndexOf(seven), 7);
  EXPECT_TRUE(seven->ActiveSelf());
  // x is 2 * 100 + 50 and y is -(1 * 100 + 50).
  EXPECT_EQ(seven->rect.anchoredPosition, Vec2(250, -150));  // row 1, column 2, centre pivot
  EXPECT_EQ(seven->RectSize(), Vec2(100, 100));
  // Row 4 starts exactly at the bottom edge, 400, and so does not count as visible.
  EXPECT_EQ(g.grid->GetCellForItem(20), nullptr);
}

TEST(RecyclingGridView, ScrollingReusesCellsAndBindsTheRightIndicesAtTheEdges) {
  Grid g;
  g.grid->SetItemCount(100);
  g.binds.clear();
  // The view now covers 50 to 450, which cuts rows 0 and 4. The 20 cells already in place must not
  // be bound again.
  g.grid->ScrollTo({0, 50});  // row 4 comes into view at the bottom
  std::vector<int> order;
  for (auto& [i, c] : g.binds) order.push_back(i);
  EXPECT_EQ(order, Grid::Range(20, 25));
  EXPECT_EQ(g.grid->CreatedCellCount(), 25);

  // Taken now, because the lookup gives null once the row has left the view.
  std::vector<Node*> rowZero;
  for (int i = 0; i < 5; ++i) rowZero.push_back(g.grid->GetCellForItem(i));
  g.binds.clear();
  g.grid->ScrollTo({0, 100});  // row 0 now ends exactly at the top edge: out
  EXPECT_TRUE(g.binds.empty());
  EXPECT_EQ(g.grid->GetCellForItem(0), nullptr);
  EXPECT_EQ(g.grid->BoundCellCount(), 20);
  for (Node* c : rowZero) EXPECT_FALSE(c->ActiveSelf());

  // The view covers 150 to 550, rows 1 to 5. The five new items must take the hidden cells, so the
  // count of created cells stays at 25.
  g.grid->ScrollTo({0, 150});  // row 5 in: made from row 0's cells
  order.clear();
  for (auto& [i, c] : g.binds) {
    order.push_back(i);
    EXPECT_NE(std::find(rowZero.begin(), rowZero.end(), c), rowZero.end());
    EXPECT_TRUE(c->ActiveSelf());
  }
  EXPECT_EQ(order, Grid::Range(25, 30));
  EXPECT_EQ(g.grid->CreatedCellCount(), 25);

  // 2000 - 400 = 1600 is the furthest offset, with rows 16 to 19 in view.
  g.grid->ScrollTo({0, 1600});  // the bottom
  EXPECT_EQ(g.BoundIndices(), Grid::Range(80, 100));
  for (auto& [i, c] : g.binds) EXPECT_LT(i, 100);
  EXPECT_LE(g.grid->CreatedCellCount(), 25);
}

TEST(RecyclingGridView, ItemCountChangesAndAPartLastRow) {
  Grid g;
  // 97 items still need 20 rows, so 1600 is still the bottom, but the last row holds only 95 and
  // 96.
  g.grid->SetItemCount(97);
  g.grid->ScrollTo({0, 1600});
  EXPECT_EQ(g.BoundIndices(), Grid::Range(80, 97));
  g.binds.clear();
  // One row is left while the offset is still 1600, so rows worked out from the offset alone would
  // ask for items that are gone.
  g.grid->SetItemCount(3);  // the content shrinks under a scrolled view
  for (auto& [i, c] : g.binds) EXPECT_LT(i, 3);
  for (int i = 0; i < 5; ++i) g.grid->Tick(1.0f / 60);  // the clamp brings the content back
  EXPECT_FLOAT_EQ(g.content->rect.anchoredPosition.y, 0);
  EXPECT_EQ(g.BoundIndices(), Grid::Range(0, 3));
  // The cells are let go at once, with no Tick.
  g.grid->SetItemCount(0);
  EXPECT_EQ(g.grid->BoundCellCount(), 0);
  g.binds.clear();
  g.grid->Refresh();
  EXPECT_TRUE(g.binds.empty());
}

TEST(RecyclingGridView, ScrollToItemPlacesTheRowWithinTheContent) {
  Grid g;
  g.grid->SetItemCount(100);
  struct Case {
    int item;
    float offset, y;
  };
  // Item 57 is in row 11, at 1100. Offset 0 puts it at the top of the view, 1 at the bottom: 1100
  // - (400 - 100) = 800. Row 19 would want 1900 and is held at 1600; a negative item goes to the
  // top.
  const Case cases[] = {{57, 0, 1100}, {57, 1, 800}, {57, 0.5f, 950}, {99, 0, 1600}, {0, 1, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    g.grid->ScrollToItem(c.item, c.offset);
    EXPECT_FLOAT_EQ(g.content->rect.anchoredPosition.y, c.y) << c.item << " " << c.offset;
  }
  g.grid->ScrollToItem(57, 0);
  EXPECT_NE(g.grid->GetCellForItem(57), nullptr);
  // Item 54 ends row 10, whose lower edge is exactly at the top of the view.
  EXPECT_EQ(g.grid->GetCellForItem(54), nullptr);
}

TEST(RecyclingGridView, MarginKeepsCellsBeyondTheView) {
  Grid g(J{{"margin", 100}});
  g.grid->SetItemCount(100);
  // The margin stretches the range from 400 to 500, which adds row 4. At the top there is nothing
  // above to add.
  EXPECT_EQ(g.grid->BoundCellCount(), 25);
}

TEST(RecyclingGridView, HorizontalGridsFillColumnsFromTheLeft) {
  // Here `columns` is the number of cells stacked in one column, so 30 items make ten columns,
  // 1000 wide, and four of them fit in view.
  Grid g(J{{"columns", 3}}, true);
  g.grid->SetItemCount(30);
  EXPECT_FLOAT_EQ(g.content->RectSize().x, 1000);
  EXPECT_EQ(g.BoundIndices(), Grid::Range(0, 12));
  Node* four = g.grid->GetCellForItem(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->rect.anchoredPosition, Vec2(150, -150));  // column 1, row 1
  // The view covers 150 to 550, columns 1 to 5, so items 3 to 17.
  g.grid->ScrollTo({-150, 0});
  EXPECT_EQ(g.BoundIndices(), Grid::Range(3, 18));
  // 150 / (1000 - 400) = 0.25. This axis starts from 0 at the left, while the vertical one starts
  // from 1 at the top.
  EXPECT_FLOAT_EQ(g.grid->HorizontalNormalizedPosition(), 0.25f);
}
