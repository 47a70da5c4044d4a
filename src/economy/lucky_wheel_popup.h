#pragma once
// The lucky wheel offered after the gift gauge pays out: a reward video buys one spin of five seconds that stops on
// a drawn slice, whose coins are paid. Leaving it, with or without a spin, continues the game.
#include <vector>

#include "data/content_tables.h"
#include "engine/core/live_ref.h"
#include "popups/popup_base.h"

namespace eng {
class Animator;
class Text;
}  // namespace eng

class LuckyWhellPopup : public PopupBase {
public:
  static inline eng::LiveRef<LuckyWhellPopup> Instance;
  const char* TypeName() const override { return "LuckyWhellPopup"; }
  // {"valuePercents": [{"val": 10, "per": 30}, ...]} (one per slice, clockwise from the pointer) and the base's fields.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDestroy() override;

  // Once: the spin button in its stand-by look, the animator, Instance.
  void PreInit() override;
  // Each showing: waiting for a spin.
  void Init() override;
  void Release() override;
  // Back key and close button alike: ignored while spinning and after the first press.
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override;

  // The availability of a spin video: shows the spin button or its stand-by look.
  void ChangeBtns(bool _isOn);
  // The spin button: at once with isForTestFlight, otherwise after a watched reward video.
  void OnPressedAdsBtn();
  void StartAnim();
  void EndAnim();
  // Pays the drawn slice (once per spin).
  void GetCoin();
  // After a spin: the stage clear popup after the last level, else the level menu (EndPopup1) or the next level
  // (EndPopup2).
  void EndPopup1();
  void EndPopup2();

  // The end angle of the spin for slice `idx` and a stop offset `a` (0..40): five turns clockwise back from the
  // slice, stopping 10 to 50 degrees into it.
  static float StopAngle(int idx, int a);
  // The wheel's rotation as shown (degrees, counter-clockwise).
  float WheelRotation() const;

  std::vector<ValuePercent> valuePercents;
  eng::Node* wheelImg = nullptr;
  eng::Node* particlePos = nullptr;
  eng::Text* coinTxt = nullptr;
  std::vector<eng::Animator*> pieceObjects;
  eng::Node* spinBtns[2] = {nullptr, nullptr};
  eng::Animator* spinBtnAnim = nullptr;
  eng::Animator* myAnim = nullptr;

  bool isBackkeyOn = false;
  bool isSpine = false;
  int idx = 0;

  static constexpr float kSpinTime = 5.0f;

private:
  static bool ForTestFlight();
  // The stage clear popup after the last level of the stage; otherwise the next level or the level menu.
  static void GoOn(bool toNextLevel);
  bool _paid = false;
};
