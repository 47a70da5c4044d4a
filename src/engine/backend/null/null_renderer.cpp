#include "engine/backend/null/null_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace eng {

bool NullRenderer::SavePng(const std::string& path) {
  LogError("no picture to save without a renderer: " + path);
  return false;
}

Vec2 NullRenderer::MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) {
  // Count code points, not bytes, so Hangul and kana measure like Latin letters.
  size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  float w = 0.55f * style.sizePx * static_cast<float>(chars);
  float lineH = 1.45f * style.sizePx * style.lineSpacing;
  if (wrapWidthPx > 0 && w > wrapWidthPx) {
    float lines = std::ceil(w / wrapWidthPx);
    return {wrapWidthPx, lines * lineH};
  }
  return {w, lineH};
}

}  // namespace eng
