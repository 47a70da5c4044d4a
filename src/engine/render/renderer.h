#pragma once
// What the engine draws with. The UI turns the object tree into calls on this
// interface each frame; a back-end (SDL, or the null one) carries them out.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// Pixels in CPU memory, RGBA8 (byte order R, G, B, A). Back-ends upload them
// on first use and cache the upload by `id`.
struct ImageData {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint64_t id = 0;  // unique per image; NewImageId() hands them out
  // Raised by whoever changes the pixels in place (a video frame), so back-ends upload them again.
  uint64_t version = 0;
  // A picture read from this file holds its pixels only while they are needed: it is made knowing only its
  // size, read when first drawn, and gives them back once a back-end has uploaded them (EnsurePixels reads them
  // again). Empty: the pixels are the picture's own and always held.
  std::string file;
  // The same for a picture made from others (a bake): it makes its pixels again when they are asked for.
  std::function<bool(ImageData& into)> remake;
  bool Remakeable() const { return !file.empty() || static_cast<bool>(remake); }
  static uint64_t NewImageId();
};

// Makes sure a picture holds its pixels (reading its file if need be). False when it has none to give.
bool EnsurePixels(const ImageData& img);
// A picture read from a file lets its pixels go; it reads them again when they are asked for.
void ReleasePixels(const ImageData& img);
// How pixels are read from files for EnsurePixels (the back-end's picture reader).
void SetPixelReader(std::function<bool(const std::string& file, ImageData& into)> reader);

// A region of an image, with an optional nine-slice border (pixels: left, bottom, right, top).
struct Sprite {
  std::shared_ptr<const ImageData> image;
  Rect region;  // in image pixels, y down from the image's top-left
  float border[4] = {0, 0, 0, 0};
  std::string name;
  bool HasBorder() const { return border[0] + border[1] + border[2] + border[3] > 0; }
};

// Screen-space quad: corners in window pixels, y down, order top-left, top-right, bottom-right, bottom-left.
struct Quad {
  Vec2 corner[4];
  Color color;
};

enum class ShapeKind { Rect, RoundedRect, Circle };

struct ShapeDraw {
  Quad quad;
  ShapeKind kind = ShapeKind::Rect;
  float radiusPx = 0;   // corner radius in screen pixels (RoundedRect)
  float outlinePx = 0;  // 0: filled; > 0: only an outline of that width
};

struct SpriteDraw {
  Quad quad;
  const Sprite* sprite = nullptr;
  float pixelsPerUnit = 1;  // screen pixels per sprite pixel, for nine-slice borders
  bool flipX = false;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
  std::string fontPath;  // file path of the font
  int faceIndex = 0;     // face inside a collection
  float sizePx = 32;     // in screen pixels
  Color color;
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  bool wrap = false;  // wrap at the box width
  float lineSpacing = 1.0f;
  Color outlineColor = Color(0, 0, 0, 0);
  float outlinePx = 0;
};

struct TextDraw {
  Quad box;          // the text's rectangle on screen (rotation and scale included)
  std::string text;  // UTF-8
  TextStyle style;
};

// Arbitrary coloured triangles (line renderer, particles). Optional texture.
struct Vertex {
  Vec2 pos;  // screen pixels
  Color color;
  Vec2 uv;  // 0..1 over the sprite region
};
struct TrianglesDraw {
  std::vector<Vertex> vertices;  // 3 per triangle
  const Sprite* sprite = nullptr;
};

class IRenderer {
public:
  virtual ~IRenderer() = default;
  virtual void Begin(Color clear) = 0;
  virtual void DrawShape(const ShapeDraw& d) = 0;
  virtual void DrawSprite(const SpriteDraw& d) = 0;
  virtual void DrawText(const TextDraw& d) = 0;
  virtual void DrawTriangles(const TrianglesDraw& d) = 0;
  // Axis-aligned clip in window pixels; none clears it. (Scroll views and masks.)
  virtual void SetClip(const Rect* clipPx) {}
  // A hint for the draw calls that follow, until set again: the pixels inside this window rectangle will be
  // covered by opaque drawing later in the frame, so the back-end may leave them out. None clears it.
  virtual void SetCovered(const Rect* coveredPx) {}
  // Keeping whole frames (a popup's backdrop while it is up): KeepFrame keeps what the frame holds so far as a
  // picture under `key` (false when the back-end cannot read its frame back); DrawKeptFrame draws the picture
  // kept under `key` over the whole frame (false when it holds none under that key).
  virtual bool KeepFrame(uint64_t key) { return false; }
  virtual bool DrawKeptFrame(uint64_t key) { return false; }
  // Draws the part `part` (window pixels) of the picture kept under `key` where it was; false when none is kept.
  virtual bool DrawKeptPart(uint64_t key, const Rect& part) { return false; }
  // The frame being finished is the picture for `key`: the next frame's DrawKeptFrame(key) may start from it
  // without a copy, as long as nothing else was drawn in between.
  virtual void MarkFrame(uint64_t key) {}
  virtual void End() = 0;  // present (window) or finish the picture (offscreen)
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Saves the last finished picture as PNG. False (and a log line) on failure.
  virtual bool SavePng(const std::string& path) = 0;
  // Size in pixels the text would take (single line unless wrapWidthPx > 0).
  virtual Vec2 MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) = 0;
};

}  // namespace eng
