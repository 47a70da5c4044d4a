#pragma once
// How delayed calls, routines and tweens judge their owner.
#include "engine/core/object.h"

namespace eng {

// Same owner: same object and the same life (an address reused by a new object is another owner).
inline bool SameOwner(const OwnerRef& a, const OwnerRef& b) {
  return a.ptr == b.ptr && !a.token.owner_before(b.token) && !b.token.owner_before(a.token);
}
// A null owner never dies; otherwise the owner must still exist.
inline bool OwnerExists(const OwnerRef& o) { return o.ptr == nullptr || o.Alive(); }
// The owner exists and is active (its node is in the hierarchy, its component enabled).
inline bool OwnerActive(const OwnerRef& o) { return o.ptr == nullptr || (o.Alive() && o.ptr->IsAliveForCallbacks()); }

}  // namespace eng
