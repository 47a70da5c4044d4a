#pragma once
// The rewards of the day and by choice: the daily gift box (a random number of coins once per local calendar
// day, whatever the language), the daily hint gift (two hint items once per day and language) and the free coins
// popup (coins for a watched reward video).
#include <string>
#include <vector>

#include "data/content_tables.h"
#include "engine/core/device.h"
#include "popups/popup_base.h"

namespace eng {
class Animator;
class ParticleSystem;
class Text;
}  // namespace eng

class DailyRewardPopup : public PopupBase {
public:
  const char* TypeName() const override { return "DailyRewardPopup"; }
  // {"valuePercents": [{"val": 10, "per": 40}, ...]} and the base's fields.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void PreInit() override;
  // Each showing: closed boxes, nothing drawn.
  void Init() override;
  void Release() override { PopupBase::Release(); }
  // Opened: collect; closed: hide without a reward (the day stays open).
  void OnPressedCloseButton() override;
  void OnPressedBackKey() override;

  // Any box: the day is used at once, the draw shown.
  void OnPressedGiftBox();
  // The coins fly to the bar, the popup leaves 1.5 s later; once per showing.
  void Colect();
  void Exit();
  void PlaySound();

  std::vector<ValuePercent> valuePercents;
  std::vector<eng::Node*> box;
  eng::Text* coinText = nullptr;
  eng::Node* coinImg = nullptr;
  eng::Animator* animator = nullptr;
  bool isOpen = false;
  bool isExit = false;
  int32_t getCoin = 0;

  static constexpr float kExitDelay = 1.5f;
};

class VipDailyPopup : public PopupBase {
public:
  const char* TypeName() const override { return "VipDailyPopup"; }
  void Awake() override;
  void PreInit() override { PopupBase::PreInit(); }
  // Each showing: the waiting look and today's date.
  void Init() override;
  void Release() override { PopupBase::Release(); }
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }

  // Two hint items for today in this language, saved at once; a second press in the same showing gives nothing.
  void OnPressedCollectBtn();
  void EndAnim();
  void PlayParticle();

  // `pattern` with yyyy, MM, M, dd, d, and MMM (English month abbreviation) replaced from `t`.
  static std::string FormatDate(const std::string& pattern, const eng::LocalDateTime& t);

  eng::Text* todayTxt = nullptr;
  std::vector<eng::ParticleSystem*> getParticles;
  eng::Animator* animator = nullptr;
  static constexpr int kHintGift = 2;

private:
  bool _collected = false;
};

class AdsPopup : public PopupBase {
public:
  const char* TypeName() const override { return "AdsPopup"; }
  void Awake() override;
  // Once: the watch button follows the free coins video's availability from now on.
  void PreInit() override;
  // Each showing: the offer with today's amount.
  void Init() override;
  void Release() override { PopupBase::Release(); }
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }

  // The availability listener: the watch button, or its stand-by look.
  void ChangeBtn(bool _isOn);
  void OnPressedAdsBtn();
  // Pays the reward from the popup and closes it.
  void GetCoin();

  eng::Text* ment = nullptr;
  eng::Text* rewardTxt = nullptr;
  eng::Node* adsBtns[2] = {nullptr, nullptr};
};

void RegisterRewardPopupComponents();
