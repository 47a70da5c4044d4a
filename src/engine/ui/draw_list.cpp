#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {

Rect QuadBounds(const Quad& q) {
  float x0 = q.corner[0].x, x1 = x0, y0 = q.corner[0].y, y1 = y0;
  for (const Vec2& p : q.corner) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

float Area(Rect r) { return r.w * r.h; }

bool Upright(const Quad& q) {
  constexpr float eps = 0.01f;
  const Vec2* c = q.corner;
  return std::fabs(c[0].y - c[1].y) < eps && std::fabs(c[2].y - c[3].y) < eps && std::fabs(c[0].x - c[3].x) < eps &&
         std::fabs(c[1].x - c[2].x) < eps && c[1].x > c[0].x && c[3].y > c[0].y;
}

// Whole pixels strictly inside a rectangle: what an opaque fill of it surely paints.
Rect InnerPixels(Rect r) {
  float x0 = std::ceil(r.x), y0 = std::ceil(r.y), x1 = std::floor(r.x + r.w), y1 = std::floor(r.y + r.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

struct Hasher {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void Mix(uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
  }
  void F(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Mix(u);
  }
  void Col(const Color& c) {
    F(c.r);
    F(c.g);
    F(c.b);
    F(c.a);
  }
  void Q(const Quad& q) {
    for (const Vec2& p : q.corner) {
      F(p.x);
      F(p.y);
    }
    Col(q.color);
  }
  void Str(const std::string& s) {
    Mix(s.size());
    uint64_t acc = 1469598103934665603ull;
    for (unsigned char ch : s) acc = (acc ^ ch) * 1099511628211ull;
    Mix(acc);
  }
  void Spr(const Sprite* s) {
    if (!s) {
      Mix(0);
      return;
    }
    Mix(reinterpret_cast<uintptr_t>(s));
    if (s->image) {
      Mix(s->image->id);
      Mix(s->image->version);
      Mix(reinterpret_cast<uintptr_t>(s->image.get()));
    }
    F(s->region.x);
    F(s->region.y);
    F(s->region.w);
    F(s->region.h);
    for (float b : s->border) F(b);
  }
};

}  // namespace

void DrawList::Clear() {
  cmds_.clear();
  shapes_.clear();
  sprites_.clear();
  texts_.clear();
  tris_.clear();
  clips_.clear();
  clipOn_ = false;
}

void DrawList::Push(Kind k, uint32_t index, Rect bounds) {
  Cmd c;
  c.kind = k;
  c.index = index;
  c.clipped = clipOn_;
  c.clip = clip_;
  c.bounds = bounds;
  cmds_.push_back(c);
}

void DrawList::Seal() {
  Cmd& c = cmds_.back();
  // Antialiased edges and pixel snapping reach a little past the exact shape.
  constexpr float kMargin = 2;
  Rect b = c.bounds;
  float x0 = std::floor(b.x - kMargin), y0 = std::floor(b.y - kMargin);
  float x1 = std::ceil(b.x + b.w + kMargin), y1 = std::ceil(b.y + b.h + kMargin);
  c.bounds = {x0, y0, x1 - x0, y1 - y0};
  if (c.clipped && c.kind != Kind::Clip) {
    Rect cl = c.clip;
    float cx0 = std::floor(cl.x), cy0 = std::floor(cl.y), cx1 = std::ceil(cl.x + cl.w), cy1 = std::ceil(cl.y + cl.h);
    c.bounds = Intersect(c.bounds, {cx0, cy0, cx1 - cx0, cy1 - cy0});
  }
  Hasher h;
  h.Mix(HashOf(cmds_.size() - 1));
  h.Mix(c.clipped);
  if (c.clipped) {
    h.F(c.clip.x);
    h.F(c.clip.y);
    h.F(c.clip.w);
    h.F(c.clip.h);
  }
  c.hash = h.h;
}

void DrawList::Add(const ShapeDraw& d) {
  shapes_.push_back(d);
  Push(Kind::Shape, static_cast<uint32_t>(shapes_.size() - 1), QuadBounds(d.quad));
  Cmd& c = cmds_.back();
  // An opaque filled upright shape covers its inside: all of a rectangle, a rounded one less its corners' band.
  if (d.quad.color.a >= 0.999f && d.outlinePx <= 0 && d.kind != ShapeKind::Circle && Upright(d.quad)) {
    Rect r = QuadBounds(d.quad);
    if (d.kind == ShapeKind::RoundedRect) {
      float rad = std::clamp(d.radiusPx, 0.0f, std::min(r.w, r.h) * 0.5f) + 1;
      r = {r.x, r.y + rad, r.w, r.h - 2 * rad};
    }
    Rect in = InnerPixels(r);
    if (c.clipped) in = Intersect(in, InnerPixels(c.clip));
    if (Area(in) > 0) {
      c.opaque = true;
      c.interior = in;
    }
  }
  Seal();
}

void DrawList::Add(const SpriteDraw& d) {
  sprites_.push_back(d);
  Push(Kind::Sprite, static_cast<uint32_t>(sprites_.size() - 1), QuadBounds(d.quad));
  Seal();
}

void DrawList::Add(const TextDraw& d, IRenderer* measure) {
  texts_.push_back(d);
  Rect b = QuadBounds(d.box);
  // A text may be laid out wider or taller than its box, and its outline goes round it.
  float grow = std::max(0.0f, d.style.outlinePx);
  if (measure) {
    const Vec2* c = d.box.corner;
    float boxW = (c[1] - c[0]).Length(), boxH = (c[3] - c[0]).Length();
    Vec2 m = measure->MeasureText(d.text, d.style, d.style.wrap ? boxW : 0);
    grow += std::max({0.0f, m.x - boxW, m.y - boxH});
  } else {
    grow += std::max(b.w, b.h);
  }
  b = {b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow};
  Push(Kind::Text, static_cast<uint32_t>(texts_.size() - 1), b);
  Seal();
}

void DrawList::Add(const TrianglesDraw& d) {
  tris_.push_back(d);
  Rect b{0, 0, 0, 0};
  if (!d.vertices.empty()) {
    float x0 = d.vertices[0].pos.x, x1 = x0, y0 = d.vertices[0].pos.y, y1 = y0;
    for (const Vertex& v : d.vertices) {
      x0 = std::min(x0, v.pos.x);
      x1 = std::max(x1, v.pos.x);
      y0 = std::min(y0, v.pos.y);
      y1 = std::max(y1, v.pos.y);
    }
    b = {x0, y0, x1 - x0, y1 - y0};
  }
  Push(Kind::Triangles, static_cast<uint32_t>(tris_.size() - 1), b);
  Seal();
}

void DrawList::AddClip(const Rect* clipPx) {
  if (clipPx) {
    clips_.push_back(*clipPx);
    Push(Kind::Clip, static_cast<uint32_t>(clips_.size() - 1), *clipPx);
    clipOn_ = true;
    clip_ = *clipPx;
  } else {
    Push(Kind::NoClip, 0, {});
    clipOn_ = false;
  }
  Seal();
}

uint64_t DrawList::HashOf(size_t i) const {
  Hasher h;
  const Cmd& c = cmds_[i];
  h.Mix(static_cast<uint64_t>(c.kind));
  switch (c.kind) {
    case Kind::Shape: {
      const ShapeDraw& d = shapes_[c.index];
      h.Q(d.quad);
      h.Mix(static_cast<uint64_t>(d.kind));
      h.F(d.radiusPx);
      h.F(d.outlinePx);
      break;
    }
    case Kind::Sprite: {
      const SpriteDraw& d = sprites_[c.index];
      h.Q(d.quad);
      h.Spr(d.sprite);
      h.F(d.pixelsPerUnit);
      h.Mix(d.flipX);
      break;
    }
    case Kind::Text: {
      const TextDraw& d = texts_[c.index];
      h.Q(d.box);
      h.Str(d.text);
      const TextStyle& s = d.style;
      h.Str(s.fontPath);
      h.Mix(static_cast<uint64_t>(s.faceIndex));
      h.F(s.sizePx);
      h.Col(s.color);
      h.Mix(static_cast<uint64_t>(s.hAlign) * 8 + static_cast<uint64_t>(s.vAlign) * 2 + s.wrap);
      h.F(s.lineSpacing);
      h.Col(s.outlineColor);
      h.F(s.outlinePx);
      break;
    }
    case Kind::Triangles: {
      const TrianglesDraw& d = tris_[c.index];
      h.Spr(d.sprite);
      h.Mix(d.vertices.size());
      for (const Vertex& v : d.vertices) {
        h.F(v.pos.x);
        h.F(v.pos.y);
        h.Col(v.color);
        h.F(v.uv.x);
        h.F(v.uv.y);
      }
      break;
    }
    case Kind::Clip: {
      const Rect& r = clips_[c.index];
      h.F(r.x);
      h.F(r.y);
      h.F(r.w);
      h.F(r.h);
      break;
    }
    case Kind::NoClip: break;
  }
  return h.h;
}

long DrawList::FindBackdrop(const IRenderer& r) const {
  const float W = static_cast<float>(r.Width()), H = static_cast<float>(r.Height());
  for (size_t k = cmds_.size(); k-- > 0;) {
    const Cmd& c = cmds_[k];
    if (c.kind != Kind::Shape) continue;
    const ShapeDraw& d = shapes_[c.index];
    if (d.kind != ShapeKind::Rect || d.outlinePx > 0 || d.quad.color.a <= 0.001f || d.quad.color.a >= 0.999f ||
        !Upright(d.quad))
      continue;
    Rect b = c.bounds;
    if (b.x > 0.5f || b.y > 0.5f || b.x + b.w < W - 0.5f || b.y + b.h < H - 0.5f) continue;
    // Only worth it with a popup over it.
    return k + 1 < cmds_.size() ? static_cast<long>(k) : -1;
  }
  return -1;
}

void DrawList::Run(IRenderer& r, size_t i) {
  const Cmd& c = cmds_[i];
  ++stats_.drawn;
  switch (c.kind) {
    case Kind::Shape: r.DrawShape(shapes_[c.index]); break;
    case Kind::Sprite: r.DrawSprite(sprites_[c.index]); break;
    case Kind::Text: r.DrawText(texts_[c.index]); break;
    case Kind::Triangles: r.DrawTriangles(tris_[c.index]); break;
    case Kind::Clip: r.SetClip(&clips_[c.index]); break;
    case Kind::NoClip: r.SetClip(nullptr); break;
  }
}

bool DrawList::Damage(const std::vector<uint64_t>& wasHashes, const std::vector<Rect>& wasBounds, size_t begin,
                      size_t end, std::vector<Rect>& out, double& px) const {
  out.clear();
  auto add = [&](Rect b) {
    b = Intersect(b, {0, 0, static_cast<float>(screenW_), static_cast<float>(screenH_)});
    if (Area(b) <= 0) return;
    // Joined with a rectangle it overlaps or nearly touches, so fewer, larger parts are drawn again.
    for (Rect& d : out) {
      float x0 = std::min(d.x, b.x), y0 = std::min(d.y, b.y);
      float x1 = std::max(d.x + d.w, b.x + b.w), y1 = std::max(d.y + d.h, b.y + b.h);
      Rect u{x0, y0, x1 - x0, y1 - y0};
      if (Area(u) <= 1.25f * (Area(d) + Area(b))) {
        d = u;
        return;
      }
    }
    out.push_back(b);
  };
  const size_t was = wasHashes.size(), now = end - begin;
  if (was == now) {
    for (size_t i = 0; i < now; ++i)
      if (wasHashes[i] != cmds_[begin + i].hash) {
        add(wasBounds[i]);
        add(cmds_[begin + i].bounds);
      }
  } else {
    // Calls came or went: what lies between the common start and the common end changed.
    size_t p = 0, s = 0, lim = std::min(was, now);
    while (p < lim && wasHashes[p] == cmds_[begin + p].hash) ++p;
    while (s < lim - p && wasHashes[was - 1 - s] == cmds_[end - 1 - s].hash) ++s;
    for (size_t i = p; i < was - s; ++i) add(wasBounds[i]);
    for (size_t i = p; i < now - s; ++i) add(cmds_[begin + i].bounds);
  }
  // Parts added apart may have grown into each other.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < out.size() && !merged; ++i)
      for (size_t j = i + 1; j < out.size() && !merged; ++j)
        if (Area(Intersect(out[i], out[j])) > 0) {
          float x0 = std::min(out[i].x, out[j].x), y0 = std::min(out[i].y, out[j].y);
          float x1 = std::max(out[i].x + out[i].w, out[j].x + out[j].w);
          float y1 = std::max(out[i].y + out[i].h, out[j].y + out[j].h);
          out[i] = {x0, y0, x1 - x0, y1 - y0};
          out.erase(out.begin() + static_cast<long>(j));
          merged = true;
        }
  }
  px = 0;
  for (const Rect& d : out) px += Area(d);
  // Past this, clipping every call to the parts costs more than drawing the frame.
  return out.size() <= 6 && px <= 0.6 * screenW_ * screenH_;
}

void DrawList::Replay(IRenderer& r) {
  stats_ = Stats{};
  const size_t n = cmds_.size();
  if (r.Width() != screenW_ || r.Height() != screenH_) {
    screenW_ = r.Width();
    screenH_ = r.Height();
    baseKey_ = 0;
    baseHashes_.clear();
    lastFrameKey_ = 0;
  }
  long dim = FindBackdrop(r);
  const size_t end = dim >= 0 ? static_cast<size_t>(dim) : n;
  // The one later opaque draw that covers most of each large fill or turned picture: its inside is left out.
  // Under a backdrop (the dim included) only the backdrop's own draws count: it is kept and shown without the popup.
  constexpr float kWorthPx = 128 * 128;
  std::vector<int> coverBy(n, -1);
  std::vector<size_t> occluders;
  for (size_t k = 0; k < n; ++k)
    if (cmds_[k].opaque && Area(cmds_[k].interior) >= kWorthPx) occluders.push_back(k);
  if (!occluders.empty())
    for (size_t i = 0; i < n; ++i) {
      const Cmd& c = cmds_[i];
      if ((c.kind != Kind::Shape && c.kind != Kind::Sprite) || Area(c.bounds) < kWorthPx) continue;
      float best = kWorthPx;
      for (size_t k : occluders) {
        if (k <= i || (dim >= 0 && i <= end && k >= end)) continue;
        float a = Area(Intersect(c.bounds, cmds_[k].interior));
        if (a > best) {
          best = a;
          coverBy[i] = static_cast<int>(k);
        }
      }
    }
  auto draw = [&](size_t i) {
    r.SetCovered(coverBy[i] >= 0 ? &cmds_[static_cast<size_t>(coverBy[i])].interior : nullptr);
    if (coverBy[i] >= 0) ++stats_.covered;
    Run(r, i);
  };

  Hasher under;
  for (size_t i = 0; i < end; ++i) under.Mix(cmds_[i].hash);
  const uint64_t key = under.h | 1;  // never 0, which names nothing
  uint64_t withKey = 0;
  bool withSteady = false;
  if (dim >= 0) {
    stats_.backdropFound = true;
    under.Mix(cmds_[end].hash);
    withKey = under.h | 1;
    withSteady = withKey == lastWith_;  // a fade changes it every frame: nothing is kept then
    lastWith_ = withKey;
  }
  Hasher all;
  for (size_t i = 0; i < n; ++i) all.Mix(cmds_[i].hash);
  const uint64_t frameKey = all.h | 1;
  // The finished frame stays in the target: the next one may start from it. `keptWith`: the backdrop kept
  // under that key is this frame's.
  auto finish = [&](uint64_t keptWith) {
    r.SetCovered(nullptr);
    r.SetClip(nullptr);
    r.MarkFrame(frameKey);
    lastFrameKey_ = frameKey;
    lastDim_ = dim;
    lastWithKept_ = keptWith;
    lastHashes_.resize(n);
    lastBounds_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      lastHashes_[i] = cmds_[i].hash;
      lastBounds_[i] = cmds_[i].bounds;
    }
    if (dim < 0) {
      // A popup coming up finds the screen under it in the target.
      baseKey_ = frameKey;
      baseHashes_ = lastHashes_;
      baseBounds_ = lastBounds_;
    }
  };
  // The calls [from, to) clipped to each part, over the kept backdrop's pixels there when one is named.
  auto redraw = [&](const std::vector<Rect>& parts, size_t from, size_t to, uint64_t backdrop) {
    for (const Rect& part : parts) {
      if (backdrop && !r.DrawKeptPart(backdrop, part)) return false;
      for (size_t i = from; i < to; ++i) {
        const Cmd& c = cmds_[i];
        if (c.kind == Kind::Clip || c.kind == Kind::NoClip) continue;
        if (Area(Intersect(c.bounds, part)) <= 0) continue;
        Rect cl = c.clipped ? Intersect(c.clip, part) : part;
        if (Area(cl) <= 0) continue;
        r.SetClip(&cl);
        draw(i);
      }
    }
    r.SetCovered(nullptr);
    r.SetClip(nullptr);
    return true;
  };
  std::vector<Rect> parts;
  double px = 0;

  if (dim >= 0) {
    // The backdrop as last frame, kept, and the last frame still on the target: only where the popup changed.
    if (lastWithKept_ == withKey && lastDim_ >= 0 && lastFrameKey_ != 0) {
      const auto from = static_cast<size_t>(lastDim_) + 1;
      std::vector<uint64_t> wasH(lastHashes_.begin() + static_cast<long>(from), lastHashes_.end());
      std::vector<Rect> wasB(lastBounds_.begin() + static_cast<long>(from), lastBounds_.end());
      if (Damage(wasH, wasB, end + 1, n, parts, px) && r.DrawKeptFrame(lastFrameKey_)) {
        if (redraw(parts, end + 1, n, withKey)) {
          stats_.backdropKeptDrawn = true;
          stats_.popupPartial = true;
          stats_.redrawnPx = px;
          finish(withKey);
          return;
        }
        lastFrameKey_ = 0;  // the backdrop went missing: the whole frame after all
      }
    }
    if (r.DrawKeptFrame(withKey)) {
      stats_.backdropKeptDrawn = true;
      for (size_t i = end + 1; i < n; ++i) draw(i);
      finish(withKey);
      return;
    }
  }

  // Only where anything changed since the last frame, when the screen has no popup or its backdrop does not
  // hold still (an animation under the dim); a still backdrop is better kept whole, below.
  if ((dim < 0 || !withSteady) && lastFrameKey_ != 0 && Damage(lastHashes_, lastBounds_, 0, n, parts, px) &&
      r.DrawKeptFrame(lastFrameKey_)) {
    stats_.partial = true;
    stats_.redrawnPx = px;
    redraw(parts, 0, n, 0);
    finish(0);
    return;
  }
  if (dim < 0) {
    for (size_t i = 0; i < n; ++i) draw(i);
    finish(0);
    return;
  }

  // The calls under the popup: from the kept picture where it serves.
  bool kept = false;
  if (key == baseKey_ && r.DrawKeptFrame(key)) {
    kept = true;
    stats_.backdropKeptDrawn = true;
  } else {
    if (baseKey_ != 0 && Damage(baseHashes_, baseBounds_, 0, end, parts, px) && r.DrawKeptFrame(baseKey_)) {
      stats_.partial = true;
      stats_.redrawnPx = px;
      redraw(parts, 0, end, 0);
    } else {
      for (size_t i = 0; i < end; ++i) draw(i);
      r.SetCovered(nullptr);
    }
  }
  baseKey_ = key;
  baseHashes_.resize(end);
  baseBounds_.resize(end);
  for (size_t i = 0; i < end; ++i) {
    baseHashes_[i] = cmds_[i].hash;
    baseBounds_[i] = cmds_[i].bounds;
  }
  if (!kept && !r.KeepFrame(key)) baseKey_ = 0;
  // The dim, kept with the screen under it once it holds still; then the popup.
  r.SetClip(nullptr);
  draw(end);
  r.SetCovered(nullptr);
  const bool backdropKept = withSteady && r.KeepFrame(withKey);
  for (size_t i = end + 1; i < n; ++i) draw(i);
  finish(backdropKept ? withKey : 0);
}

}  // namespace eng
