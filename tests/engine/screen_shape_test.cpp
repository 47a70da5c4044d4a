// A node takes its tablet or landscape rect (and grid columns) by the shape of its canvas's screen, goes back
// to the layout's own on a phone, and keeps what its variant names when code moves it at show time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/ui/layout.h"
#include "engine/ui/screen_shape.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"

using namespace eng;

TEST(ScreenShape, ShapeByAspect) {
  struct Case {
    Vec2 px;
    ScreenShape::Shape shape;
  };
  for (auto [px, shape] :
       {Case{{1080, 1920}, ScreenShape::Shape::Phone}, Case{{1080, 2340}, ScreenShape::Shape::Phone},
        Case{{1200, 1600}, ScreenShape::Shape::Tablet}, Case{{2048, 2048}, ScreenShape::Shape::Tablet},
        Case{{1920, 1080}, ScreenShape::Shape::Landscape}, Case{{0, 0}, ScreenShape::Shape::Phone}})
    EXPECT_EQ(ScreenShape::ShapeOf(px), shape) << px.x << "x" << px.y;
}

TEST(ScreenShape, RectAndColumnsFollowTheScreen) {
  World world;
  Node* root = world.CreateRoot("canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetScreen({1080, 1920});
  Node* grid = BuildUnder(nlohmann::json::parse(R"({
    "name": "grid", "rect": {"anchor": [0.5, 1], "pos": [0, -100], "size": [1080, 600]},
    "components": [
      {"type": "ScreenShape", "tablet": {"columns": 4},
       "landscape": {"rect": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "size": [0, 0]}, "columns": 8}},
      {"type": "RecyclingGridView", "content": "content", "columns": 3, "cellSize": [300, 300]}],
    "children": [{"name": "content", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "size": [1080, 0]}}]})"),
                          root);
  auto* shape = grid->GetComponent<ScreenShape>();
  auto* view = grid->GetComponent<RecyclingGridView>();
  ASSERT_TRUE(shape && view);
  view->SetItemCount(20);
  Node* content = grid->Find("content");

  shape->Update(0);
  EXPECT_EQ(view->columns, 3);
  EXPECT_EQ(grid->rect.sizeDelta, Vec2(1080, 600));
  float phoneHeight = content->RectSize().y;

  canvas->SetScreen({1200, 1600});
  shape->Update(0);
  EXPECT_EQ(view->columns, 4);
  EXPECT_EQ(grid->rect.anchorMin, Vec2(0.5f, 1)) << "a variant without a rect keeps the layout's";
  EXPECT_LT(content->RectSize().y, phoneHeight) << "the content is laid out again for four columns";

  canvas->SetScreen({1920, 1080});
  shape->Update(0);
  EXPECT_EQ(view->columns, 8);
  EXPECT_EQ(grid->rect.anchorMax, Vec2(0.5f, 1));
  EXPECT_EQ(grid->rect.anchoredPosition, Vec2(0, -100)) << "what the variant leaves out stays the layout's";
  // Code that sizes the node when its screen shows does not undo the landscape rect; it may move what the
  // variant does not name.
  grid->rect.sizeDelta = {0, 870};
  grid->rect.anchoredPosition = {0, -50};
  shape->Update(0);
  EXPECT_EQ(grid->rect.sizeDelta, Vec2(0, 0));
  EXPECT_EQ(grid->rect.anchoredPosition, Vec2(0, -50));

  canvas->SetScreen({1080, 2340});
  shape->Update(0);
  EXPECT_EQ(view->columns, 3);
  EXPECT_EQ(grid->rect.sizeDelta, Vec2(1080, 600));
  EXPECT_EQ(grid->rect.anchorMin, Vec2(0.5f, 1));
}
