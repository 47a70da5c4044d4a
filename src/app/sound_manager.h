/*
 * Declares the sound singleton and the effect ids, whose values serve both as table indexes and as
 * keys of the loaded clips.
 */
#pragma once
// One music track and overlapping short effects, under the player's two switches.
#include <map>
#include <memory>

#include "app/singleton.h"
#include "engine/audio/audio.h"

// SetSound treats a value other than SFX as the music switch.
enum class SoundType : int { Bgm = 0, SFX = 1 };

// Values run from 0 without gaps because they index the name table.
enum class EffectSound : int {
  WordSelect = 0,
  ButtonClick,
  Gauge,
  Stamp,
  AlreadyFound,
  Bonus,
  MapPlaced,
  CorrectAnswer,
  Hint,
  Clear,
  Wheel,
  Coin,
  AirBalloon,
  GiftBox,
  Pop,
  StageClear,
  NewStage,
  FullGauge
};
// Must stay one above the last effect: FullGauge is 17.
constexpr int kEffectSoundCount = 18;
const char* EffectSoundName(EffectSound e);

class SoundManager : public Singleton<SoundManager> {
public:
  const char* TypeName() const override { return "SoundManager"; }
  void InitSoundManager(bool isOnBGM = true);
  void SetSound(SoundType soundType, bool isOn);
  void ApplySetting();
  void PlayBGM();
  void StopBGM();
  void PauseBGM();
  void ResumeBGM();
  void PlayEffect(EffectSound effSound);
  void SetSFXSound(bool isOn);

  bool isSFXOn() const { return _isSFXOn; }
  bool isBGMOn() const { return _isBGMOn; }
  bool isInit = false;
  // Holds just the effects whose file was found.
  std::map<EffectSound, std::shared_ptr<eng::AudioClip>> effectDic;
  std::shared_ptr<eng::AudioClip> bgmClip;

private:
  bool _isSFXOn = true;
  bool _isBGMOn = true;
  // 1 or 0, set by SetSFXSound and passed with each effect.
  float _effVolume = 1;
};
