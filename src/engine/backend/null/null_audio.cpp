/*
 * Models one music stream with a path and a few flags; nothing is decoded and no time passes.
 * Loading yields clips without a handle, and playing copies their paths into the state and the
 * call log. Music therefore counts as playing until StopMusic, even when started with loop false.
 */
#include "engine/backend/null/null_audio.h"

#include <cstdio>
#include <filesystem>

#include "engine/core/log.h"

namespace eng {

std::shared_ptr<AudioClip> NullAudio::LoadClip(const std::string& filePath, bool asMusic) {
  std::error_code ec;
  // With the error_code overload a path that cannot be examined counts as missing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(filePath, ec)) {
    LogError("[audio] no sound file " + filePath);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->path = filePath;
  clip->isMusic = asMusic;
  return clip;
}

std::shared_ptr<AudioClip> NullAudio::LoadClipFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                         bool asMusic) {
  if (bytes.empty()) {
    LogError("[audio] no sound in " + name);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->path = name;
  clip->isMusic = asMusic;
  return clip;
}

void NullAudio::PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) {
  if (!clip) return;
  _musicPath = clip->path;
  _musicLoop = loop;
  _musicPlaying = true;
  _musicPaused = false;
  ++_musicStarts;
  _calls.push_back("PlayMusic " + clip->path + (loop ? " loop" : " once"));
}

void NullAudio::StopMusic() {
  _musicPath.clear();
  _musicPlaying = _musicPaused = false;
  _calls.push_back("StopMusic");
}

void NullAudio::PauseMusic() {
  // The flag changes only while music plays, but the call is logged either way.
  if (_musicPlaying) _musicPaused = true;
  _calls.push_back("PauseMusic");
}

void NullAudio::ResumeMusic() {
  _musicPaused = false;
  _calls.push_back("ResumeMusic");
}

bool NullAudio::IsMusicPlaying() const { return _musicPlaying && !_musicPaused; }
bool NullAudio::IsMusicPaused() const { return _musicPlaying && _musicPaused; }

void NullAudio::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!clip) return;
  _effects.push_back({clip->path, volume});
  char v[32];
  std::snprintf(v, sizeof v, "%.2f", volume);
  _calls.push_back("PlayOneShot " + clip->path + " " + v);
}

// The current music and its flags stay, so a stream started earlier still reports as playing while
// MusicStarts is 0.
void NullAudio::ClearRecord() {
  _musicStarts = 0;
  _effects.clear();
  _calls.clear();
}

}  // namespace eng
