#pragma once
// The sound device as the engine sees it: one music stream and overlapping effects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct AudioClip {
  std::string path;        // resource path it was loaded from
  void* handle = nullptr;  // back-end data
  bool isMusic = false;
};

class IAudio {
public:
  virtual ~IAudio() = default;
  // Loads a clip from a file; none when the file is missing or unreadable.
  virtual std::shared_ptr<AudioClip> LoadClip(const std::string& filePath, bool asMusic) = 0;
  // The same from a sound file held in memory (a video's sound track); `name` stands for its path.
  // None when the bytes are not a sound.
  virtual std::shared_ptr<AudioClip> LoadClipFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                        bool asMusic) = 0;
  virtual void PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) = 0;
  virtual void StopMusic() = 0;
  virtual void PauseMusic() = 0;
  virtual void ResumeMusic() = 0;
  virtual bool IsMusicPlaying() const = 0;  // playing and not paused
  virtual bool IsMusicPaused() const = 0;
  // Plays an effect once, overlapping any effect still sounding.
  virtual void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) = 0;
};

}  // namespace eng
