/*
 * Loads fonts and sprites through caches, fits canvases to the window, draws the node trees and
 * routes pointer input to components. DrawUI walks the canvases in sorting order, gathers the draw
 * calls in a DrawList that is replayed at the end, and records on the way which graphics take
 * touches. PointerSystem::Raycast searches that record from its end and has WalkHits rebuild it
 * when the frame or the tree has changed. The caches, the canvas list and the record sit in a
 * UiContext that belongs to the current World. Code that moves nodes between a draw and a raycast
 * of the same frame has to call InvalidateHits, or the old transforms are used.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/res/resources.h"
#include "engine/ui/draw_list.h"

namespace eng {

// ---- assets ----------------------------------------------------------------

// ---- the UI's part of the context -------------------------------------------------

namespace {
// A graphic that a touch may reach, as the last walk found it (in draw order).
struct HitEntry {
  // The pointers are raw, so an entry may be used only once HitsHold has confirmed the record or
  // WalkHits has just rebuilt it.
  Graphic* graphic;
  const Canvas* canvas;
  Affine fromScreen;  // window pixels -> the node's local space
  Rect local;         // the node's rect then
  bool hasClip;
  // In window pixels, unlike `local`; it means something only when hasClip is set.
  Rect clip;
};
}  // namespace

struct UiContext {
  // A canvas can outlive the context, so its back pointer is cleared here; otherwise ~Canvas would
  // erase itself from a list that is gone.
  ~UiContext() {
    for (Canvas* c : canvases) c->ctx_ = nullptr;
  }
  // AllSorted relies on this order to settle canvases with equal sortingOrder.
  std::vector<Canvas*> canvases;  // in creation order
  std::map<std::string, std::shared_ptr<Font>> fonts;
  std::map<std::string, std::shared_ptr<Sprite>> sprites;
  // Empty means not read yet; an empty JSON object means it was read and nothing was found.
  std::optional<nlohmann::json> spriteTable;
  // One list per renderer drawn on, kept between frames (its memory, and the backdrop it saw last).
  std::vector<std::pair<IRenderer*, std::unique_ptr<DrawList>>> drawLists;
  // What takes touches, recorded by the last walk; good for the frame and the tree it was made in, until a
  // pointer event has been delivered (a handler may move things).
  std::vector<HitEntry> hits;
  // Cleared to force a new walk even when the frame and the structure version still match.
  bool hitsValid = false;
  uint64_t hitsFrame = 0, hitsVersion = 0;
};

namespace {
std::function<std::shared_ptr<ImageData>(const std::string&)> g_imageLoader;

// The UI state of the current world; with no world (a tool that only loads pictures), one of its own.
UiContext& Ui() {
  // The result depends on which world is current at the call, so code that must reach the same
  // context later keeps the pointer, as Canvas does with ctx_.
  if (World* w = World::Current()) return w->Part<UiContext>();
  static UiContext loose;
  return loose;
}

const nlohmann::json& SpriteTable() {
  auto& t = Ui().spriteTable;
  if (!t) {
    // Read once per context. A table that fails to load becomes an empty object, which keeps later
    // calls from trying again.
    auto j = Resources::LoadJson("Sprites/sprites");
    t = j ? *j : nlohmann::json::object();
  }
  return *t;
}
}  // namespace

void SetImageLoader(std::function<std::shared_ptr<ImageData>(const std::string&)> loader) {
  // The loader is shared by all worlds, while the sprites made through it are cached per context.
  g_imageLoader = loader;
  if (!loader) {
    SetPixelReader({});
    return;
  }
  // The reader holds its own copy of the loader and fills in the pixels of pictures for which
  // LoadSprite read only the header.
  SetPixelReader([loader](const std::string& file, ImageData& into) {
    auto d = loader(file);
    // Sprite regions were computed from the header's size, so a file whose size has changed since
    // is refused instead of being drawn with wrong regions.
    if (!d || d->w != into.w || d->h != into.h) {
      LogError("picture " + file + " no longer reads as it did; not drawn");
      return false;
    }
    into.rgba = std::move(d->rgba);
    return true;
  });
}

namespace {
// The size of a PNG or QOI picture from its header, without decoding it: pictures are read when first drawn.
bool PictureSize(const std::string& path, int& w, int& h) {
  // The comparison is case-sensitive; a name ending in ".PNG" is not recognised here and goes
  // through the full loader.
  auto endsWith = [&](const char* ext) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ext) == 0; };
  const bool png = endsWith(".png"), qoi = endsWith(".qoi");
  if (!png && !qoi) return false;
  std::ifstream in(path, std::ios::binary);
  unsigned char b[24];
  // A PNG needs 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then width at 16 and
  // height at 20. A QOI needs 12: 4 of magic, then width at 4 and height at 8.
  if (!in.read(reinterpret_cast<char*>(b), png ? 24 : 12)) return false;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png && (std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)) return false;
  if (qoi && std::memcmp(b, "qoif", 4) != 0) return false;
  // Both formats store sizes with the high byte first: the bytes 00 00 01 40 give 1 * 256 + 64 =
  // 320.
  auto be = [&](int at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
  };
  uint32_t W = be(png ? 16 : 4), H = be(png ? 20 : 8);
  // Zero or very large sizes count as unreadable, so LoadSprite falls back to decoding the file.
  // The limit also keeps the casts to int in range.
  if (W == 0 || H == 0 || W > 16384 || H > 16384) return false;
  w = static_cast<int>(W);
  h = static_cast<int>(H);
  return true;
}
}  // namespace

std::shared_ptr<Font> LoadFont(const std::string& resPath) {
  auto& cache = Ui().fonts;
  // The key is the full text including "#face", so two faces of one collection are separate
  // entries.
  if (auto it = cache.find(resPath); it != cache.end()) return it->second;
  std::string name = resPath;
  int face = 0;
  if (auto hash = name.find('#'); hash != std::string::npos) {  // "path#face" picks a face of a collection
    // "fonts/a.ttc#2" gives face 2 of "fonts/a.ttc"; text after the hash that is not a number
    // gives face 0.
    face = std::atoi(name.c_str() + hash + 1);
    name = name.substr(0, hash);
  }
  auto file = Resources::FindFile(name, {".otf", ".ttf", ".ttc", ""});
  std::shared_ptr<Font> f;
  if (file) {
    f = std::make_shared<Font>(Font{resPath, *file, face});
  } else {
    LogError("font not found: " + resPath);
  }
  // A failed lookup is cached as null as well, so a missing font is searched for and logged once
  // per context.
  cache[resPath] = f;
  return f;
}

std::shared_ptr<Sprite> LoadSprite(const std::string& nameOrPath) {
  if (nameOrPath.empty()) return nullptr;
  // Sprites are shared between everyone who asks for the same name, so a caller that wants a
  // different region has to copy the sprite, as Image::Draw does.
  auto& cache = Ui().sprites;
  if (auto it = cache.find(nameOrPath); it != cache.end()) return it->second;
  std::string path = nameOrPath;
  float border[4] = {0, 0, 0, 0};
  const auto& table = SpriteTable();
  if (table.is_object() && table.contains(nameOrPath) && table[nameOrPath].is_object()) {
    const auto& e = table[nameOrPath];
    path = e.value("file", nameOrPath);
    // The extension is dropped so that the search below can choose the format. A dot followed by a
    // slash belongs to a folder: "ui/v1.2/button" stays whole.
    if (auto dot = path.rfind('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
      path = path.substr(0, dot);
    // Anything but exactly four numbers leaves the border at zero, meaning no border.
    if (e.contains("border") && e["border"].is_array() && e["border"].size() == 4)
      for (int i = 0; i < 4; ++i) border[i] = e["border"][i].get<float>();
  }
  std::shared_ptr<Sprite> s;
  // QOI first: the same pixels as the PNG beside it, decoded several times faster (the title's pictures).
  auto file = Resources::FindFile(path, {".qoi", ".png", ".jpg", ""});
  if (file && g_imageLoader) {
    std::shared_ptr<ImageData> img;
    int w = 0, h = 0;
    if (PictureSize(*file, w, h)) {
      // Only the size, id and file name are filled in; rgba stays empty until the pixels are
      // needed, so loading a screen does not decode all its pictures.
      img = std::make_shared<ImageData>();
      img->w = w;
      img->h = h;
      img->id = ImageData::NewImageId();
      img->file = *file;
    } else {
      img = g_imageLoader(*file);
    }
    if (img) {
      s = std::make_shared<Sprite>();
      s->image = img;
      s->region = {0, 0, static_cast<float>(img->w), static_cast<float>(img->h)};
      std::copy(border, border + 4, s->border);
      s->name = nameOrPath;
    }
  } else if (!file) {
    LogError("sprite not found: " + nameOrPath);
  }
  // Null results are kept too, so a file that appears later is not picked up in this context.
  cache[nameOrPath] = s;
  return s;
}

Color ParseColor(const nlohmann::json& j, Color def) {
  if (j.is_string()) {  // "#RRGGBB" or "#RRGGBBAA"
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#') s = s.substr(1);
    if (s.size() != 6 && s.size() != 8) return def;
    // Two hex digits become a value from 0 to 1: "80" is 128 / 255, about 0.502. std::stoul throws
    // when no digit can be read, which the catch below turns into the default.
    auto hex = [&](size_t i) { return static_cast<float>(std::stoul(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    try {
      return {hex(0), hex(2), hex(4), s.size() == 8 ? hex(6) : 1.0f};
    } catch (...) {
      return def;
    }
  }
  // Channels missing from an object keep the default's value, whereas an array without a fourth
  // entry is opaque.
  if (j.is_object()) return {j.value("r", def.r), j.value("g", def.g), j.value("b", def.b), j.value("a", def.a)};
  if (j.is_array() && j.size() >= 3)
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.0f};
  return def;
}

// ---- canvas ----------------------------------------------------------------

float CanvasScaleFor(Vec2 screen, Vec2 ref, float match) {
  // Blends the two ratios as powers of two, so doubling one side and halving the other cancel out
  // at 0.5. A 3840x1080 screen with a 1920x1080 reference has logs 1 and 0; match 0.5 gives 2^0.5,
  // about 1.41. All sizes must be above zero.
  float t = Clamp01(match);
  float a = std::log2(screen.x / ref.x), b = std::log2(screen.y / ref.y);
  return std::pow(2.0f, a + (b - a) * t);
}

void Canvas::Deserialize(const nlohmann::json& d) {
  // Only stores the values; the scale and the root's size follow at the next Refresh.
  sortingOrder = d.value("sortingOrder", sortingOrder);
  if (d.contains("referenceResolution")) {
    auto& r = d["referenceResolution"];
    referenceResolution = {r[0].get<float>(), r[1].get<float>()};
  }
  matchWidthOrHeight = d.value("matchWidthOrHeight", matchWidthOrHeight);
}

void Canvas::SetScreen(Vec2 px) {
  screen_ = px;
  Refresh();
}

void Canvas::Refresh() {
  scale_ = CanvasScaleFor(screen_, referenceResolution, matchWidthOrHeight);
  // The recorded transforms were made with the old scale.
  if (ctx_) ctx_->hitsValid = false;
  if (node) {
    // The root is centred and sized in canvas units, so that size times scale covers the window:
    // 1920 pixels at scale 1.5 make 1280 units. Values set on the root's rect from elsewhere are
    // overwritten.
    node->rect.anchorMin = node->rect.anchorMax = node->rect.pivot = {0.5f, 0.5f};
    node->rect.anchoredPosition = {0, 0};
    node->rect.sizeDelta = {screen_.x / scale_, screen_.y / scale_};
  }
}

Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  // Canvas space has its origin in the centre with y up, pixels start at the top left with y down.
  // On 1920x1080 at scale 1.5, (100, 100) becomes (960 + 150, 540 - 150) = (1110, 390).
  Vec2 half{screen_.x * 0.5f, screen_.y * 0.5f};
  return {half.x + p.x * scale_, half.y - p.y * scale_};
}

Vec2 Canvas::ScreenToCanvas(Vec2 px) const {
  // The exact inverse of CanvasToScreen; the y difference is turned round for the same flip.
  Vec2 half{screen_.x * 0.5f, screen_.y * 0.5f};
  return {(px.x - half.x) / scale_, (half.y - px.y) / scale_};
}

std::vector<Canvas*> Canvas::AllSorted() {
  auto& all = Ui().canvases;
  // Filters into a new list, so the registration order stays untouched. Callers count on every
  // entry having a node that is not destroyed.
  std::vector<Canvas*> out;
  for (auto* c : all)
    if (c->node && !c->node->IsDestroyed()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

// The context is remembered rather than looked up again, so the destructor leaves the right list
// even when another world is current by then.
Canvas::Canvas() : ctx_(&Ui()) {
  // This bit is what lets FirstOfKind find the canvas and cast to it without a dynamic_cast.
  kinds_ = kCanvas;
  ctx_->canvases.push_back(this);
}
Canvas::~Canvas() {
  if (ctx_) std::erase(ctx_->canvases, this);
}

void CanvasGroup::Deserialize(const nlohmann::json& d) {
  alpha = d.value("alpha", alpha);
  interactable = d.value("interactable", interactable);
  // value() takes its return type from the default, so the cast makes it read a plain bool.
  blocksRaycasts = d.value("blocksRaycasts", static_cast<bool>(blocksRaycasts));
  ignoreParentGroups = d.value("ignoreParentGroups", ignoreParentGroups);
}

// ---- graphics --------------------------------------------------------------

void Graphic::Deserialize(const nlohmann::json& d) {
  // A missing key keeps the current value, here and in most fields below, so data can be applied
  // over an already configured graphic.
  if (d.contains("color")) color = ParseColor(d["color"], color);
  raycastTarget = d.value("raycastTarget", static_cast<bool>(raycastTarget));
}

bool Graphic::HitTest(Vec2 local) const { return node->LocalRect().Contains(local); }

namespace {
Quad MakeQuad(const Affine& toScreen, Rect r, Color c) {
  Quad q;
  // Corners go top left, top right, bottom right, bottom left in local space with y up. Each is
  // transformed by itself, so rotation is kept.
  q.corner[0] = toScreen.Apply({r.x, r.y + r.h});
  q.corner[1] = toScreen.Apply({r.x + r.w, r.y + r.h});
  q.corner[2] = toScreen.Apply({r.x + r.w, r.y});
  q.corner[3] = toScreen.Apply({r.x, r.y});
  q.color = c;
  return q;
}
HAlign ParseH(const std::string& s) {
  // Any other text, including a misspelt one, means centred.
  return s == "left" ? HAlign::Left : s == "right" ? HAlign::Right : HAlign::Center;
}
VAlign ParseV(const std::string& s) {
  return s == "top" ? VAlign::Top : s == "bottom" ? VAlign::Bottom : VAlign::Middle;
}
}  // namespace

void Image::Deserialize(const nlohmann::json& d) {
  Graphic::Deserialize(d);
  if (d.contains("sprite") && d["sprite"].is_string()) sprite = LoadSprite(d["sprite"].get<std::string>());
  std::string sh = d.value("shape", std::string("rect"));
  // Unlike the fields around it, a missing shape resets to a plain rectangle instead of keeping
  // the current one.
  shape = sh == "rounded" ? ShapeKind::RoundedRect : sh == "circle" ? ShapeKind::Circle : ShapeKind::Rect;
  radius = d.value("radius", radius);
  outline = d.value("outline", outline);
  preserveAspect = d.value("preserveAspect", preserveAspect);
  cover = d.value("cover", cover);
  fillAmount = d.value("fillAmount", fillAmount);
  alphaHitTestMinimumThreshold = d.value("alphaHitTestMinimumThreshold", alphaHitTestMinimumThreshold);
}

void Image::SetSprite(const std::string& name) { sprite = LoadSprite(name); }

void Image::Draw(DrawContext& ctx, const Affine& toScreen, float alpha) {
  if (!ctx.renderer) return;
  Color c = color;
  c.a *= alpha;
  if (c.a <= 0.001f) return;
  Rect r = node->LocalRect();
  // Shrinks the rect with its left edge fixed: 200 units at 0.25 leave 50. Values above 1 change
  // nothing, and zero or below draws nothing through the check that follows.
  if (fillAmount < 1) r.w *= std::max(0.0f, fillAmount);
  if (r.w <= 0 || r.h <= 0) return;
  float scale = ctx.canvas ? ctx.canvas->Scale() : 1;
  if (sprite && sprite->image) {
    if (preserveAspect && sprite->region.h > 0) {
      // Fits the picture inside the rect and centres it. A square picture in a 200x100 rect has w
      // / h = 2 > 1, so w becomes 100 and x moves right by 50.
      float aspect = sprite->region.w / sprite->region.h;
      float w = r.w, h = r.h;
      if (w / h > aspect) w = h * aspect;
      else h = w / aspect;
      r = {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
    }
    const Sprite* drawn = sprite.get();
    if (cover && !preserveAspect && !sprite->HasBorder() && sprite->region.w > 0 && sprite->region.h > 0) {
      float want = r.w / r.h, have = sprite->region.w / sprite->region.h;
      // A difference in aspect of up to 0.2 percent is not worth a crop; the whole picture is
      // drawn.
      if (std::abs(want / have - 1) > 0.002f) {
        if (_croppedFrom != sprite || std::abs(_croppedAspect - want) > 1e-4f) {
          // The crop is made on a copy, as the sprite itself is shared through the cache, and is
          // kept until the sprite or the rect's aspect changes. Both sprites use the same image.
          auto cut = std::make_shared<Sprite>(*sprite);
          Rect& g = cut->region;
          if (want > have) {  // wider than the picture: keep its width, cut top and bottom
            // A 100x100 picture in a 200x100 rect has want = 2, so h = 50 and y moves by 25,
            // leaving the middle half. The other branch does the same to the width.
            float h = g.w / want;
            g.y += (g.h - h) * 0.5f;
            g.h = h;
          } else {
            float w = g.h * want;
            g.x += (g.w - w) * 0.5f;
            g.w = w;
          }
          _cropped = std::move(cut);
          _croppedFrom = sprite;
          _croppedAspect = want;
        }
        drawn = _cropped.get();
      }
    }
    SpriteDraw sd;
    sd.quad = MakeQuad(toScreen, r, c);
    sd.sprite = drawn;
    // Above the 1e-6 floor the canvas scale cancels out and leaves toScreen.ScaleX(), which
    // already includes it.
    sd.pixelsPerUnit = scale * toScreen.ScaleX() / std::max(scale, 1e-6f);
    ctx.renderer->DrawSprite(sd);
  } else {
    ShapeDraw s;
    s.quad = MakeQuad(toScreen, r, c);
    s.kind = shape;
    // Radius and outline are given in local units and follow the horizontal scale only.
    s.radiusPx = radius * toScreen.ScaleX();
    s.outlinePx = outline * toScreen.ScaleX();
    ctx.renderer->DrawShape(s);
  }
}

bool Image::HitTest(Vec2 local) const {
  Rect r = node->LocalRect();
  if (!r.Contains(local)) return false;
  // Without a threshold or a picture the whole rect takes touches.
  if (alphaHitTestMinimumThreshold <= 0 || !sprite || !sprite->image || r.w <= 0 || r.h <= 0) return true;
  const auto& img = *sprite->image;
  // When the pixels cannot be had, the image stays touchable over its whole rect rather than going
  // dead.
  if (!EnsurePixels(img)) return true;
  // Maps the point's share of the rect onto the sprite's region: 40 units into a 100 wide rect,
  // with a region 50 wide starting at 10, is 10 + 0.4 * 50 = column 30. The row is flipped because
  // picture rows run downwards.
  int px = static_cast<int>(sprite->region.x + (local.x - r.x) / r.w * sprite->region.w);
  int py = static_cast<int>(sprite->region.y + (1 - (local.y - r.y) / r.h) * sprite->region.h);
  // A point on the far edge maps one past the region's last pixel, which may lie outside the
  // picture.
  px = std::clamp(px, 0, img.w - 1);
  py = std::clamp(py, 0, img.h - 1);
  // Four bytes per pixel, alpha last.
  size_t idx = (static_cast<size_t>(py) * img.w + px) * 4 + 3;
  if (idx >= img.rgba.size()) return true;
  return img.rgba[idx] / 255.0f >= alphaHitTestMinimumThreshold;
}

void Text::Deserialize(const nlohmann::json& d) {
  Graphic::Deserialize(d);
  if (d.contains("text")) text = d["text"].get<std::string>();
  if (d.contains("font") && d["font"].is_string()) font = LoadFont(d["font"].get<std::string>());
  fontSize = d.value("fontSize", fontSize);
  if (d.contains("align")) hAlign = ParseH(d["align"].get<std::string>());
  if (d.contains("valign")) vAlign = ParseV(d["valign"].get<std::string>());
  wrap = d.value("wrap", wrap);
  bestFit = d.value("bestFit", bestFit);
  minFontSize = d.value("minFontSize", minFontSize);
  lineSpacing = d.value("lineSpacing", lineSpacing);
  if (d.contains("outlineColor")) outlineColor = ParseColor(d["outlineColor"], outlineColor);
  outlineWidth = d.value("outlineWidth", outlineWidth);
  followLanguage = d.value("localizeFont", followLanguage);
}

TextStyle Text::StyleFor(IRenderer* r, float pxPerUnit, Vec2 boxPx, float alpha) const {
  TextStyle st;
  if (font) {
    st.fontPath = font->path;
    st.faceIndex = font->face;
  }
  // Sizes in the style are in window pixels, so they depend on the canvas scale and on the node's
  // own scale.
  st.sizePx = fontSize * pxPerUnit;
  st.color = color;
  st.color.a *= alpha;
  st.hAlign = hAlign;
  st.vAlign = vAlign;
  st.wrap = wrap;
  st.lineSpacing = lineSpacing;
  st.outlineColor = outlineColor;
  st.outlineColor.a *= alpha;
  st.outlinePx = outlineWidth * pxPerUnit;
  // Fitting needs measured text; without a renderer the nominal size stands.
  if (!bestFit || !r) return st;
  float least = minFontSize * pxPerUnit;
  if (!wrap) {
    // A font's width does not scale quite in step with its size (whole pixels, hinting): measure again.
    for (int step = 0; step < 4 && st.sizePx > least; ++step) {
      Vec2 m = r->MeasureText(text, st, 0);
      if (m.x <= boxPx.x || m.x <= 0) break;
      // A 300 pixel line in a 200 pixel box takes size 30 to 20. The 0.99 cap makes every step
      // shrink by at least one percent, so a near fit still makes progress.
      st.sizePx = std::max(least, st.sizePx * std::min(0.99f, boxPx.x / m.x));
    }
    return st;
  }
  // Wrapped: smaller until the lines fit the box's height (and a long word its width). The lines break anew
  // at each size, so a few steps settle it.
  for (int step = 0; step < 8 && st.sizePx > least; ++step) {
    Vec2 m = r->MeasureText(text, st, boxPx.x);
    // A line's height holds some leading over and under the letters, which may stand out of the box.
    float over = std::max(m.y / std::max(1.0f, boxPx.y + 0.3f * st.sizePx), m.x / std::max(1.0f, boxPx.x));
    if (over <= 1) break;
    // Smaller letters lower the lines and also put more on each, so the height falls roughly with
    // the square of the size, hence the root: over = 1.44 takes size 30 to 25. The 0.97 cap makes
    // each of the at most eight steps count.
    st.sizePx = std::max(least, st.sizePx * std::min(0.97f, 1 / std::sqrt(over)));
  }
  return st;
}

void Text::Draw(DrawContext& ctx, const Affine& toScreen, float alpha) {
  if (text.empty()) return;
  // A clear fill hides the whole text, outline too (animations fade a text in by its colour).
  if (color.a * alpha <= 0.001f) return;
  // Collected before the check for a renderer and font, so DrawUI can list the visible texts
  // without drawing anything.
  if (ctx.texts) ctx.texts->push_back(text);
  if (!ctx.renderer || !font) return;
  TextDraw td;
  td.box = MakeQuad(toScreen, node->LocalRect(), color);
  td.text = text;
  Rect local = node->LocalRect();
  td.style =
      StyleFor(ctx.renderer, toScreen.ScaleY(), {local.w * toScreen.ScaleX(), local.h * toScreen.ScaleY()}, alpha);
  // The quad was made with the plain colour; the style's colour has the group alpha multiplied in.
  td.box.color = td.style.color;
  ctx.renderer->DrawText(td);
}

// ---- buttons ---------------------------------------------------------------

bool GroupsInteractable(const Node* n) {
  // Starts at the node itself. A group that ignores its parents is still asked for its own flag
  // before the search stops.
  for (const Node* p = n; p; p = p->Parent()) {
    if (auto* g = p->GetComponent<CanvasGroup>()) {
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) break;
    }
  }
  return true;
}

void Button::Deserialize(const nlohmann::json& d) {
  interactable = d.value("interactable", interactable);
  // A missing key clears the operation instead of keeping the earlier one.
  onClickOp = d.value("onClick", std::string());
}

bool Button::IsInteractable() const { return interactable && enabled && GroupsInteractable(node); }

void Button::OnPointerClick(PointerEvent&) {
  if (!IsInteractable()) return;
  auto handlers = onClick;  // a handler may change the list
  for (auto& h : handlers) h();
  if (!onClickOp.empty()) {
    // The click handlers have run by now. The operation goes to the button's own components first
    // and then up the tree, ending at the first one whose CallOp returns true.
    for (Node* n = node; n; n = n->Parent())
      for (auto& c : n->Components())
        if (c->CallOp(onClickOp)) return;
    LogError("button " + node->name + ": no operation " + onClickOp);
  }
}

// ---- tree walks ------------------------------------------------------------

namespace {
// Calls fn(node, toScreen, localRect, state) for every active node in draw order; fn returns whether to go on
// into the children.
struct WalkState {
  Affine toScreen;
  // The product of the group alphas from the canvas root down, restarted by a group that ignores
  // its parents.
  float alpha = 1;
  bool blocks = true;
  bool hidden = false;  // under a group with no visible alpha: not drawn, though it may take touches
  bool hasClip = false;
  Rect clip;
};

// The first component of a kind (Component::Kind), found by its bit instead of a cast.
template <class T>
T* FirstOfKind(const Node* n, uint8_t kind) {
  // Kinds() of the node tells at once that no component has the bit, which spares most nodes the
  // loop. The static_cast is valid only if `kind` is the bit that T's components set.
  if (!(n->Kinds() & kind)) return nullptr;
  for (auto& c : n->Components())
    if (c->Kinds() & kind) return static_cast<T*>(c.get());
  return nullptr;
}

Rect BoundsOf(const Affine& toScreen, Rect r) {
  // All four corners are needed because the transform may flip or rotate; a rotated rect yields
  // the upright box around it.
  Vec2 p[4] = {toScreen.Apply({r.x, r.y}), toScreen.Apply({r.x + r.w, r.y}), toScreen.Apply({r.x, r.y + r.h}),
               toScreen.Apply({r.x + r.w, r.y + r.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(Rect a, Rect b) {
  // Rects that do not meet give zero size instead of a negative one: spans 0 to 10 and 20 to 30
  // give x0 = 20, x1 = 10 and width 0.
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Affine CanvasRootToScreen(const Canvas& c) {
  // Root local space (y up, centre origin) to window pixels (y down).
  float s = c.Scale();
  Vec2 half{c.ScreenPx().x * 0.5f, c.ScreenPx().y * 0.5f};
  // Must agree with Canvas::CanvasToScreen: the origin lands in the middle of the window and y is
  // turned over.
  return {s, 0, 0, -s, half.x, half.y};
}

template <class Fn>
void Walk(Node* n, const Affine& parentToScreen, Rect parentRect, WalkState st, Fn&& fn) {
  // `st` is a copy for this node and its subtree, so what is changed below does not reach the
  // siblings.
  if (!n->ActiveSelf() || n->IsDestroyed()) return;
  // A canvas further down draws and takes touches in its own pass, in its own sorting order.
  if (auto* c = FirstOfKind<Canvas>(n, Component::kCanvas); c && c->enabled) return;
  // The parent's rect is known here, so neither is worked out again from the root.
  Rect local = n->LocalRectIn({parentRect.w, parentRect.h});
  Affine toScreen = parentToScreen * n->LocalToParentIn(parentRect);
  if (auto* g = FirstOfKind<CanvasGroup>(n, Component::kGroup)) {
    st.alpha = g->ignoreParentGroups ? g->alpha : st.alpha * g->alpha;
    // This flag only ever goes from true to false on the way down, which lets WalkHits leave such
    // a subtree altogether.
    if (!g->blocksRaycasts) st.blocks = false;
  }
  // The node is visited before its own mask is applied, so a mask's own graphic is cut only by the
  // masks above it.
  if (!fn(n, toScreen, local, st)) return;
  if (st.alpha <= 0.001f) st.hidden = true;
  if (n->Kinds() & Component::kMask) {
    // Clips are upright window rects, so a rotated mask clips to the box around it. Nested masks
    // can only narrow the clip.
    Rect b = BoundsOf(toScreen, local);
    st.clip = st.hasClip ? Intersect(st.clip, b) : b;
    st.hasClip = true;
  }
  for (size_t i = 0; i < n->Children().size(); ++i) Walk(n->Child(static_cast<int>(i)), toScreen, local, st, fn);
}

// Adds the graphics of a node that a touch may reach.
void RecordHits(std::vector<HitEntry>& hits, const Canvas* canvas, Node* n, const Affine& toScreen, Rect local,
                const WalkState& s) {
  if (!s.blocks || !(n->Kinds() & Component::kGraphic)) return;
  // A first pass looks for a touchable graphic, so nodes without one are spared the matrix
  // inverse.
  bool any = false;
  for (auto& comp : n->Components())
    if ((comp->Kinds() & Component::kGraphic) && comp->enabled && static_cast<Graphic*>(comp.get())->raycastTarget) {
      any = true;
      break;
    }
  if (!any) return;
  Affine inv = toScreen.Inverse();
  for (auto& comp : n->Components()) {
    if (!(comp->Kinds() & Component::kGraphic)) continue;
    auto* g = static_cast<Graphic*>(comp.get());
    if (!g->enabled || !g->raycastTarget) continue;
    // Entries are added in draw order, so the search from the end meets the topmost graphic first.
    hits.push_back({g, canvas, inv, local, s.hasClip, s.clip});
  }
}

// Whether the hits recorded last still hold.
bool HitsHold(const UiContext& ui) {
  World* w = World::Current();
  // Without a world nothing marks the passing of frames, so the record never holds and each
  // raycast walks again.
  return ui.hitsValid && w && ui.hitsFrame == w->FrameCount() && ui.hitsVersion == w->StructureVersion();
}

void StampHits(UiContext& ui) {
  World* w = World::Current();
  // To be called right after the hits were filled, as it declares them good for the present frame
  // and structure.
  ui.hitsValid = w != nullptr;
  if (w) {
    ui.hitsFrame = w->FrameCount();
    ui.hitsVersion = w->StructureVersion();
  }
}
}  // namespace

namespace {
// The graphics draw into this; the frame's calls are then looked at whole and carried out (see DrawList).
class RecordingRenderer : public IRenderer {
public:
  RecordingRenderer(IRenderer& real, DrawList& list) : real_(real), list_(list) {}
  // Begin and End do nothing here: DrawUI records only what lies between them.
  void Begin(Color) override {}
  void DrawShape(const ShapeDraw& d) override { list_.Add(d); }
  void DrawSprite(const SpriteDraw& d) override { list_.Add(d); }
  void DrawText(const TextDraw& d) override { list_.Add(d, &real_); }
  void DrawTriangles(const TrianglesDraw& d) override { list_.Add(d); }
  void SetClip(const Rect* clipPx) override { list_.AddClip(clipPx); }
  void End() override {}
  int Width() const override { return real_.Width(); }
  int Height() const override { return real_.Height(); }
  bool SavePng(const std::string& path) override { return real_.SavePng(path); }
  // Measuring goes straight to the real renderer, since Text::StyleFor needs the numbers while the
  // frame is still being recorded.
  Vec2 MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) override {
    return real_.MeasureText(text, style, wrapWidthPx);
  }

private:
  IRenderer& real_;
  DrawList& list_;
};

DrawList& ListFor(IRenderer* r) {
  auto& lists = Ui().drawLists;
  for (auto& [k, l] : lists)
    if (k == r) return *l;
  // At most four renderers keep a list and the one added first gives way. The lists are held by
  // pointer, so references to the others stay good when the vector shifts.
  if (lists.size() >= 4) lists.erase(lists.begin());
  lists.emplace_back(r, std::make_unique<DrawList>());
  return *lists.back().second;
}
}  // namespace

// A renderer not seen before gets a new, empty list, so the result is not null, but the call may
// drop another renderer's list. The pointer lasts until that list is dropped.
const DrawList* LastDrawList(IRenderer* r) { return &ListFor(r); }

void DrawUI(IRenderer* real, std::vector<std::string>* texts) {
  // With no renderer the walk still runs, for the texts and the touch record.
  DrawList* list = real ? &ListFor(real) : nullptr;
  std::unique_ptr<RecordingRenderer> recorder;
  if (list) {
    list->Clear();
    recorder = std::make_unique<RecordingRenderer>(*real, *list);
  }
  IRenderer* r = recorder.get();
  DrawContext ctx;
  ctx.renderer = r;
  ctx.texts = texts;
  // The walk that draws also records what takes touches, so the pointer needs no walk of its own.
  UiContext& ui = Ui();
  ui.hits.clear();
  for (Canvas* c : Canvas::AllSorted()) {
    if (!c->node->ActiveInHierarchy()) continue;
    ctx.canvas = c;
    Affine base = CanvasRootToScreen(*c);
    Node* root = c->node;
    // The root's own placement is the identity: start from its children.
    WalkState st;
    // Remembers that a clip is in force, so it is lifted once, at the next unclipped graphic or at
    // the end of the canvas.
    bool clipSet = false;
    auto visit = [&](Node* n, const Affine& toScreen, Rect local, const WalkState& s) {
      // Recorded before the alpha check, because transparent graphics can take touches. The canvas
      // root itself takes none, here and in WalkHits.
      if (n != root) RecordHits(ui.hits, c, n, toScreen, local, s);
      // Not drawn; what is below may still take touches, unless a group lets them through.
      if (s.hidden || s.alpha <= 0.001f) return s.blocks;
      if (!(n->Kinds() & Component::kGraphic)) return true;
      if (r) {
        if (s.hasClip) {
          r->SetClip(&s.clip);
          clipSet = true;
        } else if (clipSet) {
          r->SetClip(nullptr);
          clipSet = false;
        }
      }
      for (auto& comp : n->Components())
        if ((comp->Kinds() & Component::kGraphic) && comp->enabled)
          static_cast<Graphic*>(comp.get())->Draw(ctx, toScreen, s.alpha);
      return true;
    };
    // Walk starts at the children, so a group on the root has to be applied here.
    if (auto* g = FirstOfKind<CanvasGroup>(root, Component::kGroup)) {
      st.alpha = g->alpha;
      st.blocks = g->blocksRaycasts;
    }
    Rect rootRect = root->LocalRect();
    visit(root, base, rootRect, st);
    for (size_t i = 0; i < root->Children().size(); ++i)
      Walk(root->Child(static_cast<int>(i)), base, rootRect, st, visit);
    // The next canvas starts with clipSet false and would otherwise inherit this clip.
    if (r && clipSet) r->SetClip(nullptr);
  }
  StampHits(ui);
  // Nothing reaches the real renderer before this point; the list needs the whole frame to work
  // on.
  if (list) list->Replay(*real);
}

Rect ScreenBounds(const Node* n) {
  // Placed by the nearest canvas: a canvas inside another one has a scaler of its own.
  const Node* root = n;
  while (root->Parent() && !FirstOfKind<Canvas>(root, Component::kCanvas)) root = root->Parent();
  auto* c = FirstOfKind<Canvas>(root, Component::kCanvas);
  // With no canvas above the node, the bounds come out in the space of the topmost node instead of
  // window pixels.
  Affine base = c ? CanvasRootToScreen(*c) : Affine{};
  std::vector<const Node*> path;
  // The canvas root is left out, since its placement is already in `base`. The path runs upwards
  // and is multiplied in reverse, from the outermost node in.
  for (const Node* p = n; p && p != root; p = p->Parent()) path.push_back(p);
  Affine m = base;
  for (auto it = path.rbegin(); it != path.rend(); ++it) m = m * (*it)->LocalToParent();
  return BoundsOf(m, n->LocalRect());
}

bool IsVisible(const Node* n) {
  // Judges by active state and group alpha alone: a node cut off by a mask or outside the window
  // still counts as visible.
  if (!n->ActiveInHierarchy() || n->IsDestroyed()) return false;
  float alpha = 1;
  for (const Node* p = n; p; p = p->Parent())
    if (auto* g = FirstOfKind<CanvasGroup>(p, Component::kGroup)) {
      alpha *= g->alpha;
      if (g->ignoreParentGroups) break;
    }
  return alpha > 0.001f;
}

// ---- pointer routing -------------------------------------------------------

namespace {
// Records what takes touches without drawing (no frame was drawn since the tree changed).
void WalkHits(UiContext& ui) {
  // Has to visit nodes in the same order as DrawUI, since the position in the record decides which
  // graphic is on top.
  ui.hits.clear();
  for (Canvas* c : Canvas::AllSorted()) {
    if (!c->node->ActiveInHierarchy()) continue;
    Affine base = CanvasRootToScreen(*c);
    WalkState st;
    if (auto* g = FirstOfKind<CanvasGroup>(c->node, Component::kGroup)) st.blocks = g->blocksRaycasts;
    auto visit = [&](Node* n, const Affine& toScreen, Rect local, const WalkState& s) {
      if (!s.blocks) return false;  // nothing below takes a touch
      RecordHits(ui.hits, c, n, toScreen, local, s);
      return true;
    };
    Rect rootRect = c->node->LocalRect();
    for (size_t i = 0; i < c->node->Children().size(); ++i)
      Walk(c->node->Child(static_cast<int>(i)), base, rootRect, st, visit);
  }
  StampHits(ui);
}
}  // namespace

// canvasPos is written only on a hit; on a miss it keeps the caller's value.
Node* PointerSystem::Raycast(Vec2 px, Vec2* canvasPos, bool honourBlocks) {
  if (!honourBlocks) {
    // Looking through groups that block touches, though not through hidden things: a walk of its own.
    auto canvases = Canvas::AllSorted();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
      Canvas* c = *it;
      if (!c->node->ActiveInHierarchy()) continue;
      Node* hit = nullptr;
      WalkState st;
      auto visit = [&](Node* n, const Affine& toScreen, Rect, const WalkState& s) {
        // Ends the branch, so everything under a group with no alpha is passed over, unlike in the
        // recorded search.
        if (s.alpha <= 0.001f) return false;
        if (s.hasClip && !s.clip.Contains(px)) return true;
        if (!(n->Kinds() & Component::kGraphic)) return true;
        for (auto& comp : n->Components()) {
          if (!(comp->Kinds() & Component::kGraphic)) continue;
          auto* g = static_cast<Graphic*>(comp.get());
          if (g->enabled && g->raycastTarget && g->HitTest(toScreen.Inverse().Apply(px))) {
            hit = n;  // last drawn wins
            break;
          }
        }
        return true;
      };
      Rect rootRect = c->node->LocalRect();
      for (size_t i = 0; i < c->node->Children().size(); ++i)
        Walk(c->node->Child(static_cast<int>(i)), CanvasRootToScreen(*c), rootRect, st, visit);
      // Canvases are tried from the top down, so a hit on this one hides those beneath it.
      if (hit) {
        if (canvasPos) *canvasPos = c->ScreenToCanvas(px);
        return hit;
      }
    }
    return nullptr;
  }
  UiContext& ui = Ui();
  if (!HitsHold(ui)) WalkHits(ui);
  // From the top of the draw order down: the first graphic that takes the point is the one on top.
  for (auto it = ui.hits.rbegin(); it != ui.hits.rend(); ++it) {
    const HitEntry& e = *it;
    // Clip and point are both in window pixels, so this test comes before the transform.
    if (e.hasClip && !e.clip.Contains(px)) continue;
    Vec2 local = e.fromScreen.Apply(px);
    // The rect is checked first, so a HitTest override can narrow the touchable area but not
    // extend it beyond the node's rect.
    if (!e.local.Contains(local) || !e.graphic->HitTest(local)) continue;
    if (canvasPos) *canvasPos = e.canvas->ScreenToCanvas(px);
    return e.graphic->node;
  }
  return nullptr;
}

// Needed after moving nodes in mid-frame, because HitsHold looks only at the frame count and the
// structure version.
void InvalidateHits() { Ui().hitsValid = false; }

namespace {
template <class H>
Component* FindHandler(Node* n) {
  // The nearest node upwards wins, so a touch on a label inside a button reaches the button.
  // Disabled components are passed over.
  for (; n; n = n->Parent())
    for (auto& c : n->Components())
      if (c->enabled && dynamic_cast<H*>(c.get())) return c.get();
  return nullptr;
}
template <class H>
H* As(const OwnerRef& r) {
  // Asks whether the target is alive at every use, as an earlier handler may have destroyed it.
  // The ref must have been made from a Component, not from a Node as in hovered_.
  return r.Alive() ? dynamic_cast<H*>(const_cast<Component*>(static_cast<const Component*>(r.ptr))) : nullptr;
}
}  // namespace

// Returns whether a handler ran, which tells Move that things may have moved and the record is
// stale.
bool PointerSystem::UpdateHover(Node* hit, PointerEvent& e) {
  bool called = false;
  std::vector<Node*> chain;
  // Ancestors count as hovered too, so moving between two children of a panel does not make the
  // panel exit and enter again.
  for (Node* n = hit; n; n = n->Parent()) chain.push_back(n);
  std::vector<OwnerRef> now;
  // Held as refs because the handlers called below may destroy nodes of the chain.
  for (Node* n : chain) now.emplace_back(n);
  // Exit the nodes no longer under the pointer, then enter the new ones.
  for (auto& old : hovered_) {
    if (!old.Alive()) continue;
    bool still = std::any_of(now.begin(), now.end(), [&](const OwnerRef& r) { return r.ptr == old.ptr; });
    if (still) continue;
    Node* n = const_cast<Node*>(static_cast<const Node*>(old.ptr));
    for (auto& c : n->Components())
      if (auto* h = dynamic_cast<IPointerExitHandler*>(c.get()); h && c->enabled) {
        h->OnPointerExit(e);
        called = true;
      }
  }
  // Enters from the outermost node in, while exits ran from the innermost out.
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    bool was =
        std::any_of(hovered_.begin(), hovered_.end(), [&](const OwnerRef& r) { return r.ptr == it->ptr && r.Alive(); });
    if (was) continue;
    Node* n = const_cast<Node*>(static_cast<const Node*>(it->ptr));
    // An enter handler called earlier in this loop may have destroyed the node.
    if (!it->Alive()) continue;
    for (auto& c : n->Components())
      if (auto* h = dynamic_cast<IPointerEnterHandler*>(c.get()); h && c->enabled) {
        h->OnPointerEnter(e);
        called = true;
      }
  }
  hovered_ = std::move(now);
  return called;
}

void PointerSystem::Down(Vec2 px) {
  if (pressed_) Up(pos_);  // a lost release: end the old press first
  pressed_ = true;
  pos_ = pressPos_ = px;
  dragging_ = false;
  PointerEvent e;
  e.screenPos = e.pressPos = px;
  Node* hit = Raycast(px, &e.canvasPos);
  UpdateHover(hit, e);
  Component* down = FindHandler<IPointerDownHandler>(hit);
  Component* click = FindHandler<IPointerClickHandler>(hit);
  // With no down handler the click target stands in as the pressed object, so that a drag handled
  // by another component can still cancel the click.
  press_ = down ? OwnerRef(down) : OwnerRef(click);
  clickTarget_ = OwnerRef(click);
  // Looked up separately from the press: a button inside a scroll view is pressed while the view
  // becomes the drag target.
  drag_ = OwnerRef(FindHandler<IDragHandler>(hit));
  if (auto* h = As<IPointerDownHandler>(press_)) h->OnPointerDown(e);
  InvalidateHits();  // the handlers may have moved things
}

void PointerSystem::Move(Vec2 px) {
  PointerEvent e;
  e.screenPos = px;
  e.pressPos = pressPos_;
  // Measured from the last known position, while the drag threshold is measured from the press.
  e.delta = px - pos_;
  pos_ = px;
  Node* hit = Raycast(px, &e.canvasPos);
  if (UpdateHover(hit, e)) InvalidateHits();
  if (!pressed_) return;
  // With a threshold of 10 pixels, a press at (0, 0) moved to (6, 8) has length 10 and starts the
  // drag.
  if (!dragging_ && drag_.Alive() && (px - pressPos_).Length() >= dragThresholdPx) {
    dragging_ = true;
    e.dragging = true;
    // A drag that starts on another object than the press cancels the press.
    if (press_.ptr != drag_.ptr) {
      // The pressed object gets its release now, and clearing both refs keeps Up from sending a
      // second one or a click. If one component handles press and drag, its press goes on.
      if (auto* h = As<IPointerUpHandler>(press_)) h->OnPointerUp(e);
      press_ = OwnerRef();
      clickTarget_ = OwnerRef();
    }
    if (auto* h = As<IDragHandler>(drag_)) h->OnBeginDrag(e);
  }
  if (dragging_) {
    e.dragging = true;
    // The move that starts a drag delivers OnBeginDrag and OnDrag with the same event, so the
    // first step is not lost.
    if (auto* h = As<IDragHandler>(drag_)) h->OnDrag(e);
    InvalidateHits();
  }
}

void PointerSystem::Up(Vec2 px) {
  if (!pressed_) return;
  // Delivers the last stretch of movement first, which may itself start a drag. It has to run
  // while pressed_ is still true, or Move would return early.
  if (px.x != pos_.x || px.y != pos_.y) Move(px);
  pressed_ = false;
  PointerEvent e;
  e.screenPos = px;
  e.pressPos = pressPos_;
  Node* hit = Raycast(px, &e.canvasPos);
  e.dragging = dragging_;
  if (auto* h = As<IPointerUpHandler>(press_)) h->OnPointerUp(e);
  Component* click = FindHandler<IPointerClickHandler>(hit);
  // A click needs press and release to find the same handler, though not the same node: sliding
  // from a button's icon to its label still clicks.
  if (clickTarget_.Alive() && click == clickTarget_.ptr) {
    if (auto* h = As<IPointerClickHandler>(clickTarget_)) h->OnPointerClick(e);
  }
  if (dragging_)
    if (auto* h = As<IDragHandler>(drag_)) h->OnEndDrag(e);
  dragging_ = false;
  // Cleared after up, click and end drag have been sent in that order, so no later call can reach
  // the old targets.
  press_ = clickTarget_ = drag_ = OwnerRef();
  // A finger that lifts leaves whatever it was over.
  UpdateHover(nullptr, e);
  InvalidateHits();
}

void PointerSystem::Reset() {
  // Drops the state silently: no release, end of drag or exit is sent, so components that track a
  // press have to reset themselves.
  pressed_ = dragging_ = false;
  press_ = clickTarget_ = drag_ = OwnerRef();
  hovered_.clear();
}

}  // namespace eng
