/*
 * Changes the coin wallet in the cached user record and makes the number on the bar follow it. A
 * payment reads the wallet, clamps the new total in AddClamped, then goes to CountAndSave, which
 * starts the animation, writes the wallet and saves before any count has finished. The number
 * follows either a timed tween or the landing of flying coins, and both write it through SetCoin.
 * Landing callbacks can outlive their payment, so they compare a captured generation with
 * _countGen before touching the number. Awake has to find the text, icon and particle systems
 * before PreInit shows the first total.
 */
#include "economy/coin_manager.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "economy/particle_attractor_linear.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/tween/motion.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {
// The wallet of the current language; none (logged) when the record has no entry for it.
int* Wallet() {
  // The result points into the cached record itself, so writing through it changes the wallet. It
  // is fetched anew for each use, because currentLan may have changed in between.
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (user.currentLan < 0 || lan >= user.coin.size()) {
    eng::LogError("[DB] CoinManager: the record has no coins for language " + std::to_string(user.currentLan));
    return nullptr;
  }
  return &user.coin[lan];
}

}  // namespace

int CoinManager::AddClamped(int wallet, int add) {
  // Added in 64 bits, since two ints can overflow: 2147483647 + 1 becomes 2147483648 here and is
  // then held to 2147483647. A wallet of 30 with -50 gives -20 and is held to 0.
  int64_t sum = static_cast<int64_t>(wallet) + add;
  constexpr int64_t lo = 0, hi = std::numeric_limits<int>::max();
  if (sum < lo || sum > hi) {
    eng::LogError("[DB] CoinManager: " + std::to_string(wallet) + " + " + std::to_string(add) +
                  " is out of range; kept at " + std::to_string(std::clamp(sum, lo, hi)));
    sum = std::clamp(sum, lo, hi);
  }
  return static_cast<int>(sum);
}

namespace {

template <class T>
bool ParseNumber(const std::string& s, T& v) {
  // from_chars stops at the first character it can't use, so the end check turns "12abc" down.
  // Empty text and numbers too large for the type come back as an error code.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// Headless: "coins N" pays (or, negative, charges) N coins the short way; "coins N X Y" the full way, the
// coins flying from X Y (reference canvas units, origin top-left) as rewards do.
const bool kCoinsCommand = [] {
  // Registration runs during static initialisation, long before a coin bar exists, so the handler
  // looks up Instance when the command is run. It returns false only for another command's name; a
  // bad "coins" line still counts as handled and raises host.errors.
  GameHost::AddCommand([](const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
    if (cmd != "coins") return false;
    int n = 0;
    float x = 0, y = 0;
    // One or three arguments are accepted, so "coins 5 10" is an error. The count is tested first,
    // which keeps args[0] from being read on an empty list.
    bool full = args.size() == 3;
    if ((args.size() != 1 && !full) || !ParseNumber(args[0], n) ||
        (full && (!ParseNumber(args[1], x) || !ParseNumber(args[2], y)))) {
      ++host.errors;
      eng::LogError("bad command 'coins': coins N [X Y]");
      return true;
    }
    CoinManager* cm = CoinManager::Instance;
    if (!cm) {
      ++host.errors;
      eng::LogError("bad command 'coins': no coin bar yet");
      return true;
    }
    if (!full) {
      cm->UpdateCoinUI(n);
      return true;
    }
    // The canvas is looked for on the topmost node. The reference position goes to pixels and from
    // there to a canvas position, the form UpdateCoinUI expects.
    eng::Node* root = cm->node;
    while (root->Parent()) root = root->Parent();
    auto* canvas = root->GetComponent<eng::Canvas>();
    eng::Vec2 px = host.CanvasToPx({x, y});
    cm->UpdateCoinUI(n, canvas ? canvas->ScreenToCanvas(px) : px, 0.5f, 0, 0);
    return true;
  });
  return true;
}();
}  // namespace

void CoinManager::Deserialize(const nlohmann::json& d) {
  CanvasRootObject::Deserialize(d);
  // Both keys are optional: a missing one leaves the member at its present value.
  if (d.contains("colors")) colors = eng::ParseColor(d["colors"], colors);
  iconPulseDelay = d.value("iconPulseDelay", iconPulseDelay);
}

void CoinManager::Awake() {
  CanvasRootObject::Awake();
  canvas = group;
  if (eng::Node* t = node->FindDeep("coinTxt")) coinTxt = t->GetComponent<eng::Text>();
  if (eng::Node* p = node->FindDeep("plusBtn")) plusBtn = p->GetComponent<eng::Image>();
  if (eng::Node* i = node->FindDeep("coinIcon")) coinIconAnim = i->GetComponent<eng::Animator>();
  // Child order matters: the first child becomes the burst for a single coin, the second the one
  // for other amounts. With fewer children the remaining slots stay null.
  if (eng::Node* bursts = node->FindDeep("coinParticle"))
    for (int i = 0; i < 2 && i < bursts->ChildCount(); ++i)
      coinParticle[static_cast<size_t>(i)] = bursts->Child(i)->GetComponent<eng::ParticleSystem>();
  if (!coinTxt) eng::LogError("[QZ] CoinManager: no coinTxt text");
  if (!coinParticle[0] || !coinParticle[1]) eng::LogError("[QZ] CoinManager: coinParticle needs two particle systems");
  RegisterOp("OnBtnDown", [this] { OnBtnDown(); });
  RegisterOp("PlaySound", [this] { PlaySound(); });
}

void CoinManager::OnDestroy() {
  // Cleared only while it still refers to this object, so a newer bar that has taken over Instance
  // keeps it.
  if (Instance == this) Instance = nullptr;
}

void CoinManager::PreInit() {
  CanvasRootObject::PreInit();
  Instance = this;
  InitCoin();
}

void CoinManager::InitCoin() {
  // A count still running would write an older total over this one when it ends.
  eng::Tweens().Kill(&coin);
  // Killing the tween does not reach the onLand and FinishLandingCount callbacks; raising the
  // generation makes those already set up return without writing.
  ++_countGen;
  if (coinTxt) {
    // A swell cut off halfway would leave the number enlarged, so the scale is put back by hand.
    eng::Tweens().Kill(&coinTxt->node->rect.localScale);
    coinTxt->node->rect.localScale = {1, 1, 1};
  }
  int* wallet = Wallet();
  SetCoin(wallet ? *wallet : 0);
}

// Keeps `coin` and the text in step; the count tweens use it as their setter. Those tweens are
// started with &coin as their target, which is what Kill(&coin) matches.
void CoinManager::SetCoin(int value) {
  coin = value;
  if (coinTxt) coinTxt->text = std::to_string(coin);
}

// Starts from whatever scale the number has now, so it also works when the swell has not reached
// its full size.
void CoinManager::Shrink() {
  if (!coinTxt) return;
  eng::Vec3* scale = &coinTxt->node->rect.localScale;
  eng::Tweens().To<eng::Vec3>(
      this, scale, [scale] { return *scale; }, [scale](const eng::Vec3& v) { *scale = v; }, eng::Vec3{1, 1, scale->z},
      kShrinkTime);
}

// `newVal` is the finished total, not an amount to add, and must already be clamped. A non-null
// `landing` ties the count to that burst's coins; null runs it on a timer.
void CoinManager::CountAndSave(int newVal, float setTime, float coinStartDelay, ParticleAttractorLinear* landing) {
  if (landing) {
    // Each landing count captures its own generation; once _countGen moves on, its callbacks do
    // nothing.
    int gen = ++_countGen;
    if (coinTxt) {
      eng::Vec3* scale = &coinTxt->node->rect.localScale;
      eng::Tweens().To<eng::Vec3>(
          this, scale, [scale] { return *scale; }, [scale](const eng::Vec3& v) { *scale = v; },
          eng::Vec3{kSwellScale, kSwellScale, scale->z}, setTime);
    }
    // From the number shown when the first coin lands, a share of the way for each coin that has landed.
    auto from = std::make_shared<std::optional<int>>();
    landing->onLand = [this, gen, newVal, from](int landed, int total) {
      if (gen != _countGen) return;
      // The start is read at the first landing, not now, because `coin` may still change during
      // the flight. It sits behind a shared pointer so that later calls see the same start.
      if (!*from) *from = coin;
      long long start = **from;
      // From 100 to 110 with four coins the number shows 102, 105, 107 and 110: the division drops
      // fractions, yet the last coin hits the total exactly. The product is taken in long long as
      // it can exceed an int, and a total of 0 jumps straight to the end.
      long long v = total > 0 ? start + (static_cast<long long>(newVal) - start) * landed / total : newVal;
      SetCoin(static_cast<int>(v));
      // Coins landing close together would restart the pulse over and over, so a running one is
      // left to finish.
      if (coinIconAnim && landed > 0 && !coinIconAnim->IsPlaying("Get")) coinIconAnim->Play("Get");
      if (landed >= total) Shrink();
    };
    // Coins that never arrive (the pull cut short by another payment) still leave the right total.
    eng::Invoke(this, "FinishLandingCount", coinStartDelay + kLandingTimeout, [this, gen, newVal] {
      // Nothing is left to do when a later count has taken over or the coins have already brought
      // the number to the total.
      if (gen != _countGen || coin == newVal) return;
      eng::Tweens()
          .To<int>(
              this, &coin, [this] { return coin; }, [this](const int& v) { SetCoin(v); }, newVal, kShortSetTime)
          .OnComplete([this] { Shrink(); });
    });
  } else if (coinTxt) {
    // The swell begins at once, while the count waits for coinStartDelay; the shrink hangs on the
    // end of the count, not on the swell.
    eng::Vec3* scale = &coinTxt->node->rect.localScale;
    auto get = [scale] { return *scale; };
    auto set = [scale](const eng::Vec3& v) { *scale = v; };
    eng::Tweens().To<eng::Vec3>(this, scale, get, set, eng::Vec3{kSwellScale, kSwellScale, scale->z}, setTime);
    eng::Tweens()
        .To<int>(
            this, &coin, [this] { return coin; }, [this](const int& v) { SetCoin(v); }, newVal, setTime)
        .SetDelay(coinStartDelay)
        .OnComplete([this, scale, get, set] {
          eng::Tweens().To<eng::Vec3>(this, scale, get, set, eng::Vec3{1, 1, scale->z}, kShrinkTime);
        });
  } else {
    // Without a text the count still runs, so that Coin() and ShownCoin() reach the new total.
    eng::Tweens()
        .To<int>(
            this, &coin, [this] { return coin; }, [this](const int& v) { SetCoin(v); }, newVal, setTime)
        .SetDelay(coinStartDelay);
  }
  // Written now and not when the count ends, so leaving in the middle of the animation loses no
  // coins.
  if (int* wallet = Wallet()) *wallet = newVal;
  GameDataManager::Instance().SaveUserCache(true);
}

void CoinManager::UpdateCoinUI(int _setVal, eng::Vec2 coinParticlePos, float setTime, float coinStartDelay,
                               float coinUpDelay) {
  if (_setVal == 0) return;
  int* wallet = Wallet();
  if (!wallet) return;
  // Based on the wallet, not on the number shown: two payments of 10 on 100 give 120 even if the
  // bar still shows 103.
  int newVal = AddClamped(*wallet, _setVal);
  // Only +1 takes the single coin burst; 5 and -1 both take the other.
  int burst = _setVal == 1 ? 0 : 1;
  ParticleAttractorLinear* a = AttractorOf(burst);
  // Under reduced motion no coins fly, so the number counts on its own.
  bool byLanding = a && a->Target() && !eng::ReducedMotion();
  // Comes before Init so that onLand is in place when the burst sets off.
  CountAndSave(newVal, setTime, coinStartDelay, byLanding ? a : nullptr);
  eng::Invoke(this, "PlaySound", coinStartDelay, [this] { PlaySound(); });
  if (a) {
    a->Init(coinParticlePos, coinStartDelay, coinUpDelay);
    // With a landing count onLand pulses the icon; otherwise the pulse is timed. With both delays
    // at 0 and the default iconPulseDelay it comes after 0.5 s.
    if (coinIconAnim && !byLanding)
      eng::Invoke(this, "PlayIconGet", coinStartDelay + coinUpDelay + iconPulseDelay,
                  [this] { coinIconAnim->Play("Get"); });
  }
}

void CoinManager::ShowWallet() {
  int* wallet = Wallet();
  if (!wallet || *wallet == coin) return;
  // Ends a timed count still heading for an older total, so that two tweens don't both write
  // `coin`.
  eng::Tweens().Kill(&coin);
  eng::Tweens().To<int>(
      this, &coin, [this] { return coin; }, [this](const int& v) { SetCoin(v); }, *wallet, kShortSetTime);
  PlaySound();
}

void CoinManager::UpdateCoinUI(int _setVal) {
  if (_setVal == 0) return;
  int* wallet = Wallet();
  if (!wallet) return;
  // No attractor is passed, so the number runs on the timer and starts without delay.
  CountAndSave(AddClamped(*wallet, _setVal), kShortSetTime, 0);
}

ParticleAttractorLinear* CoinManager::AttractorOf(int burst) const {
  eng::ParticleSystem* ps = coinParticle[static_cast<size_t>(burst)];
  // Null for an empty slot or a system without an attractor; the caller then falls back to the
  // timed count.
  return ps ? ps->node->GetComponent<ParticleAttractorLinear>() : nullptr;
}

void CoinManager::OnCoinBar(float time) {
  // A half-faded bar, say at alpha 0.4, passes this test and the one in OffCoinBar, so a fade can
  // be turned round midway.
  if (canvas->alpha >= 1) return;
  SetActiveCanvasGroup(true, time);
}

void CoinManager::OffCoinBar(float time) {
  if (canvas->alpha <= 0) return;
  SetActiveCanvasGroup(false, time);
}

void CoinManager::SetColor(bool inGame) {
  eng::Color number = inGame ? eng::Color::White() : colors;
  eng::Color plus = inGame ? eng::Color(0, 0, 0, 0.4f) : colors;
  if (coinTxt) coinTxt->color = number;
  if (plusBtn) plusBtn->color = plus;
}

void CoinManager::OnBtnDown() {
  if (isBlockBtn) return;
  eng::Log("[DB] COIN BAR: more coins asked for");
  // The free coins offer, while a video for it can be played.
  auto* ad = AdManager::Existing();
  // Without an ad service or a ready video the press ends here with a log line and no popup.
  if (!ad || !ad->IsRewardedVideoReady(RewardPlacement::GetCoin)) {
    eng::Log("[QZ] no free coins video is ready");
    return;
  }
  if (PopupManager* pm = PopupManager::Existing()) pm->ShowPopup(PopupType::ADS);
}

void CoinManager::PlaySound() { SoundManager::Instance()->PlayEffect(EffectSound::Coin); }
