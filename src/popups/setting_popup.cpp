/*
 * Runs the settings dialog and the sign-in panel inside it. Awake looks up the parts by node name
 * and binds the button operations, PreInit publishes the instance and closes the panel, and Init
 * redraws at each show. The switches share one path: change the stored value, then call Refresh,
 * which repaints from storage and passes the sound flags on to the SoundManager. Language and
 * sound choices live in the user record and are saved at once, while reduced motion and keyboard
 * play go through PlayPrefs.
 */
#include "popups/setting_popup.h"

#include "app/play_prefs.h"
#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "data/cloud_service_manager.h"
#include "data/game_data_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/ui/ui.h"
#include "popups/popup_manager.h"
#include "services/game_service_manager.h"

namespace {
// Overwrites only the entries the layout gives: with one colour in the array, out[1] keeps its
// default. Extra entries are ignored, and the old colour is passed to ParseColor as the fallback.
template <size_t N>
void ReadColors(const nlohmann::json& d, const char* key, std::array<eng::Color, N>& out) {
  if (!d.contains(key) || !d[key].is_array()) return;
  for (size_t i = 0; i < N && i < d[key].size(); ++i) out[i] = eng::ParseColor(d[key][i], out[i]);
}
template <size_t N>
void ReadNames(const nlohmann::json& d, const char* key, std::array<std::string, N>& out) {
  if (!d.contains(key) || !d[key].is_array()) return;
  // An entry that is not a string is skipped, which keeps the default name at that position.
  for (size_t i = 0; i < N && i < d[key].size(); ++i)
    if (d[key][i].is_string()) out[i] = d[key][i].get<std::string>();
}
// Null when the node is absent or lacks the component, so a layout may leave parts out; users of
// the result test it first.
template <class T>
T* Find(eng::Node* root, const std::string& name) {
  eng::Node* n = root->FindDeep(name);
  return n ? n->GetComponent<T>() : nullptr;
}
}  // namespace

// ---- CheckLoginPopup ---------------------------------------------------------------------------------------------

void CheckLoginPopup::Awake() {
  CanvasRootObject::Awake();
  decs = Find<eng::Text>(node, "decs");
  loginBtn = node->FindDeep("loginBtn");
  RegisterOp("OnPressedGooglePlayLoginButton", [this] { OnPressedGooglePlayLoginButton(); });
  RegisterOp("OnPressedLoginPanelClose", [this] { Release(); });
}

// The sign-in state is read once, at opening. A sign-in that completes later shows up only when
// the panel is opened again.
void CheckLoginPopup::Init() {
  CanvasRootObject::Init();
  SetActiveCanvasGroup(true, 0);
  bool signedIn = GameServiceManager::Instance()->IsSignedIn();
  if (decs) decs->text = eng::Localize(signedIn ? "activationCloudDesc_And" : "deativationCloudDesc_And");
  if (loginBtn) loginBtn->SetActive(!signedIn);
}

void CheckLoginPopup::Release() {
  CanvasRootObject::Release();
  SetActiveCanvasGroup(false, 0);
}

void CheckLoginPopup::OnPressedGooglePlayLoginButton() {
  GameServiceManager* gs = GameServiceManager::Instance();
  // Signing in is tried only when the cloud service is already available; otherwise this press
  // just synchronises. The panel closes in either case, without waiting for a result.
  if (!CloudServiceManager::Instance().IsAvailable()) CloudServiceManager::Instance().Synchronize();
  else if (!gs->IsSignedIn()) gs->LoginGameService({});
  Release();
}

// ---- SettingPopup ------------------------------------------------------------------------------------------------

void SettingPopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  ReadColors(d, "selectedColor", selectedColor);
  ReadColors(d, "noneSelectedColor", noneSelectedColor);
  ReadColors(d, "smOnOffColor", smOnOffColor);
  ReadNames(d, "soundImg", soundImg);
  ReadNames(d, "musicImg", musicImg);
}

void SettingPopup::Awake() {
  PopupBase::Awake();
  for (int i = 0; i < 3; ++i) {
    // One name serves as both the node to find and the operation to register, as in
    // "OnPressedChangeLanguageBtn0" for language 0. The operation is registered even if the node
    // is missing.
    std::string btn = "OnPressedChangeLanguageBtn" + std::to_string(i);
    if (eng::Node* b = node->FindDeep(btn)) {
      c_bgImg[i] = b->GetComponent<eng::Image>();
      c_icImg[i] = Find<eng::Image>(b, "icon");
      c_labelTxt[i] = Find<eng::Text>(b, "label");
    }
    RegisterOp(btn, [this, i] { OnPressedChangeLanguageBtn(i); });
  }
  const char* switches[3] = {"OnPressedSoundBtn", "OnPressedMusicBtn", "OnPressedReducedMotionBtn"};
  for (int i = 0; i < 3; ++i)
    if (eng::Node* b = node->FindDeep(switches[i])) {
      sm_bgImg[i] = b->GetComponent<eng::Image>();
      // Reduced motion, index 2, has no icon, and sm_icImg has just two slots.
      if (i < 2) sm_icImg[i] = Find<eng::Image>(b, "icon");
    }
  reducedMotionState = Find<eng::Text>(node, "reducedMotionState");
  keyboardBg = Find<eng::Image>(node, "OnPressedKeyboardBtn");
  keyboardState = Find<eng::Text>(node, "keyboardState");
  version = Find<eng::Text>(node, "version");
  contents = node->FindDeep("contents");
  dataSyncObj = {node->FindDeep("dataSyncObj0"), node->FindDeep("dataSyncObj1")};
  checkLoginPopup = Find<CheckLoginPopup>(node, "checkLoginPopup");
  RegisterOp("OnPressedSoundBtn", [this] { OnPressedSoundBtn(); });
  RegisterOp("OnPressedMusicBtn", [this] { OnPressedMusicBtn(); });
  RegisterOp("OnPressedReducedMotionBtn", [this] { OnPressedReducedMotionBtn(); });
  RegisterOp("OnPressedKeyboardBtn", [this] { OnPressedKeyboardBtn(); });
  RegisterOp("OnPressedSignOutButton", [this] { OnPressedSignOutButton(); });
  RegisterOp("OnPressedCloudSaveBtn", [this] { OnPressedCloudSaveBtn(); });
}

// Clears the reference only if it still points here, so destroying an older dialog leaves a newer
// one's registration alone.
void SettingPopup::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void SettingPopup::PreInit() {
  PopupBase::PreInit();
  // Set during preparation and not in Awake, so Instance stays empty until PreInit has run.
  Instance = this;
  if (version) version->text = "Version " + eng::Device::AppVersion();
  if (checkLoginPopup) {
    checkLoginPopup->PreInit();
    checkLoginPopup->Release();
  }
  if (dataSyncObj[0]) dataSyncObj[0]->SetActive(true);
  if (dataSyncObj[1]) dataSyncObj[1]->SetActive(false);
}

// Runs before every show: the stored values may have changed since the last one, the contents
// return to their starting position, and a sign-in panel left open is closed.
void SettingPopup::Init() {
  PopupBase::Init();
  Refresh();
  if (contents) contents->rect.anchoredPosition = {0, 0};
  if (checkLoginPopup) checkLoginPopup->Release();
}

void SettingPopup::OnPressedBackKey() {
  // An open sign-in panel closes first.
  if (checkLoginPopup && checkLoginPopup->Group() && checkLoginPopup->Group()->blocksRaycasts) {
    // Returning here keeps the settings on screen; the next back press then reaches the base
    // handling.
    checkLoginPopup->Release();
    return;
  }
  PopupBase::OnPressedBackKey();
}

void SettingPopup::Refresh() {
  const UserInfo& user = GameDataManager::userInfoCache;
  for (int i = 0; i < 3; ++i) {
    // Entry 0 tints both icon and label, entry 1 the background. With currentLan at 1, the middle
    // button gets selectedColor and the other two noneSelectedColor; a value outside 0 to 2
    // highlights none.
    const auto& colors = i == user.currentLan ? selectedColor : noneSelectedColor;
    if (c_icImg[i]) c_icImg[i]->color = colors[0];
    if (c_labelTxt[i]) c_labelTxt[i]->color = colors[0];
    if (c_bgImg[i]) c_bgImg[i]->color = colors[1];
  }
  bool sfx = user.isSfxOn, bgm = user.isBgmOn;
  // In the on/off pairs index 0 is on and 1 is off, so a true flag picks entry 0.
  if (sm_bgImg[0]) sm_bgImg[0]->color = smOnOffColor[sfx ? 0 : 1];
  if (sm_bgImg[1]) sm_bgImg[1]->color = smOnOffColor[bgm ? 0 : 1];
  if (sm_icImg[0]) sm_icImg[0]->SetSprite(soundImg[sfx ? 0 : 1]);
  if (sm_icImg[1]) sm_icImg[1]->SetSprite(musicImg[bgm ? 0 : 1]);
  bool reduced = PlayPrefs::ReducedMotion();
  if (sm_bgImg[2]) sm_bgImg[2]->color = smOnOffColor[reduced ? 0 : 1];
  if (reducedMotionState) reducedMotionState->text = eng::Localize(reduced ? "switchOn" : "switchOff");
  bool keyboard = PlayPrefs::KeyboardPlay();
  if (keyboardBg) keyboardBg->color = smOnOffColor[keyboard ? 0 : 1];
  if (keyboardState) keyboardState->text = eng::Localize(keyboard ? "switchOn" : "switchOff");
  // This is where a sound or music press takes effect, since those handlers only change and save
  // the record. Opening the dialog applies the flags again too.
  SoundManager::Instance()->SetSound(SoundType::SFX, sfx);
  SoundManager::Instance()->SetSound(SoundType::Bgm, bgm);
}

// The choice is saved before the language is switched and the coins are set up again. The hide is
// only started here, and the scene change is requested without waiting for it. Pressing the
// current language runs the same steps.
void SettingPopup::OnPressedChangeLanguageBtn(int i) {
  if (i < 0 || i > 2) return;
  auto& user = GameDataManager::userInfoCache;
  user.currentLan = i;
  GameDataManager::Instance().SaveUserCache(true);
  eng::Localization::Current().SetLanguage(i);
  if (CoinManager::Instance) CoinManager::Instance->InitCoin();
  PopupManager::Instance()->PopHidePopup(false);
  SceneManager::Instance()->ChangeScene(SCENE_KIND::SPLASH);
}

void SettingPopup::OnPressedSoundBtn() {
  auto& user = GameDataManager::userInfoCache;
  user.isSfxOn = !user.isSfxOn;
  GameDataManager::Instance().SaveUserCache(true);
  Refresh();
}

void SettingPopup::OnPressedMusicBtn() {
  auto& user = GameDataManager::userInfoCache;
  user.isBgmOn = !user.isBgmOn;
  GameDataManager::Instance().SaveUserCache(true);
  Refresh();
}

void SettingPopup::OnPressedReducedMotionBtn() {
  // Stored through PlayPrefs, so the user record needs no save here.
  PlayPrefs::SetReducedMotion(!PlayPrefs::ReducedMotion());
  Refresh();
}

void SettingPopup::OnPressedKeyboardBtn() {
  PlayPrefs::SetKeyboardPlay(!PlayPrefs::KeyboardPlay());
  Refresh();
}

void SettingPopup::OnPressedSignOutButton() { GameServiceManager::Instance()->SignOutGameService(); }

void SettingPopup::OnPressedCloudSaveBtn() {
  // Opening goes through Init so that the text and the button match the sign-in state of this
  // moment.
  if (checkLoginPopup) checkLoginPopup->Init();
}
