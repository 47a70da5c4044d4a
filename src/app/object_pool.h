/*
 * Moves elements between two lists: an idle stack, whose back is handed out next, and a list of
 * those in use. Pop takes from the first and adds to the second, cloning more when no idle element
 * is left; Push goes the other way. The template and the parent are held as plain pointers and
 * used again at each growth, so both must stay alive as long as the pool is used.
 */
#pragma once
// A pool of scene elements cloned from a template: handed out with Pop
// (Init), given back with Push (Release). It only grows.
#include <algorithm>
#include <string>
#include <vector>

#include "app/managed_object.h"
#include "engine/core/log.h"

template <class T>
class ObjectPool {
public:
  ObjectPool(T* oriObject, std::string objName, eng::Node* parent, int count, int overAllocateCount,
             bool active = false, bool isParentSelf = false)
      : _overAllocateCount(overAllocateCount),
        _oriObject(oriObject),
        _parent(parent),
        _objName(std::move(objName)),
        _active(active),
        _isParentSelf(isParentSelf) {
    _objectPool.reserve(static_cast<size_t>(std::max(count, 0)));
    Allocate(count, active);
  }

  void Allocate(int alloCount, bool active = false) {
    for (int i = 0; i < alloCount; ++i) {
      eng::Node* clone = _oriObject->node->Instantiate(_parent);
      if (!clone) return;
      // The number runs on across growths: after a first batch of 3, named 0 to 2, the next clone
      // gets 3.
      clone->name = _objName + std::to_string(_allocCount);
      clone->SetActive(active);
      T* obj = clone->GetComponent<T>();
      if (auto* m = dynamic_cast<IManagedObject*>(obj)) m->PreInit();
      _objectPool.push_back(obj);
      ++_allocCount;
    }
  }

  T* Pop(bool setActive = true) {
    if (_objectPool.empty()) Allocate(_overAllocateCount, _active);
    // Still empty when the growth count is zero or less, or when cloning failed; the caller then
    // gets null.
    if (_objectPool.empty()) return nullptr;
    T* obj = _objectPool.back();
    _objectPool.pop_back();
    _popList.push_back(obj);
    obj->node->SetActive(setActive);
    if (auto* m = dynamic_cast<IManagedObject*>(obj)) m->Init();
    return obj;
  }

  void Push(T* obj, bool setActive = false, bool isRemoveInList = true) {
    if (!obj) return;
    if (!_isParentSelf) obj->node->SetParent(_parent, true);
    obj->node->SetActive(setActive);
    // An element that is already idle must not be stacked twice, or two later Pops would hand out
    // the same one. It is not released again either.
    if (std::find(_objectPool.begin(), _objectPool.end(), obj) != _objectPool.end()) {
      eng::Log("OVERLAP!!");
      return;
    }
    if (auto* m = dynamic_cast<IManagedObject*>(obj)) m->Release();
    _objectPool.push_back(obj);
    if (isRemoveInList) std::erase(_popList, obj);
  }

  void PushAll(bool setActive) {
    if (_popList.empty()) return;
    // The loop runs over a copy, so it stays valid even if a Release changes _popList. Push is
    // told to leave that list alone, which saves a search per element, and it is cleared once at
    // the end.
    auto handedOut = _popList;
    for (T* e : handedOut) Push(e, setActive, false);
    _popList.clear();
  }

  const std::vector<T*>& PopList() const { return _popList; }
  int AllocCount() const { return _allocCount; }
  size_t IdleCount() const { return _objectPool.size(); }

private:
  std::vector<T*> _objectPool;  // idle elements; the back is the top of the stack
  int _overAllocateCount;
  T* _oriObject;
  eng::Node* _parent;
  std::string _objName;
  bool _active;
  std::vector<T*> _popList;
  int _allocCount = 0;
  bool _isParentSelf;
};
