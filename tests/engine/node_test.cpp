/*
 * Checks the node tree and the World that owns it: activation, deferred destruction, lookups, rect
 * placement, and the lists from which components get their updates. Small components write each
 * callback into a shared log, and the tests compare that log with the exact order expected. Setup
 * also fires callbacks, so a test clears the log before the step it is about. Destroyed nodes stay
 * in the tree until Flush, though they are disabled and hidden from Find at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/node.h"

using namespace eng;

namespace {
// Logs the lifetime callbacks with the node's name and leaves out updates, for which it never
// asks.
struct Probe : Component {
  std::vector<std::string>* log;
  explicit Probe(std::vector<std::string>* l) : log(l) {}
  void Awake() override { log->push_back("awake " + node->name); }
  void OnEnable() override { log->push_back("enable " + node->name); }
  void OnDisable() override { log->push_back("disable " + node->name); }
  void OnDestroy() override { log->push_back("destroy " + node->name); }
};
struct Marker : Component {};
}  // namespace

TEST(Node, ActivationReachesComponentsOfActiveChildrenOnly) {
  World w;
  std::vector<std::string> log;
  Node* root = w.CreateRoot("root");
  Node* a = root->CreateChild("a");
  Node* b = a->CreateChild("b");
  Node* c = a->CreateChild("c");
  a->AddComponent<Probe>(&log);
  b->AddComponent<Probe>(&log);
  c->AddComponent<Probe>(&log);
  // Switched off by itself, c must stay silent when its parent goes off and on again, and must not
  // be woken by it.
  c->SetActive(false);
  log.clear();
  a->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"disable a", "disable b"}));
  log.clear();
  a->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"enable a", "enable b"}));
  EXPECT_FALSE(c->ActiveInHierarchy());
}

TEST(Node, DestroyIsDeferredAndLookupsSkipTheNode) {
  World w;
  std::vector<std::string> log;
  Node* root = w.CreateRoot("root");
  Node* a = root->CreateChild("a");
  a->CreateChild("inner")->AddComponent<Probe>(&log);
  log.clear();
  Node::Destroy(a);
  EXPECT_EQ(root->Find("a"), nullptr);
  EXPECT_EQ(root->ChildCount(), 1);  // still there until the frame ends
  // The disable comes right away, from inside Destroy, while the destroy callback waits for Flush.
  EXPECT_EQ(log, (std::vector<std::string>{"disable inner"}));
  w.Flush();
  EXPECT_EQ(root->ChildCount(), 0);
  EXPECT_EQ(log.back(), "destroy inner");
}

TEST(Node, FindObjectsOfTypeInTreeOrder) {
  World w;
  Node* r1 = w.CreateRoot("r1");
  Node* r2 = w.CreateRoot("r2");
  auto* m1 = r1->CreateChild("x")->AddComponent<Marker>();
  auto* m2 = r2->AddComponent<Marker>();
  Node* hidden = r1->CreateChild("hidden");
  auto* m3 = hidden->AddComponent<Marker>();
  hidden->SetActive(false);
  // Roots are walked in order of creation, each with its whole subtree; inactive nodes are passed
  // over unless asked for.
  EXPECT_EQ(w.FindObjectsOfType<Marker>(), (std::vector<Marker*>{m1, m2}));
  EXPECT_EQ(w.FindObjectsOfType<Marker>(true), (std::vector<Marker*>{m1, m3, m2}));
}

TEST(Node, UnloadKeepsPersistentRoots) {
  World w;
  Node* keep = w.CreateRoot("[Singleton]Keep");
  w.CreateRoot("scene");
  w.DontDestroyOnLoad(keep);
  w.UnloadScene();
  ASSERT_EQ(w.Roots().size(), 1u);
  EXPECT_EQ(w.Roots()[0]->name, "[Singleton]Keep");
}

TEST(Node, SiblingOrderAndPaths) {
  World w;
  Node* r = w.CreateRoot("r");
  Node* a = r->CreateChild("a");
  Node* b = r->CreateChild("b");
  b->CreateChild("deep");
  // Moving a to the end shifts b down to index 0.
  a->SetAsLastSibling();
  EXPECT_EQ(r->Child(0), b);
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  EXPECT_EQ(r->Find("b/deep")->Path(), "r/b/deep");
  // Find takes a path from the node's children; FindDeep takes a bare name at a greater depth.
  EXPECT_EQ(r->FindDeep("deep")->name, "deep");
}

TEST(RectTransform, AnchorsPivotAndScale) {
  World w;
  Node* root = w.CreateRoot("canvas");
  root->rect.sizeDelta = {1080, 1920};
  Node* top = root->CreateChild("top");
  // Stretched across the width, 200 high, hanging from the top edge.
  top->rect.anchorMin = {0, 1};
  // With the anchors apart in x, sizeDelta.x is added to the span between them: 1080 + 0. In y
  // they meet, so sizeDelta.y is the height itself.
  top->rect.anchorMax = {1, 1};
  top->rect.pivot = {0.5f, 1};
  top->rect.sizeDelta = {0, 200};
  top->rect.anchoredPosition = {0, -50};
  Rect r = top->LocalRect();
  EXPECT_FLOAT_EQ(r.w, 1080);
  EXPECT_FLOAT_EQ(r.h, 200);
  Vec3 p = top->WorldPosition();
  EXPECT_FLOAT_EQ(p.x, 0);
  // The canvas is centred on the origin, so its top edge is at 1920 / 2 = 960.
  EXPECT_FLOAT_EQ(p.y, 960 - 50);
  Node* child = top->CreateChild("child");
  child->rect.sizeDelta = {100, 100};
  top->rect.localScale = {2, 2, 1};
  Vec3 cp = child->WorldPosition();  // the child's pivot sits at the parent's centre, scaled about the top pivot
  // The parent's centre is 100 below its pivot, doubled by the scale: 910 - 2 x 100 = 710.
  EXPECT_FLOAT_EQ(cp.y, 910 - 200);
  // The setter has to go back through the parent's offset and its scale of 2 to land on the given
  // point.
  child->SetWorldPosition({10, 20, 0});
  EXPECT_NEAR(child->WorldPosition().x, 10, 1e-3);
  EXPECT_NEAR(child->WorldPosition().y, 20, 1e-3);
}

TEST(Node, ReparentKeepingWorldPosition) {
  World w;
  Node* root = w.CreateRoot("canvas");
  root->rect.sizeDelta = {1000, 1000};
  Node* a = root->CreateChild("a");
  a->rect.anchoredPosition = {100, 0};
  Node* b = root->CreateChild("b");
  b->rect.anchoredPosition = {-200, 50};
  Node* x = a->CreateChild("x");
  x->rect.anchoredPosition = {5, 5};
  // Keeping its place at (105, 5) under a parent at (-200, 50) means a new offset of (305, -45).
  x->SetParent(b, true);
  EXPECT_EQ(x->Parent(), b);
  EXPECT_NEAR(x->WorldPosition().x, 105, 1e-3);
  EXPECT_NEAR(x->WorldPosition().y, 5, 1e-3);
}

namespace {
// Logs its updates and switches, and can act on the tree from inside its own Update.
struct Ticker : Component {
  std::vector<std::string>* log;
  // Optional; runs after the update is logged, so what it causes appears later in the log.
  std::function<void()> onUpdate;
  Ticker(std::vector<std::string>* l, bool fixed = false) : log(l) {
    // A ticker asks for one kind of update only, and so stands in just one of the world's two
    // lists.
    wantUpdate = !fixed;
    wantFixedUpdate = fixed;
  }
  void Start() override { log->push_back("start " + node->name); }
  void Update(float) override {
    log->push_back("update " + node->name);
    if (onUpdate) onUpdate();
  }
  void FixedUpdate() override { log->push_back("fixed " + node->name); }
  void OnEnable() override { log->push_back("enable " + node->name); }
  void OnDisable() override { log->push_back("disable " + node->name); }
};
}  // namespace

TEST(WorldUpdates, OnlyLiveComponentsThatAskAreUpdatedAndStartComesFirstOnce) {
  World w;
  std::vector<std::string> log;
  Node* root = w.CreateRoot("root");
  Node* a = root->CreateChild("a");
  auto* ta = a->AddComponent<Ticker>(&log);
  Node* b = root->CreateChild("b");
  b->AddComponent<Ticker>(&log, true);
  root->CreateChild("quiet")->AddComponent<Probe>(&log);
  // The Probe on quiet asks for neither kind and is not counted.
  EXPECT_EQ(w.UpdateCount(), 1u);
  EXPECT_EQ(w.FixedUpdateCount(), 1u);
  log.clear();
  w.FixedUpdate();
  w.Update(0.1f);
  w.Update(0.1f);
  // Start is run by Update, also for b, which has only fixed updates; a FixedUpdate before the
  // first Update therefore comes ahead of Start.
  EXPECT_EQ(log, (std::vector<std::string>{"fixed b", "start a", "start b", "update a", "update a"}));

  // Each row switches something off, updates, switches it back on and updates again. No update may
  // show in offLog, and no second start in onLog. Rows share the same tree, so each must undo its
  // own change.
  struct Case {
    const char* what;
    std::function<void()> off, on;
    std::vector<std::string> offLog, onLog;
  };
  std::vector<Case> cases = {
      {"the node goes inactive",
       [&] { a->SetActive(false); },
       [&] { a->SetActive(true); },
       {"disable a"},
       {"enable a", "update a"}},
      {"a parent goes inactive",
       [&] { root->SetActive(false); },
       [&] { root->SetActive(true); },
       {"disable a", "disable b", "disable quiet"},
       {"enable a", "enable b", "enable quiet", "update a"}},
      {"enabled switched",
       [&] { ta->enabled = false; },
       [&] { ta->enabled = true; },
       {"disable a"},
       {"enable a", "update a"}},
      {"no more updates asked", [&] { ta->wantUpdate = false; }, [&] { ta->wantUpdate = true; }, {}, {"update a"}},
  };
  for (auto& c : cases) {
    log.clear();
    c.off();
    w.Update(0.1f);
    EXPECT_EQ(log, c.offLog) << c.what;
    log.clear();
    c.on();
    w.Update(0.1f);
    EXPECT_EQ(log, c.onLog) << c.what;
  }
  // Assigning the same value is no change.
  log.clear();
  // The flag is already true here, so no enable may be logged.
  ta->enabled = true;
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(ta->enabled);
}

TEST(WorldUpdates, ChangesMadeDuringThePassAreSafe) {
  World w;
  std::vector<std::string> log;
  Node* root = w.CreateRoot("root");
  auto* first = root->CreateChild("first")->AddComponent<Ticker>(&log);
  auto* second = root->CreateChild("second")->AddComponent<Ticker>(&log);
  Node* late = root->CreateChild("late");
  // Inactive before the component is added, so late is neither enabled nor started by the first
  // update.
  late->SetActive(false);
  late->AddComponent<Ticker>(&log);
  // Gets the starts of first and second out of the way.
  w.Update(0.1f);
  // The first one destroys the second and wakes a third: the second is not called again, the third starts and
  // updates in the same pass.
  first->onUpdate = [&] {
    Node::Destroy(second->node);
    late->SetActive(true);
    // Acts once only: after the Flush below second is gone, and another run would reach for a dead
    // component.
    first->onUpdate = nullptr;
  };
  log.clear();
  w.Update(0.1f);
  EXPECT_EQ(log,
            (std::vector<std::string>{"update first", "disable second", "enable late", "start late", "update late"}));
  w.Flush();
  log.clear();
  w.Update(0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"update first", "update late"}));
  // First and late remain; second has left the list.
  EXPECT_EQ(w.UpdateCount(), 2u);
}

TEST(WorldUpdates, ACallbackSeesTheWholeSubtreesNewActivity) {
  World w;
  Node* root = w.CreateRoot("root");
  Node* a = root->CreateChild("a");
  Node* inner = a->CreateChild("inner");
  // Notes whether another node is active at the moment its own callback runs.
  struct Look : Component {
    Node* other = nullptr;
    std::vector<bool> seen;
    void OnEnable() override {
      // AddComponent on an active node already calls this, before the test has set other.
      if (other) seen.push_back(other->ActiveInHierarchy());
    }
    void OnDisable() override { seen.push_back(other->ActiveInHierarchy()); }
  };
  auto* look = a->AddComponent<Look>();
  look->other = inner;
  a->SetActive(false);
  EXPECT_FALSE(inner->ActiveInHierarchy());
  a->SetActive(true);
  // Moving the subtree under an inactive parent and back.
  Node* off = root->CreateChild("off");
  off->SetActive(false);
  a->SetParent(off);
  EXPECT_FALSE(inner->ActiveInHierarchy());
  a->SetParent(root);
  EXPECT_TRUE(inner->ActiveInHierarchy());
  // One entry per switch: off, on, moved under the inactive node, moved back. The parent's
  // callback sees the child's new state each time, so the flags of the whole subtree must be
  // updated before any callback runs.
  EXPECT_EQ(look->seen, (std::vector<bool>{false, true, false, true}));
}

TEST(WorldUpdates, AComponentThatDiesOutsideTheWorldLeavesItsLists) {
  World w;
  std::vector<std::string> log;
  {
    // Never added to the world; its owner here is the pointer, and the end of the block destroys
    // it.
    auto loose = std::make_unique<Node>("loose");
    loose->AddComponent<Ticker>(&log);  // joins the current world's lists
    EXPECT_EQ(w.UpdateCount(), 1u);
  }
  EXPECT_EQ(w.UpdateCount(), 0u);
  log.clear();
  // A leftover entry in the list would make this call a component that no longer exists.
  w.Update(0.1f);
  EXPECT_TRUE(log.empty());
}
