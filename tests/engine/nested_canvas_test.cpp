// A canvas inside another one (a popup layer inside the scene) draws and takes touches once, in its own order.
#include <gtest/gtest.h>

#include "engine/backend/null/null_renderer.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {
struct Pressed : Component, IPointerDownHandler {
  int downs = 0;
  void OnPointerDown(PointerEvent&) override { ++downs; }
};

Node* Full(Node* parent, const std::string& name) {
  Node* n = parent->CreateChild(name);
  n->rect.anchorMin = {0, 0};
  n->rect.anchorMax = {1, 1};
  n->rect.sizeDelta = {0, 0};
  return n;
}
}  // namespace

TEST(NestedCanvas, DrawsOnceAboveItsParentCanvasAndIsPlacedByItsOwnScaler) {
  World world;
  Node* root = world.CreateRoot("scene");
  auto* outer = root->AddComponent<Canvas>();
  Node* screen = Full(root, "screen");
  screen->AddComponent<Image>();
  auto* screenPress = screen->AddComponent<Pressed>();
  Node* layer = root->CreateChild("layer");
  auto* inner = layer->AddComponent<Canvas>();
  inner->sortingOrder = 10;
  inner->matchWidthOrHeight = 1;  // a scale of its own on a wide screen
  Node* box = layer->CreateChild("box");
  box->rect.sizeDelta = {200, 100};
  box->AddComponent<Image>();
  auto* boxPress = box->AddComponent<Pressed>();
  auto* label = box->AddComponent<Text>();
  label->text = "layer";
  outer->SetScreen({1200, 1600});
  inner->SetScreen({1200, 1600});

  NullRenderer r;
  std::vector<std::string> texts;
  DrawUI(&r, &texts);
  EXPECT_EQ(texts, std::vector<std::string>{"layer"});
  EXPECT_EQ(r.shapes, 2);  // the screen and the box, each once

  // Height match on 1200 x 1600: 1600 / 1920 of a pixel per unit, the box centred.
  Rect b = ScreenBounds(box);
  EXPECT_NEAR(b.w, 200 * 1600.0f / 1920.0f, 0.01f);
  EXPECT_NEAR(b.Center().x, 600, 0.01f);

  PointerSystem p;
  p.Down({600, 800});
  p.Up({600, 800});
  EXPECT_EQ(boxPress->downs, 1);
  EXPECT_EQ(screenPress->downs, 0);
  p.Down({50, 50});
  EXPECT_EQ(screenPress->downs, 1);
}
