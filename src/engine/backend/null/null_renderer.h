#pragma once
// Draws nothing; counts what it was asked to draw (tests) and measures text by a fixed rule:
// 0.55 x size per character, lines 1.45 x size apart (times the line spacing), so headless
// layouts are the same on every machine.
#include "engine/render/renderer.h"

namespace eng {

class NullRenderer : public IRenderer {
public:
  NullRenderer(int w = 1080, int h = 1920) : _w(w), _h(h) {}
  void Begin(Color) override { ++frames; }
  void DrawShape(const ShapeDraw&) override { ++shapes; }
  void DrawSprite(const SpriteDraw&) override { ++sprites; }
  void DrawText(const TextDraw&) override { ++texts; }
  void DrawTriangles(const TrianglesDraw&) override { ++triangleBatches; }
  void SetClip(const Rect*) override { ++clips; }
  void End() override {}
  int Width() const override { return _w; }
  int Height() const override { return _h; }
  bool SavePng(const std::string& path) override;
  Vec2 MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) override;

  int frames = 0, shapes = 0, sprites = 0, texts = 0, triangleBatches = 0, clips = 0;

private:
  int _w, _h;
};

}  // namespace eng
