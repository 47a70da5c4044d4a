#pragma once
// The coin bar shown over the menus and the puzzle, and the only way to change coins: every payment and
// charge goes through UpdateCoinUI, which changes the wallet (UserInfo.coin of the current language) and
// saves the record at once, then counts the number on the bar to the new total. The number shown may lag
// behind the wallet while a count runs; the wallet is always the truth.
#include <array>

#include <nlohmann/json_fwd.hpp>

#include "app/managed_object.h"
#include "engine/core/live_ref.h"
#include "engine/core/math.h"
#include "engine/fx/particles.h"

class ParticleAttractorLinear;
namespace eng {
class Animator;
}

class CoinManager : public CanvasRootObject {
public:
  static inline eng::LiveRef<CoinManager> Instance;
  const char* TypeName() const override { return "CoinManager"; }
  // {"colors": "#RRGGBB[AA]"}: the colour of the number and the plus button in menus.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDestroy() override;

  // Once, from start-up: Instance = this, then InitCoin.
  void PreInit() override;
  // Shows the wallet of the current language at once (after a language change or a restored record).
  void InitCoin();

  // Adds `_setVal` coins (negative charges), saves, then swells the number and counts it to the new total
  // over `setTime` after `coinStartDelay`; with the count the coin sound plays and a burst of coins flies
  // from `coinParticlePos` (a canvas position, as Node::WorldPosition gives) to the bar, pulled after
  // `coinUpDelay` more. 0 does nothing.
  void UpdateCoinUI(int _setVal, eng::Vec2 coinParticlePos, float setTime, float coinStartDelay, float coinUpDelay);
  // Adds `_setVal` coins and saves; the number counts over 0.5 s, without coins flying or sound.
  void UpdateCoinUI(int _setVal);
  // Counts the number on the bar to the wallet, for a payment that was credited and saved with another change
  // of the record (a bonus word): nothing is added or saved here.
  void ShowWallet();
  // The wallet plus `add`, held to 0..INT32_MAX (the wallet never goes below 0, and the record stores 32 bits).
  static int AddClamped(int wallet, int add);

  // Show / hide the bar with a fade of `time` seconds (0: at once); an already shown / hidden bar is left alone.
  void OnCoinBar(float time);
  void OffCoinBar(float time);
  // In-game look (white number, dim plus button) or the menu look (both in `colors`).
  void SetColor(bool inGame);
  // The bar's press: asks for the free coins offer, unless isBlockBtn is set.
  void OnBtnDown();
  void PlaySound();

  // The number shown on the bar.
  int Coin() const { return coin; }
  void SetCoin(int value);
  int ShownCoin() const { return coin; }

  std::array<eng::ParticleSystem*, 2> coinParticle{};  // [0] for a single coin, [1] for any other amount
  eng::Text* coinTxt = nullptr;
  eng::Image* plusBtn = nullptr;
  eng::CanvasGroup* canvas = nullptr;
  eng::Animator* coinIconAnim = nullptr;  // the icon's "Get" pulse when flying coins land
  eng::Color colors{0.36f, 0.23f, 0.12f, 1};
  int coin = 0;
  bool isBlockBtn = false;
  // Seconds from the pull's start until the flying coins reach the bar (the icon pulses then).
  float iconPulseDelay = 0.5f;

  // How long the number stays swollen after the count, and the short form's count time.
  static constexpr float kShrinkTime = 0.3f;
  static constexpr float kShortSetTime = 0.5f;
  static constexpr float kSwellScale = 1.2f;
  // A landing count that hears nothing this long after its coins set off finishes on its own.
  static constexpr float kLandingTimeout = 2.0f;

private:
  // Steps shared by both forms: the swell and the count to `newVal`, then the wallet and the save. With a
  // burst of coins flying to the bar, the number ticks as they land instead of running on its own clock.
  void CountAndSave(int newVal, float setTime, float coinStartDelay, ParticleAttractorLinear* landing = nullptr);
  void Shrink();
  int _countGen = 0;  // a newer count or InitCoin makes an older landing count stop
  ParticleAttractorLinear* AttractorOf(int burst) const;
};
