#pragma once
// The settings: content language (each has its own progress; a change goes back through the title), sound
// effects and music, reduced motion, sign-out, the cloud save panel and the app's version.
#include <array>
#include <string>

#include "engine/core/live_ref.h"
#include "popups/popup_base.h"

// The sign-in panel inside the settings: whether the cloud save is active, and the sign-in button.
class CheckLoginPopup : public CanvasRootObject {
public:
  const char* TypeName() const override { return "CheckLoginPopup"; }
  void Awake() override;
  void PreInit() override { CanvasRootObject::PreInit(); }
  // Opens the panel at once with the text for the sign-in state.
  void Init() override;
  // Closes the panel at once.
  void Release() override;
  void OnPressedGooglePlayLoginButton();

  eng::Text* decs = nullptr;
  eng::Node* loginBtn = nullptr;
};

class SettingPopup : public PopupBase {
public:
  static inline eng::LiveRef<SettingPopup> Instance;
  const char* TypeName() const override { return "SettingPopup"; }
  // {"selectedColor": [icon, bg], "noneSelectedColor": [icon, bg], "smOnOffColor": [on, off],
  //  "soundImg": [on, off], "musicImg": [on, off]}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDestroy() override;

  void PreInit() override;
  void Init() override;
  void Release() override { PopupBase::Release(); }
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }

  // Colours, sprites and the sound system from the record.
  void Refresh();
  void OnPressedChangeLanguageBtn(int i);
  void OnPressedSoundBtn();
  void OnPressedMusicBtn();
  void OnPressedReducedMotionBtn();
  void OnPressedKeyboardBtn();
  void OnPressedSignOutButton();
  void OnPressedCloudSaveBtn();

  std::array<eng::Color, 2> selectedColor{eng::Color(1, 1, 1, 1), eng::Color(0.24f, 0.70f, 0.42f, 1)};
  std::array<eng::Color, 2> noneSelectedColor{eng::Color(0.55f, 0.45f, 0.35f, 1), eng::Color(0.95f, 0.91f, 0.84f, 1)};
  std::array<eng::Image*, 3> c_icImg{};
  std::array<eng::Text*, 3> c_labelTxt{};
  std::array<eng::Image*, 3> c_bgImg{};
  std::array<eng::Color, 2> smOnOffColor{eng::Color(0.24f, 0.70f, 0.42f, 1), eng::Color(0.75f, 0.72f, 0.68f, 1)};
  std::array<std::string, 2> soundImg{"sound_on", "sound_off"};
  std::array<std::string, 2> musicImg{"music_on", "music_off"};
  std::array<eng::Image*, 3> sm_bgImg{};  // sound effects, music, reduced motion
  std::array<eng::Image*, 2> sm_icImg{};
  eng::Text* reducedMotionState = nullptr;
  eng::Image* keyboardBg = nullptr;
  eng::Text* keyboardState = nullptr;
  eng::Text* version = nullptr;
  eng::Node* contents = nullptr;
  std::array<eng::Node*, 2> dataSyncObj{};
  CheckLoginPopup* checkLoginPopup = nullptr;
};
