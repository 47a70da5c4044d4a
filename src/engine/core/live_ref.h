#pragma once
// A pointer to an engine object that reads as none once the object is gone, for
// the static `Instance` fields that screens and popups publish.
#include "engine/core/object.h"

namespace eng {

template <class T>
class LiveRef {
public:
  LiveRef() = default;
  LiveRef(T* p) : _p(p), _ref(p) {}  // NOLINT: assigned from `this`
  LiveRef& operator=(T* p) {
    _p = p;
    _ref = OwnerRef(p);
    return *this;
  }
  T* get() const { return _ref.Alive() ? _p : nullptr; }
  operator T*() const { return get(); }  // NOLINT: reads like the plain pointer it replaces
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

private:
  T* _p = nullptr;
  OwnerRef _ref;
};

}  // namespace eng
