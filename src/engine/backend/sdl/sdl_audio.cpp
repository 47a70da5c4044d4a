/*
 * Plays sound through SDL_mixer, or hands each call to a NullAudio when no device opens. The
 * constructor settles which of the two holds for the object's whole life, so the methods test
 * _open first. Loaded handles are wrapped in clips that register with the shared mixer state. That
 * state exists only while the device is open, and it decides whether a clip's deleter or the
 * device's destructor frees the handle.
 */
#include "engine/backend/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/backend/null/null_audio.h"
#include "engine/core/log.h"

namespace eng {

namespace {
// Clips may outlive the device. Freeing them once it is closed (and the decoders unloaded) is not safe, so the
// device frees the clips still alive when it closes and leaves them without sound.
struct MixerState {
  // Plain pointers that own nothing; each clip's deleter takes its entry out, so none dangles
  // while the device is open.
  std::set<AudioClip*> clips;
};
std::shared_ptr<MixerState> gMixer;

// Clearing the handle prevents a second free and makes PlayMusic and PlayOneShot ignore the clip.
// isMusic picks the matching free function, so it must not change after loading.
void FreeHandle(AudioClip* c) {
  if (!c->handle) return;
  if (c->isMusic) Mix_FreeMusic(static_cast<Mix_Music*>(c->handle));
  else Mix_FreeChunk(static_cast<Mix_Chunk*>(c->handle));
  c->handle = nullptr;
}

// The clip owns its mixer handle (and the bytes a music handle reads from, when it came from memory).
std::shared_ptr<AudioClip> WrapClip(const std::string& name, void* handle, bool asMusic, std::shared_ptr<void> bytes) {
  // A weak reference, so that clips do not keep the mixer state alive after the device resets it.
  // Capturing bytes in the deleter keeps them valid while FreeHandle runs.
  std::weak_ptr<MixerState> mixer = gMixer;
  auto clip = std::shared_ptr<AudioClip>(new AudioClip{name, handle, asMusic}, [mixer, bytes](AudioClip* c) {
    if (auto m = mixer.lock()) {
      m->clips.erase(c);
      FreeHandle(c);
    }
    delete c;
  });
  gMixer->clips.insert(clip.get());
  return clip;
}

bool TryOpen(std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    why = Mix_GetError();
    // Undoes the init above, so a second attempt starts the subsystem afresh and reads the driver
    // choice again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}
}  // namespace

SdlAudio::SdlAudio() {
  _open = Open();
  if (!_open) _silent = std::make_unique<NullAudio>();
}

bool SdlAudio::Open() {
  std::string why;
  if (!TryOpen(why)) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // The dummy driver was already the one tried, so there is nothing left to fall back to.
    if (driver && std::strcmp(driver, "dummy") == 0) {
      LogError("[audio] cannot open the dummy sound device: " + why + "; playing nothing");
      return false;
    }
    Log("[audio] no sound device (" + why + "); using the dummy driver");
    // Must come before the second TryOpen, as SDL reads the variable when the subsystem starts. It
    // stays set for the rest of the process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!TryOpen(why)) {
      LogError("[audio] cannot open the dummy sound device: " + why + "; playing nothing");
      return false;
    }
  }
  int want = MIX_INIT_OGG | MIX_INIT_MP3;
  int got = Mix_Init(want);
  // A missing decoder is only logged: the device stays open, and files that need it fail when
  // loaded.
  if ((got & want) != want) Log(std::string("[audio] some decoders are missing: ") + Mix_GetError());
  Mix_AllocateChannels(kEffectChannels);
  gMixer = std::make_shared<MixerState>();
  return true;
}

SdlAudio::~SdlAudio() {
  if (!_open) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  // Playback is halted first, and handles are freed while the mixer is still open. After the
  // reset, deleters of surviving clips find no mixer state and delete only the clip.
  for (AudioClip* c : gMixer->clips) FreeHandle(c);
  gMixer.reset();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<AudioClip> SdlAudio::LoadClip(const std::string& filePath, bool asMusic) {
  if (!_open) return _silent->LoadClip(filePath, asMusic);
  void* handle =
      asMusic ? static_cast<void*>(Mix_LoadMUS(filePath.c_str())) : static_cast<void*>(Mix_LoadWAV(filePath.c_str()));
  if (!handle) {
    LogError("[audio] cannot load " + filePath + ": " + Mix_GetError());
    return nullptr;
  }
  return WrapClip(filePath, handle, asMusic, nullptr);
}

std::shared_ptr<AudioClip> SdlAudio::LoadClipFromMemory(std::vector<uint8_t> bytes, const std::string& name,
                                                        bool asMusic) {
  if (!_open) return _silent->LoadClipFromMemory(std::move(bytes), name, asMusic);
  // Music reads its bytes while it plays, so they live as long as the clip.
  auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  SDL_RWops* rw = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
  void* handle = nullptr;
  // The argument 1 makes the mixer close rw whether or not loading succeeds, so the failure path
  // has nothing to release.
  if (rw) handle = asMusic ? static_cast<void*>(Mix_LoadMUS_RW(rw, 1)) : static_cast<void*>(Mix_LoadWAV_RW(rw, 1));
  if (!handle) {
    LogError("[audio] cannot load the sound of " + name + ": " + Mix_GetError());
    return nullptr;
  }
  return WrapClip(name, handle, asMusic, data);
}

void SdlAudio::PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) {
  if (!_open) return _silent->PlayMusic(clip, loop);
  if (!clip || !clip->isMusic || !clip->handle) return;
  // For music the count is the number of plays, so 1 means once and -1 means without end; for a
  // channel, as in PlayOneShot, 0 means no repeats.
  if (Mix_PlayMusic(static_cast<Mix_Music*>(clip->handle), loop ? -1 : 1) != 0)
    LogError("[audio] cannot play " + clip->path + ": " + Mix_GetError());
}

void SdlAudio::StopMusic() {
  if (!_open) return _silent->StopMusic();
  Mix_HaltMusic();
}

void SdlAudio::PauseMusic() {
  if (!_open) return _silent->PauseMusic();
  Mix_PauseMusic();
}

void SdlAudio::ResumeMusic() {
  if (!_open) return _silent->ResumeMusic();
  Mix_ResumeMusic();
}

bool SdlAudio::IsMusicPlaying() const {
  if (!_open) return _silent->IsMusicPlaying();
  // Paused music still counts as playing to the mixer, hence the second test.
  return Mix_PlayingMusic() && !Mix_PausedMusic();
}

bool SdlAudio::IsMusicPaused() const {
  if (!_open) return _silent->IsMusicPaused();
  return Mix_PlayingMusic() && Mix_PausedMusic();
}

// Takes a free channel, or else the one playing longest, whose effect is cut off. The volume is
// rounded to the mixer's 0..128 scale: 0.3 gives 38.4 + 0.5, cut to 38.
void SdlAudio::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!_open) return _silent->PlayOneShot(clip, volume);
  if (!clip || clip->isMusic || !clip->handle) return;
  int channel = Mix_GroupAvailable(-1);
  if (channel < 0) channel = Mix_GroupOldest(-1);
  if (channel < 0) return;
  // The volume belongs to the channel, not the clip, so the same clip can overlap at two volumes.
  Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
  if (Mix_PlayChannel(channel, static_cast<Mix_Chunk*>(clip->handle), 0) < 0)
    LogError("[audio] cannot play " + clip->path + ": " + Mix_GetError());
}

int SdlAudio::PlayingEffects() const {
  if (!_open) return 0;
  // Channel -1 asks for the count over all channels; music has its own stream and is not included.
  return Mix_Playing(-1);
}

}  // namespace eng
