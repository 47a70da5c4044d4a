#pragma once
// One instance per manager type, found in the loaded scenes or created on first use.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace detail {
template <class T>
std::string TypeNameOf() {
  int status = 0;
  char* d = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string n = status == 0 && d ? d : typeid(T).name();
  std::free(d);
  return n;
}
}  // namespace detail

// `Quiet` true: the general copy; false: the cross-promotion copy, which reports duplicates.
template <class T, bool Quiet = true>
class SingletonBase : public eng::Component {
public:
  static T* Instance() {
    // After the instance's object was destroyed nothing is looked up or created again.
    // A destroyed object is never handed out: it is gone in C++, so the answer is none.
    if (_isQuit) return _ref.Alive() ? _instance : nullptr;
    std::lock_guard<std::mutex> guard(_lock);
    if (!_instance || !_ref.Alive()) {
      eng::World* w = eng::World::Current();
      if (!w) return nullptr;
      auto all = w->FindObjectsOfType<T>();
      _instance = all.empty() ? nullptr : all.front();
      if (all.size() < 2 && !_instance) {
        std::string typeName = detail::TypeNameOf<T>();
        eng::Node* obj = w->CreateRoot("[Singleton]" + typeName);
        _instance = obj->AddComponent<T>();
        w->DontDestroyOnLoad(obj);
        eng::Log("[singleton] " + obj->name + " (" + typeName + ") created");
      } else if (all.size() >= 2 && !Quiet) {
        eng::LogError("[Singleton] Singleton more than 1...! It's wrong!");
      }
      _ref = eng::OwnerRef(_instance);
    }
    return _instance;
  }

  // The instance if there is one already (in the scenes or created before); never creates one.
  static T* Existing() {
    if (_instance && _ref.Alive()) return _instance;
    eng::World* w = eng::World::Current();
    return w ? w->FindObjectOfType<T>() : nullptr;
  }

  // For tests: forget the instance and the quit flag of this type.
  static void ResetForTests() {
    _instance = nullptr;
    _ref = eng::OwnerRef();
    _isQuit = false;
  }
  static bool IsQuit() { return _isQuit; }

  void OnDestroy() override {
    if (_instance == static_cast<T*>(this)) _isQuit = true;
  }

private:
  static inline T* _instance = nullptr;
  static inline eng::OwnerRef _ref;
  static inline std::mutex _lock;
  static inline bool _isQuit = false;
};

template <class T>
using Singleton = SingletonBase<T, true>;
