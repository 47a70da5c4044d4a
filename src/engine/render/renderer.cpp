#include "engine/render/renderer.h"

#include <algorithm>
#include <atomic>

namespace eng {
uint64_t ImageData::NewImageId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

namespace {
std::function<bool(const std::string&, ImageData&)>& Reader() {
  static std::function<bool(const std::string&, ImageData&)> r;
  return r;
}
}  // namespace

void SetPixelReader(std::function<bool(const std::string& file, ImageData& into)> reader) {
  Reader() = std::move(reader);
}

bool EnsurePixels(const ImageData& img) {
  const size_t need = static_cast<size_t>(std::max(img.w, 0)) * static_cast<size_t>(std::max(img.h, 0)) * 4;
  if (need > 0 && img.rgba.size() >= need) return true;
  if (need == 0 || !img.Remakeable() || (img.file.empty() ? false : !Reader())) return false;
  // The pixels are a cache of the file's (or of the bake's): filling them in does not change the picture.
  auto& mut = const_cast<ImageData&>(img);
  bool made = img.file.empty() ? img.remake(mut) : Reader()(img.file, mut);
  if (!made || mut.rgba.size() < need) {
    std::vector<uint8_t>().swap(mut.rgba);
    return false;
  }
  return true;
}

void ReleasePixels(const ImageData& img) {
  if (!img.Remakeable()) return;
  std::vector<uint8_t>().swap(const_cast<ImageData&>(img).rgba);
}
}  // namespace eng
