#pragma once
// The popup after every cleared level: a cheer in the country's colours, the gift gauge (5 points a first clear,
// the gift at 100, then the lucky wheel), the rate prompt once the player has come far enough, and the way on: the
// next level in place, the level menu, or after the last level of a stage the stage clear popup.
#include <string>
#include <vector>

#include "engine/core/live_ref.h"
#include "popups/popup_base.h"

namespace eng {
class Animator;
class Image;
class ParticleSystem;
class Text;
}  // namespace eng

// A horizontal gauge: its "Fill" child stretches from the left edge to the value's share of the width.
class GaugeSlider : public eng::Component {
public:
  const char* TypeName() const override { return "GaugeSlider"; }
  // {"minValue": 0, "maxValue": 100, "value": 0, "fillRect": "Fill"}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  float Value() const { return _value; }
  // Clamped into the range; the fill follows at once.
  void SetValue(float v);

  float minValue = 0;
  float maxValue = 100;
  eng::Node* fillRect = nullptr;

private:
  float _value = 0;
  std::string _fillName = "Fill";
};

class LevelClearPopup : public PopupBase {
public:
  static inline eng::LiveRef<LevelClearPopup> Instance;
  const char* TypeName() const override { return "LevelClearPopup"; }
  void Awake() override;
  void OnDestroy() override;

  // Once: the animator, the gauge from the record, Instance.
  void PreInit() override;
  // Each showing: the level label, a cheer, the country's colours, the gauge as stored, the entry animation.
  void Init() override;
  // A gift reached but not collected is paid all the same, so it is never lost with the gauge already reset.
  void Release() override;
  // Once the ordinary end came: the stage clear popup after the last level of a stage, else the level menu.
  void OnPressedBackKey() override;
  // As the back key, whenever it can be pressed.
  void OnPressedCloseButton() override;

  // Called by the animation once per showing, after the entrance: 5 points for a first clear.
  void UpdateGauge();
  void EndUpdateGauge();
  void OnPressedNextBtn();
  void OnBackkey() { isBackkeyOn = true; }
  // The gift's collect buttons: once per showing, then the lucky wheel.
  void ColectNext();
  void CollectExit();
  void GetCoin();
  void OnLuckyWheelPopup();
  void HideThisPopup();
  // The rate-the-app prompt, once per record, from the twenty-first level of the first stage on.
  void SetReview();
  void PlaySound();
  void PlayFullSound();
  void PlayBannerVideo();

  bool IsUpdateGauge() const { return isUpdateGauge; }
  void SetIsUpdateGauge(bool v) { isUpdateGauge = v; }
  int Val() const { return val; }
  void SetVal(int v);

  eng::Text* wowTxt = nullptr;
  eng::Text* levelTxt = nullptr;
  eng::Text* gaugeTxt = nullptr;
  eng::Text* coinTxt = nullptr;
  eng::Image* nextBtn = nullptr;
  std::vector<eng::ParticleSystem*> particle;
  eng::ParticleSystem* gaugeParticle = nullptr;
  GaugeSlider* giftGauge = nullptr;
  eng::Node* particlePos = nullptr;
  eng::Node* bannerVided = nullptr;
  eng::Animator* myAnim = nullptr;

  bool isBackkeyOn = false;
  bool isBtnPress = false;
  bool isUpdateGauge = false;
  int val = 0;

  static constexpr int kGaugeStep = 5;
  static constexpr float kHideDelay = 1.0f;

private:
  // Leaves without the gift: the stage clear popup after the last level, else `otherwise`.
  void Leave(bool toNextLevel);
  bool _gaugeUpdated = false;  // UpdateGauge ran in this showing
  bool _giftPending = false;   // the gauge paid out in this showing and the gift is not yet collected
};

// The way on after the last level of a stage: the stage clear popup once this popup has gone, or, while the game
// has none, the stage menu.
void GoToStageClear();
// Registers the clear popups' components and the "gauge" dump member.
void RegisterLevelClearComponents();
