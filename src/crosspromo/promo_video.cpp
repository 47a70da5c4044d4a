#include "crosspromo/promo_video.h"

#include <filesystem>

#include "engine/core/log.h"

// Until the engine decodes video, a clip counts as prepared once its file exists; it draws no picture.
namespace eng {
class VideoDecoder {};
}  // namespace eng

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

bool PromoVideoPlayer::IsPrepared() const { return !_pending && !_failed && !_path.empty(); }

void PromoVideoPlayer::Play() {
  if (IsPrepared()) _playing = true;
}

void PromoVideoPlayer::Pause() { _playing = false; }

void PromoVideoPlayer::Update(float dt) {
  if (_pending) {
    _pending = false;
    _failed = !CanDecode(_path);
    return;
  }
  if (_playing) _time += dt;
}

bool PromoVideoPlayer::CanDecode(const std::string& path) {
  std::error_code ec;
  return std::filesystem::file_size(path, ec) > 0 && !ec;
}
