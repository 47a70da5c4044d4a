/*
 * Takes a popup from its data through set-up, showing and hiding to release. PreInit subscribes
 * the colour components once and hides the popup through its canvas group; Init then refreshes
 * texts and colours for the stage selected in the level menu. ShowPopup and HidePopup are
 * coroutines that animate popupTrs, while ShowDone and HideDone are separate calls that record the
 * outcome, and controls stay off until ShowDone. Derived popups extend these steps by calling the
 * base version first, as LoadingPopup does to run its particles.
 */
#include "popups/popup_base.h"

#include <array>

#include "app/ui_util.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "menus/screens.h"
#include "popups/popup_manager.h"

namespace {
// Indexed by the PopupType value, so the order has to match the enum.
constexpr std::array<const char*, 17> kPopupTypeNames = {
    "LEVEL_CLEAR", "STAGE_CLEAR", "WORLD_MAP", "NEW_STAGE",  "ADS",      "SETTING",
    "DAILY",       "LUCKY_WHEEL", "BONUS",     "DICTIONARY", "TUTORIAL", "TUTORIAL2",
    "HINT",        "TUTORIAL3",   "ASYNC_ASK", "TUTORIAL4",  "VIP_DAILY"};

// Takes either the number or the exact name, so 2 and "ScaleUp" mean the same popupShowType. A
// missing key quietly returns def; a number out of range, an unknown name or another type is
// logged first.
template <class E, size_t N>
E ParseName(const nlohmann::json& d, const char* key, const std::array<const char*, N>& names, E def) {
  if (!d.contains(key)) return def;
  const auto& v = d[key];
  if (v.is_number_integer() && v.get<int>() >= 0 && v.get<size_t>() < N) return static_cast<E>(v.get<int>());
  if (v.is_string())
    for (size_t i = 0; i < N; ++i)
      if (v.get<std::string>() == names[i]) return static_cast<E>(i);
  eng::LogError(std::string("[DB] popup data: bad ") + key + " " + v.dump());
  return def;
}

// Does nothing while there is no coin manager.
void SetCoinBtnBlock(bool block) {
  if (CoinManager::Instance) CoinManager::Instance->isBlockBtn = block;
}
}  // namespace

const char* PopupTypeName(PopupType type) {
  auto i = static_cast<size_t>(type);
  return i < kPopupTypeNames.size() ? kPopupTypeNames[i] : "UNKNOWN";
}

// On failure it returns false, leaves out untouched and logs nothing, so reporting is up to the
// caller. Both 3 and "NEW_STAGE" give the same type.
bool ParsePopupType(const nlohmann::json& value, PopupType& out) {
  if (value.is_number_integer()) {
    int i = value.get<int>();
    if (i < 0 || i >= static_cast<int>(kPopupTypeNames.size())) return false;
    out = static_cast<PopupType>(i);
    return true;
  }
  if (!value.is_string()) return false;
  for (size_t i = 0; i < kPopupTypeNames.size(); ++i)
    if (value.get<std::string>() == kPopupTypeNames[i]) {
      out = static_cast<PopupType>(i);
      return true;
    }
  return false;
}

// ---- CountryColorObject ------------------------------------------------------------------------------------------

void CountryColorObject::Deserialize(const nlohmann::json& d) {
  static constexpr std::array<const char*, 9> names = {"CAP",  "EXIT",   "NEXT", "BG", "PLATE",
                                                       "TILE", "LETTER", "PICK", "INK"};
  // Passing the current kind as the default keeps it when the data has no usable entry.
  myColorKind = ParseName(d, "myColorKind", names, myColorKind);
}

void CountryColorObject::Awake() {
  image = node->GetComponent<eng::Image>();
  // An image is preferred, but another kind of graphic on the node can be coloured as well.
  graphic = image ? image : node->GetComponent<eng::Graphic>();
  countryData = SdbManager::GetSdbOrNull<CountryData>();
}

// idx counts from 0. An index outside the table is logged and the old colour stays; a missing
// graphic or table is passed over silently.
void CountryColorObject::ChangeColor(int idx) {
  if (!graphic || !countryData) return;
  if (idx < 0 || idx >= static_cast<int>(countryData->countryData.size())) {
    eng::LogError("[DB] no country for stage index " + std::to_string(idx));
    return;
  }
  const CountryClass& c = countryData->countryData[static_cast<size_t>(idx)];
  switch (myColorKind) {
    case COUNTRY_COLOR::CAP: graphic->color = c.MainColor(); break;
    case COUNTRY_COLOR::EXIT: graphic->color = c.CloseBtnColor(); break;
    case COUNTRY_COLOR::NEXT: graphic->color = c.NextBtnColor(); break;
    case COUNTRY_COLOR::BG: graphic->color = c.BgColor(); break;
    case COUNTRY_COLOR::PLATE: graphic->color = c.PlateColor(); break;
    case COUNTRY_COLOR::TILE: graphic->color = c.TileColor(); break;
    case COUNTRY_COLOR::LETTER: graphic->color = c.LetterColor(); break;
    case COUNTRY_COLOR::PICK: graphic->color = c.PickColor(); break;
    case COUNTRY_COLOR::INK: graphic->color = c.TextColor(); break;
  }
}

// ---- PopupTermText ------------------------------------------------------------------------------------------------

void PopupTermText::Awake() {
  text = node->GetComponent<eng::Text>();
  Refresh();
}

void PopupTermText::Refresh() {
  // An empty term leaves the text as it was laid out. Init repeats this at each showing, so a
  // language changed in between is picked up.
  if (text && !term.empty()) text->text = eng::Localize(term);
}

// ---- PopupBase ---------------------------------------------------------------------------------------------------

void PopupBase::Deserialize(const nlohmann::json& d) {
  static constexpr std::array<const char*, 4> showNames = {"None", "Common", "ScaleUp", "Updown"};
  // Differs from the entry names in its third place: "ScaleUp" is refused as a way to hide.
  static constexpr std::array<const char*, 4> hideNames = {"None", "Common", "ScaleDown", "Updown"};
  isDimming = d.value("isDimming", isDimming);
  isLockCoinBtn = d.value("isLockCoinBtn", isLockCoinBtn);
  popupShowType = ParseName(d, "popupShowType", showNames, popupShowType);
  popupHideType = ParseName(d, "popupHideType", hideNames, popupHideType);
  _popupTrsName = d.value("popupTrs", _popupTrsName);
}

void PopupBase::Awake() {
  CanvasRootObject::Awake();
  popupTrs = node->FindDeep(_popupTrsName);
  // Guarantees the show and hide animations a target even when the named child is missing.
  if (!popupTrs) popupTrs = node;
  node->GetComponentsInChildren<CountryColorObject>(objects, true);
  node->GetComponentsInChildren<PopupTermText>(terms, true);
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
}

void PopupBase::PreInit() {
  CanvasRootObject::PreInit();
  IsShown = false;
  _canvasHeight = DeviceUtil::GetResolutionCanvasSize({1080, 1920}, -1).y;
  auto* cd = SdbManager::GetSdbOrNull<CountryData>();
  countryDatas = cd ? &cd->countryData : nullptr;
  // The node stays active and is hidden through the canvas group instead.
  node->SetActive(true);
  SetActiveCanvasGroup(false, 0);
  // Each run adds a handler per component, so a second PreInit would colour everything twice. The
  // handlers keep plain pointers to components under this node.
  for (CountryColorObject* o : objects) ColorChange.Add([o](int idx) { o->ChangeColor(idx); });
}

void PopupBase::Init() {
  CanvasRootObject::Init();
  for (PopupTermText* t : terms) t->Refresh();
  // Stages count from 1 and the colour table from 0, so stage 1 asks for index 0.
  if (ColorChange.Count() > 0) ColorChange(SelectedStage() - 1);
  if (isLockCoinBtn) SetCoinBtnBlock(true);
}

void PopupBase::Release() {
  CanvasRootObject::Release();
  // The block is one shared flag and not a count, so it is lifted here whatever isLockCoinBtn
  // says.
  SetCoinBtnBlock(false);
}

eng::Routine PopupBase::ShowPopup() {
  // Seen at once, but its controls act only once it has fully appeared (ShowDone): a press during the
  // entrance would act on a popup the manager cannot hide yet.
  auto Appear = [this] {
    SetActiveCanvasGroup(true, 0);
    if (group) group->interactable = false;
  };
  // Moves the popup behind its siblings in order, so that it is drawn over them.
  node->SetAsLastSibling();
  eng::Node* trs = popupTrs;
  auto getScale = [trs] { return trs->rect.localScale; };
  auto setScale = [trs](const eng::Vec3& s) { trs->rect.localScale = s; };
  switch (popupShowType) {
    case PopupShowType::None: Appear(); break;
    case PopupShowType::Common: {
      Appear();
      // A ScaleDown exit leaves the scale at 0, and the punch swings around the current scale, so
      // it has to start from 1.
      trs->rect.localScale = {1, 1, 1};
      co_await eng::Tweens().Punch(this, trs, getScale, setScale, {0.1f, 0.1f, 0.1f}, 0.5f, 8, 0.5f);
      break;
    }
    case PopupShowType::ScaleUp: {
      // Set before Appear, so the popup is not seen at full size before it grows.
      trs->rect.localScale = {0, 0, 0};
      Appear();
      auto t = eng::Tweens().To<eng::Vec3>(this, trs, getScale, setScale, {1, 1, 1}, 0.3f);
      t.SetEase(eng::Ease::OutBack);
      co_await t;
      break;
    }
    case PopupShowType::Updown: {
      Appear();
      // Starts one canvas height down, for instance at -1920, and slides to 0, so a popup shown
      // this way must have y 0 as its resting place.
      trs->rect.anchoredPosition.y = -_canvasHeight;
      auto t = eng::Tweens().To<float>(
          this, trs, [trs] { return trs->rect.anchoredPosition.y; },
          [trs](const float& y) { trs->rect.anchoredPosition.y = y; }, 0.0f, 0.5f);
      t.SetEase(eng::Ease::OutExpo);
      co_await t;
      break;
    }
  }
  // Ends every entrance at exactly full size, also for None and Updown, which do not touch the
  // scale that an earlier exit may have left at 0.
  trs->rect.localScale = {1, 1, 1};
}

// ShowPopup does not call this itself; until it is called after the entrance, the controls stay
// dead.
void PopupBase::ShowDone() {
  IsShown = true;
  if (group) group->interactable = true;
}

void PopupBase::HideDone() { IsShown = false; }

// None and Common disappear at once. The others keep the canvas group on until their tween has
// ended, or the movement would not be seen.
eng::Routine PopupBase::HidePopup() {
  eng::Node* trs = popupTrs;
  switch (popupHideType) {
    case PopupHideType::None:
    case PopupHideType::Common: break;
    case PopupHideType::ScaleDown: {
      auto t = eng::Tweens().To<eng::Vec3>(
          this, trs, [trs] { return trs->rect.localScale; }, [trs](const eng::Vec3& s) { trs->rect.localScale = s; },
          {0, 0, 0}, 0.2f);
      t.SetEase(eng::Ease::Linear);
      co_await t;
      break;
    }
    case PopupHideType::Updown: {
      co_await eng::Tweens().To<float>(
          this, trs, [trs] { return trs->rect.anchoredPosition.y; },
          [trs](const float& y) { trs->rect.anchoredPosition.y = y; }, -_canvasHeight, 0.2f);
      break;
    }
  }
  SetActiveCanvasGroup(false, 0);
}

void PopupBase::OnPressedBackKey() { PopupManager::Instance()->PopHidePopup(false); }

void PopupBase::OnPressedCloseButton() { PopupManager::Instance()->PopHidePopup(false); }

// Without a level menu the first stage counts as selected.
int PopupBase::SelectedStage() { return LevelMenu::Instance ? LevelMenu::Instance->stage : 1; }

// Returns null when the table is missing or the stage lies outside it, so callers have to check.
// The pointer leads into the shared table and is not a copy.
const CountryClass* PopupBase::CurrCountry() const {
  int idx = SelectedStage() - 1;
  if (!countryDatas || idx < 0 || idx >= static_cast<int>(countryDatas->size())) return nullptr;
  return &(*countryDatas)[static_cast<size_t>(idx)];
}

// ---- LoadingPopup ------------------------------------------------------------------------------------------------

void LoadingPopup::Awake() {
  PopupBase::Awake();
  particle = node->GetComponentInChildren<eng::ParticleSystem>(true);
}

void LoadingPopup::Init() {
  PopupBase::Init();
  // Started at each showing and stopped in Release, so the effect does not run on while the popup
  // is hidden.
  if (particle) particle->Play();
}

void LoadingPopup::Release() {
  PopupBase::Release();
  if (particle) particle->Stop();
}
