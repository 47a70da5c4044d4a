/*
 * Plays out a reward video on game time, from loading through reward to closing. Update drives it:
 * with nothing on screen it counts the load time down until a video is available, and during a
 * showing it advances the clip clock, whose end earns the reward. The base class owns that state
 * and the daily counts; the back-ends supply the clip check and, on the desktop, pictures and
 * sound through virtual hooks. Init comes first, and listeners belong in place before it, since a
 * load time of 0 raises availability inside Init.
 */
#include "platform/reward_video.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "engine/video/video_decoder.h"

namespace plat {

namespace {

// Zero-padded year-month-day in local time, so plain string equality tells whether stored counts
// belong to today.
std::string Today() {
  eng::LocalDateTime now = eng::Device::Now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", now.year, now.month, now.day);
  return buf;
}

// The shared timeline: loading, availability, caps, the showing's clock and its events.
class TimelineSdk : public IRewardVideoSdk {
public:
  void Init(const RewardVideoConfig& config) override {
    _config = config;
    // The clip is checked when its loading ends, as an SDK answers once its video has arrived: the video
    // libraries stay closed through start-up.
    _ready = true;
    // Makes the next Loaded check the clip again, as the new config may name another one.
    _prepared = false;
    _loadLeft = std::max(0.0, _config.loadSeconds);
    // Update calls Loaded only while _loadLeft is above 0, so a zero load time has to finish here.
    if (_loadLeft == 0) Loaded();
  }

  bool IsAvailable() const override { return _available; }

  bool IsCapped(const std::string& placement) const override {
    auto it = _config.capsPerDay.find(placement);
    if (it == _config.capsPerDay.end() || it->second <= 0) return false;
    return ShownToday(placement) >= it->second;
  }

  int ShownToday(const std::string& placement) const override {
    nlohmann::json c = Counts();
    // Counts of another day read as 0 but stay stored until Count replaces them at the next
    // showing.
    if (!c.is_object() || c.value("date", "") != Today()) return 0;
    const auto& n = c["counts"];
    if (!n.is_object() || !n.contains(placement) || !n[placement].is_number_integer()) return 0;
    return std::max(0, n[placement].get<int>());
  }

  // The cap is not consulted here; callers learn of it from IsCapped.
  bool Show(const std::string& placement) override {
    if (_showing || !_available) return false;
    _showing = RewardVideoShowing{placement, 0, _duration, false, _paused};
    _earned = false;
    // Counted at the start, so a showing closed early still uses up one of the day's.
    Count(placement);
    SetAvailable(false);
    Start();
    // Start begins the sound whatever the pause state, so a showing opened while paused is paused
    // right after it.
    if (_paused) Pause(true);
    return true;
  }

  void SetPaused(bool paused) override {
    if (paused == _paused) return;
    _paused = paused;
    if (_showing) {
      _showing->paused = paused;
      Pause(paused);
    }
  }

  void Update(double seconds) override {
    if (seconds <= 0 || _paused) return;
    if (_showing) {
      // Clamped to the length: at 29.9 of 30 seconds a step of 0.5 gives 30, not 30.4, and the end
      // test below passes exactly at the end.
      _showing->t = std::min(_showing->duration, _showing->t + seconds);
      Seek(_showing->t);
      // canClose doubles as a latch: Update keeps coming after the end, yet onRewarded is raised
      // once per showing.
      if (!_showing->canClose && _showing->t >= _showing->duration) {
        _showing->canClose = true;
        _earned = true;
        if (onRewarded) onRewarded(_showing->placement);
      }
      return;
    }
    // Reached only with nothing on screen and no pause, so loading stands still during both.
    if (_ready && !_available && _loadLeft > 0) {
      _loadLeft -= seconds;
      if (_loadLeft <= 0) Loaded();
    }
  }

  std::optional<RewardVideoShowing> Showing() const override { return _showing; }

  // A configured load time of 0 becomes 1e-6 here, because Update ignores a countdown that stands
  // at 0; the next video then arrives on the following unpaused Update. onClosed comes last, when
  // Showing is already empty and the reload is armed.
  void Close() override {
    if (!_showing) return;
    _showing.reset();
    Stop();
    // The next video loads while the game goes on.
    _loadLeft = std::max(1e-6, _config.loadSeconds);
    if (onClosed) onClosed();
  }

protected:
  // Checks the clip and learns its length; false with a line on failure.
  virtual bool Prepare(std::string* error) = 0;
  // A video has loaded: the clip is checked the first time, and a bad one means no reward videos from then on.
  void Loaded() {
    if (!_prepared) {
      std::string error;
      _prepared = true;
      if (!Prepare(&error)) {
        // With _ready false Update no longer counts down, so nothing becomes available until
        // another Init.
        _ready = false;
        eng::LogError("[ads] " + error + "; no reward videos");
        return;
      }
    }
    SetAvailable(true);
  }
  virtual void Start() {}
  virtual void Seek(double) {}
  virtual void Pause(bool) {}
  virtual void Stop() {}

  const RewardVideoConfig& Config() const { return _config; }
  double _duration = 0;

private:
  void SetAvailable(bool on) {
    // Listeners hear real changes only, not repeats of the same state.
    if (on == _available) return;
    _available = on;
    if (onAvailabilityChanged) onAvailabilityChanged(on);
  }

  nlohmann::json Counts() const {
    eng::Preferences* p = eng::Preferences::Current();
    std::string text = p ? p->GetString(_config.countsKey, "") : _memoryCounts;
    if (text.empty()) return nlohmann::json::object();
    // With exceptions off, bad text gives a discarded value instead of a throw.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
      // Counts that cannot be read start the day over; the caps are a courtesy, not a ledger.
      if (!_reportedBadCounts) eng::LogError("[ads] the stored showing counts are unreadable; counting from 0");
      _reportedBadCounts = true;
      return nlohmann::json::object();
    }
    return j;
  }

  void Count(const std::string& placement) {
    nlohmann::json c = Counts();
    // The stored form is {"date": day, "counts": {placement: n}}. Another day's object is replaced
    // whole, so old counts do not pile up.
    if (!c.is_object() || c.value("date", "") != Today()) c = {{"date", Today()}, {"counts", nlohmann::json::object()}};
    if (!c["counts"].is_object()) c["counts"] = nlohmann::json::object();
    // ShownToday reads the store, which still holds the old text: on a new day it gives 0 and the
    // placement becomes 1.
    c["counts"][placement] = ShownToday(placement) + 1;
    std::string text = c.dump();
    if (eng::Preferences* p = eng::Preferences::Current()) p->SetString(_config.countsKey, text);
    else _memoryCounts = text;
  }

  RewardVideoConfig _config;
  bool _ready = false, _prepared = false, _available = false, _paused = false, _earned = false;
  double _loadLeft = 0;
  std::optional<RewardVideoShowing> _showing;
  std::string _memoryCounts;
  mutable bool _reportedBadCounts = false;
};

// Leaves the playback hooks empty, so a showing is just the clock running to the probed length.
class NullSdk : public TimelineSdk {
protected:
  bool Prepare(std::string* error) override {
    if (!eng::VideoDecoder::Probe(Config().clipPath, &_duration, error)) return false;
    // A clip of length 0 would reach its end, and earn the reward, on the first Update.
    if (_duration <= 0) {
      *error = "the video " + Config().clipPath + " has no length";
      return false;
    }
    return true;
  }
};

class DesktopSdk : public TimelineSdk {
public:
  explicit DesktopSdk(eng::IAudio* audio) : _audio(audio) {}
  // Points at the decoder's own frame, so the picture is good only as long as the decoder is.
  const eng::Sprite* Picture() const override { return _decoder && Showing() ? &_decoder->Frame() : nullptr; }

protected:
  bool Prepare(std::string* error) override {
    _decoder = eng::VideoDecoder::Open(Config().clipPath, error);
    if (!_decoder) return false;
    _duration = _decoder->Duration();
    if (_duration <= 0) {
      *error = "the video " + Config().clipPath + " has no length";
      _decoder.reset();
      return false;
    }
    return true;
  }
  void Start() override {
    // One decoder serves every showing, so each starts by asking for time 0.
    _decoder->AdvanceTo(0);
    if (_audio && _decoder->HasSound()) {
      // The sound is extracted at the first showing and kept for later ones.
      if (!_sound) _sound = _audio->LoadClipFromMemory(_decoder->SoundAsWav(), Config().clipPath, true);
      if (_sound) _audio->PlayMusic(_sound, false);
    }
  }
  void Seek(double t) override { _decoder->AdvanceTo(t); }
  void Pause(bool paused) override {
    // Without a clip sound this class started no music, so whatever is playing is left alone.
    if (!_audio || !_sound) return;
    if (paused) _audio->PauseMusic();
    else _audio->ResumeMusic();
  }
  void Stop() override {
    if (_audio && _sound) _audio->StopMusic();
  }

private:
  eng::IAudio* _audio;
  std::unique_ptr<eng::VideoDecoder> _decoder;
  std::shared_ptr<eng::AudioClip> _sound;
};

}  // namespace

std::unique_ptr<IRewardVideoSdk> CreateDesktopRewardVideoSdk(eng::IAudio* audio) {
  return std::make_unique<DesktopSdk>(audio);
}
std::unique_ptr<IRewardVideoSdk> CreateNullRewardVideoSdk() { return std::make_unique<NullSdk>(); }

}  // namespace plat
