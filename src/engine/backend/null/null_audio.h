#pragma once
// Silence that remembers: loads a clip when its file exists and records every call, for tests and
// the headless runner.
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace eng {

class NullAudio : public IAudio {
public:
  struct Effect {
    std::string path;
    float volume;
  };

  std::shared_ptr<AudioClip> LoadClip(const std::string& filePath, bool asMusic) override;
  std::shared_ptr<AudioClip> LoadClipFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                bool asMusic) override;
  void PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) override;
  void StopMusic() override;
  void PauseMusic() override;
  void ResumeMusic() override;
  bool IsMusicPlaying() const override;
  bool IsMusicPaused() const override;
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) override;

  // What has happened so far.
  const std::string& MusicPath() const { return _musicPath; }  // last music started; "" after stop
  bool MusicLoops() const { return _musicLoop; }
  int MusicStarts() const { return _musicStarts; }
  const std::vector<Effect>& Effects() const { return _effects; }
  // Every call in order, as "PlayMusic <path> loop|once", "StopMusic", "PauseMusic", "ResumeMusic",
  // "PlayOneShot <path> <volume>".
  const std::vector<std::string>& Calls() const { return _calls; }
  void ClearRecord();

private:
  std::string _musicPath;
  bool _musicLoop = false;
  bool _musicPlaying = false;
  bool _musicPaused = false;
  int _musicStarts = 0;
  std::vector<Effect> _effects;
  std::vector<std::string> _calls;
};

}  // namespace eng
