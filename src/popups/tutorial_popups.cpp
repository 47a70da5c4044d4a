#include "popups/tutorial_popups.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "data/game_data_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/res/settings.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "platform/open_url.h"
#include "popups/popup_manager.h"

namespace {
eng::Node* SceneRoot(const eng::Node* n) {
  const eng::Node* r = n;
  while (r->Parent()) r = r->Parent();
  return const_cast<eng::Node*>(r);
}

eng::Canvas* CanvasOf(const eng::Node* n) {
  for (const eng::Node* p = n; p; p = p->Parent())
    if (auto* c = p->GetComponent<eng::Canvas>()) return c;
  return nullptr;
}

// Puts img's pivot on the screen centre of target and gives it the target's size. Goes through window pixels, as
// the two may sit on canvases of different scales.
void PlaceOver(eng::Node* img, const eng::Node* target) {
  if (!img || !target) return;
  eng::Rect px = eng::ScreenBounds(target);
  eng::Canvas* canvas = CanvasOf(img);
  if (!canvas) return;
  eng::Vec2 onCanvas = canvas->ScreenToCanvas(px.Center());
  eng::Vec2 world = canvas->node->LocalToWorld().Apply(onCanvas);
  img->SetWorldPosition({world.x, world.y, 0});
  eng::Vec2 a = canvas->ScreenToCanvas({px.x, px.y}), b = canvas->ScreenToCanvas({px.x + px.w, px.y + px.h});
  float side = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  if (side > 1) img->rect.sizeDelta = {side, side};
}

// How far the ring round the button may reach and how much it swells (the clips scale it up to this).
constexpr float kRingWidth = 26;
constexpr float kRingSwell = 1.08f;

// The ring round img as wide as the room to the nearest screen edge allows, so it is never cut.
void FitRing(eng::Node* img) {
  if (!img || !img->Parent()) return;
  eng::Node* ring = img->Find("ring");
  if (!ring) return;
  eng::Vec2 half = img->Parent()->RectSize() * 0.5f;
  eng::Vec2 at = img->rect.anchoredPosition;
  float room = std::min(half.x - std::fabs(at.x), half.y - std::fabs(at.y));
  float r = img->RectSize().x * 0.5f;
  // the intro pops the whole picture by the same swell, so the ring's outer edge reaches r' * swell^2
  float width = std::clamp(room / (kRingSwell * kRingSwell) - r, 0.0f, kRingWidth);
  ring->rect.sizeDelta = {2 * width, 2 * width};
}

// The bubble 300 units above the button it explains; below it instead when above would leave the screen (a
// button near the top edge). Its tail leaves the bubble's edge facing the button, over it where it can be.
void PlaceTxtBox(eng::Node* txtBox, eng::Node* img) {
  if (!txtBox || !img) return;
  float y = img->rect.anchoredPosition.y + 300;
  bool below = false;
  if (eng::Node* area = txtBox->Parent()) {
    float halfScreen = area->RectSize().y * 0.5f;
    if (y + txtBox->RectSize().y * 0.5f > halfScreen) {
      y = img->rect.anchoredPosition.y - 300;
      below = true;
    }
  }
  // Slid toward the button as far as the screen's margin allows, so the tail can stand over it.
  float slide = 0;
  if (eng::Node* area = txtBox->Parent())
    slide = std::max(0.0f, (area->RectSize().x - txtBox->RectSize().x) * 0.5f - 24);
  float bx = std::clamp(img->rect.anchoredPosition.x, -slide, slide);
  txtBox->rect.anchoredPosition = {bx, y};
  eng::Node* tail = txtBox->Find("tail");
  if (!tail) return;
  float edge = txtBox->RectSize().x * 0.5f - 70;  // clear of the bubble's rounded corners
  float x = std::clamp(img->rect.anchoredPosition.x - bx, -edge, edge);
  float side = below ? 1.0f : 0.0f;
  tail->rect.anchorMin = tail->rect.anchorMax = {0.5f, side};
  tail->rect.anchoredPosition = {x, 0};
  tail->rect.rotation = below ? 180.0f : 0.0f;
}

// A guide asked for after it was seen leaves again as soon as its entrance is over.
eng::Routine CloseWhenShown(PopupType type) {
  co_await eng::WaitUntil([type] {
    PopupBase* p = PopupManager::Instance()->GetPopup(type);
    return !p || (p->IsShown && !PopupManager::Instance()->IsTransition());
  });
  PopupManager::Instance()->PopHidePopup(type, false);
}

void SetInGameTouches(bool on) {
  if (InGameManager::Instance && InGameManager::Instance->Group())
    InGameManager::Instance->Group()->blocksRaycasts = on;
}
}  // namespace

// ---- shared touch rule ---------------------------------------------------------------------------------------------

void TutorialTouchPopup::CheckTouchClose(float alpha) {
  bool began = _touchBegan;
  _touchBegan = false;
  if (!isInit) return;
  if (alpha == 1.0f && isTouchOn && began) OnPressedCloseButton();
}

void TutorialTouchPopup::CloseAtOnce(PopupType type) {
  PopupManager* mgr = PopupManager::Instance();
  eng::StartRoutine(mgr, CloseWhenShown(type));
}

// ---- TutorialPopup -----------------------------------------------------------------------------------------------

void TutorialPopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  if (d.contains("tutorial") && d["tutorial"].is_array()) {
    _pageNames.clear();
    for (auto& n : d["tutorial"])
      if (n.is_string()) _pageNames.push_back(n.get<std::string>());
  }
}

void TutorialPopup::Awake() {
  PopupBase::Awake();
  for (auto& name : _pageNames) {
    eng::Node* page = node->FindDeep(name);
    if (!page) eng::LogError("[DB] tutorial page missing: " + name);
    tutorial.push_back(page);
  }
}

void TutorialPopup::PreInit() {
  PopupBase::PreInit();
  if (GameDataManager::userInfoCache.isPlayedTutorial) {
    node->SetActive(false);
    return;
  }
  for (eng::Node* page : tutorial)
    if (page) page->SetActive(false);
}

void TutorialPopup::Init() {
  PopupBase::Init();
  auto& user = GameDataManager::userInfoCache;
  user.isPlayedTutorial = true;
  GameDataManager::Instance().SaveUserCache(true);
  int lan = user.currentLan;
  if (lan >= 0 && lan < static_cast<int>(tutorial.size()) && tutorial[static_cast<size_t>(lan)])
    tutorial[static_cast<size_t>(lan)]->SetActive(true);
}

void TutorialPopup::Release() {
  PopupBase::Release();
  int lan = GameDataManager::userInfoCache.currentLan;
  if (lan >= 0 && lan < static_cast<int>(tutorial.size()) && tutorial[static_cast<size_t>(lan)])
    tutorial[static_cast<size_t>(lan)]->SetActive(false);
}

void TutorialPopup::OnPressedCloseButton() {
  PopupBase::OnPressedCloseButton();
  eng::Log("[DB] TUTORIAL POPUP CLOSE BUTTON");
}

// ---- Tutorial2Popup (the hint button) ----------------------------------------------------------------------------

void Tutorial2Popup::Awake() {
  TutorialTouchPopup::Awake();
  hintImg = node->FindDeep("hintImg");
  txtBox = node->FindDeep("txtBox");
  if (popupTrs && popupTrs != node) fadeGroup = popupTrs->GetComponent<eng::CanvasGroup>();
  RegisterOp("PossibleTouch", [this] { PossibleTouch(); });
  RegisterOp("PlayAnim", [this] { PlayAnim(); });
}

void Tutorial2Popup::PreInit() {
  TutorialTouchPopup::PreInit();
  if (GameDataManager::userInfoCache.isPlayedTutorial2) {
    node->SetActive(false);
    return;
  }
  animator = node->GetComponentInChildren<eng::Animator>(true);
}

float Tutorial2Popup::Alpha() const {
  if (fadeGroup) return fadeGroup->alpha;
  return group ? group->alpha : 0.0f;
}

void Tutorial2Popup::Init() {
  // Its close switched the object off; shown again (a restored record), it must be on to be seen and timed.
  node->SetActive(true);
  TutorialTouchPopup::Init();
  auto& user = GameDataManager::userInfoCache;
  if (user.isPlayedTutorial2) {
    CloseAtOnce(PopupType::TUTORIAL2);
    return;
  }
  SolvingArea* area = SolvingArea::Existing();
  if (area && area->hintBtn) {
    // the button's round face, not its press box with the price under it
    eng::Node* face = area->hintBtn->FindDeep("disc");
    PlaceOver(hintImg, face ? face : area->hintBtn);
  }
  FitRing(hintImg);
  PlaceTxtBox(txtBox, hintImg);
  user.isPlayedTutorial2 = true;
  GameDataManager::Instance().SaveUserCache(true);
  if (fadeGroup) {
    eng::CanvasGroup* g = fadeGroup;
    eng::Tweens().Kill(g);
    g->alpha = 0;
    eng::Tweens().To<float>(
        this, g, [g] { return g->alpha; }, [g](const float& a) { g->alpha = a; }, 1.0f, 0.5f);
  }
  isTouchOn = false;
  _touchBegan = false;
  eng::Invoke(this, "PossibleTouch", 1.0f, [this] { PossibleTouch(); });
  eng::Invoke(this, "PlayAnim", 0.5f, [this] { PlayAnim(); });
  eng::Invoke(this, "OnPressedCloseButton", 6.5f, [this] { OnPressedCloseButton(); });
}

void Tutorial2Popup::Update(float) { CheckTouchClose(Alpha()); }

void Tutorial2Popup::PlayAnim() {
  if (animator) animator->Play("Tutorial2");
}

void Tutorial2Popup::Release() {
  TutorialTouchPopup::Release();
  // However it goes, its timers go with it: a late close would hide whatever popup is on top by then.
  eng::CancelInvoke(this);
  SetInGameTouches(true);
}

void Tutorial2Popup::OnPressedBackKey() {
  TutorialTouchPopup::OnPressedBackKey();
  eng::CancelInvoke(this);
}

void Tutorial2Popup::OnPressedCloseButton() {
  TutorialTouchPopup::OnPressedCloseButton();
  eng::CancelInvoke(this);
  node->SetActive(false);
}

// ---- Tutorial3Popup (the settings button) ------------------------------------------------------------------------

void Tutorial3Popup::Deserialize(const nlohmann::json& d) {
  TutorialTouchPopup::Deserialize(d);
  _realSettingName = d.value("realSettingImg", _realSettingName);
}

void Tutorial3Popup::Awake() {
  TutorialTouchPopup::Awake();
  settingImg = node->FindDeep("settingImg");
  txtBox = node->FindDeep("txtBox");
  RegisterOp("PossibleTouch", [this] { PossibleTouch(); });
}

void Tutorial3Popup::PreInit() {
  TutorialTouchPopup::PreInit();
  if (GameDataManager::userInfoCache.isPlayedTutorial3) node->SetActive(false);
}

void Tutorial3Popup::Init() {
  TutorialTouchPopup::Init();
  auto& user = GameDataManager::userInfoCache;
  if (user.isPlayedTutorial3) {
    CloseAtOnce(PopupType::TUTORIAL3);
    return;
  }
  // The stage menu's own button, looked up now, as the menu is built with the scene.
  if (!realSettingImg || realSettingImg->IsDestroyed()) realSettingImg = SceneRoot(node)->FindDeep(_realSettingName);
  if (realSettingImg) PlaceOver(settingImg, realSettingImg);
  FitRing(settingImg);
  PlaceTxtBox(txtBox, settingImg);
  user.isPlayedTutorial3 = true;
  GameDataManager::Instance().SaveUserCache(true);
  isTouchOn = false;
  _touchBegan = false;
  eng::Invoke(this, "PossibleTouch", 1.0f, [this] { PossibleTouch(); });
  eng::Invoke(this, "OnPressedCloseButton", 6.0f, [this] { OnPressedCloseButton(); });
}

void Tutorial3Popup::Update(float) { CheckTouchClose(group ? group->alpha : 0.0f); }

void Tutorial3Popup::Release() {
  TutorialTouchPopup::Release();
  eng::CancelInvoke(this);  // as the hint guide: no late close of another popup
}

void Tutorial3Popup::OnPressedBackKey() {
  TutorialTouchPopup::OnPressedBackKey();
  eng::CancelInvoke(this);
}

void Tutorial3Popup::OnPressedCloseButton() {
  TutorialTouchPopup::OnPressedCloseButton();
  eng::CancelInvoke(this);
}

// ---- Tutorial4Popup (contact mail) -------------------------------------------------------------------------------

void Tutorial4Popup::Awake() {
  PopupBase::Awake();
  RegisterOp("OnPressedMailAdress", [this] { OnPressedMailAdress(); });
}

void Tutorial4Popup::PreInit() {
  PopupBase::PreInit();
  if (GameDataManager::userInfoCache.isPlayedTutorial4) node->SetActive(false);
}

void Tutorial4Popup::Init() {
  node->SetActive(true);  // as the hint tutorial: its last hide switched it off
  PopupBase::Init();
  GameDataManager::userInfoCache.isPlayedTutorial4 = true;
  GameDataManager::Instance().SaveUserCache(true);
}

void Tutorial4Popup::Release() {
  PopupBase::Release();
  node->SetActive(false);
}

void Tutorial4Popup::OnPressedMailAdress() { OpenURL(MailURL()); }

std::string Tutorial4Popup::EscapeURL(const std::string& url) {
  std::string form;
  for (unsigned char ch : url) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '*') {
      form += static_cast<char>(ch);
    } else if (ch == ' ') {
      form += '+';
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", ch);
      form += buf;
    }
  }
  std::string out;
  for (char ch : form) {
    if (ch == '+') out += "%20";
    else out += ch;
  }
  return out;
}

std::string Tutorial4Popup::MailURL() {
  int lan = GameDataManager::userInfoCache.currentLan;
  const char* code = lan == 1 ? "ENG" : lan == 2 ? "JAP" : "KOR";
  std::string subject = EscapeURL(eng::Localize("MailTitle"));
  std::string body =
      EscapeURL(eng::Localize("Stage") + " : \n" + eng::Localize("Level") + " : \n" + eng::Localize("WORD") +
                " : \n\n\n\n________\n\nLanguage : " + code + "\n\nDevice Model : " + eng::Device::Model() +
                "\n\nDevice OS : " + eng::Device::OperatingSystem() + "\n\n________");
  return "mailto:" + eng::Settings::GetString("supportMail") + "?subject=" + subject + "&body=" + body;
}
