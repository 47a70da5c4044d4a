#include "popups/popup_manager.h"

#include <algorithm>

#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

// ---- Dimming -----------------------------------------------------------------------------------------------------

void Dimming::Awake() {
  CanvasRootObject::Awake();
  RegisterOp("OnPressedDimming", [this] { OnPressedDimming(); });
}

void Dimming::PreInit() {
  CanvasRootObject::PreInit();
  SetActiveCanvasGroup(false, 0);
}

void Dimming::ShowDimming() {
  node->SetAsLastSibling();
  SetActiveCanvasGroup(true, 0.1f);
}

void Dimming::HideDimming() {
  node->SetAsFirstSibling();
  SetActiveCanvasGroup(false, 0);
}

void Dimming::OnPressedDimming() { PopupManager::Instance()->PopHidePopup(false); }

// ---- PopupManager: data ------------------------------------------------------------------------------------------

void PopupManager::Deserialize(const nlohmann::json& d) {
  if (d.contains("popupDic") && d["popupDic"].is_object()) {
    const auto& pd = d["popupDic"];
    if (pd.contains("m_keys") && pd.contains("m_values") && pd["m_keys"].is_array() && pd["m_values"].is_array() &&
        pd["m_keys"].size() == pd["m_values"].size()) {
      for (size_t i = 0; i < pd["m_keys"].size(); ++i)
        if (pd["m_values"][i].is_string())
          _tableNames.emplace_back(pd["m_keys"][i], pd["m_values"][i].get<std::string>());
    } else {
      eng::LogError("[DB] PopupManager: popupDic needs m_keys and m_values of the same length");
    }
  }
  _dimmingName = d.value("dimming", _dimmingName);
  _loadingName = d.value("loadingPopup", _loadingName);
}

void PopupManager::Awake() {
  _scaler = node->GetComponent<eng::Canvas>();
  for (auto& [key, name] : _tableNames) {
    PopupType type;
    if (!ParsePopupType(key, type)) {
      eng::LogError("[DB] PopupManager: unknown popup type " + key.dump());
      continue;
    }
    eng::Node* n = node->FindDeep(name);
    PopupBase* popup = n ? n->GetComponent<PopupBase>() : nullptr;
    if (!popup) {
      eng::LogError("[DB] PopupManager: no popup named " + name);
      continue;
    }
    _popupDic.m_keys.push_back(type);
    _popupDic.m_values.push_back(popup);
  }
  _popupDic.OnAfterDeserialize();
  if (eng::Node* n = node->FindDeep(_dimmingName)) {
    dimming = n->GetComponent<Dimming>();
    n->SetActive(false);  // a template: only its copies are shown
  }
  if (eng::Node* n = node->FindDeep(_loadingName)) loadingPopup = n->GetComponent<LoadingPopup>();
}

PopupBase* PopupManager::GetPopup(PopupType type) const {
  auto* p = _popupDic.Find(type);
  return p ? *p : nullptr;
}

bool PopupManager::StackContains(PopupType type) const {
  return std::find(_popupStack.begin(), _popupStack.end(), type) != _popupStack.end();
}

std::vector<std::string> PopupManager::StackNames() const {
  std::vector<std::string> out;
  for (PopupType t : _popupStack) out.emplace_back(PopupTypeName(t));
  return out;
}

std::vector<std::string> PopupManager::QueueNames() const {
  std::vector<std::string> out;
  for (PopupType t : _popupQueue) out.emplace_back(PopupTypeName(t));
  return out;
}

// ---- PopupManager: preparation -----------------------------------------------------------------------------------

void PopupManager::PreInit() {
  if (_isInit) return;
  if (_scaler) {
    _scaler->matchWidthOrHeight = GameUtil::GetScaleMatch();
    _scaler->Refresh();
  }
  _popupStack.clear();
  _popupQueue.clear();
  if (dimming)
    _dimmingPool = std::make_unique<ObjectPool<Dimming>>(dimming, "Dimming", _scaler ? _scaler->node : node,
                                                         static_cast<int>(_popupDic.Count()), 4, true);
  _dimmingStack.clear();
  SetLoading(false);
  for (auto& [type, popup] : _popupDic) popup->PreInit();
  _isTransition = false;
  _isInit = true;
  RemoveTutorialPopup();
}

void PopupManager::RemoveTutorialPopup() {
  if (!_isInit) return;
  const UserInfo& user = GameDataManager::userInfoCache;
  if (user.isPlayedTutorial) _popupDic.Remove(PopupType::TUTORIAL);
  if (user.isPlayedTutorial2) _popupDic.Remove(PopupType::TUTORIAL2);
  if (user.isPlayedTutorial3) _popupDic.Remove(PopupType::TUTORIAL3);
  if (user.isPlayedTutorial4) _popupDic.Remove(PopupType::TUTORIAL4);
}

// ---- PopupManager: showing ---------------------------------------------------------------------------------------

void PopupManager::ShowPopup(PopupType showingPopup, bool isQueued, bool isFirst) {
  if (!_isInit) return;
  PopupBase* popup = GetPopup(showingPopup);
  if (!popup) {
    eng::LogError("This PopupType is Not Impl!!");
    eng::Log(std::string("[DB] popup not in the table: ") + PopupTypeName(showingPopup));
    return;
  }
  // Wait for an empty stack; a type waits once.
  if (isQueued && !_popupStack.empty()) {
    if (std::find(_popupQueue.begin(), _popupQueue.end(), showingPopup) != _popupQueue.end()) return;
    if (isFirst) _popupQueue.push_front(showingPopup);
    else _popupQueue.push_back(showingPopup);
    return;
  }
  // 4 (queued onto an empty stack) goes straight on; 5: an immediate request over the same popup or during an
  // animation is dropped.
  if (!isQueued && (StackContains(showingPopup) || _isTransition)) return;
  popup->Init();
  eng::StartRoutine(this, ShowPopupRoutine(showingPopup));
}

eng::Routine PopupManager::ShowPopupRoutine(PopupType type) {
  _isTransition = true;
  _popupStack.push_back(type);
  PopupBase* popup = GetPopup(type);
  if (popup && popup->isDimming) PushDimming();
  if (popup) co_await popup->ShowPopup();
  // The popup may have been removed meanwhile.
  if (PopupBase* p = GetPopup(type)) p->ShowDone();
  _isTransition = false;
}

eng::Routine PopupManager::ShowPopupAndWaitUntilHide(PopupType showingPopup) {
  if (!_isInit) co_return;
  if (!GetPopup(showingPopup)) {
    eng::LogError("This PopupType is Not Impl!!");
    co_return;
  }
  // The show runs as the manager's own routine, so a caller that goes away cannot leave the manager in transition.
  eng::RoutineHandle show = eng::StartRoutine(this, ShowPopupRoutine(showingPopup));
  co_await show;
  co_await eng::WaitWhile([this, showingPopup] { return StackContains(showingPopup); });
}

void PopupManager::PushDimming() {
  if (!_dimmingPool) return;
  if (_dimmingStack.size() == _popupStack.size()) return;  // the layer on screen serves this popup too
  Dimming* layer = _dimmingPool->Pop();
  if (!layer) return;
  layer->ShowDimming();
  _dimmingStack.push_back(layer);
}

void PopupManager::PopDimming() {
  if (_dimmingStack.empty() || !_dimmingPool) return;
  Dimming* layer = _dimmingStack.back();
  _dimmingStack.pop_back();
  layer->HideDimming();
  _dimmingPool->Push(layer, true, true);
}

// ---- PopupManager: hiding ----------------------------------------------------------------------------------------

void PopupManager::PopHidePopup(bool isForce) {
  if (!_isInit) return;
  eng::Log("StackCount: " + std::to_string(_popupStack.size()));
  if (_popupStack.empty()) return;
  // A popup whose hide already runs is not hidden twice.
  PopupType top = _popupStack.back();
  if (_hiding.count(top)) return;
  PopupBase* popup = GetPopup(top);
  if (!popup) {
    // Its table entry went away while it was on screen: nothing can animate it out.
    PopStack(top);
    return;
  }
  if (_isTransition && !isForce && !popup->IsShown) return;
  popup->Release();
  eng::StartRoutine(this, HidePopupRoutine(top));
}

void PopupManager::PopHidePopup(PopupType type, bool isForce) {
  if (!_isInit || _popupStack.empty() || !StackContains(type)) return;
  std::erase(_popupStack, type);
  _popupStack.push_back(type);
  PopHidePopup(isForce);
}

eng::Routine PopupManager::HidePopupRoutine(PopupType type) {
  _isTransition = true;
  _hiding.insert(type);
  if (PopupBase* popup = GetPopup(type)) co_await popup->HidePopup();
  // Takes out this popup's own entry, which is the top one unless the stack was rearranged meanwhile.
  eng::Log("[DB] POPUP STACK POP!!!");
  PopStack(type);
  _hiding.erase(type);
  _isTransition = false;
  PopupBase* popup = GetPopup(type);
  bool dimmed = popup && popup->isDimming;
  if (popup) popup->HideDone();
  // The next waiting popup takes over the layer on screen. One that can no longer be shown gives its turn to
  // the next.
  if (_popupStack.empty() && !_popupQueue.empty()) {
    while (_popupStack.empty() && !_popupQueue.empty()) {
      PopupType head = _popupQueue.front();
      _popupQueue.pop_front();
      ShowPopup(head, false, false);
    }
    if (!_popupStack.empty()) co_return;
  }
  // 4; and no layer is left on screen without a popup to serve (after a hand-over to a popup that does not dim).
  if (dimmed) PopDimming();
  while (_dimmingStack.size() > _popupStack.size()) PopDimming();
}

void PopupManager::PopStack(PopupType type) {
  if (!_isInit) return;
  auto it = std::find(_popupStack.rbegin(), _popupStack.rend(), type);
  if (it != _popupStack.rend()) _popupStack.erase(std::next(it).base());
}

void PopupManager::RemovePopup(PopupType type) {
  if (!_isInit) return;
  PopupBase* popup = GetPopup(type);
  if (!popup) return;
  PopStack(type);
  eng::Node::Destroy(popup->node);
  _popupDic.Remove(type);
}

void PopupManager::HideAllPopup() {
  if (!_isInit) return;
  _popupQueue.clear();
}

void PopupManager::OnPressedBackKey() {
  if (!_isInit || _popupStack.empty() || _isTransition) return;
  if (PopupBase* popup = GetPopup(_popupStack.back())) popup->OnPressedBackKey();
}

void PopupManager::SetLoading(bool isOn) {
  // Also used by the preparation itself, before the manager counts as prepared.
  if (!loadingPopup) return;
  loadingPopup->node->SetActive(isOn);
  loadingPopup->node->SetAsLastSibling();
}
