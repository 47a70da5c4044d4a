#pragma once
// After the last level of a stage: the country's postcard stamped "clear", the stage reward (paid once per
// stage), and the ways on to the stage menu or to the world map.
#include <functional>
#include <vector>

#include "app/scene_manager.h"
#include "engine/core/live_ref.h"
#include "popups/popup_base.h"

namespace eng {
class Animator;
class Image;
class ParticleSystem;
class Text;
}  // namespace eng

class StageClearPopup : public PopupBase {
public:
  static inline eng::LiveRef<StageClearPopup> Instance;
  ~StageClearPopup() override;
  const char* TypeName() const override { return "StageClearPopup"; }
  void Awake() override;

  void PreInit() override;
  // The postcard of the stage just finished, its colours, the animation, the reward when not paid yet.
  void Init() override;
  void Release() override { PopupBase::Release(); }
  // Both only once the animation has called OnBackkey: to the stage menu.
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override;
  // To the world map, at any time.
  void OnPressedWorldMapButton();
  // Called by the animation when the popup may be left.
  void OnBackkey() { isBackkeyOn = true; }
  void PlayStampSound();
  void PlayEffectSound();
  void PlayBannerVideo();
  // The confetti, started by the animation.
  void PlayParticle();

  eng::Text* wowTxt = nullptr;
  eng::Text* countryTxt = nullptr;
  eng::Text* c_countryTxt = nullptr;
  eng::Text* c_randmarkTxt = nullptr;
  eng::Text* coinTxt = nullptr;
  eng::Image* countryImg = nullptr;
  eng::Node* coinImg = nullptr;
  eng::Image* nextBtn = nullptr;
  std::vector<eng::ParticleSystem*> particle;
  eng::Node* bannerVided = nullptr;
  eng::Animator* myAnim = nullptr;
  bool isBackkeyOn = false;
  // What the last showing paid (0 when the stage's reward had been paid before).
  int paidReward = 0;

  static constexpr float kCoinCountTime = 0.3f;
  static constexpr float kCoinStartDelay = 3.0f;

private:
  void PayStageReward();
  void Leave(SCENE_KIND scene);
};
