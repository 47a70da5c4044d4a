#pragma once
// A frame's draw calls, recorded before any is carried out, so the frame can be looked at whole:
// - the picture of the last frame (or of the screen under a popup's dim) is kept, and only the parts where calls
//   changed since are drawn again, clipped to them;
// - a popup's backdrop (everything under a full-frame dim, and the dim) that stayed the same is one kept picture;
// - what a later opaque draw covers is left out of the large draws under it.
#include <cstdint>
#include <vector>

#include "engine/render/renderer.h"

namespace eng {

class DrawList {
public:
  enum class Kind : uint8_t { Shape, Sprite, Text, Triangles, Clip, NoClip };
  struct Cmd {
    Kind kind;
    uint32_t index;     // into the vector of its kind
    Rect bounds;        // window pixels it may touch, axis-aligned, within the clip
    uint64_t hash = 0;  // everything that decides its pixels, its clip included
    bool clipped = false;
    Rect clip;
    bool opaque = false;  // `interior` is drawn opaque
    Rect interior;
  };

  void Clear();
  void Add(const ShapeDraw& d);
  void Add(const SpriteDraw& d);
  // `measure`: the renderer that measures the text, so its bounds hold text wider than its box.
  void Add(const TextDraw& d, IRenderer* measure = nullptr);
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
    bool partial = false;            // only the changed parts of the kept picture were drawn again
    bool popupPartial = false;       // only the changed parts of the popup were drawn again
    double redrawnPx = 0;            // pixels of those parts
  };
  const Stats& LastStats() const { return stats_; }

private:
  void Push(Kind k, uint32_t index, Rect bounds);
  void Seal();  // bounds grown to whole pixels and a margin, hash taken: the last call is complete
  // Rectangles (whole pixels) where the calls [begin, end) differ from the calls that made the picture (their
  // hashes and bounds); false when too much did.
  bool Damage(const std::vector<uint64_t>& wasHashes, const std::vector<Rect>& wasBounds, size_t begin, size_t end,
              std::vector<Rect>& out, double& px) const;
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
  // The kept picture of the calls under the popup's dim (or of the whole last frame): its key and its calls.
  uint64_t baseKey_ = 0;
  std::vector<uint64_t> baseHashes_;
  std::vector<Rect> baseBounds_;
  int screenW_ = 0, screenH_ = 0;
  // The backdrop with the dim of the last frame.
  uint64_t lastWith_ = 0;
  // The last frame, left in the target: its key and calls, where its dim was (-1: none) and the key of its
  // backdrop when that is kept (0: none). Only the parts where calls changed since are drawn again.
  uint64_t lastFrameKey_ = 0, lastWithKept_ = 0;
  long lastDim_ = -1;
  std::vector<uint64_t> lastHashes_;
  std::vector<Rect> lastBounds_;
  Stats stats_;
};

}  // namespace eng
