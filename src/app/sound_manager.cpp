/*
 * Loads the music and the effect clips once and plays them under two switches that are also stored
 * in the user cache. InitSoundManager fills bgmClip and effectDic, copies the switches from
 * GameDataManager::userInfoCache and lets ApplySetting start or stop the music. Until it has run,
 * PlayBGM and PlayEffect find no clip and do nothing. SetSound later changes the member and the
 * cached copy together, saves, and applies the result.
 */
#include "app/sound_manager.h"

#include "data/game_data_manager.h"
#include "engine/core/engine.h"
#include "engine/res/resources.h"

namespace {
// Indexed by EffectSound and also used as file names under Sounds/SFX, so the order must follow
// the enum.
const char* kNames[kEffectSoundCount] = {"WordSelect", "ButtonClick", "Gauge",         "Stamp",   "AlreadyFound",
                                         "Bonus",      "MapPlaced",   "CorrectAnswer", "Hint",    "Clear",
                                         "Wheel",      "Coin",        "AirBalloon",    "GiftBox", "Pop",
                                         "StageClear", "NewStage",    "FullGauge"};
std::shared_ptr<eng::AudioClip> LoadClip(const std::string& resPath, bool music) {
  auto file = eng::Resources::FindFile(resPath, {".ogg", ".wav", ".mp3"});
  if (!file) return nullptr;
  return eng::Audio().LoadClip(*file, music);
}
}  // namespace

const char* EffectSoundName(EffectSound e) {
  int i = static_cast<int>(e);
  return i >= 0 && i < kEffectSoundCount ? kNames[i] : "";
}

void SoundManager::InitSoundManager(bool) {
  // A second call must not load the clips again.
  if (isInit) return;
  isInit = true;
  bgmClip = LoadClip("Sounds/BGM/Main", true);
  for (int i = 0; i < kEffectSoundCount; ++i) {
    auto clip = LoadClip(std::string("Sounds/SFX/") + kNames[i], false);
    // An effect without a file gets no entry, and PlayEffect then stays silent for it.
    if (clip) effectDic[static_cast<EffectSound>(i)] = clip;
  }
  auto& user = GameDataManager::userInfoCache;
  _isBGMOn = user.isBgmOn;
  _isSFXOn = user.isSfxOn;
  SetSFXSound(_isSFXOn);
  eng::World::Current()->DontDestroyOnLoad(node);
  // Comes last because it needs both the loaded clip and the stored switch.
  ApplySetting();
}

void SoundManager::SetSound(SoundType soundType, bool isOn) {
  auto& user = GameDataManager::userInfoCache;
  if (soundType == SoundType::SFX) {
    _isSFXOn = isOn;
    user.isSfxOn = isOn;
    SetSFXSound(isOn);
  } else {
    _isBGMOn = isOn;
    user.isBgmOn = isOn;
  }
  GameDataManager::Instance().SaveUserCache(true);
  ApplySetting();
}

void SoundManager::ApplySetting() {
  if (_isBGMOn) PlayBGM();
  else StopBGM();
}

void SoundManager::PlayBGM() {
  if (!_isBGMOn || !bgmClip) return;
  auto& a = eng::Audio();
  // Lets SetSound call ApplySetting for an effects change without restarting the running track.
  if (a.IsMusicPlaying()) return;
  if (a.IsMusicPaused()) a.StopMusic();  // a paused track counts as not playing: start it anew
  a.PlayMusic(bgmClip, true);
}

void SoundManager::StopBGM() { eng::Audio().StopMusic(); }

void SoundManager::PauseBGM() {
  if (_isBGMOn && eng::Audio().IsMusicPlaying()) eng::Audio().PauseMusic();
}

void SoundManager::ResumeBGM() {
  if (_isBGMOn) eng::Audio().ResumeMusic();
}

void SoundManager::PlayEffect(EffectSound effSound) {
  auto it = effectDic.find(effSound);
  if (it == effectDic.end() || !_isSFXOn) return;
  eng::Audio().PlayOneShot(it->second, _effVolume);
}

void SoundManager::SetSFXSound(bool isOn) { _effVolume = isOn ? 1.0f : 0.0f; }
