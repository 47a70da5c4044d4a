/*
 * Plays one clip from the owner's Update calls: Prepare only notes the path, the next Update opens
 * the decoder and wraps its picture in a sprite, and later ones advance the clock. Play does
 * nothing until that opening has succeeded, so it has to come after IsPrepared turns true.
 */
#include "crosspromo/promo_video.h"
#include <cmath>

#include "engine/core/log.h"
#include "engine/video/video_decoder.h"

// Defined here, not in the header, because destroying the unique_ptr needs the complete
// VideoDecoder type.
PromoVideoPlayer::PromoVideoPlayer() = default;
PromoVideoPlayer::~PromoVideoPlayer() = default;

void PromoVideoPlayer::Prepare(const std::string& path) {
  Clear();
  _path = path;
  _pending = true;
}

void PromoVideoPlayer::Clear() {
  _decoder.reset();
  _frame.reset();
  _path.clear();
  _pending = _failed = _playing = false;
  _time = 0;
}

bool PromoVideoPlayer::IsPrepared() const { return _decoder != nullptr; }

void PromoVideoPlayer::Play() {
  if (IsPrepared()) _playing = true;
}

void PromoVideoPlayer::Pause() { _playing = false; }

void PromoVideoPlayer::Update(float dt) {
  if (_pending) {
    _pending = false;
    std::string error;
    _decoder = eng::VideoDecoder::Open(_path, &error);
    if (!_decoder) {
      _failed = true;
      eng::LogError("[QZ] promotions: " + error);
      return;
    }
    // One sprite over the decoder's picture: its pixels change in place as the clip plays.
    _frame = std::make_shared<eng::Sprite>(_decoder->Frame());
    return;
  }
  if (!_playing || !_decoder) return;
  _time += dt;
  // Promotions loop: past the end the clip starts again from its first picture.
  double length = _decoder->Duration();
  // fmod keeps the overshoot: 10.25 s into a 10 s clip becomes 0.25 s. A length of 0 skips the
  // wrap.
  if (length > 0 && _time >= length) _time = std::fmod(_time, length);
  if (!_decoder->AdvanceTo(_time)) _playing = false;
}

bool PromoVideoPlayer::CanDecode(const std::string& path) {
  std::string error;
  auto decoder = eng::VideoDecoder::Open(path, &error);
  if (!decoder) eng::LogError("[QZ] promotions: " + error);
  return decoder != nullptr;
}
