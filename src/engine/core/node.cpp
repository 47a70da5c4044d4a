#include "engine/core/node.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace eng {
namespace {
World* g_world = nullptr;
}

// ---- Component -------------------------------------------------------------

Component::~Component() = default;

void Component::Deserialize(const nlohmann::json&) {}

bool Component::IsActiveAndEnabled() const { return enabled && node && !node->IsDestroyed() && node->ActiveInHierarchy(); }

RectTransform& Component::rect() { return node->rect; }

void Component::RegisterOp(const std::string& name, std::function<void()> fn) {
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
  return n->world_ ? n->world_ : World::Current();
}

Node* Node::CreateChild(const std::string& childName) { return AddChild(std::make_unique<Node>(childName)); }

Node* Node::AddChild(std::unique_ptr<Node> child) {
  Node* raw = child.get();
  bool wasActive = raw->ActiveInHierarchy();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  bool nowActive = raw->ActiveInHierarchy();
  if (wasActive != nowActive) raw->PropagateActive(nowActive);
  return raw;
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
  if (newParent == parent_ || newParent == this || (newParent && IsAncestorOf(newParent))) return;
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
  bool wasActive = activeSelf_ && parent_->ActiveInHierarchy();
  parent_ = nullptr;
  if (!newParent) {
    World* w = World::Current();
    parent_ = nullptr;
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
  bool nowActive = ActiveInHierarchy();
  if (wasActive != nowActive) PropagateActive(nowActive);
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
  index = std::clamp(index, 0, static_cast<int>(sib.size()) - 1);
  if (cur == index) return;
  auto self = std::move(sib[static_cast<size_t>(cur)]);
  sib.erase(sib.begin() + cur);
  sib.insert(sib.begin() + index, std::move(self));
}

void Node::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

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
  for (const Node* n = other ? other->parent_ : nullptr; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

std::string Node::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

bool Node::ActiveInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->activeSelf_) return false;
  return true;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool was = ActiveInHierarchy();
  activeSelf_ = active;
  bool now = ActiveInHierarchy();
  if (was != now) PropagateActive(now);
}

void Node::PropagateActive(bool becameActive) {
  // Components first, then children that are themselves active.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->awoken_ || !c->enabled) continue;
    if (becameActive)
      c->OnEnable();
    else {
      c->OnDisable();
      if (World::componentDisabledHook) World::componentDisabledHook(c);
    }
  }
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->activeSelf_) children_[i]->PropagateActive(becameActive);
}

Component* Node::AttachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->node = this;
  components_.push_back(std::move(c));
  if (World::buildDepth == 0) {
    raw->awoken_ = true;
    raw->Awake();
    if (ActiveInHierarchy() && raw->enabled) raw->OnEnable();
  }
  return raw;
}

void Node::AwakeTree() {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->awoken_) continue;
    c->awoken_ = true;
    c->Awake();
    if (c->enabled && ActiveInHierarchy()) c->OnEnable();
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->AwakeTree();
}

void Node::UpdateTree(float dt) {
  if (!activeSelf_ || destroyed_) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->enabled || !c->awoken_) continue;
    if (!c->started_) {
      c->started_ = true;
      c->Start();
      if (destroyed_ || !activeSelf_) return;
    }
    if (c->wantUpdate) c->Update(dt);
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateTree(dt);
}

void Node::FixedUpdateTree() {
  if (!activeSelf_ || destroyed_) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->wantFixedUpdate && c->enabled && c->awoken_) c->FixedUpdate();
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->FixedUpdateTree();
}

bool Node::SendMessage(const std::string& op) {
  bool any = false;
  for (size_t i = 0; i < components_.size(); ++i) any = components_[i]->CallOp(op) || any;
  return any;
}

Rect Node::LocalRect() const {
  Vec2 psize = parent_ ? parent_->RectSize() : Vec2{0, 0};
  Vec2 size{(rect.anchorMax.x - rect.anchorMin.x) * psize.x + rect.sizeDelta.x,
            (rect.anchorMax.y - rect.anchorMin.y) * psize.y + rect.sizeDelta.y};
  return {-rect.pivot.x * size.x, -rect.pivot.y * size.y, size.x, size.y};
}

Affine Node::LocalToParent() const {
  Vec2 pos = rect.anchoredPosition;
  if (parent_) {
    Rect pr = parent_->LocalRect();
    Vec2 amin{pr.x + rect.anchorMin.x * pr.w, pr.y + rect.anchorMin.y * pr.h};
    Vec2 amax{pr.x + rect.anchorMax.x * pr.w, pr.y + rect.anchorMax.y * pr.h};
    pos = Lerp(amin, amax, 0) + Vec2{(amax.x - amin.x) * rect.pivot.x, (amax.y - amin.y) * rect.pivot.y} +
          rect.anchoredPosition;
  }
  return Affine::TRS(pos, rect.rotation, {rect.localScale.x, rect.localScale.y});
}

Affine Node::LocalToWorld() const { return parent_ ? parent_->LocalToWorld() * LocalToParent() : LocalToParent(); }

Vec3 Node::WorldPosition() const {
  Vec2 p = LocalToWorld().Apply({0, 0});
  return {p.x, p.y, 0};
}

void Node::SetWorldPosition(Vec3 p) {
  if (!parent_) {
    rect.anchoredPosition = {p.x, p.y};
    return;
  }
  Vec2 local = parent_->LocalToWorld().Inverse().Apply({p.x, p.y});
  Vec2 current = LocalToParent().Apply({0, 0});
  rect.anchoredPosition = rect.anchoredPosition + (local - current);
}

void Node::Destroy(Node* n) {
  if (!n || n->destroyed_) return;
  n->world()->QueueDestroy(n);
}

// ---- World -----------------------------------------------------------------

int World::buildDepth = 0;
std::function<void(Component*)> World::componentDisabledHook;

World::World() {
  if (!g_world) g_world = this;
}
World::~World() {
  roots_.clear();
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
  if (n && !IsPersistent(n)) persistent_.push_back(n);
}

bool World::IsPersistent(const Node* n) const {
  return std::find(persistent_.begin(), persistent_.end(), n) != persistent_.end();
}

void World::UnloadScene() {
  for (auto& r : roots_)
    if (!IsPersistent(r.get())) QueueDestroy(r.get());
  Flush();
}

Node* World::FindRoot(const std::string& name) const {
  for (auto& r : roots_)
    if (r->name == name && !r->IsDestroyed()) return r.get();
  return nullptr;
}

void World::Update(float dt) {
  for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->UpdateTree(dt);
}

void World::FixedUpdate() {
  for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->FixedUpdateTree();
}

void World::QueueDestroy(Node* n) {
  if (n->IsDestroyed()) return;
  // Mark the whole subtree so lookups skip it from now on.
  std::function<void(Node*)> mark = [&](Node* x) {
    x->destroyed_ = true;
    for (auto& c : x->Children()) mark(c.get());
  };
  bool wasActive = n->ActiveInHierarchy();
  if (wasActive) n->PropagateActive(false);
  mark(n);
  destroyQueue_.push_back(n);
}

void World::Flush() {
  while (!destroyQueue_.empty()) {
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Node* n : queue) {
      std::function<void(Node*)> notify = [&](Node* x) {
        for (auto& c : x->Components()) c->OnDestroy();
        for (auto& ch : x->Children()) notify(ch.get());
      };
      notify(n);
      if (Node* p = n->Parent()) {
        auto& sib = p->children_;
        std::erase_if(sib, [&](auto& u) { return u.get() == n; });
      } else {
        std::erase(persistent_, n);
        std::erase_if(roots_, [&](auto& u) { return u.get() == n; });
      }
    }
  }
}

}  // namespace eng
