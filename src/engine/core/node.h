#pragma once
// The object tree: nodes with a rectangle transform, children in sibling order
// and components. Structure changes made while the tree is being walked are
// safe: destruction is deferred to the end of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Node;
class World;

// Unity-style rectangle transform, in canvas units with y up.
struct RectTransform {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  Vec3 localScale{1, 1, 1};
  float rotation = 0;  // degrees about z, counter-clockwise
};

class Component : public Object {
public:
  // A switch that reads and assigns like a bool; assigning runs the component's setter, so a change is never
  // missed (OnEnable / OnDisable, the world's update lists; a `Watched` one tells the world its structure
  // changed, for switches that decide what a touch reaches).
  class Flag {
  public:
    enum Which : uint8_t { Enabled, WantUpdate, WantFixedUpdate, Watched };
    Flag(Component* owner, Which which, bool on) : owner_(owner), which_(which), on_(on) {}
    Flag(const Flag&) = delete;
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): assigning a flag its own value sets it again, harmless
    Flag& operator=(const Flag& o) { return *this = static_cast<bool>(o); }
    Flag& operator=(bool on) {
      owner_->SetFlag(*this, on);
      return *this;
    }
    operator bool() const { return on_; }  // NOLINT: reads like the field it stands for

  private:
    friend class Component;
    Component* owner_;
    Which which_;
    bool on_;
  };

  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override;
  Node* node = nullptr;

  // Called once after the component is attached and its tree is complete.
  virtual void Awake() {}
  // Called when the component starts or stops taking part: its node becomes active in the hierarchy or stops
  // being so, or `enabled` changes while the node is active.
  virtual void OnEnable() {}
  // Before the first update of an active component (once).
  virtual void Start() {}
  virtual void OnDisable() {}
  // Every frame (scaled delta) while active and enabled, for components that set `wantUpdate`.
  virtual void Update(float dt) {}
  // Every fixed step while active and enabled, for components that set `wantFixedUpdate`.
  virtual void FixedUpdate() {}
  virtual void OnDestroy() {}
  // Fields from the layout data.
  virtual void Deserialize(const nlohmann::json& data);
  virtual const char* TypeName() const { return "Component"; }

  bool IsActiveAndEnabled() const;
  bool IsAliveForCallbacks() const override { return IsActiveAndEnabled(); }
  RectTransform& rect();

  // Named operations: what animation events and messages call by name.
  void RegisterOp(const std::string& name, std::function<void()> fn);
  bool CallOp(const std::string& name);

  // Switching `enabled` off calls OnDisable and stops the component's routines; on again calls OnEnable.
  Flag enabled{this, Flag::Enabled, true};
  // The world calls Update / FixedUpdate only of the live components that set these.
  Flag wantUpdate{this, Flag::WantUpdate, false};
  Flag wantFixedUpdate{this, Flag::WantFixedUpdate, false};

  // What the drawing and pointer walks need to know without a cast (set by the UI classes).
  enum Kind : uint8_t { kPlain = 0, kGraphic = 1, kCanvas = 2, kGroup = 4, kMask = 8 };
  uint8_t Kinds() const { return kinds_; }

protected:
  uint8_t kinds_ = kPlain;

private:
  friend class Node;
  friend class World;
  void SetFlag(Flag& f, bool on);
  // Joins or leaves the world's lists and calls OnEnable / OnDisable when whether it takes part changed.
  void Refresh();
  std::vector<std::pair<std::string, std::function<void()>>> ops_;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // awoken, enabled, node active in the hierarchy and not destroyed
  World* listWorld_ = nullptr;
  int updateSlot_ = -1, fixedSlot_ = -1, startSlot_ = -1;
};

class Node : public Object {
  friend class World;

public:
  explicit Node(std::string name = "Node");
  ~Node() override;

  std::string name;
  RectTransform rect;

  // Tree
  Node* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Node* Child(int i) const { return children_[static_cast<size_t>(i)].get(); }
  Node* CreateChild(const std::string& childName);
  Node* AddChild(std::unique_ptr<Node> child);
  // Moves this node under another parent; keeps its place on screen when worldPositionStays.
  void SetParent(Node* newParent, bool worldPositionStays = false);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Finds a descendant by a slash path of names ("a/b/c"), or by name anywhere below when `deep`.
  Node* Find(const std::string& path) const;
  Node* FindDeep(const std::string& nodeName, bool includeInactive = true) const;
  bool IsAncestorOf(const Node* other) const;
  std::string Path() const;

  // Activity
  bool ActiveSelf() const { return activeSelf_; }
  // Kept up to date by SetActive and the tree changes, so asking costs nothing.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool IsAliveForCallbacks() const override { return activeInHierarchy_; }

  // Components
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  Component* AttachComponent(std::unique_ptr<Component> c);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Calls a named operation on every component of this node (first match per component).
  bool SendMessage(const std::string& op);

  // Geometry (canvas units, y up). The rect of this node in its own local space.
  Rect LocalRect() const;
  Vec2 RectSize() const {
    auto r = LocalRect();
    return {r.w, r.h};
  }
  // The same for a parent of the given rect (walks that already know it use these).
  Rect LocalRectIn(Vec2 parentSize) const;
  Affine LocalToParentIn(Rect parentRect) const;
  // Local space -> the space of the tree's root (the canvas).
  Affine LocalToWorld() const;
  Affine LocalToParent() const;
  Vec3 WorldPosition() const;  // the pivot's position in root space
  void SetWorldPosition(Vec3 p);

  // Deferred destruction: the node leaves the tree at the end of the frame (World::Flush).
  static void Destroy(Node* n);
  bool IsDestroyed() const { return destroyed_; }

  // The layout data this node was built from, so it can be cloned.
  std::shared_ptr<const nlohmann::json> prefab;
  // Copies this node from its layout data under `parent` (Unity's Instantiate).
  Node* Instantiate(Node* parent) const;

  World* world() const;
  // Set by the world for root nodes.
  World* world_ = nullptr;

  // Runs Awake on all components below that have not had it (after building a tree).
  void AwakeTree();
  // The kinds of this node's components (Component::Kind bits).
  uint8_t Kinds() const { return kinds_; }

private:
  // Sets the hierarchy flag of this subtree from its parent's, then tells the components that changed.
  void HierarchyChanged();
  void SetHierarchyFlags(bool parentActive);
  void RefreshComponents();
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  uint8_t kinds_ = 0;
  // The last LocalRect and what it was made from.
  mutable bool rectCached_ = false;
  mutable RectTransform rectFrom_;
  mutable Vec2 rectParentSize_;
  mutable Rect rectCache_;
};

// The loaded scene: root nodes, persistent ones (survive scene loads) and the
// destroy queue. One per running game; tests make their own.
class World {
public:
  World();
  ~World();
  static World* Current();
  static void SetCurrent(World* w);

  Node* CreateRoot(const std::string& name);
  Node* AddRoot(std::unique_ptr<Node> n);
  const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
  void DontDestroyOnLoad(Node* n);
  bool IsPersistent(const Node* n) const;
  // Destroys every root not marked to survive (a scene change).
  void UnloadScene();

  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& r : roots_)
      if (!r->IsDestroyed()) r->GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    auto v = FindObjectsOfType<T>(includeInactive);
    return v.empty() ? nullptr : v.front();
  }
  Node* FindRoot(const std::string& name) const;

  // Start for the components that became live since, then Update of the live ones that want it, in the order
  // they joined.
  void Update(float dt);
  void FixedUpdate();
  // Removes nodes marked for destruction.
  void Flush();
  void QueueDestroy(Node* n);
  // How many components take part in Update / FixedUpdate now (tests, benchmarks).
  size_t UpdateCount() const { return updates_.Count(); }
  size_t FixedUpdateCount() const { return fixedUpdates_.Count(); }
  // Rises with every change of the tree's structure, activity or enabled components.
  uint64_t StructureVersion() const { return structureVersion_; }
  void StructureChanged() { ++structureVersion_; }
  // Counts frames: the engine's, and the Update passes of a world driven by hand.
  uint64_t FrameCount() const { return frameCount_; }
  void NewFrame() { ++frameCount_; }

  // The rest of the context that other layers keep here (the UI's canvases and caches), made on first use and
  // gone with the world: a fresh world starts from nothing.
  template <class T>
  T& Part() {
    static const size_t id = NextPartId();
    if (id >= parts_.size()) parts_.resize(id + 1);
    if (!parts_[id]) parts_[id] = std::make_shared<T>();
    return *static_cast<T*>(parts_[id].get());
  }

  // While > 0, components added to nodes wait for AwakeTree (a layout is being built).
  static int buildDepth;
  // Lets the routine runner stop the routines of a component that stopped being live.
  std::function<void(Component*)> componentDisabledHook;

private:
  friend class Component;
  // Components by a slot index they keep, so leaving is O(1); emptied slots are closed after a pass.
  class ComponentList {
  public:
    explicit ComponentList(int Component::*slot) : slot_(slot) {}
    void Add(Component* c);
    void Remove(Component* c);
    size_t Size() const { return items_.size(); }
    size_t Count() const { return items_.size() - holes_; }
    Component* At(size_t i) const { return items_[i]; }
    void Compact();
    void Clear();

  private:
    int Component::*slot_;
    std::vector<Component*> items_;
    size_t holes_ = 0;
  };
  ComponentList updates_{&Component::updateSlot_};
  ComponentList fixedUpdates_{&Component::fixedSlot_};
  ComponentList starting_{&Component::startSlot_};
  static size_t NextPartId();
  uint64_t structureVersion_ = 0;
  uint64_t frameCount_ = 0;
  std::vector<std::shared_ptr<void>> parts_;
  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<const Node*> persistent_;
  std::vector<Node*> destroyQueue_;
};

}  // namespace eng
