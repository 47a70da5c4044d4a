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
// The instance, its lock and the quit flag of each type live in the world (the engine's context), so a fresh
// world starts with none of them and nothing has to be reset by hand.
template <class T, bool Quiet = true>
class SingletonBase : public eng::Component {
public:
  static T* Instance() {
    State* s = StateOf(eng::World::Current());
    if (!s) return nullptr;
    // After the instance's object was destroyed nothing is looked up or created again.
    // A destroyed object is never handed out: it is gone in C++, so the answer is none.
    if (s->isQuit) return s->ref.Alive() ? s->instance : nullptr;
    std::lock_guard<std::mutex> guard(s->lock);
    if (!s->instance || !s->ref.Alive()) {
      eng::World* w = eng::World::Current();
      auto all = w->FindObjectsOfType<T>();
      s->instance = all.empty() ? nullptr : all.front();
      if (all.size() < 2 && !s->instance) {
        std::string typeName = detail::TypeNameOf<T>();
        eng::Node* obj = w->CreateRoot("[Singleton]" + typeName);
        s->instance = obj->AddComponent<T>();
        w->DontDestroyOnLoad(obj);
        eng::Log("[singleton] " + obj->name + " (" + typeName + ") created");
      } else if (all.size() >= 2 && !Quiet) {
        eng::LogError("[Singleton] Singleton more than 1...! It's wrong!");
      }
      s->ref = eng::OwnerRef(s->instance);
    }
    return s->instance;
  }

  // The instance if there is one already (in the scenes or created before); never creates one.
  static T* Existing() {
    eng::World* w = eng::World::Current();
    if (!w) return nullptr;
    State* s = StateOf(w);
    if (s->instance && s->ref.Alive()) return s->instance;
    return w->FindObjectOfType<T>();
  }

  static bool IsQuit() {
    State* s = StateOf(eng::World::Current());
    return s && s->isQuit;
  }

  void OnDestroy() override {
    State* s = StateOf(node ? node->world() : eng::World::Current());
    if (s && s->instance == static_cast<T*>(this)) s->isQuit = true;
  }

private:
  struct State {
    T* instance = nullptr;
    eng::OwnerRef ref;
    std::mutex lock;
    bool isQuit = false;
  };
  static State* StateOf(eng::World* w) { return w ? &w->Part<State>() : nullptr; }
};

template <class T>
using Singleton = SingletonBase<T, true>;
