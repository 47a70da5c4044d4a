// The browser build has no video decoder (libav has no browser form here): every clip reports itself
// unavailable, so reward videos and promotion clips take their "not ready" paths.
#ifdef __EMSCRIPTEN__
#include "engine/core/log.h"
#include "engine/video/video_decoder.h"

namespace eng {
struct VideoDecoder::Av {};

namespace {
void SayOnce() {
  static bool said = false;
  if (!said) Log("[video] video clips are not available in the browser");
  said = true;
}
}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
  SayOnce();
  if (error) *error = path + ": video clips are not available in the browser";
  return nullptr;
}

bool VideoDecoder::Probe(const std::string& path, double*, std::string* error) {
  SayOnce();
  if (error) *error = path + ": video clips are not available in the browser";
  return false;
}

VideoDecoder::~VideoDecoder() = default;
bool VideoDecoder::AdvanceTo(double) { return false; }
std::vector<uint8_t> VideoDecoder::SoundAsWav() const { return {}; }
bool VideoDecoder::Start(std::string*) { return false; }
bool VideoDecoder::Rewind() { return false; }
bool VideoDecoder::DecodeNext(bool*) { return false; }
}  // namespace eng
#endif
