#pragma once
// A frame's draw calls, recorded before any is carried out, so the frame can be looked at whole: what an opaque
// draw later covers is left out of the draws under it, and a popup's backdrop (everything under a full-frame dim,
// and the dim) that stayed the same from one frame to the next is drawn as one kept picture instead of again.
#include <cstdint>
#include <vector>

#include "engine/render/renderer.h"

namespace eng {

class DrawList {
public:
  enum class Kind : uint8_t { Shape, Sprite, Text, Triangles, Clip, NoClip };
  struct Cmd {
    Kind kind;
    uint32_t index;      // into the vector of its kind
    Rect bounds;         // window pixels, axis-aligned, within the clip
    bool clipped = false;
    Rect clip;
    bool opaque = false;  // `interior` is drawn opaque
    Rect interior;
  };

  void Clear();
  void Add(const ShapeDraw& d);
  void Add(const SpriteDraw& d);
  void Add(const TextDraw& d);
  void Add(const TrianglesDraw& d);
  void AddClip(const Rect* clipPx);
  size_t Size() const { return cmds_.size(); }
  const std::vector<Cmd>& Cmds() const { return cmds_; }

  // Carries the calls out on `r` (a frame begun on it), with the covered parts and the kept backdrop.
  void Replay(IRenderer& r);

  // What the last Replay did, for tests and benchmarks.
  struct Stats {
    bool backdropFound = false;
    bool backdropKeptDrawn = false;  // the kept picture stood in for the draws under the popup
    size_t drawn = 0;                // calls carried out
    size_t covered = 0;              // calls drawn with a covered part left out
  };
  const Stats& LastStats() const { return stats_; }

private:
  void Push(Kind k, uint32_t index, Rect bounds);
  void Run(IRenderer& r, size_t i);
  uint64_t HashOf(size_t i) const;
  // The full-frame translucent dim with draws after it, or -1.
  long FindBackdrop(const IRenderer& r) const;

  std::vector<Cmd> cmds_;
  std::vector<ShapeDraw> shapes_;
  std::vector<SpriteDraw> sprites_;
  std::vector<TextDraw> texts_;
  std::vector<TrianglesDraw> tris_;
  std::vector<Rect> clips_;
  bool clipOn_ = false;
  Rect clip_;
  // Backdrop signatures of the last frame: under the dim, and with it.
  uint64_t lastUnder_ = 0, lastWith_ = 0;
  Stats stats_;
};

}  // namespace eng
