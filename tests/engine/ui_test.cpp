/*
 * Drives the UI code without a renderer: touches are fed to a PointerSystem by hand and node trees
 * are built in code or from JSON. Components append "verb node" strings to a vector owned by the
 * test, so a whole gesture can be compared with one expected list, order included. Boxes are
 * placed in top-left pixels, the same coordinates the touches use, so a touch can be checked
 * against a box by eye. The canvas, layout and draw tests read the resulting sizes, components and
 * texts directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {
struct Recorder : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerEnterHandler,
                  IPointerExitHandler,
                  IPointerClickHandler {
  // Borrowed from the test. The handlers use it without a null check, so a component that is to
  // receive events needs the constructor that takes a log.
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  Recorder() : log(nullptr) {}
  void OnPointerDown(PointerEvent&) override { log->push_back("down " + node->name); }
  void OnPointerUp(PointerEvent&) override { log->push_back("up " + node->name); }
  void OnPointerEnter(PointerEvent&) override { log->push_back("enter " + node->name); }
  void OnPointerExit(PointerEvent&) override { log->push_back("exit " + node->name); }
  void OnPointerClick(PointerEvent&) override { log->push_back("click " + node->name); }
};
// Handles drags but no presses, so on a parent it shows a gesture passing from the pressed child
// to the object that drags.
struct Dragger : Component, IDragHandler {
  std::vector<std::string>* log;
  explicit Dragger(std::vector<std::string>* l) : log(l) {}
  void OnBeginDrag(PointerEvent&) override { log->push_back("begin " + node->name); }
  // Not logged, so the expected lists do not depend on how many moves a drag is made of.
  void OnDrag(PointerEvent&) override {}
  void OnEndDrag(PointerEvent&) override { log->push_back("end " + node->name); }
};

// A 1080 x 1920 canvas with boxes placed in top-left pixel coordinates.
struct Scene {
  World world;
  Node* root;
  Canvas* canvas;
  Scene() {
    root = world.CreateRoot("canvas");
    canvas = root->AddComponent<Canvas>();
    canvas->SetScreen({1080, 1920});
  }
  Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h) {
    Node* n = parent->CreateChild(name);
    // Anchor and pivot both sit at the top-left corner, which makes x and y the distance from the
    // parent's corner to the box's own. The rect's y axis points up, hence the minus below: a box
    // at y = 100 gets -100.
    n->rect.anchorMin = n->rect.anchorMax = {0, 1};
    n->rect.pivot = {0, 1};
    n->rect.anchoredPosition = {x, -y};
    n->rect.sizeDelta = {w, h};
    // The Image is what a touch can hit; the tests switch its raycastTarget off to let touches
    // through.
    n->AddComponent<Image>();
    return n;
  }
};
}  // namespace

TEST(Pointer, TopMostGraphicTakesTheTouchAndGroupsCanLetItThrough) {
  Scene s;
  std::vector<std::string> log;
  Node* under = s.Box(s.root, "under", 0, 0, 500, 500);
  // Spans 100 to 300 on both axes, so the touch at (150, 150) lies in both boxes. Being the later
  // sibling, this one is on top.
  Node* over = s.Box(s.root, "over", 100, 100, 200, 200);
  under->AddComponent<Recorder>(&log);
  over->AddComponent<Recorder>(&log);
  PointerSystem p;
  p.Down({150, 150});
  p.Up({150, 150});
  // Siblings: only the top one sees the finger.
  EXPECT_EQ(log, (std::vector<std::string>{"enter over", "down over", "up over", "click over", "exit over"}));
  log.clear();
  auto* g = over->AddComponent<CanvasGroup>();
  g->blocksRaycasts = false;
  p.Down({150, 150});
  p.Up({150, 150});
  // Entry 0 is the enter, so the press is entry 1.
  EXPECT_EQ(log[1], "down under");
  // A graphic that takes no touches lets them through as well.
  g->blocksRaycasts = true;
  // The group blocks again by now, so only the image's own flag can be what lets the touch
  // through.
  over->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(PointerSystem::Raycast({150, 150}), under);
}

TEST(Pointer, ClickNeedsTheReleaseOverThePressedObjectAndEnterExitFollowTheFinger) {
  Scene s;
  std::vector<std::string> log;
  Node* a = s.Box(s.root, "a", 0, 0, 100, 100);
  Node* b = s.Box(s.root, "b", 200, 0, 100, 100);
  a->AddComponent<Recorder>(&log);
  b->AddComponent<Recorder>(&log);
  PointerSystem p;
  p.Down({50, 50});
  // Box b covers x from 200 to 300, so this one move leaves a and enters b.
  p.Move({250, 50});
  p.Up({250, 50});
  // The release still goes to a, which took the press, but there is no click since the finger is
  // over b. The closing exit goes to b, the box last entered.
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "down a", "exit a", "enter b", "up a", "exit b"}));
}

TEST(Pointer, DragStartingOnAnotherObjectCancelsThePress) {
  Scene s;
  std::vector<std::string> log;
  Node* list = s.Box(s.root, "list", 0, 0, 1000, 1000);
  list->AddComponent<Dragger>(&log);
  Node* cell = s.Box(list, "cell", 0, 0, 200, 200);
  cell->AddComponent<Recorder>(&log);
  PointerSystem p;
  p.Down({50, 50});
  p.Move({55, 52});   // under the threshold: still a press
  // Still inside the 200 x 200 cell, so the lost click is due to the drag and not to leaving the
  // cell. The cell gets its "up" before the list gets "begin", and its exit only when the finger
  // lifts.
  p.Move({50, 150});  // a drag of the list
  p.Up({50, 150});
  EXPECT_EQ(log,
            (std::vector<std::string>{"enter cell", "down cell", "up cell", "begin list", "end list", "exit cell"}));
}

TEST(Pointer, ButtonObeysGroupInteractable) {
  Scene s;
  Node* btn = s.Box(s.root, "btn", 0, 0, 100, 100);
  int clicks = 0;
  auto* b = btn->AddComponent<Button>();
  b->AddListener([&] { ++clicks; });
  PointerSystem p;
  p.Down({10, 10});
  p.Up({10, 10});
  EXPECT_EQ(clicks, 1);
  // Set on the root and not on the button: the flag reaches down to everything below the group.
  s.root->AddComponent<CanvasGroup>()->interactable = false;
  p.Down({10, 10});
  p.Up({10, 10});
  EXPECT_EQ(clicks, 1);
}

TEST(Canvas, ScalerMatchesWidthOrHeight) {
  EXPECT_FLOAT_EQ(CanvasScaleFor({1080, 1920}, {1080, 1920}, 1), 1);
  // A match of 0 goes by width alone: 540 / 1080 = 0.5.
  EXPECT_FLOAT_EQ(CanvasScaleFor({540, 960}, {1080, 1920}, 0), 0.5f);
  // The extra height is ignored when width is matched; by height the scale would be 2340 / 1920,
  // about 1.22.
  EXPECT_FLOAT_EQ(CanvasScaleFor({1080, 2340}, {1080, 1920}, 0), 1);
  Scene s;
  s.canvas->matchWidthOrHeight = 0;
  s.canvas->SetScreen({1080, 2340});
  EXPECT_FLOAT_EQ(s.root->RectSize().y, 2340);
  // The canvas origin is the middle of the screen: 1080 / 2 = 540 and 2340 / 2 = 1170.
  Vec2 px = s.canvas->CanvasToScreen({0, 0});
  EXPECT_FLOAT_EQ(px.x, 540);
  EXPECT_FLOAT_EQ(px.y, 1170);
}

TEST(Layout, BuildsTreesWithComponentsAndCopiesFromTheData) {
  World w;
  auto data = nlohmann::json::parse(R"({
    "name": "panel", "rect": {"stretch": true},
    "components": [{"type": "CanvasGroup", "alpha": 0.5}],
    "children": [
      {"name": "title", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "size": [600, 100], "pos": [0, -20]},
       "components": [{"type": "Text", "text": "Hello", "fontSize": 60, "color": "#FF000080"}]},
      {"name": "hidden", "active": false, "components": [{"type": "Text", "text": "secret"}]},
      {"name": "bad", "components": [{"type": "NoSuchType"}]}
    ]})");
  auto tree = BuildNode(data);
  // The world takes the tree over, so from here on it is reached through the returned pointer.
  Node* root = w.AddRoot(std::move(tree));
  EXPECT_FLOAT_EQ(root->GetComponent<CanvasGroup>()->alpha, 0.5f);
  auto* t = root->Find("title")->GetComponent<Text>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, "Hello");
  // The last two hex digits are the alpha: 80 is 128 of 255.
  EXPECT_NEAR(t->color.a, 128 / 255.0f, 1e-6);
  EXPECT_FALSE(root->Find("hidden")->ActiveSelf());
  // An unknown component type costs only that component; its node is still built.
  EXPECT_NE(root->Find("bad"), nullptr);
  Node* copy = root->Find("title")->Instantiate(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<Text>()->text, "Hello");
  EXPECT_EQ(copy->rect.sizeDelta, (Vec2{600, 100}));
}

TEST(Draw, VisibleTextsInDrawOrderSkipHiddenAndTransparent) {
  Scene s;
  auto add = [&](Node* parent, const std::string& name, const std::string& text) {
    Node* n = parent->CreateChild(name);
    n->AddComponent<Text>()->text = text;
    return n;
  };
  add(s.root, "a", "first");
  Node* faded = s.root->CreateChild("faded");
  faded->AddComponent<CanvasGroup>()->alpha = 0;
  add(faded, "x", "invisible");
  add(s.root, "b", "second")->SetActive(false);
  add(s.root, "c", "third");
  std::vector<std::string> texts;
  // With no renderer the walk only collects the texts.
  DrawUI(nullptr, &texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "third"}));
}

TEST(Layout, MistypedMembersAreLeftOutNotThrown) {
  // Found by fuzzing: each of these threw out of the layout builder.
  World world;
  LogCapture log;
  // Each level mixes wrong types with good entries: an object as name, a string as flag, a number
  // among the components and a number as a type. The good entries must survive their bad
  // neighbours.
  nlohmann::json data = {{"name", {{"not", "a string"}}},
                         {"rect", {{"stretch", "yes"}}},
                         {"components", {7, {{"type", 3}}, {{"type", "Image"}}}},
                         {"children", {{{"name", 5}, {"include", "UI/Templates/WordBlock"}}, {{"name", "Fine"}}}}};
  std::unique_ptr<Node> n;
  ASSERT_NO_THROW(n = BuildNode(data));
  // The name a node gets when the data has no usable one.
  EXPECT_EQ(n->name, "Node");
  EXPECT_NE(n->GetComponent<Image>(), nullptr);
  ASSERT_EQ(n->ChildCount(), 2);
  EXPECT_EQ(n->Child(0)->name, "Node");
  EXPECT_GT(n->Child(0)->ChildCount(), 0);  // the included layout is built under it
  EXPECT_EQ(n->Child(1)->name, "Fine");
  EXPECT_TRUE(log.Contains("is not an object"));
}
