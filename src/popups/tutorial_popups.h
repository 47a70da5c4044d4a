#pragma once
// The four one-time guides. Each is marked seen in the player record the moment it is first shown, and one
// whose mark is already set at start-up stays out of the game for the whole run.
#include <string>
#include <vector>

#include "popups/popup_base.h"

namespace eng {
class Animator;
class Text;
}  // namespace eng

// Remembers whether a touch began since the last frame (a press anywhere on the popup, which covers the screen).
class TutorialTouchPopup : public PopupBase, public eng::IPointerDownHandler {
public:
  void OnPointerDown(eng::PointerEvent& e) override { _touchBegan = true; }
  // After one second a touch may close the guide.
  void PossibleTouch() { isTouchOn = true; }
  bool isTouchOn = false;

protected:
  // The close rule of every frame: fully faded in, touches allowed, a touch began this frame.
  void CheckTouchClose(float alpha);
  // For a guide asked for again after it was seen: it leaves as soon as it is up.
  void CloseAtOnce(PopupType type);
  bool _touchBegan = false;
};

// How to play: one page per language.
class TutorialPopup : public PopupBase {
public:
  const char* TypeName() const override { return "TutorialPopup"; }
  // {"tutorial": ["<Korean page>", "<English page>", "<Japanese page>"]}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override;

  std::vector<eng::Node*> tutorial;

private:
  std::vector<std::string> _pageNames = {"tutorial_ko", "tutorial_en", "tutorial_ja"};
};

// Points at the hint button after the first row is found.
class Tutorial2Popup : public TutorialTouchPopup {
public:
  Tutorial2Popup() { wantUpdate = true; }
  const char* TypeName() const override { return "Tutorial2Popup"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Update(float dt) override;
  void PlayAnim();
  void Release() override;
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override;
  // What fades in; the panel's own group, so the show itself does not cut the fade short.
  float Alpha() const;

  eng::Node* hintImg = nullptr;
  eng::Node* txtBox = nullptr;
  eng::Animator* animator = nullptr;
  eng::CanvasGroup* fadeGroup = nullptr;
};

// Points at the stage menu's settings button the first time the menu shows.
class Tutorial3Popup : public TutorialTouchPopup {
public:
  Tutorial3Popup() { wantUpdate = true; }
  const char* TypeName() const override { return "Tutorial3Popup"; }
  // {"realSettingImg": "<name of the stage menu's settings button>"}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Update(float dt) override;
  void Release() override;
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override;

  eng::Node* settingImg = nullptr;
  eng::Node* realSettingImg = nullptr;
  eng::Node* txtBox = nullptr;

private:
  std::string _realSettingName = "OnPressedSettingPopup";
};

// How to write to the makers, with a button that opens a prepared mail.
class Tutorial4Popup : public PopupBase {
public:
  const char* TypeName() const override { return "Tutorial4Popup"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }
  void OnPressedMailAdress();

  // The prepared mail: "mailto:" + support address + "?subject=" + subject + "&body=" + body.
  static std::string MailURL();
  // Form-encodes (UTF-8, space as "+"), then writes every "+" as "%20": only spaces become "%20".
  static std::string EscapeURL(const std::string& url);
};
