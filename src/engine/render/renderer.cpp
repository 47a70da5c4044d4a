#include "engine/render/renderer.h"

#include <atomic>

namespace eng {
uint64_t ImageData::NewImageId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}
}  // namespace eng
