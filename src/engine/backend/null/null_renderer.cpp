/*
 * Sizes text by arithmetic on character counts, with no font opened, and refuses to save pictures.
 */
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
  const float charW = 0.55f * style.sizePx, lineH = 1.45f * style.sizePx;
  float widest = 0;
  int lines = 0;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // Count code points, not bytes, so Hangul and kana measure like Latin letters.
    size_t chars = 0;
    for (size_t i = start; i < end; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && text[i] != '\r') ++chars;
    float w = charW * static_cast<float>(chars);
    // Wrapping goes by width alone, not by words: at size 20 ten characters take 110 px, so a wrap
    // width of 50 gives ceil(2.2) = 3 lines, 50 wide.
    if (wrapWidthPx > 0 && w > wrapWidthPx) {
      lines += static_cast<int>(std::ceil(w / wrapWidthPx));
      w = wrapWidthPx;
    } else {
      ++lines;
    }
    widest = std::max(widest, w);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Empty text still counts as one line of zero width, because the loop body runs before its exit
  // test.
  return {widest, lineH * (1 + (lines - 1) * std::max(0.0f, style.lineSpacing))};
}

}  // namespace eng
