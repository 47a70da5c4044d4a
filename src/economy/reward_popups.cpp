/*
 * Runs three popups that give out coins or hints: a gift box with a random draw, a daily hint gift
 * and coins for a reward video. In each, Awake finds the child nodes and registers the operations
 * by name, and Init prepares a showing. Coins go through Pay, while hints are written to the user
 * record and saved on the spot. The flags isOpen, isExit and _collected keep the two daily popups
 * to one payout per showing.
 */
#include "economy/reward_popups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "engine/time/scheduler.h"
#include "engine/ui/layout.h"
#include "game/solving_area.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {

// Can be null, so callers test it: without the settings the ad reward is 0 and the test flag
// counts as off.
const CommonSetting* Common() { return SdbManager::GetSdbOrNull<CommonSetting>(); }

// Pays through the coin bar when it exists (animated, saved); otherwise straight into the wallet, saved.
void Pay(int amount, eng::Vec2 from) {
  if (CoinManager::Instance) {
    CoinManager::Instance->UpdateCoinUI(amount, from, 0.5f, 0, 0);
    return;
  }
  UserInfo& user = GameDataManager::userInfoCache;
  // Coins are kept per language. A negative index counts as 0, and one past the end of the list
  // pays nothing rather than growing it.
  size_t lan = static_cast<size_t>(std::max(user.currentLan, 0));
  if (amount == 0 || lan >= user.coin.size()) return;
  user.coin[lan] += amount;
  GameDataManager::Instance().SaveUserCache(true);
}

// Keeps the date and drops the time of day: 14:30:05 becomes 00:00:00 of the same day.
eng::LocalDateTime Midnight(eng::LocalDateTime t) {
  t.hour = t.minute = t.second = 0;
  return t;
}

}  // namespace

// ---- DailyRewardPopup ---------------------------------------------------------------------------------------------

void DailyRewardPopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  if (!d.contains("valuePercents")) return;
  const auto& list = d["valuePercents"];
  if (!list.is_array()) {
    eng::LogError("[DB] daily gift: valuePercents is not a list");
    return;
  }
  // Cleared only after the checks above, so a missing or malformed list leaves the previous
  // amounts in place, while a valid one replaces them entirely, even when it is empty.
  valuePercents.clear();
  for (const auto& e : list) {
    // The null default makes a missing key fail the type test instead of throwing. An amount must
    // be a whole number, so 10.5 is left out.
    if (e.is_object() && e.value("val", nlohmann::json()).is_number_integer() &&
        e.value("per", nlohmann::json()).is_number())
      valuePercents.push_back({e["val"].get<int32_t>(), e["per"].get<float>()});
    else eng::LogError("[DB] daily gift: bad entry " + e.dump() + ", left out");
  }
}

void DailyRewardPopup::Awake() {
  PopupBase::Awake();
  // Boxes are numbered from box0 without gaps: with box0, box1 and box3 the search stops at 2 and
  // box3 is not used.
  for (int i = 0;; ++i) {
    eng::Node* n = node->FindDeep("box" + std::to_string(i));
    if (!n) break;
    box.push_back(n);
  }
  if (eng::Node* n = node->FindDeep("coinText")) coinText = n->GetComponent<eng::Text>();
  coinImg = node->FindDeep("coinImg");
  RegisterOp("OnPressedGiftBox", [this] { OnPressedGiftBox(); });
  // The operation is known by this exact spelling, whatever the method is called.
  RegisterOp("Colect", [this] { Colect(); });
  RegisterOp("PlaySound", [this] { PlaySound(); });
}

void DailyRewardPopup::PreInit() {
  PopupBase::PreInit();
  animator = node->GetComponent<eng::Animator>();
}

void DailyRewardPopup::Init() {
  PopupBase::Init();
  // Without this reset a popup shown a second time would ignore its boxes and its collect button.
  isOpen = false;
  isExit = false;
  getCoin = 0;
  for (eng::Node* b : box) b->SetActive(true);
  if (animator) animator->Play("DailyReward1");
}

void DailyRewardPopup::OnPressedGiftBox() {
  if (isOpen) return;
  for (eng::Node* b : box) b->SetActive(false);
  isOpen = true;
  // The day counts as used from here, collected or not.
  GameDataManager::userInfoCache.lastGetRewardTime = eng::Device::Now();
  GameDataManager::Instance().SaveUserCache(true);
  if (animator) animator->Play("DailyReward2");
  // An empty list (bad editor data) pays nothing rather than failing.
  if (valuePercents.empty()) {
    eng::LogError("[DB] daily gift: no amounts to draw from");
    getCoin = 0;
  } else {
    // The clamp keeps the index inside the list whatever the draw returns: -1 would become 0.
    int idx = ValuePercent::ReturnRandomIndex(valuePercents);
    getCoin = valuePercents[static_cast<size_t>(std::clamp(idx, 0, static_cast<int>(valuePercents.size()) - 1))].val;
  }
  eng::Log("[DB] daily gift: " + std::to_string(getCoin));
  if (coinText) coinText->text = GameUtil::ReplaceXX(eng::Localize("coin"), getCoin);
}

void DailyRewardPopup::Colect() {
  // Collect button, close button and back key can all end up here. isExit is set before paying, so
  // presses during the exit delay do not pay again.
  if (isExit || !isOpen) return;
  isExit = true;
  // The coins start from the coin picture, or from the popup itself if there is none.
  Pay(getCoin, coinImg ? coinImg->WorldPosition().xy() : node->WorldPosition().xy());
  eng::Invoke(this, "Exit", kExitDelay, [this] { Exit(); });
}

void DailyRewardPopup::Exit() {
  if (PopupManager* pm = PopupManager::Existing()) pm->PopHidePopup(PopupType::DAILY, false);
}

void DailyRewardPopup::OnPressedCloseButton() {
  // Once a box is open the day is already used, so closing must pay the drawn coins or they would
  // be lost.
  if (isOpen) Colect();
  else PopupBase::OnPressedCloseButton();
}

void DailyRewardPopup::OnPressedBackKey() {
  if (isOpen) Colect();
  else PopupBase::OnPressedBackKey();
}

void DailyRewardPopup::PlaySound() { SoundManager::Instance()->PlayEffect(EffectSound::GiftBox); }

// ---- VipDailyPopup ------------------------------------------------------------------------------------------------

void VipDailyPopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("todayTxt")) todayTxt = n->GetComponent<eng::Text>();
  node->GetComponentsInChildren<eng::ParticleSystem>(getParticles, true);
  animator = node->GetComponent<eng::Animator>();
  RegisterOp("OnPressedCollectBtn", [this] { OnPressedCollectBtn(); });
  RegisterOp("EndAnim", [this] { EndAnim(); });
  RegisterOp("PlayParticle", [this] { PlayParticle(); });
}

// Tries the tokens at each position from longest to shortest, since testing M first would split
// MMM into three numbers. "MMM d, yyyy" for 5 March 2024 gives "Mar 5, 2024". There is no
// escaping, so a literal M or d in the pattern is replaced too.
std::string VipDailyPopup::FormatDate(const std::string& pattern, const eng::LocalDateTime& t) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    auto at = [&](const char* token) { return pattern.compare(i, std::strlen(token), token) == 0; };
    char buf[8];
    if (at("yyyy")) {
      std::snprintf(buf, sizeof buf, "%04d", t.year);
      out += buf, i += 4;
    } else if (at("MMM")) {
      // The clamp keeps the table index valid for a month outside 1 to 12: month 0 reads as Jan.
      out += kMonths[std::clamp(t.month, 1, 12) - 1], i += 3;
    } else if (at("MM")) {
      std::snprintf(buf, sizeof buf, "%02d", t.month);
      out += buf, i += 2;
    } else if (at("M")) {
      out += std::to_string(t.month), i += 1;
    } else if (at("dd")) {
      std::snprintf(buf, sizeof buf, "%02d", t.day);
      out += buf, i += 2;
    } else if (at("d")) {
      out += std::to_string(t.day), i += 1;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

void VipDailyPopup::Init() {
  PopupBase::Init();
  _collected = false;
  if (animator) animator->Play("vdp_Wait");
  if (todayTxt) todayTxt->text = FormatDate(eng::Localize("vip_DateForm"), eng::Device::Now());
}

void VipDailyPopup::OnPressedCollectBtn() {
  // Once per showing: the animation's touch block alone would let a quick second press pay again.
  if (_collected) return;
  _collected = true;
  if (animator) animator->Play("vdp_TakeReward");
  // Touches stay blocked until the EndAnim operation turns them on again.
  if (Group()) Group()->blocksRaycasts = false;
  UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(std::max(user.currentLan, 0));
  if (lan < user.hintItem.size()) user.hintItem[lan] += kHintGift;
  if (SolvingArea* area = SolvingArea::Existing()) area->SetHintCntObj();
  while (user.lastGetVipReward.size() <= lan) user.lastGetVipReward.push_back(eng::LocalDateTime{});
  // The loop above has filled the list up to this language with default dates: with lan 3 and two
  // entries it adds two. Only the day is stored, not the time of the press.
  user.lastGetVipReward[lan] = Midnight(eng::Device::Now());
  GameDataManager::Instance().SaveUserCache(true);
  eng::Log("[DB] daily hint gift collected: +" + std::to_string(kHintGift));
}

void VipDailyPopup::EndAnim() {
  if (Group()) Group()->blocksRaycasts = true;
}

void VipDailyPopup::PlayParticle() {
  for (eng::ParticleSystem* p : getParticles) {
    // Activated before Play, so a system whose node was switched off is active when it starts.
    p->node->SetActive(true);
    p->Play();
  }
}

// ---- AdsPopup -----------------------------------------------------------------------------------------------------

void AdsPopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("ment")) ment = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("rewardTxt")) rewardTxt = n->GetComponent<eng::Text>();
  adsBtns[0] = node->FindDeep("OnPressedAdsBtn");
  adsBtns[1] = node->FindDeep("adsBtnStandby");
  RegisterOp("OnPressedAdsBtn", [this] { OnPressedAdsBtn(); });
}

void AdsPopup::PreInit() {
  PopupBase::PreInit();
  ChangeBtn(false);
  const CommonSetting* s = Common();
  if (s && s->isForTestFlight) ChangeBtn(true);
  // The listener can change the button at any moment, including between showings, so Init asks for
  // the current state again.
  AdManager::Instance()->AddAvailabilityListener(RewardPlacement::GetCoin, this, [this](bool on) { ChangeBtn(on); });
}

void AdsPopup::ChangeBtn(bool _isOn) {
  const CommonSetting* s = Common();
  auto* ad = AdManager::Existing();
  // The test flag shows the button regardless. Otherwise the video must be available and the
  // placement not capped; having no ad manager does not count as capped. One of the two nodes is
  // on and the other off.
  bool shown = (s && s->isForTestFlight) || (_isOn && !(ad && ad->IsCapped(RewardPlacement::GetCoin)));
  if (adsBtns[0]) adsBtns[0]->SetActive(shown);
  if (adsBtns[1]) adsBtns[1]->SetActive(!shown);
}

void AdsPopup::Init() {
  PopupBase::Init();
  const CommonSetting* s = Common();
  // GetCoin reads the same setting, so the amount shown here is the amount paid as long as the
  // setting stays the same.
  int reward = s ? s->adReward : 0;
  if (ment) ment->text = GameUtil::ReplaceXX(eng::Localize("showAdDesc"), reward);
  if (rewardTxt) rewardTxt->text = "+" + std::to_string(reward);
  auto* ad = AdManager::Existing();
  ChangeBtn(ad && ad->IsRewardedVideoReady(RewardPlacement::GetCoin));
}

void AdsPopup::OnPressedAdsBtn() {
  const CommonSetting* s = Common();
  // With the test flag set the reward is paid without a video.
  if (s && s->isForTestFlight) {
    GetCoin();
    return;
  }
  // The video ends later, when this popup may already be gone, so the callback tests the reference
  // before it touches any member.
  eng::OwnerRef self(this);
  AdManager::Instance()->ShowRewardVideo(
      RewardPlacement::GetCoin,
      [this, self] {
        if (self.Alive()) GetCoin();
      },
      nullptr);
}

void AdsPopup::GetCoin() {
  // Paid only while the offer is up: a video that ends after the popup went pays nothing twice.
  PopupManager* pm = PopupManager::Existing();
  if (!pm) return;
  auto stack = pm->StackNames();
  if (std::find(stack.begin(), stack.end(), PopupTypeName(PopupType::ADS)) == stack.end()) return;
  const CommonSetting* s = Common();
  // Paid before hiding, while the popup still gives the point the coins fly from.
  Pay(s ? s->adReward : 0, popupTrs ? popupTrs->WorldPosition().xy() : node->WorldPosition().xy());
  pm->PopHidePopup(PopupType::ADS, false);
}

void RegisterRewardPopupComponents() {
  // Each name equals the TypeName of its class.
  eng::ComponentRegistry::Register<DailyRewardPopup>("DailyRewardPopup");
  eng::ComponentRegistry::Register<VipDailyPopup>("VipDailyPopup");
  eng::ComponentRegistry::Register<AdsPopup>("AdsPopup");
}
