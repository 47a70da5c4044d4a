#pragma once
// Shows popups over the current screen: an immediate request shows at once over the popups on screen (or is
// dropped), a queued one waits until no popup is shown. Keeps the stack of shown popups (the top one is in front
// and takes the back key), the queue of waiting ones and a pool of dimming layers, one under each dimming popup.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/managed_object.h"
#include "app/object_pool.h"
#include "app/singleton.h"
#include "data/content_tables.h"
#include "popups/popup_base.h"

namespace eng {
class Canvas;
}

class PopupDictionary : public SerializableDictionary<PopupType, PopupBase*> {};

// A full-screen darkening layer under a popup, drawn from the manager's pool.
class Dimming : public CanvasRootObject, public IManagedObject {
public:
  const char* TypeName() const override { return "Dimming"; }
  void Awake() override;
  void PreInit() override;
  void Init() override { CanvasRootObject::Init(); }
  void Release() override { CanvasRootObject::Release(); }
  // In front of older layers and popups, fading in over 0.1 s; takes touches at once.
  void ShowDimming();
  // Behind everything, off at once.
  void HideDimming();
  // A press on the layer (only when the template binds a button to it): hides the top popup.
  void OnPressedDimming();
};

class PopupManager : public Singleton<PopupManager> {
public:
  const char* TypeName() const override { return "PopupManager"; }
  // {"popupDic": {"m_keys": ["HINT", ...], "m_values": ["<popup node name>", ...]},
  //  "dimming": "<template node name>", "loadingPopup": "<overlay node name>"}
  void Deserialize(const nlohmann::json& d) override;
  // Finds the table's popups, the dimming template, the overlay and the canvas below this node.
  void Awake() override;

  // Once, from start-up. Every other operation does nothing before it.
  void PreInit();
  void ShowPopup(PopupType showingPopup, bool isQueued = false, bool isFirst = false);
  // Shows the popup without Init and without the tests of ShowPopup, and ends once it has left the stack.
  eng::Routine ShowPopupAndWaitUntilHide(PopupType showingPopup);
  void OnPressedBackKey();
  // Hides the top popup.
  void PopHidePopup(bool isForce = false);
  // Raises the popup of that type to the top of the stack and hides it.
  void PopHidePopup(PopupType type, bool isForce = false);
  void SetLoading(bool isOn);
  // Drops the table entries of the tutorials the player has already seen.
  void RemoveTutorialPopup();
  // Takes the popup out of the stack and the table and destroys its object.
  void RemovePopup(PopupType type);
  // Takes one entry of the type out of the stack; hides nothing.
  void PopStack(PopupType type);
  // Forgets the waiting popups; those on screen stay.
  void HideAllPopup();

  bool IsTransition() const { return _isTransition; }
  bool IsInit() const { return _isInit; }
  // Bottom first; the back is the top.
  const std::vector<PopupType>& PopupStack() const { return _popupStack; }
  // Head first.
  const std::deque<PopupType>& PopupQueue() const { return _popupQueue; }
  bool IsStackEmpty() const { return _popupStack.empty(); }
  bool StackContains(PopupType type) const;
  // The table's popup of a type, or none.
  PopupBase* GetPopup(PopupType type) const;
  template <class T>
  T* GetPopup(PopupType type) const {
    return dynamic_cast<T*>(GetPopup(type));
  }
  bool HasPopup(PopupType type) const { return _popupDic.ContainsKey(type); }
  // Names of the shown popups (bottom first) and of the queued ones (head first).
  std::vector<std::string> StackNames() const;
  std::vector<std::string> QueueNames() const;
  // Dimming layers on screen.
  size_t DimmingCount() const { return _dimmingStack.size(); }

  Dimming* dimming = nullptr;  // the template
  eng::Canvas* _scaler = nullptr;
  LoadingPopup* loadingPopup = nullptr;

private:
  eng::Routine ShowPopupRoutine(PopupType type);
  eng::Routine HidePopupRoutine(PopupType type);
  void PushDimming();
  void PopDimming();

  PopupDictionary _popupDic;
  std::vector<PopupType> _popupStack;
  std::deque<PopupType> _popupQueue;
  std::unique_ptr<ObjectPool<Dimming>> _dimmingPool;
  std::vector<Dimming*> _dimmingStack;
  std::set<PopupType> _hiding;  // types whose hide routine runs
  bool _isTransition = false;
  bool _isInit = false;

  std::vector<std::pair<nlohmann::json, std::string>> _tableNames;
  std::string _dimmingName = "Dimming";
  std::string _loadingName = "LoadingPopup";
};
