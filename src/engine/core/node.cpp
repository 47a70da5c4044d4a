/*
 * Keeps the node tree and runs its components. Refresh is the one place where a component starts
 * or stops taking part: activation, the enabled flag, attaching and destruction all lead to it,
 * and it moves the component in or out of the world's lists. World::Update walks those lists by
 * index, so callbacks may change them during a pass. Destruction has two steps: QueueDestroy marks
 * a subtree and disables its components, and Flush later tells them and frees the nodes.
 */
#include "engine/core/node.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace eng {
namespace {
World* g_world = nullptr;
}

// ---- Component -------------------------------------------------------------

Component::~Component() {
  // The lists hold raw pointers, so a dying component takes itself out. ~World clears listWorld_
  // in components that outlive it.
  if (listWorld_) {
    listWorld_->updates_.Remove(this);
    listWorld_->fixedUpdates_.Remove(this);
    listWorld_->starting_.Remove(this);
  }
}

void Component::Deserialize(const nlohmann::json&) {}

bool Component::IsActiveAndEnabled() const {
  return enabled && node && !node->IsDestroyed() && node->ActiveInHierarchy();
}

void Component::SetFlag(Flag& f, bool on) {
  if (f.on_ == on) return;
  f.on_ = on;
  // Only Enabled can change whether the component is live; Watched just raises the world's
  // structure version.
  if (f.which_ == Flag::Enabled || f.which_ == Flag::Watched) {
    if (node) {
      if (World* w = node->world()) w->StructureChanged();
    }
    if (f.which_ == Flag::Enabled) Refresh();
  } else if (live_ && listWorld_) {
    auto& list = f.which_ == Flag::WantUpdate ? listWorld_->updates_ : listWorld_->fixedUpdates_;
    if (on) list.Add(this);
    else list.Remove(this);
  }
}

void Component::Refresh() {
  bool live = awoken_ && enabled && node && node->ActiveInHierarchy() && !node->IsDestroyed();
  if (live == live_) return;
  // Set before the callbacks, so a nested Refresh from OnEnable or OnDisable compares against the
  // new state.
  live_ = live;
  if (live) {
    World* w = node->world();
    // Remembered so that going off later clears the lists it joined, even if the node's world()
    // has a different answer by then.
    listWorld_ = w;
    if (w) {
      if (wantUpdate) w->updates_.Add(this);
      if (wantFixedUpdate) w->fixedUpdates_.Add(this);
      // Start runs once in a lifetime. A component switched off before its turn leaves this list
      // and joins again when it next goes live.
      if (!started_) w->starting_.Add(this);
    }
    OnEnable();
  } else {
    if (World* w = listWorld_) {
      w->updates_.Remove(this);
      w->fixedUpdates_.Remove(this);
      w->starting_.Remove(this);
    }
    OnDisable();
    // Unity stops a component's routines when it stops taking part.
    if (listWorld_ && listWorld_->componentDisabledHook) listWorld_->componentDisabledHook(this);
  }
}

RectTransform& Component::rect() { return node->rect; }

void Component::RegisterOp(const std::string& name, std::function<void()> fn) {
  // Names stay unique: registering one again replaces its function and keeps its place.
  for (auto& [n, f] : ops_)
    if (n == name) {
      f = std::move(fn);
      return;
    }
  ops_.emplace_back(name, std::move(fn));
}

bool Component::CallOp(const std::string& name) {
  for (auto& [n, f] : ops_)
    if (n == name) {
      auto fn = f;  // the call may re-register
      fn();
      return true;
    }
  return false;
}

// ---- Node ------------------------------------------------------------------

Node::Node(std::string n) : name(std::move(n)) {}

Node::~Node() {
  // Children first, so their components see a live parent while they go.
  children_.clear();
  components_.clear();
}

World* Node::world() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  // Only a root carries world_, so a tree not yet added to a world falls back to the current one.
  return n->world_ ? n->world_ : World::Current();
}

Node* Node::CreateChild(const std::string& childName) { return AddChild(std::make_unique<Node>(childName)); }

Node* Node::AddChild(std::unique_ptr<Node> child) {
  Node* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  raw->HierarchyChanged();
  if (World* w = world()) w->StructureChanged();
  return raw;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
  // Moving a node under itself or its own descendant would make a cycle. Giving it the parent it
  // already has leaves the sibling order alone.
  if (newParent == parent_ || newParent == this || (newParent && IsAncestorOf(newParent))) return;
  // Taken while the old parent chain still stands; after the move it could not be worked out.
  Affine before = LocalToWorld();
  std::unique_ptr<Node> self;
  if (parent_) {
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
    if (it == sib.end()) return;
    self = std::move(*it);
    sib.erase(it);
  } else {
    LogError("SetParent on a root node is not supported: " + name);
    return;
  }
  // Asked before parent_ is cleared: after that the walk up would end at this node, which has no
  // world_ of its own.
  World* w = world();
  parent_ = nullptr;
  if (!newParent) {
    w->AddRoot(std::move(self));
  } else {
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
  }
  if (worldPositionStays && newParent) {
    // Keep the pivot where it was on screen; scale and rotation are left as set.
    Vec2 p = before.Apply({0, 0});
    SetWorldPosition({p.x, p.y, 0});
  }
  // Comes last, so OnEnable and OnDisable see the node in its new place and position.
  HierarchyChanged();
  if (w) w->StructureChanged();
}

int Node::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  int cur = GetSiblingIndex();
  // The index is the final place, counted after removal: in A, B, C, moving A to 2 leaves B, C and
  // inserts at 2, giving B, C, A.
  index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (cur == index) return;
  auto self = std::move(sib[static_cast<size_t>(cur)]);
  sib.erase(sib.begin() + cur);
  sib.insert(sib.begin() + index, std::move(self));
  if (World* w = world()) w->StructureChanged();
}

// The huge index is clamped to the last place.
void Node::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

// Follows the path one name at a time through direct children, inactive ones included. Only the
// first living child of a given name is followed: if the rest of the path fails below it, a later
// sibling of the same name is not tried.
Node* Node::Find(const std::string& path) const {
  const Node* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Node* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part && !c->destroyed_) {
        next = c.get();
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Node*>(cur);
}

// Checks all direct children before going deeper, then searches each child's subtree in full. So a
// deep match under the first child wins over a shallower one under the second. An inactive child
// hides its whole subtree unless includeInactive is set; this node's own state is not looked at.
Node* Node::FindDeep(const std::string& nodeName, bool includeInactive) const {
  for (auto& c : children_) {
    if (c->destroyed_ || (!includeInactive && !c->activeSelf_)) continue;
    if (c->name == nodeName) return c.get();
  }
  for (auto& c : children_) {
    if (c->destroyed_ || (!includeInactive && !c->activeSelf_)) continue;
    if (Node* f = c->FindDeep(nodeName, includeInactive)) return f;
  }
  return nullptr;
}

bool Node::IsAncestorOf(const Node* other) const {
  // Starts at the parent, so a node is not its own ancestor, and null gives false.
  for (const Node* n = other ? other->parent_ : nullptr; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

std::string Node::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  HierarchyChanged();
  if (World* w = world()) w->StructureChanged();
}

void Node::HierarchyChanged() {
  bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  // Activating a node under an inactive parent changes only activeSelf_; nothing below it needs to
  // hear.
  if (now == activeInHierarchy_) return;
  // Every flag of the subtree first, so a callback that looks at a child sees its new state.
  SetHierarchyFlags(parent_ ? parent_->activeInHierarchy_ : true);
  RefreshComponents();
}

void Node::SetHierarchyFlags(bool parentActive) {
  bool now = activeSelf_ && parentActive;
  // The walk stops where the state holds: below a child that is switched off itself, everything
  // was inactive and stays so.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  for (auto& ch : children_) ch->SetHierarchyFlags(now);
}

void Node::RefreshComponents() {
  // Components first, then children that are themselves active. A callback may change the tree: indices, and
  // each component's own state decides.
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->Refresh();
  // A child that is switched off has no live components below it, whichever way its parent
  // changed, so it is skipped.
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->activeSelf_) children_[i]->RefreshComponents();
}

Component* Node::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->node = this;
  kinds_ |= raw->kinds_;
  components_.push_back(std::move(c));
  if (World* w = world()) w->StructureChanged();
  // While buildDepth is above zero, Awake is put off until AwakeTree, so it can run once the tree
  // is complete.
  if (World::buildDepth == 0) {
    raw->awoken_ = true;
    raw->Awake();
    raw->Refresh();
  }
  return raw;
}

void Node::AwakeTree() {
  // Walked by index because Awake may attach components, which can reallocate the vector.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->awoken_) continue;
    // Marked before the call, so a nested AwakeTree does not wake the component twice.
    c->awoken_ = true;
    c->Awake();
    // Awake runs on inactive nodes too; this decides whether OnEnable follows.
    c->Refresh();
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->AwakeTree();
}

bool Node::SendMessage(const std::string& op) {
  bool any = false;
  // CallOp stands left of ||, so every component gets the message even after one has answered.
  for (size_t i = 0; i < components_.size(); ++i) any = components_[i]->CallOp(op) || any;
  return any;
}

namespace {
// Compares only what the size and pivot offset depend on. Position, rotation and scale are left
// out, so moving a node keeps its cached rect.
bool SameRect(const RectTransform& a, const RectTransform& b) {
  return a.anchorMin.x == b.anchorMin.x && a.anchorMin.y == b.anchorMin.y && a.anchorMax.x == b.anchorMax.x &&
         a.anchorMax.y == b.anchorMax.y && a.pivot.x == b.pivot.x && a.pivot.y == b.pivot.y &&
         a.sizeDelta.x == b.sizeDelta.x && a.sizeDelta.y == b.sizeDelta.y;
}
}  // namespace

Rect Node::LocalRectIn(Vec2 psize) const {
  // The rect is asked for many times a frame and rarely changes: keep the last one with what it was made from.
  if (rectCached_ && psize.x == rectParentSize_.x && psize.y == rectParentSize_.y && SameRect(rect, rectFrom_))
    return rectCache_;
  // The anchors' share of the parent plus sizeDelta: anchors 0 to 1 in a parent 200 wide with
  // sizeDelta -20 give 180.
  Vec2 size{(rect.anchorMax.x - rect.anchorMin.x) * psize.x + rect.sizeDelta.x,
            (rect.anchorMax.y - rect.anchorMin.y) * psize.y + rect.sizeDelta.y};
  // The pivot is the local origin: a width of 180 with pivot 0.5 starts at x = -90.
  rectCache_ = {-rect.pivot.x * size.x, -rect.pivot.y * size.y, size.x, size.y};
  rectFrom_ = rect;
  rectParentSize_ = psize;
  rectCached_ = true;
  return rectCache_;
}

// A root has no parent to stretch over, so its size is sizeDelta alone.
Rect Node::LocalRect() const { return LocalRectIn(parent_ ? parent_->RectSize() : Vec2{0, 0}); }

Affine Node::LocalToParent() const {
  if (!parent_) return Affine::TRS(rect.anchoredPosition, rect.rotation, {rect.localScale.x, rect.localScale.y});
  return LocalToParentIn(parent_->LocalRect());
}

Affine Node::LocalToParentIn(Rect pr) const {
  Vec2 amin{pr.x + rect.anchorMin.x * pr.w, pr.y + rect.anchorMin.y * pr.h};
  Vec2 amax{pr.x + rect.anchorMax.x * pr.w, pr.y + rect.anchorMax.y * pr.h};
  // The pivot's place within the anchor span, then the offset. For a parent rect from -100 to 100,
  // anchors 0 to 1, pivot 0.5 and anchoredPosition 10, this is -100 + 100 + 10 = 10.
  Vec2 pos = amin + Vec2{(amax.x - amin.x) * rect.pivot.x, (amax.y - amin.y) * rect.pivot.y} + rect.anchoredPosition;
  return Affine::TRS(pos, rect.rotation, {rect.localScale.x, rect.localScale.y});
}

Affine Node::LocalToWorld() const {
  // From the root down, each rect made from its parent's: one step a level (asking each node its parent's rect
  // would work the chain out again at every level).
  constexpr int kMaxDepth = 64;
  const Node* chain[kMaxDepth];
  int depth = 0;
  for (const Node* p = this; p; p = p->parent_) {
    // The array holds 64 nodes. For a longer chain this node is handled alone and the parent's
    // call tries again with one level fewer.
    if (depth == kMaxDepth) return parent_->LocalToWorld() * LocalToParent();
    chain[depth++] = p;
  }
  const Node* root = chain[depth - 1];
  Affine m = root->LocalToParent();
  Rect pr = root->LocalRectIn({0, 0});
  for (int i = depth - 2; i >= 0; --i) {
    // The child goes on the right, as its points pass through its own transform first. It needs
    // the parent's rect, so pr changes only afterwards.
    m = m * chain[i]->LocalToParentIn(pr);
    pr = chain[i]->LocalRectIn({pr.w, pr.h});
  }
  return m;
}

Vec3 Node::WorldPosition() const {
  Vec2 p = LocalToWorld().Apply({0, 0});
  return {p.x, p.y, 0};
}

void Node::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    // A root's parent space is world space, so no conversion is needed.
    rect.anchoredPosition = {p.x, p.y};
    return;
  }
  Vec2 local = parent_->LocalToWorld().Inverse().Apply({p.x, p.y});
  Vec2 current = LocalToParent().Apply({0, 0});
  // Shifting by the difference makes the anchors' part cancel out. If the pivot is at 30 in the
  // parent with anchoredPosition 10, a target of 50 adds 20 and gives 30.
  rect.anchoredPosition = rect.anchoredPosition + (local - current);
}

void Node::Destroy(Node* n) {
  if (!n || n->destroyed_) return;
  n->world()->QueueDestroy(n);
}

// ---- World -----------------------------------------------------------------

int World::buildDepth = 0;

void World::ComponentList::Add(Component* c) {
  // Each component stores its own index for each list, with a negative value meaning absent.
  // Adding twice does nothing, and Remove needs no search.
  if (c->*slot_ >= 0) return;
  c->*slot_ = static_cast<int>(items_.size());
  items_.push_back(c);
}

void World::ComponentList::Remove(Component* c) {
  int& s = c->*slot_;
  if (s < 0) return;
  // Leaves a hole instead of shifting the rest, so a pass that is walking by index neither skips
  // nor repeats anyone.
  items_[static_cast<size_t>(s)] = nullptr;
  s = -1;
  ++holes_;
}

// Closes the holes and keeps the order: A, hole, C becomes A, C, and C's slot goes from 2 to 1.
// Indices move, so it must not run while a pass is under way.
void World::ComponentList::Compact() {
  if (holes_ == 0) return;
  size_t out = 0;
  for (Component* c : items_)
    if (c) {
      c->*slot_ = static_cast<int>(out);
      items_[out++] = c;
    }
  items_.resize(out);
  holes_ = 0;
}

void World::ComponentList::Clear() {
  for (Component* c : items_)
    if (c) c->*slot_ = -1;
  items_.clear();
  holes_ = 0;
}

// One counter for the whole process, not one for each world.
size_t World::NextPartId() {
  static size_t next = 0;
  return next++;
}

World::World() {
  // The first world becomes current by itself; a later one needs SetCurrent.
  if (!g_world) g_world = this;
}
World::~World() {
  // The roots go while the lists still exist, because component destructors take themselves out of
  // them.
  roots_.clear();
  // Components of trees that live on outside the world must not reach back into it.
  for (ComponentList* l : {&updates_, &fixedUpdates_, &starting_}) {
    for (size_t i = 0; i < l->Size(); ++i)
      if (Component* c = l->At(i)) c->listWorld_ = nullptr;
    l->Clear();
  }
  // Newest part first: a later part may refer to an earlier one.
  while (!parts_.empty()) parts_.pop_back();
  if (g_world == this) g_world = nullptr;
}
World* World::Current() { return g_world; }
void World::SetCurrent(World* w) { g_world = w; }

Node* World::CreateRoot(const std::string& name) { return AddRoot(std::make_unique<Node>(name)); }

Node* World::AddRoot(std::unique_ptr<Node> n) {
  n->world_ = this;
  roots_.push_back(std::move(n));
  return roots_.back().get();
}

void World::DontDestroyOnLoad(Node* n) {
  while (n && n->Parent()) n = n->Parent();
  // Persistence belongs to roots, so asking for a child keeps its whole tree.
  if (n && !IsPersistent(n)) persistent_.push_back(n);
}

bool World::IsPersistent(const Node* n) const {
  return std::find(persistent_.begin(), persistent_.end(), n) != persistent_.end();
}

void World::UnloadScene() {
  for (auto& r : roots_)
    if (!IsPersistent(r.get())) QueueDestroy(r.get());
  // Frees the nodes at once, so the caller must not be running inside one of their components;
  // work given to Engine::Post runs at a point outside the component passes.
  Flush();
}

Node* World::FindRoot(const std::string& name) const {
  for (auto& r : roots_)
    if (r->name == name && !r->IsDestroyed()) return r.get();
  return nullptr;
}

void World::Update(float dt) {
  ++frameCount_;
  // Components that joined during a pass are reached in the same pass; those that left are holes.
  for (size_t i = 0; i < starting_.Size(); ++i) {
    Component* c = starting_.At(i);
    if (!c) continue;
    starting_.Remove(c);
    if (c->started_) continue;
    // Set before Start, so that nothing Start triggers can begin it a second time.
    c->started_ = true;
    c->Start();
  }
  starting_.Clear();
  for (size_t i = 0; i < updates_.Size(); ++i) {
    Component* c = updates_.At(i);
    if (!c) continue;
    if (!c->started_) {  // became live during this pass
      c->started_ = true;
      starting_.Remove(c);
      c->Start();
      // Start may have disabled the component or dropped wantUpdate. The pointer itself still
      // holds, since queued nodes are freed only in Flush.
      if (!c->live_ || c->updateSlot_ < 0) continue;
    }
    c->Update(dt);
  }
  updates_.Compact();
}

void World::FixedUpdate() {
  for (size_t i = 0; i < fixedUpdates_.Size(); ++i)
    if (Component* c = fixedUpdates_.At(i)) c->FixedUpdate();
  fixedUpdates_.Compact();
}

void World::QueueDestroy(Node* n) {
  // A node below a marked one is freed along with it; queuing it as well would leave a dangling
  // pointer in the queue.
  if (n->IsDestroyed()) return;
  // Mark the whole subtree so lookups skip it from now on.
  std::function<void(Node*)> mark = [&](Node* x) {
    x->destroyed_ = true;
    for (auto& c : x->Children()) mark(c.get());
  };
  mark(n);
  // The components stop taking part now (OnDisable); they are told OnDestroy when the frame ends.
  if (n->ActiveInHierarchy()) n->RefreshComponents();
  ++structureVersion_;
  destroyQueue_.push_back(n);
}

void World::Flush() {
  // OnDestroy may queue more nodes, so this repeats until none are left, each round walking its
  // own copy of the list.
  while (!destroyQueue_.empty()) {
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Node* n : queue) {
      std::function<void(Node*)> notify = [&](Node* x) {
        for (auto& c : x->Components()) c->OnDestroy();
        for (auto& ch : x->Children()) notify(ch.get());
      };
      // The whole subtree is told before any of it is freed, so OnDestroy can still reach parents
      // and children.
      notify(n);
      if (Node* p = n->Parent()) {
        auto& sib = p->children_;
        std::erase_if(sib, [&](auto& u) { return u.get() == n; });
      } else {
        // Dropped along with the root, or a new node at the same address could pass for
        // persistent.
        std::erase(persistent_, n);
        std::erase_if(roots_, [&](auto& u) { return u.get() == n; });
      }
    }
  }
}

}  // namespace eng
