#pragma once
// Base of everything that can own delayed calls, routines and tweens. Its life
// token expires when the object is destroyed, so nothing fires into it after.
#include <memory>

namespace eng {

class Object {
public:
  Object() : life_(std::make_shared<char>(0)) {}
  Object(const Object&) : life_(std::make_shared<char>(0)) {}
  // Assignment copies no life: each object keeps its own token (so a self-assignment is harmless too).
  Object& operator=(const Object&) { return *this; }  // NOLINT(bugprone-unhandled-self-assignment)
  virtual ~Object() = default;

  // Weak handle: expired once this object is gone.
  std::weak_ptr<void> LifeToken() const { return life_; }

  // Active objects may run their timers; nodes and components refine this
  // (an inactive node's routines are stopped, its delayed calls wait).
  virtual bool IsAliveForCallbacks() const { return true; }

private:
  std::shared_ptr<char> life_;
};

// A reference to an owner that knows when the owner died.
struct OwnerRef {
  const Object* ptr = nullptr;
  std::weak_ptr<void> token;
  OwnerRef() = default;
  OwnerRef(const Object* o) : ptr(o), token(o ? o->LifeToken() : std::weak_ptr<void>()) {}
  bool Alive() const { return ptr && !token.expired(); }
  bool operator==(const Object* o) const { return ptr == o; }
};

}  // namespace eng
