/*
 * Fills and runs the popup for a finished stage: country and landmark, a random cheer, colours,
 * animation, and coins for a first clear. Awake looks up the nodes and registers operations by
 * name, PreInit publishes Instance, and Init then fills the view and pays through PayStageReward.
 * A first clear is told from a replay by the clearStage flags in the cached user record, kept per
 * language and stage. The back key and the close button wait for isBackkeyOn, which Init clears
 * and OnBackkey sets. All ways out end in Leave.
 */
#include "popups/stage_clear_popup.h"

#include <algorithm>
#include <string>

#include "app/sound_manager.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "engine/ui/ui.h"
#include "game/solving_area.h"
#include "popups/popup_manager.h"
#include "popups/stage_popup_util.h"

namespace {
// A missing node and a node without the component both end as a logged null, so the code below
// tests these fields before using them.
template <class T>
T* Find(eng::Node* root, const char* name) {
  eng::Node* n = root->FindDeep(name);
  T* c = n ? n->GetComponent<T>() : nullptr;
  if (!c) eng::LogError(std::string("[DB] stage clear popup: no ") + name);
  return c;
}

eng::Gradient ToParticleGradient(const ColorGradient& g) {
  eng::Gradient out;
  // Takes the times from the colour keys but the colours from Evaluate, so a new key holds what
  // the whole gradient gives at that time.
  for (const GradientColorKey& k : g.colorKeys) out.keys.push_back({k.time, g.Evaluate(k.time)});
  return out;
}
}  // namespace

StageClearPopup::~StageClearPopup() {
  // A popup that ran PreInit later has taken over Instance, and destroying the older one must not
  // clear it.
  if (Instance == this) Instance = nullptr;
}

void StageClearPopup::Awake() {
  PopupBase::Awake();
  wowTxt = Find<eng::Text>(node, "wowTxt");
  countryTxt = Find<eng::Text>(node, "countryTxt");
  c_countryTxt = Find<eng::Text>(node, "c_countryTxt");
  c_randmarkTxt = Find<eng::Text>(node, "c_randmarkTxt");
  coinTxt = Find<eng::Text>(node, "coinTxt");
  countryImg = Find<eng::Image>(node, "countryImg");
  coinImg = node->FindDeep("coinImg");
  nextBtn = Find<eng::Image>(node, "nextBtn");
  if (eng::Node* n = node->FindDeep("particle")) n->GetComponentsInChildren<eng::ParticleSystem>(particle, true);
  bannerVided = node->FindDeep("bannerVided");
  myAnim = node->GetComponent<eng::Animator>();
  RegisterOp("OnPressedWorldMapButton", [this] { OnPressedWorldMapButton(); });
  RegisterOp("OnBackkey", [this] { OnBackkey(); });
  RegisterOp("PlayStampSound", [this] { PlayStampSound(); });
  RegisterOp("PlayEffectSound", [this] { PlayEffectSound(); });
  RegisterOp("PlayBannerVideo", [this] { PlayBannerVideo(); });
  RegisterOp("PlayParticle", [this] { PlayParticle(); });
}

void StageClearPopup::PreInit() {
  PopupBase::PreInit();
  Instance = this;
  if (!myAnim) eng::LogError("[DB] stage clear popup without its animator");
}

void StageClearPopup::Init() {
  PopupBase::Init();
  // The stage just finished.
  int stageIdx = SolvingArea::Existing() ? SolvingArea::Existing()->currSL.stageIdx : SelectedStage();
  // stageIdx counts from 1 and the list from 0, so stage 3 takes entry 2. Outside the list the
  // result is null: the country's texts, picture and colours stay as they were, while the
  // animation and the reward still run.
  const CountryClass* country = StagePopupCountry(stageIdx - 1, "stage clear popup");
  // Cleared before the animation starts, or a flag left from an earlier showing would let the
  // player close at once.
  isBackkeyOn = false;
  if (bannerVided) bannerVided->SetActive(NewCrossPromotionManager::BannerReady(1));
  if (country) {
    std::string name = InStagePopupLanguage(country->countryName);
    std::string landmark = InStagePopupLanguage(country->randmarkName);
    if (countryTxt) countryTxt->text = name + " - " + landmark;
    if (c_countryTxt) c_countryTxt->text = name;
    if (c_randmarkTxt) c_randmarkTxt->text = landmark;
    if (countryImg) countryImg->SetSprite(country->cardSprite);
    if (wowTxt) wowTxt->color = country->TextColor();
    if (nextBtn) nextBtn->color = country->NextBtnColor();
    eng::Gradient colours = ToParticleGradient(country->ParticleColor());
    for (eng::ParticleSystem* ps : particle) {
      ps->startColor.mode = eng::MinMaxColor::Mode::RandomColor;
      ps->startColor.gradient = colours;
    }
  }
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  if (wowTxt && cd && !cd->wowText.empty())
    wowTxt->text =
        eng::Localize(cd->wowText[static_cast<size_t>(eng::RandomRange(0, static_cast<int>(cd->wowText.size())))]);
  if (myAnim) myAnim->Play("StageClearPopup", 0, 0);
  PayStageReward();
  SoundManager::Instance()->PlayEffect(EffectSound::StageClear);
  // Zero size keeps the banner unseen until PlayBannerVideo grows it.
  if (bannerVided) bannerVided->rect.localScale = {0, 0, 0};
}

void StageClearPopup::PayStageReward() {
  // Set first, so the early returns below leave 0 for a replay or a missing list.
  paidReward = 0;
  UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = StagePopupLanguage();
  // Stage 1 is entry 0. The max keeps a selected stage of 0 from wrapping to a huge index in
  // size_t; it too gives entry 0.
  size_t s = static_cast<size_t>(std::max(SelectedStage() - 1, 0));
  if (lan >= user.clearStage.size()) {
    // Without the list there is no way to tell a first clear from a replay: pay nothing rather than twice.
    eng::LogError("[DB] stage clear: the record has no clearStage list for language " + std::to_string(lan));
    if (coinTxt) coinTxt->text = "0";
    return;
  }
  // Must be a reference, so that the mark set below lands in the cached record and not in a copy.
  std::vector<bool>& cleared = user.clearStage[lan].list;
  if (s < cleared.size() && cleared[s]) {
    if (coinTxt) coinTxt->text = "0";
    return;
  }
  if (s >= cleared.size()) {
    eng::Log("[DB] stage clear: clearStage had no entry for stage " + std::to_string(s + 1) + "; filled");
    // With 3 entries and stage 6, s is 5 and the list grows to 6: entries 3 to 5 start as not
    // cleared, and only entry 5 is marked below.
    cleared.resize(s + 1, false);
  }
  const CommonSetting* setting = SdbManager::GetSdbOrNull<CommonSetting>();
  int reward = setting ? setting->stageClearReward : 0;
  // Marked before the wallet saves, so the reward and its mark reach the store together: a stop in between
  // must not let a replay pay the stage again.
  cleared[s] = true;
  if (CoinManager::Instance) {
    eng::Vec3 from = coinImg ? coinImg->WorldPosition() : eng::Vec3{};
    CoinManager::Instance->UpdateCoinUI(reward, {from.x, from.y}, kCoinCountTime, kCoinStartDelay, 0);
  } else {
    // No coin bar to count on: straight into the wallet.
    if (lan < user.coin.size()) user.coin[lan] += reward;
    GameDataManager::Instance().SaveUserCache(true);
  }
  paidReward = reward;
  if (coinTxt) coinTxt->text = std::to_string(reward);
}

void StageClearPopup::Leave(SCENE_KIND scene) {
  if (PopupManager* pm = PopupManager::Existing()) pm->PopHidePopup(false);
  if (SceneManager* sm = SceneManager::Instance()) sm->ChangeScene(scene);
}

void StageClearPopup::OnPressedBackKey() {
  if (isBackkeyOn) Leave(SCENE_KIND::STAGE);
}

void StageClearPopup::OnPressedCloseButton() {
  if (isBackkeyOn) Leave(SCENE_KIND::STAGE);
}

// Needs only IsShown, not isBackkeyOn, so it can work earlier than the back key and the close
// button.
void StageClearPopup::OnPressedWorldMapButton() {
  // Not while it still scales in: the scene would change under a popup the manager cannot hide yet.
  if (IsShown) Leave(SCENE_KIND::WORLDMAP);
}

void StageClearPopup::PlayStampSound() { SoundManager::Instance()->PlayEffect(EffectSound::Stamp); }

void StageClearPopup::PlayEffectSound() { SoundManager::Instance()->PlayEffect(EffectSound::GiftBox); }

void StageClearPopup::PlayBannerVideo() {
  if (auto* promo = NewCrossPromotionManager::Existing()) promo->ShowBannerVideo(1);
  if (!bannerVided || !bannerVided->ActiveSelf()) return;
  eng::Vec3* scale = &bannerVided->rect.localScale;
  auto get = [scale] { return *scale; };
  auto set = [scale](const eng::Vec3& v) { *scale = v; };
  // The address of the scale is the tween's key: a repeated call stops the running tween and goes
  // on from the scale reached so far.
  eng::Tweens().Kill(scale);
  // From the zero set in Init up to 1.1 in 0.3 s, then back to 0.9 in 0.1 s.
  eng::Tweens()
      .To<eng::Vec3>(this, scale, get, set, eng::Vec3{1.1f, 1.1f, 1}, 0.3f)
      .OnComplete([this, scale, get, set] {
        eng::Tweens().To<eng::Vec3>(this, scale, get, set, eng::Vec3{0.9f, 0.9f, 1}, 0.1f);
      });
}

void StageClearPopup::PlayParticle() {
  for (eng::ParticleSystem* ps : particle) ps->Play();
}
