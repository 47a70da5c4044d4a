#pragma once
// The sound device on SDL_mixer: one music stream and effects on a pool of mixing channels, so
// effects overlap. Without a usable device it falls back to SDL's dummy driver, and failing that
// to silence (the null back-end's behaviour).
// One instance at a time: the mixer is process-wide.
#include <memory>

#include "engine/audio/audio.h"

namespace eng {

class NullAudio;

class SdlAudio : public IAudio {
public:
  static constexpr int kEffectChannels = 16;

  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // False when no device (not even the dummy one) could be opened: every call is then silent.
  bool HasDevice() const { return _open; }

  std::shared_ptr<AudioClip> LoadClip(const std::string& filePath, bool asMusic) override;
  std::shared_ptr<AudioClip> LoadClipFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                bool asMusic) override;
  void PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) override;
  void StopMusic() override;
  void PauseMusic() override;
  void ResumeMusic() override;
  bool IsMusicPlaying() const override;
  bool IsMusicPaused() const override;
  // `volume` 0..1 (clamped). When every channel is busy the oldest effect gives way.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) override;

  // Effects sounding now.
  int PlayingEffects() const;

private:
  bool Open();
  bool _open = false;
  std::unique_ptr<NullAudio> _silent;  // stands in when there is no device
};

}  // namespace eng
