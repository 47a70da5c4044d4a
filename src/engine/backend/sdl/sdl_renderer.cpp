#include "engine/backend/sdl/sdl_renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/core/log.h"
#include "engine/render/line_break.h"

namespace eng {

namespace {

constexpr int kFontKeepFrames = 600;  // fonts are dearer to open than texts are to render
constexpr size_t kMaxOpenFonts = 16;  // a face at one size holds its glyph cache
constexpr int kMaxFontPx = 512;       // larger texts are rendered at this size and scaled
constexpr int kMaxDimension = 16384;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
SDL_Color ToSdl(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

// Top-left, top-right, bottom-right, bottom-left in screen order, edges on the pixel axes.
bool AxisAligned(const Vec2* c) {
  constexpr float eps = 0.01f;
  return std::fabs(c[0].y - c[1].y) < eps && std::fabs(c[2].y - c[3].y) < eps && std::fabs(c[0].x - c[3].x) < eps &&
         std::fabs(c[1].x - c[2].x) < eps && c[1].x > c[0].x && c[3].y > c[0].y;
}

// Point at fractions (u, v) of a quad (u along the top edge, v down the left edge).
Vec2 At(const Vec2* c, float u, float v) {
  Vec2 top = Lerp(c[0], c[1], u), bottom = Lerp(c[3], c[2], u);
  return Lerp(top, bottom, v);
}

float EdgeLen(Vec2 a, Vec2 b) { return (b - a).Length(); }

}  // namespace

namespace {
// An a8 coverage for pixman: rows padded to whole words, as it wants them.
struct Coverage {
  std::vector<uint32_t> bits;
  pixman_image_t* image = nullptr;
  Coverage() = default;
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;
  ~Coverage() {
    if (image) pixman_image_unref(image);
  }
  // From ARGB pixels whose alpha is the coverage.
  void From(const uint32_t* argb, int w, int h, int pitchPx) {
    int stride = (w + 3) / 4 * 4;
    bits.assign(static_cast<size_t>(stride / 4) * h, 0);
    auto* out = reinterpret_cast<uint8_t*>(bits.data());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[static_cast<size_t>(y) * stride + x] =
            static_cast<uint8_t>(argb[static_cast<size_t>(y) * pitchPx + x] >> 24);
    image = pixman_image_create_bits(PIXMAN_a8, w, h, bits.data(), stride);
  }
};
}  // namespace

struct SdlRenderer::ImageTex {
  std::weak_ptr<const ImageData> source;
  const ImageData* raw = nullptr;
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  uint64_t version = 0;
  bool opaque = false;
  uint64_t lastUsed = 0;
};

struct SdlRenderer::ShapeTex {
  SDL_Texture* tex = nullptr;
  Coverage mask;  // offscreen: what pixman composites
  int w = 0, h = 0;
  uint64_t lastUsed = 0;
  uint64_t tintId = 0;         // names its tinted copies
  std::vector<uint8_t> cover;  // the coverage, to make tinted copies from
};

struct SdlRenderer::Kept {
  uint64_t key = 0;
  int w = 0, h = 0;
  SDL_Surface* surface = nullptr;  // offscreen
  SDL_Texture* tex = nullptr;      // window
  uint64_t lastUsed = 0;
  ~Kept() {
    if (surface) SDL_FreeSurface(surface);
    if (tex) SDL_DestroyTexture(tex);
  }
};

// A picture's pixels premultiplied, as pixman composites them (with a steady colour multiplied in).
struct SdlRenderer::PixSource {
  std::weak_ptr<const ImageData> source;
  uint64_t version = 0;
  std::vector<uint32_t> px;
  pixman_image_t* image = nullptr;
  bool opaque = false;
  bool tinted = false;
  uint64_t firstSeen = 0, lastUsed = 0;
  ~PixSource() {
    if (image) pixman_image_unref(image);
  }
};

struct SdlRenderer::TintTex {
  SDL_Texture* tex = nullptr;
  bool seen = false;
  uint64_t firstSeen = 0, lastUsed = 0;
  size_t pixels = 0;
};

struct SdlRenderer::TextTex {
  SDL_Texture* fill = nullptr;
  SDL_Texture* outline = nullptr;
  // Offscreen: the coverages pixman composites in the text's colour (no textures then).
  std::unique_ptr<Coverage> fillMask, outlineMask;
  int texW = 0, texH = 0;  // both textures, padding included
  int pad = 0;             // outline width on each side, font pixels
  float w = 0, h = 0;      // the text block without padding, font pixels
  uint64_t lastUsed = 0;
};

struct SdlRenderer::FontFile {
  std::vector<char> bytes;
};

struct SdlRenderer::FontEntry {
  TTF_Font* font = nullptr;
  std::shared_ptr<FontFile> file;  // FreeType reads from it while the font is open
  uint64_t lastUsed = 0;
};

struct SdlRenderer::LineLayout {
  std::string text;
  int w = 0;
};

struct SdlRenderer::Scratch {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<pixman_triangle_t> triangles;
  std::vector<Vec2> points;
};

// ---- images -------------------------------------------------------------------------------

namespace {
std::shared_ptr<ImageData> ToImageData(SDL_Surface* loaded, const std::string& what) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    LogError("cannot convert picture " + what + ": " + SDL_GetError());
    return nullptr;
  }
  auto img = std::make_shared<ImageData>();
  img->w = rgba->w;
  img->h = rgba->h;
  img->id = ImageData::NewImageId();
  img->rgba.resize(static_cast<size_t>(img->w) * img->h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < img->h; ++y)
    std::memcpy(img->rgba.data() + static_cast<size_t>(y) * img->w * 4,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                static_cast<size_t>(img->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return img;
}
}  // namespace

std::shared_ptr<ImageData> LoadImageFile(const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  const size_t n = path.size();
  if (!loaded && n > 4 && path.compare(n - 4, 4, ".qoi") == 0) {
    // A picture library built without QOI (the browser's): the PNG beside the copy holds the same pixels.
    static bool told = false;
    if (!told) Log("pictures are read from their PNG form: " + std::string(IMG_GetError()));
    told = true;
    loaded = IMG_Load((path.substr(0, n - 4) + ".png").c_str());
  }
  if (!loaded) {
    LogError("cannot read picture " + path + ": " + IMG_GetError());
    return nullptr;
  }
  return ToImageData(loaded, path);
}

std::shared_ptr<ImageData> DecodeImage(const void* data, size_t size, const std::string& what) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    LogError("cannot read picture " + what + ": no data");
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!loaded) {
    LogError("cannot read picture " + what + ": " + IMG_GetError());
    return nullptr;
  }
  return ToImageData(loaded, what);
}

// ---- set-up -------------------------------------------------------------------------------

SdlRenderer::SdlRenderer() : _scratch(std::make_unique<Scratch>()) {}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int w, int h) {
  if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension) {
    LogError("offscreen picture size out of range: " + std::to_string(w) + " x " + std::to_string(h));
    return nullptr;
  }
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!r->_surface) {
    LogError(std::string("cannot make the offscreen picture: ") + SDL_GetError());
    return nullptr;
  }
  r->_r = SDL_CreateSoftwareRenderer(r->_surface);
  if (!r->_r) {
    LogError(std::string("cannot make the software renderer: ") + SDL_GetError());
    return nullptr;
  }
  r->_w = w;
  r->_h = h;
  if (!r->Setup()) return nullptr;
  return r;
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateForWindow(SDL_Window* window) {
  if (!window) return nullptr;
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->_window = window;
  const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE, SDL_RENDERER_SOFTWARE};
  for (Uint32 flags : tries) {
    r->_r = SDL_CreateRenderer(window, -1, flags);
    if (r->_r) break;
    Log(std::string("[render] renderer not available (") + SDL_GetError() + "), trying the next kind");
  }
  if (!r->_r) {
    LogError(std::string("cannot make a renderer for the window: ") + SDL_GetError());
    return nullptr;
  }
  SDL_GetRendererOutputSize(r->_r, &r->_w, &r->_h);
  if (!r->Setup()) return nullptr;
  Log("[render] drawing with " + r->DriverName());
  return r;
}

bool SdlRenderer::Setup() {
  // Counted by SDL_ttf, so every renderer holds its own reference and closes its fonts before letting go.
  if (TTF_Init() != 0) LogError(std::string("cannot start the font library, texts will not show: ") + TTF_GetError());
  else _ttf = true;
  SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info;
  _software = SDL_GetRendererInfo(_r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  return true;
}

SdlRenderer::~SdlRenderer() {
  DropTextures();
  for (auto& [key, f] : _fonts)
    if (_ttf && f->font) TTF_CloseFont(f->font);
  _fonts.clear();
  if (_ttf) TTF_Quit();
  _pixSources.clear();
  if (_pixTarget) pixman_image_unref(_pixTarget);
  if (_r) SDL_DestroyRenderer(_r);
  if (_surface) SDL_FreeSurface(_surface);
}

void SdlRenderer::DropTextures() {
  for (auto& [k, t] : _images) SDL_DestroyTexture(t->tex);
  for (auto& [k, t] : _shapes) SDL_DestroyTexture(t->tex);
  for (auto& [k, t] : _texts) {
    if (t->fill) SDL_DestroyTexture(t->fill);
    if (t->outline) SDL_DestroyTexture(t->outline);
  }
  for (auto& [k, t] : _tints)
    if (t.tex) SDL_DestroyTexture(t.tex);
  _images.clear();
  _shapes.clear();
  _texts.clear();
  _tints.clear();
  _kept.clear();
  _tintPixels = 0;
  if (_frame) SDL_DestroyTexture(_frame);
  _frame = nullptr;
  _markedKey = _lastFrameKey = 0;
}

std::string SdlRenderer::DriverName() const {
  SDL_RendererInfo info;
  if (!_r || SDL_GetRendererInfo(_r, &info) != 0) return "none";
  return info.name;
}

size_t SdlRenderer::BakedTintCount() const {
  size_t n = 0;
  for (auto& [k, t] : _tints) n += t.tex != nullptr;
  for (auto& [k, p] : _pixSources) n += p->image && p->tinted;
  return n;
}

size_t SdlRenderer::CachedImageCount() const {
  size_t n = _images.size();
  for (auto& [k, p] : _pixSources) n += p->image && !p->tinted && !_images.count(k.source);
  return n;
}

size_t SdlRenderer::KeptFrameCount() const { return _kept.size(); }

int SdlRenderer::Width() const { return _w; }
int SdlRenderer::Height() const { return _h; }

// ---- frame --------------------------------------------------------------------------------

void SdlRenderer::Begin(Color clear) {
  ++_frameNo;
  _lastFrameKey = _inFrame ? 0 : _markedKey;  // a frame left unfinished holds nothing known
  _markedKey = 0;
  if (_window) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_r, &w, &h);
    if (w != _w || h != _h || !_frame) {
      if (_frame) SDL_DestroyTexture(_frame);
      _lastFrameKey = 0;
      _w = w;
      _h = h;
      _frame =
          SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, std::max(1, w), std::max(1, h));
      if (!_frame)
        Log(std::string("[render] no frame texture (") + SDL_GetError() + "); pictures of the window may be empty");
    }
    SDL_SetRenderTarget(_r, _frame);
  }
  _inFrame = true;
  SDL_RenderSetClipRect(_r, nullptr);
  _clipOn = false;
  _clipEmpty = false;
  _coveredOn = false;
  // Cleared on the first draw, unless that draw is an opaque picture over the whole frame (the usual
  // baked background): filling 8 MB for nothing is a sixth of a software frame.
  _clearPending = true;
  _clearColor = clear;
  _coverTop = 0;
  _coverBottom = _h;
}

void SdlRenderer::ClearIfPending() {
  if (!_clearPending) return;
  _clearPending = false;
  if (_coverTop >= _coverBottom) return;  // opaque draws already own every row
  SDL_Color c = ToSdl(_clearColor);
  SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(_r, c.r, c.g, c.b, c.a);
  if (_coverTop == 0 && _coverBottom == _h) {
    SDL_RenderClear(_r);
  } else {
    // Only the rows no opaque band took; the clip is the draws' own, so it is set aside for the fill.
    SDL_RenderSetClipRect(_r, nullptr);
    SDL_Rect rows{0, _coverTop, _w, _coverBottom - _coverTop};
    SDL_RenderFillRect(_r, &rows);
    if (_clipOn) {
      SDL_Rect r{_clip[0], _clip[1], _clip[2], _clip[3]};
      SDL_RenderSetClipRect(_r, &r);
    }
  }
  SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::TakeOpaqueBand(const Vec2* c) {
  if (!_clearPending || !_software || !AxisAligned(c)) return false;  // a GPU clears for free
  // The pixels SDL's software queue fills for a float rectangle: corner and size truncated.
  int x0 = static_cast<int>(c[0].x), y0 = static_cast<int>(c[0].y);
  int x1 = x0 + static_cast<int>(c[1].x - c[0].x), y1 = y0 + static_cast<int>(c[3].y - c[0].y);
  if (_clipOn) {
    x0 = std::max(x0, _clip[0]);
    x1 = std::min(x1, _clip[0] + _clip[2]);
    y0 = std::max(y0, _clip[1]);
    y1 = std::min(y1, _clip[1] + _clip[3]);
  }
  if (x0 > 0 || x1 < _w) return false;
  int top = std::max(y0, 0), bottom = std::min(y1, _h);
  if (bottom <= top) return false;
  if (top <= _coverTop) {
    _coverTop = std::max(_coverTop, bottom);
  } else if (bottom >= _coverBottom) {
    _coverBottom = std::min(_coverBottom, top);
  } else {
    return false;
  }
  if (_coverTop >= _coverBottom) _clearPending = false;
  return true;
}

void SdlRenderer::End() {
  ClearIfPending();
  SetClip(nullptr);
  if (_window) {
    if (_frame) {
      SDL_SetRenderTarget(_r, nullptr);
      SDL_SetTextureBlendMode(_frame, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(_r, _frame, nullptr, nullptr);
    }
    SDL_RenderPresent(_r);
  } else {
    SDL_RenderFlush(_r);
  }
  _inFrame = false;
  Sweep();
}

namespace {
// Drops the entries of `cache` used longest ago until what it holds fits `budget` bytes. Entries drawn in the
// frame just finished stay whatever they cost.
template <class Map, class Bytes, class Drop>
void TrimToBudget(Map& cache, size_t budget, uint64_t frameNo, Bytes bytes, Drop drop) {
  size_t total = 0;
  for (auto& [k, e] : cache) total += bytes(*e);
  if (total <= budget) return;
  std::vector<std::pair<uint64_t, typename Map::iterator>> byAge;
  for (auto it = cache.begin(); it != cache.end(); ++it) byAge.emplace_back(it->second->lastUsed, it);
  std::sort(byAge.begin(), byAge.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [used, it] : byAge) {
    if (total <= budget || used >= frameNo) break;
    total -= bytes(*it->second);
    drop(*it->second);
    cache.erase(it);
  }
}
}  // namespace

void SdlRenderer::Sweep() {
  auto old = [&](uint64_t lastUsed, int keep) { return lastUsed + keep < _frameNo; };
  // A picture not drawn for a while (its screen or popup is hidden) gives its texture back; a picture read from
  // a file is read again when it shows again.
  for (auto it = _images.begin(); it != _images.end();) {
    if (it->second->source.expired() || old(it->second->lastUsed, kImageKeepFrames)) {
      SDL_DestroyTexture(it->second->tex);
      it = _images.erase(it);
    } else {
      ++it;
    }
  }
  TrimToBudget(
      _images, kImageBytesBudget, _frameNo, [](const ImageTex& e) { return size_t(e.w) * e.h * 4; },
      [](ImageTex& e) { SDL_DestroyTexture(e.tex); });
  // A kept frame is a whole screen of memory: gone soon after its popup.
  std::erase_if(_kept, [&](const std::unique_ptr<Kept>& k) { return old(k->lastUsed, 30); });
  for (auto it = _pixSources.begin(); it != _pixSources.end();) {
    const PixSource& ps = *it->second;
    // A picture's copy lives while the picture does; one with a colour baked in only while that colour is used.
    bool gone = ps.image ? ps.source.expired() || old(ps.lastUsed, ps.tinted ? kTintKeepFrames : kImageKeepFrames)
                         : old(ps.lastUsed, 2);
    if (!gone) {
      ++it;
      continue;
    }
    if (ps.tinted) _pixTintPixels -= ps.px.size();
    it = _pixSources.erase(it);
  }
  // Premultiplied copies are as large as the pictures: held within the pictures' budget as well.
  TrimToBudget(
      _pixSources, kImageBytesBudget, _frameNo, [](const PixSource& ps) { return ps.px.size() * 4; },
      [&](PixSource& ps) {
        if (ps.tinted) _pixTintPixels -= ps.px.size();
      });
  for (auto it = _shapes.begin(); it != _shapes.end();) {
    if (old(it->second->lastUsed, kShapeKeepFrames)) {
      SDL_DestroyTexture(it->second->tex);
      it = _shapes.erase(it);
    } else {
      ++it;
    }
  }
  // Shapes come in a new size each frame of a scale animation: those are seldom drawn again.
  TrimToBudget(
      _shapes, kShapeBytesBudget, _frameNo,
      [](const ShapeTex& e) { return (e.tex ? size_t(e.w) * e.h * 4 : 0) + e.cover.size() + e.mask.bits.size() * 4; },
      [](ShapeTex& e) {
        if (e.tex) SDL_DestroyTexture(e.tex);
      });
  auto dropText = [](TextTex& e) {
    if (e.fill) SDL_DestroyTexture(e.fill);
    if (e.outline) SDL_DestroyTexture(e.outline);
  };
  for (auto it = _texts.begin(); it != _texts.end();) {
    if (old(it->second->lastUsed, kTextKeepFrames)) {
      dropText(*it->second);
      it = _texts.erase(it);
    } else {
      ++it;
    }
  }
  TrimToBudget(
      _texts, kTextBytesBudget, _frameNo,
      [](const TextTex& e) {
        size_t px = size_t(e.texW) * e.texH;
        return px * 4 * ((e.fill ? 1 : 0) + (e.outline ? 1 : 0)) + (e.fillMask ? e.fillMask->bits.size() * 4 : 0) +
               (e.outlineMask ? e.outlineMask->bits.size() * 4 : 0);
      },
      dropText);
  for (auto it = _tints.begin(); it != _tints.end();) {
    if (old(it->second.lastUsed, kTintKeepFrames)) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      _tintPixels -= it->second.pixels;
      it = _tints.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = _textSizes.begin(); it != _textSizes.end();)
    it = old(it->second.asked, kTextKeepFrames) ? _textSizes.erase(it) : std::next(it);
  for (auto it = _measures.begin(); it != _measures.end();)
    it = old(it->second.second, kTextKeepFrames) ? _measures.erase(it) : std::next(it);
  auto closeFont = [&](FontEntry& e) {
    if (_ttf && e.font) TTF_CloseFont(e.font);
  };
  for (auto it = _fonts.begin(); it != _fonts.end();) {
    if (old(it->second->lastUsed, kFontKeepFrames)) {
      closeFont(*it->second);
      it = _fonts.erase(it);
    } else {
      ++it;
    }
  }
  if (_fonts.size() > kMaxOpenFonts) {
    std::vector<std::pair<uint64_t, decltype(_fonts)::iterator>> byAge;
    for (auto it = _fonts.begin(); it != _fonts.end(); ++it) byAge.emplace_back(it->second->lastUsed, it);
    std::sort(byAge.begin(), byAge.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i + kMaxOpenFonts < byAge.size() && byAge[i].first < _frameNo; ++i) {
      closeFont(*byAge[i].second->second);
      _fonts.erase(byAge[i].second);
    }
  }
  // A font file is kept while one of its sizes is open.
  for (auto it = _fontFiles.begin(); it != _fontFiles.end();)
    it = it->second.use_count() == 1 ? _fontFiles.erase(it) : std::next(it);
}

void SdlRenderer::SetClip(const Rect* clipPx) {
  if (!clipPx) {
    if (_clipOn || _clipEmpty) SDL_RenderSetClipRect(_r, nullptr);
    _clipOn = false;
    _clipEmpty = false;
    return;
  }
  int x0 = static_cast<int>(std::floor(clipPx->x)), y0 = static_cast<int>(std::floor(clipPx->y));
  int x1 = static_cast<int>(std::ceil(clipPx->x + clipPx->w)), y1 = static_cast<int>(std::ceil(clipPx->y + clipPx->h));
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, _w);
  y1 = std::min(y1, _h);
  // SDL reads an empty clip rectangle as "no clipping"; an empty mask must hide everything instead.
  if (x1 <= x0 || y1 <= y0) {
    _clipEmpty = true;
    return;
  }
  _clipEmpty = false;
  int want[4] = {x0, y0, x1 - x0, y1 - y0};
  if (_clipOn && std::equal(want, want + 4, _clip)) return;
  std::copy(want, want + 4, _clip);
  SDL_Rect r{want[0], want[1], want[2], want[3]};
  SDL_RenderSetClipRect(_r, &r);
  _clipOn = true;
}

void SdlRenderer::SetCovered(const Rect* coveredPx) {
  if (!coveredPx || coveredPx->w <= 0 || coveredPx->h <= 0) {
    _coveredOn = false;
    return;
  }
  // Whole pixels inside the rectangle only.
  _covered[0] = static_cast<int>(std::ceil(coveredPx->x));
  _covered[1] = static_cast<int>(std::ceil(coveredPx->y));
  _covered[2] = static_cast<int>(std::floor(coveredPx->x + coveredPx->w));
  _covered[3] = static_cast<int>(std::floor(coveredPx->y + coveredPx->h));
  _coveredOn = _covered[2] > _covered[0] && _covered[3] > _covered[1];
}

// ---- kept frames --------------------------------------------------------------------------

bool SdlRenderer::KeepFrame(uint64_t key) {
  if (!_inFrame || (!_surface && !_frame)) return false;
  ClearIfPending();
  Kept* k = nullptr;
  for (auto& e : _kept)
    if (e->key == key || (e->w != _w || e->h != _h)) k = e.get();
  if (!k && _kept.size() < 2) k = _kept.emplace_back(std::make_unique<Kept>()).get();
  if (!k)  // the one used longest ago makes room
    k = std::min_element(_kept.begin(), _kept.end(), [](auto& a, auto& b) { return a->lastUsed < b->lastUsed; })->get();
  if (k->w != _w || k->h != _h) {
    if (k->surface) SDL_FreeSurface(k->surface);
    if (k->tex) SDL_DestroyTexture(k->tex);
    k->surface = nullptr;
    k->tex = nullptr;
    k->w = _w;
    k->h = _h;
  }
  k->key = 0;
  if (_surface) {
    SDL_RenderFlush(_r);
    if (!k->surface) k->surface = SDL_CreateRGBSurfaceWithFormat(0, _w, _h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!k->surface) return false;
    for (int y = 0; y < _h; ++y)
      std::memcpy(static_cast<uint8_t*>(k->surface->pixels) + static_cast<size_t>(y) * k->surface->pitch,
                  static_cast<const uint8_t*>(_surface->pixels) + static_cast<size_t>(y) * _surface->pitch,
                  static_cast<size_t>(_w) * 4);
  } else {
    if (!k->tex)
      k->tex =
          SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, std::max(1, _w), std::max(1, _h));
    if (!k->tex || SDL_SetRenderTarget(_r, k->tex) != 0) return false;
    SDL_RenderSetClipRect(_r, nullptr);
    SDL_SetTextureBlendMode(_frame, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(_r, _frame, nullptr, nullptr);
    SDL_SetRenderTarget(_r, _frame);
    if (_clipOn) {
      SDL_Rect r{_clip[0], _clip[1], _clip[2], _clip[3]};
      SDL_RenderSetClipRect(_r, &r);
    }
  }
  k->key = key;
  k->lastUsed = _frameNo;
  return true;
}

bool SdlRenderer::DrawKeptFrame(uint64_t key) {
  if (!_inFrame || key == 0) return false;
  if (key == _lastFrameKey && _clearPending && _coverTop == 0 && _coverBottom == _h) {
    // The last frame is still in the target: start from it as it is.
    _clearPending = false;
    _coverTop = _h;
    return true;
  }
  Kept* k = nullptr;
  for (auto& e : _kept)
    if (e->key == key && e->w == _w && e->h == _h) k = e.get();
  if (!k) return false;
  if (_surface && k->surface) {
    SDL_RenderFlush(_r);
    for (int y = 0; y < _h; ++y)
      std::memcpy(static_cast<uint8_t*>(_surface->pixels) + static_cast<size_t>(y) * _surface->pitch,
                  static_cast<const uint8_t*>(k->surface->pixels) + static_cast<size_t>(y) * k->surface->pitch,
                  static_cast<size_t>(_w) * 4);
  } else if (k->tex) {
    SDL_RenderSetClipRect(_r, nullptr);
    SDL_SetTextureBlendMode(k->tex, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(_r, k->tex, nullptr, nullptr);
    if (_clipOn) {
      SDL_Rect r{_clip[0], _clip[1], _clip[2], _clip[3]};
      SDL_RenderSetClipRect(_r, &r);
    }
  } else {
    return false;
  }
  // The picture is a whole opaque frame: nothing is left to clear.
  _clearPending = false;
  _coverTop = _h;
  k->lastUsed = _frameNo;
  return true;
}

bool SdlRenderer::DrawKeptPart(uint64_t key, const Rect& part) {
  if (!_inFrame || key == 0) return false;
  Kept* k = nullptr;
  for (auto& e : _kept)
    if (e->key == key && e->w == _w && e->h == _h) k = e.get();
  if (!k) return false;
  int x0 = std::max(0, static_cast<int>(std::floor(part.x))), y0 = std::max(0, static_cast<int>(std::floor(part.y)));
  int x1 = std::min(_w, static_cast<int>(std::ceil(part.x + part.w)));
  int y1 = std::min(_h, static_cast<int>(std::ceil(part.y + part.h)));
  k->lastUsed = _frameNo;
  if (x1 <= x0 || y1 <= y0) return true;
  ClearIfPending();
  if (_surface && k->surface) {
    SDL_RenderFlush(_r);
    for (int y = y0; y < y1; ++y)
      std::memcpy(static_cast<uint8_t*>(_surface->pixels) + static_cast<size_t>(y) * _surface->pitch + x0 * 4,
                  static_cast<const uint8_t*>(k->surface->pixels) + static_cast<size_t>(y) * k->surface->pitch + x0 * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    return true;
  }
  if (!k->tex) return false;
  SDL_RenderSetClipRect(_r, nullptr);
  SDL_SetTextureBlendMode(k->tex, SDL_BLENDMODE_NONE);
  SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
  SDL_RenderCopy(_r, k->tex, &r, &r);
  if (_clipOn) {
    SDL_Rect c{_clip[0], _clip[1], _clip[2], _clip[3]};
    SDL_RenderSetClipRect(_r, &c);
  }
  return true;
}

// ---- pixman -------------------------------------------------------------------------------

pixman_image_t* SdlRenderer::PixmanTarget() {
  if (!_surface) return nullptr;
  if (!_pixTarget)
    _pixTarget = pixman_image_create_bits(PIXMAN_a8r8g8b8, _surface->w, _surface->h,
                                          static_cast<uint32_t*>(_surface->pixels), _surface->pitch);
  return _pixTarget;
}

int SdlRenderer::VisiblePieces(int x0, int y0, int x1, int y1, int out[4][4]) const {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, _w);
  y1 = std::min(y1, _h);
  if (_clipOn) {
    x0 = std::max(x0, _clip[0]);
    y0 = std::max(y0, _clip[1]);
    x1 = std::min(x1, _clip[0] + _clip[2]);
    y1 = std::min(y1, _clip[1] + _clip[3]);
  }
  if (x1 <= x0 || y1 <= y0) return 0;
  int cx0 = _covered[0], cy0 = _covered[1], cx1 = _covered[2], cy1 = _covered[3];
  if (!_coveredOn || cx1 <= x0 || cx0 >= x1 || cy1 <= y0 || cy0 >= y1) {
    out[0][0] = x0, out[0][1] = y0, out[0][2] = x1, out[0][3] = y1;
    return 1;
  }
  cx0 = std::max(cx0, x0);
  cy0 = std::max(cy0, y0);
  cx1 = std::min(cx1, x1);
  cy1 = std::min(cy1, y1);
  int n = 0;
  auto add = [&](int a, int b, int c, int d) {
    if (c > a && d > b) out[n][0] = a, out[n][1] = b, out[n][2] = c, out[n][3] = d, ++n;
  };
  add(x0, y0, x1, cy0);    // above
  add(x0, cy1, x1, y1);    // below
  add(x0, cy0, cx0, cy1);  // left
  add(cx1, cy0, x1, cy1);  // right
  return n;
}

void SdlRenderer::PixmanFill(int x0, int y0, int x1, int y1, SDL_Color c) {
  pixman_image_t* dst = PixmanTarget();
  if (!dst || c.a == 0) return;
  int pieces[4][4];
  int n = VisiblePieces(x0, y0, x1, y1, pieces);
  if (n == 0) return;
  SDL_RenderFlush(_r);
  auto pm = [&](Uint8 v) { return static_cast<uint16_t>((v * c.a + 127) / 255 * 257); };
  pixman_color_t col{pm(c.r), pm(c.g), pm(c.b), static_cast<uint16_t>(c.a * 257)};
  pixman_rectangle16_t rects[4];
  for (int i = 0; i < n; ++i)
    rects[i] = {static_cast<int16_t>(pieces[i][0]), static_cast<int16_t>(pieces[i][1]),
                static_cast<uint16_t>(pieces[i][2] - pieces[i][0]), static_cast<uint16_t>(pieces[i][3] - pieces[i][1])};
  pixman_image_fill_rectangles(c.a == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, dst, &col, n, rects);
}

SdlRenderer::PixSource* SdlRenderer::PixPicture(const std::shared_ptr<const ImageData>& img, SDL_Color tint) {
  if (!img || img->w <= 0 || img->h <= 0) return nullptr;
  uint32_t rgb = (uint32_t(tint.r) << 16) | (uint32_t(tint.g) << 8) | tint.b;
  bool coloured = rgb != 0xFFFFFFu;
  auto& slot = _pixSources[TintKey{img->id, rgb}];
  if (!slot) slot = std::make_unique<PixSource>();
  PixSource& ps = *slot;
  if (ps.image && ps.source.lock() == img && ps.version == img->version) {
    ps.lastUsed = _frameNo;
    return &ps;
  }
  size_t pixels = static_cast<size_t>(img->w) * img->h;
  if (coloured) {
    // Only colours that hold from one frame to the next are baked; a colour tween changes every frame.
    bool steady = ps.firstSeen != 0 && ps.firstSeen < _frameNo && ps.lastUsed + 1 >= _frameNo;
    if (ps.firstSeen == 0) ps.firstSeen = _frameNo;
    ps.lastUsed = _frameNo;
    if (!steady || (!ps.tinted && _pixTintPixels + pixels > kTintPixelBudget)) return nullptr;
  }
  // A picture that could not be read is not read again every frame (it stays undrawn, said once).
  const std::string badKey = "image:" + std::to_string(img->id);
  if (img->id != 0 && _reported.count(badKey)) return nullptr;
  if (!EnsurePixels(*img)) {
    if (!_reported.count(badKey))
      LogError("picture " + std::to_string(img->id) + " has no usable pixels (" + std::to_string(img->w) + " x " +
               std::to_string(img->h) + "); not drawn");
    _reported[badKey] = true;
    return nullptr;
  }
  if (ps.image) pixman_image_unref(ps.image);
  ps.image = nullptr;
  ps.px.resize(pixels);
  const uint8_t* p = img->rgba.data();
  bool opaque = true;
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    uint32_t a = p[3];
    uint32_t r = coloured ? (p[0] * tint.r + 127) / 255 : p[0];
    uint32_t g = coloured ? (p[1] * tint.g + 127) / 255 : p[1];
    uint32_t b = coloured ? (p[2] * tint.b + 127) / 255 : p[2];
    ps.px[i] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
    opaque = opaque && a == 255;
  }
  ps.opaque = opaque;
  if (coloured && !ps.tinted) _pixTintPixels += pixels;
  ps.tinted = coloured;
  ps.source = img;
  ps.version = img->version;
  ps.lastUsed = _frameNo;
  ReleasePixels(*img);  // the premultiplied copy is all it needs from now on
  ps.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, img->w, img->h, ps.px.data(), img->w * 4);
  return ps.image ? &ps : nullptr;
}

bool SdlRenderer::PixTriangles(const Vec2* pts, size_t count, SDL_Color col) {
  pixman_image_t* dst = PixmanTarget();
  if (!dst || !PixmanOn()) return false;
  if (col.a == 0 || count < 3) return true;
  auto& tris = _scratch->triangles;
  tris.clear();
  float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  auto fx = [](float v) { return pixman_double_to_fixed(static_cast<double>(v)); };
  for (size_t i = 0; i + 2 < count; i += 3) {
    pixman_triangle_t t;
    t.p1 = {fx(pts[i].x), fx(pts[i].y)};
    t.p2 = {fx(pts[i + 1].x), fx(pts[i + 1].y)};
    t.p3 = {fx(pts[i + 2].x), fx(pts[i + 2].y)};
    tris.push_back(t);
    for (size_t k = i; k < i + 3; ++k) {
      x0 = std::min(x0, pts[k].x);
      x1 = std::max(x1, pts[k].x);
      y0 = std::min(y0, pts[k].y);
      y1 = std::max(y1, pts[k].y);
    }
  }
  // Wholly outside the frame or the clip: nothing to do (pixman would still make its mask).
  int bx0 = std::max(static_cast<int>(std::floor(x0)), _clipOn ? _clip[0] : 0);
  int by0 = std::max(static_cast<int>(std::floor(y0)), _clipOn ? _clip[1] : 0);
  int bx1 = std::min(static_cast<int>(std::ceil(x1)) + 1, _clipOn ? _clip[0] + _clip[2] : _w);
  int by1 = std::min(static_cast<int>(std::ceil(y1)) + 1, _clipOn ? _clip[1] + _clip[3] : _h);
  if (bx1 <= bx0 || by1 <= by0) return true;
  SDL_RenderFlush(_r);
  auto pm = [&](Uint8 v) { return static_cast<uint16_t>((v * col.a + 127) / 255 * 257); };
  pixman_color_t sc{pm(col.r), pm(col.g), pm(col.b), static_cast<uint16_t>(col.a * 257)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&sc);
  pixman_region32_t clip;
  pixman_region32_init_rect(&clip, bx0, by0, static_cast<unsigned>(bx1 - bx0), static_cast<unsigned>(by1 - by0));
  pixman_image_set_clip_region32(dst, &clip);
  pixman_composite_triangles(PIXMAN_OP_OVER, solid, dst, PIXMAN_a8, 0, 0, 0, 0, static_cast<int>(tris.size()),
                             tris.data());
  pixman_image_set_clip_region32(dst, nullptr);
  pixman_region32_fini(&clip);
  pixman_image_unref(solid);
  return true;
}

void SdlRenderer::PixQuad(pixman_image_t* img, bool coverage, const Rect& region, const Vec2* c, SDL_Color col,
                          bool flipX, bool smooth, bool opaque) {
  pixman_image_t* dst = PixmanTarget();
  if (!dst || !img || col.a == 0) return;
  int iw = pixman_image_get_width(img), ih = pixman_image_get_height(img);
  int rx = static_cast<int>(std::lround(region.x)), ry = static_cast<int>(std::lround(region.y));
  int rw = static_cast<int>(std::lround(region.w)), rh = static_cast<int>(std::lround(region.h));
  rx = std::clamp(rx, 0, iw);
  ry = std::clamp(ry, 0, ih);
  rw = std::min(rw, iw - rx);
  rh = std::min(rh, ih - ry);
  if (rw <= 0 || rh <= 0) return;
  auto pm = [&](Uint8 v) { return static_cast<uint16_t>((v * col.a + 127) / 255 * 257); };
  // Coverage: the colour through the coverage. A picture: its own colours, at the tint's alpha.
  pixman_image_t* solid = nullptr;
  if (coverage) {
    pixman_color_t sc{pm(col.r), pm(col.g), pm(col.b), static_cast<uint16_t>(col.a * 257)};
    solid = pixman_image_create_solid_fill(&sc);
  } else if (col.a != 255) {
    pixman_color_t sc{0, 0, 0, static_cast<uint16_t>(col.a * 257)};
    solid = pixman_image_create_solid_fill(&sc);
  }
  // A picture in a colour not baked into it: what is under it fades by the picture's alpha, then the picture
  // times the colour is added (one pass with a coloured mask would fade each channel by the colour too).
  pixman_image_t* colour = nullptr;
  if (!coverage && (col.r != 255 || col.g != 255 || col.b != 255)) {
    if (!solid) {
      pixman_color_t sc{0, 0, 0, 0xFFFF};
      solid = pixman_image_create_solid_fill(&sc);
    }
    pixman_color_t cc{pm(col.r), pm(col.g), pm(col.b), static_cast<uint16_t>(col.a * 257)};
    colour = pixman_image_create_solid_fill(&cc);
    if (colour) pixman_image_set_component_alpha(colour, 1);
  }
  struct Unref {
    pixman_image_t*& img;
    ~Unref() {
      if (img) pixman_image_unref(img);
    }
  } unrefColour{colour};
  const bool upright = AxisAligned(c);
  // An opaque picture on an upright quad replaces what it covers; turned, the corners of its box stay.
  const pixman_op_t op = !coverage && opaque && col.a == 255 && upright ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  auto composite = [&](pixman_image_t* from, int X, int Y, int W, int H, int sx, int sy) {
    if (coverage) {
      pixman_image_composite32(op, solid, from, dst, 0, 0, sx, sy, X, Y, W, H);
    } else if (colour) {
      pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, from, solid, dst, sx, sy, 0, 0, X, Y, W, H);
      pixman_image_composite32(PIXMAN_OP_ADD, from, colour, dst, sx, sy, 0, 0, X, Y, W, H);
    } else {
      pixman_image_composite32(op, from, solid, dst, sx, sy, 0, 0, X, Y, W, H);
    }
  };
  int pieces[4][4];
  Vec2 q[4] = {c[0], c[1], c[2], c[3]};
  if (upright) {
    // The pixels SDL's copy fills: corner and size truncated.
    int x0 = static_cast<int>(c[0].x), y0 = static_cast<int>(c[0].y);
    int w = static_cast<int>(c[1].x - c[0].x), h = static_cast<int>(c[3].y - c[0].y);
    if (w <= 0 || h <= 0) {
      if (solid) pixman_image_unref(solid);
      return;
    }
    int n = VisiblePieces(x0, y0, x0 + w, y0 + h, pieces);
    if (n > 0) SDL_RenderFlush(_r);
    if (w == rw && h == rh && !flipX) {
      // A straight copy: pixman's fastest paths.
      for (int i = 0; i < n; ++i) {
        int X = pieces[i][0], Y = pieces[i][1];
        composite(img, X, Y, pieces[i][2] - X, pieces[i][3] - Y, rx + X - x0, ry + Y - y0);
      }
      if (solid) pixman_image_unref(solid);
      return;
    }
    float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0), fx1 = fx0 + w, fy1 = fy0 + h;
    q[0] = {fx0, fy0}, q[1] = {fx1, fy0}, q[2] = {fx1, fy1}, q[3] = {fx0, fy1};
    if (n == 0) {
      if (solid) pixman_image_unref(solid);
      return;
    }
  }
  // Destination pixel -> source pixel: the inverse of the quad's affine map of the region.
  Vec2 e1 = q[1] - q[0], e2 = q[3] - q[0];
  double det = static_cast<double>(e1.x) * e2.y - static_cast<double>(e1.y) * e2.x;
  if (std::fabs(det) < 1e-6) {
    if (solid) pixman_image_unref(solid);
    return;
  }
  double i00 = e2.y / det, i01 = -e2.x / det, i10 = -e1.y / det, i11 = e1.x / det;
  double su = rw, sv = rh;
  pixman_f_transform_t ft;
  // u = su * (i00 (x - q0x) + i01 (y - q0y)); mirrored: su - u. v likewise.
  double a = su * i00, b = su * i01, cc = -su * (i00 * q[0].x + i01 * q[0].y);
  if (flipX) {
    a = -a;
    b = -b;
    cc = su - cc;
  }
  double d = sv * i10, e = sv * i11, f = -sv * (i10 * q[0].x + i11 * q[0].y);
  ft.m[0][0] = a, ft.m[0][1] = b, ft.m[0][2] = cc;
  ft.m[1][0] = d, ft.m[1][1] = e, ft.m[1][2] = f;
  ft.m[2][0] = 0, ft.m[2][1] = 0, ft.m[2][2] = 1;
  pixman_transform_t t;
  if (!pixman_transform_from_pixman_f_transform(&t, &ft)) {
    if (solid) pixman_image_unref(solid);
    return;
  }
  int n = 0;
  if (upright) {
    n = VisiblePieces(static_cast<int>(q[0].x), static_cast<int>(q[0].y), static_cast<int>(q[2].x),
                      static_cast<int>(q[2].y), pieces);
  } else {
    float x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
      x0 = std::min(x0, c[i].x);
      x1 = std::max(x1, c[i].x);
      y0 = std::min(y0, c[i].y);
      y1 = std::max(y1, c[i].y);
    }
    n = VisiblePieces(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                      static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1)), pieces);
  }
  if (n > 0) {
    SDL_RenderFlush(_r);
    // Sampling stops at the region's edge, as it does for a sprite cut from a sheet.
    pixman_format_code_t fmt = coverage ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
    int bpp = coverage ? 1 : 4;
    auto* base = reinterpret_cast<uint8_t*>(pixman_image_get_data(img));
    int stride = pixman_image_get_stride(img);
    pixman_image_t* sub = pixman_image_create_bits(
        fmt, rw, rh, reinterpret_cast<uint32_t*>(base + static_cast<size_t>(ry) * stride + rx * bpp), stride);
    if (sub) {
      pixman_image_set_transform(sub, &t);
      // Upright copies are smooth within the region and stop at its edge as SDL's do; turned ones are
      // sampled nearest, as SDL turns them.
      pixman_image_set_filter(sub, upright && smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(sub, upright ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
      for (int i = 0; i < n; ++i) {
        int X = pieces[i][0], Y = pieces[i][1];
        composite(sub, X, Y, pieces[i][2] - X, pieces[i][3] - Y, X, Y);
      }
      pixman_image_unref(sub);
    }
  }
  if (solid) pixman_image_unref(solid);
}

bool SdlRenderer::PixNine(pixman_image_t* img, bool coverage, const float* sx, const float* sy, const float* fu,
                          const float* fv, const Vec2* c, SDL_Color col, bool flipX, const Color* solidCentre) {
  // Turned cells sampled apart could part along their shared edges: those stay one piece of geometry.
  const bool upright = AxisAligned(c);
  if (!upright) return false;
  if (col.a == 0) return true;
  auto du = [&](int i) { return flipX ? 1 - fu[i] : fu[i]; };
  float W = c[1].x - c[0].x, H = c[3].y - c[0].y;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      Rect s{std::round(sx[i]), std::round(sy[j]), 0, 0};
      s.w = std::round(sx[i + 1]) - s.x;
      s.h = std::round(sy[j + 1]) - s.y;
      if (s.w <= 0 || s.h <= 0) continue;
      Vec2 q[4];
      {
        // Cell edges on whole pixels, shared by neighbours: separate rounding would leave hairline gaps.
        float a = du(i), b = du(i + 1);
        if (a > b) std::swap(a, b);
        float x0 = std::round(c[0].x + a * W), x1 = std::round(c[0].x + b * W);
        float y0 = std::round(c[0].y + fv[j] * H), y1 = std::round(c[0].y + fv[j + 1] * H);
        if (x1 <= x0 || y1 <= y0) continue;
        if (solidCentre && i == 1 && j == 1) {
          PixmanFill(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1),
                     ToSdl(*solidCentre));
          continue;
        }
        q[0] = {x0, y0}, q[1] = {x1, y0}, q[2] = {x1, y1}, q[3] = {x0, y1};
      }
      PixQuad(img, coverage, s, q, col, flipX, true, false);
    }
  return true;
}

// ---- tinted copies ------------------------------------------------------------------------

SDL_Texture* SdlRenderer::Tinted(uint64_t source, Color tint, int w, int h,
                                 const std::function<void(SDL_Color, uint32_t*)>& fill) {
  if (!_software || source == 0) return nullptr;
  SDL_Color c = ToSdl(tint);
  if (c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) return nullptr;  // nothing to multiply
  TintKey key{source, (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a};
  TintTex& t = _tints[key];
  if (t.tex) {
    t.lastUsed = _frameNo;
    return t.tex;
  }
  // Only colours that hold from one frame to the next are baked; a fade changes every frame.
  bool steady = t.seen && t.firstSeen < _frameNo && t.lastUsed + 1 >= _frameNo;
  if (!t.seen) {
    t.seen = true;
    t.firstSeen = _frameNo;
  }
  t.lastUsed = _frameNo;
  size_t pixels = static_cast<size_t>(w) * h;
  if (!steady || _tintPixels + pixels > kTintPixelBudget) return nullptr;
  std::vector<uint32_t> px(pixels);
  fill(c, px.data());
  SDL_Texture* tex = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!tex) return nullptr;
  SDL_UpdateTexture(tex, nullptr, px.data(), w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  t.tex = tex;
  t.pixels = pixels;
  _tintPixels += pixels;
  return tex;
}

// ---- textures onto quads ------------------------------------------------------------------

void SdlRenderer::DrawTexQuad(SDL_Texture* tex, int texW, int texH, const Rect& src, const Vec2* c, Color tint,
                              bool flipX) {
  SDL_Color col = ToSdl(tint);
  if (col.a == 0) return;
  if (AxisAligned(c)) {
    SDL_Rect s{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
               static_cast<int>(std::lround(src.w)), static_cast<int>(std::lround(src.h))};
    if (s.w <= 0 || s.h <= 0) return;
    SDL_FRect d{c[0].x, c[0].y, c[1].x - c[0].x, c[3].y - c[0].y};
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    if (ClippedStretch(tex, s, d, flipX)) return;
    if (flipX) SDL_RenderCopyExF(_r, tex, &s, &d, 0.0, nullptr, SDL_FLIP_HORIZONTAL);
    else SDL_RenderCopyF(_r, tex, &s, &d);
    return;
  }
  // A turned rectangle is a rotated copy: far cheaper than textured triangles in software.
  Vec2 e1 = c[1] - c[0], e2 = c[3] - c[0];
  float W = e1.Length(), H = e2.Length();
  bool rect = W > 0.01f && H > 0.01f && std::fabs(e1.x * e2.x + e1.y * e2.y) < 1e-3f * W * H &&
              (c[2] - (c[1] + e2)).Length() < 0.05f && e1.x * e2.y - e1.y * e2.x > 0;
  if (rect) {
    SDL_Rect s{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
               static_cast<int>(std::lround(src.w)), static_cast<int>(std::lround(src.h))};
    if (s.w <= 0 || s.h <= 0) return;
    Vec2 m = (c[0] + c[2]) * 0.5f;
    SDL_FRect d{m.x - W * 0.5f, m.y - H * 0.5f, W, H};
    double angle = std::atan2(e1.y, e1.x) * 180.0 / 3.14159265358979;
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    // Smooth rotation in software costs four times as much; the picture is redrawn every frame anyway.
    if (_software) SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_RenderCopyExF(_r, tex, &s, &d, angle, nullptr, flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    if (_software) {
      SDL_RenderFlush(_r);  // the scale mode is read when the copy runs
      SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    }
    return;
  }
  // Geometry carries the tint in its vertex colours.
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  float u0 = src.x / texW, u1 = (src.x + src.w) / texW, v0 = src.y / texH, v1 = (src.y + src.h) / texH;
  if (flipX) std::swap(u0, u1);
  SDL_Vertex v[4] = {{{c[0].x, c[0].y}, col, {u0, v0}},
                     {{c[1].x, c[1].y}, col, {u1, v0}},
                     {{c[2].x, c[2].y}, col, {u1, v1}},
                     {{c[3].x, c[3].y}, col, {u0, v1}}};
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(_r, tex, v, 4, idx, 6);
}

bool SdlRenderer::ClippedStretch(SDL_Texture* tex, const SDL_Rect& s, const SDL_FRect& d, bool flipX) {
  if (!_software || !_clipOn) return false;
  // SDL's software copy cuts the source of a stretched copy the clip cuts short in whole pixels: a thin
  // source stretched long (a nine-slice edge) loses the cut part altogether. The visible part is cut here,
  // from the source pixels that cover it, and copied with no clip.
  int dw = static_cast<int>(d.w), dh = static_cast<int>(d.h);
  if (dw <= 0 || dh <= 0 || (dw == s.w && dh == s.h)) return false;
  int x0 = static_cast<int>(d.x), y0 = static_cast<int>(d.y);
  int vx0 = std::max(x0, _clip[0]), vy0 = std::max(y0, _clip[1]);
  int vx1 = std::min(x0 + dw, _clip[0] + _clip[2]), vy1 = std::min(y0 + dh, _clip[1] + _clip[3]);
  if (vx0 == x0 && vy0 == y0 && vx1 == x0 + dw && vy1 == y0 + dh) return false;  // wholly inside
  if (vx1 <= vx0 || vy1 <= vy0) return true;                                     // wholly outside
  // Source pixels [from, to) along one axis for destination offsets [a, b) of `len`.
  auto cut = [](int a, int b, int len, int srcLen, int& from, int& to) {
    from = static_cast<int>(std::floor(static_cast<double>(a) * srcLen / len));
    to = std::max(from + 1, static_cast<int>(std::ceil(static_cast<double>(b) * srcLen / len)));
    to = std::min(to, srcLen);
    from = std::min(from, to - 1);
  };
  int fx, tx, fy, ty;
  if (flipX) cut(x0 + dw - vx1, x0 + dw - vx0, dw, s.w, fx, tx);
  else cut(vx0 - x0, vx1 - x0, dw, s.w, fx, tx);
  cut(vy0 - y0, vy1 - y0, dh, s.h, fy, ty);
  SDL_Rect part{s.x + fx, s.y + fy, tx - fx, ty - fy};
  SDL_Rect to{vx0, vy0, vx1 - vx0, vy1 - vy0};
  SDL_RenderSetClipRect(_r, nullptr);
  SDL_RenderCopyEx(_r, tex, &part, &to, 0.0, nullptr, flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  SDL_Rect c{_clip[0], _clip[1], _clip[2], _clip[3]};
  SDL_RenderSetClipRect(_r, &c);
  return true;
}

void SdlRenderer::DrawNine(SDL_Texture* tex, int texW, int texH, const float* sx, const float* sy, const float* fu,
                           const float* fv, const Vec2* c, Color tint, bool flipX, const Color* solidCentre) {
  SDL_Color col = ToSdl(tint);
  if (col.a == 0) return;
  SDL_Color centre = solidCentre ? ToSdl(*solidCentre) : col;
  // Mirrored, source column i lands on the destination column counted from the right.
  auto du = [&](int i) { return flipX ? 1 - fu[i] : fu[i]; };
  if (AxisAligned(c)) {
    float W = c[1].x - c[0].x, H = c[3].y - c[0].y;
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        SDL_Rect s{static_cast<int>(std::lround(sx[i])), static_cast<int>(std::lround(sy[j])), 0, 0};
        s.w = static_cast<int>(std::lround(sx[i + 1])) - s.x;
        s.h = static_cast<int>(std::lround(sy[j + 1])) - s.y;
        // Cell edges on whole pixels, shared by neighbours: separate rounding would leave hairline gaps.
        float a = du(i), b = du(i + 1);
        if (a > b) std::swap(a, b);
        float x0 = std::round(c[0].x + a * W), x1 = std::round(c[0].x + b * W);
        float y0 = std::round(c[0].y + fv[j] * H), y1 = std::round(c[0].y + fv[j + 1] * H);
        SDL_FRect d{x0, y0, x1 - x0, y1 - y0};
        if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) continue;
        if (solidCentre && i == 1 && j == 1) {
          if (PixmanOn()) {
            int x = static_cast<int>(d.x), y = static_cast<int>(d.y);
            PixmanFill(x, y, x + std::max(static_cast<int>(d.w), 1), y + std::max(static_cast<int>(d.h), 1), centre);
            continue;
          }
          SDL_SetRenderDrawBlendMode(_r, centre.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
          SDL_SetRenderDrawColor(_r, centre.r, centre.g, centre.b, centre.a);
          SDL_RenderFillRectF(_r, &d);
          SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_BLEND);
          continue;
        }
        if (ClippedStretch(tex, s, d, flipX)) continue;
        if (flipX) SDL_RenderCopyExF(_r, tex, &s, &d, 0.0, nullptr, SDL_FLIP_HORIZONTAL);
        else SDL_RenderCopyF(_r, tex, &s, &d);
      }
    }
    return;
  }
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  auto& verts = _scratch->vertices;
  auto& idx = _scratch->indices;
  verts.clear();
  idx.clear();
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      Vec2 p = At(c, du(i), fv[j]);
      verts.push_back({{p.x, p.y}, col, {sx[i] / texW, sy[j] / texH}});
    }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (sx[i + 1] - sx[i] <= 0 || sy[j + 1] - sy[j] <= 0 || fu[i + 1] - fu[i] <= 0 || fv[j + 1] - fv[j] <= 0)
        continue;
      int a = j * 4 + i, b = a + 1, cc = a + 5, d = a + 4;
      idx.insert(idx.end(), {a, b, cc, a, cc, d});
    }
  if (!idx.empty())
    SDL_RenderGeometry(_r, tex, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
}

// ---- shapes -------------------------------------------------------------------------------

const SdlRenderer::ShapeTex* SdlRenderer::Shape(int texW, int texH, float radius, float outline, bool ellipse) {
  int rq = static_cast<int>(std::lround(radius * 4)), oq = static_cast<int>(std::lround(outline * 4));
  std::string key = std::to_string(texW) + "x" + std::to_string(texH) + (ellipse ? "e" : "r") + std::to_string(rq) +
                    "o" + std::to_string(oq);
  auto it = _shapes.find(key);
  if (it != _shapes.end()) {
    it->second->lastUsed = _frameNo;
    return it->second.get();
  }
  // White with the shape's coverage in alpha (signed distance at pixel centres, one pixel of smoothing).
  std::vector<uint32_t> px(static_cast<size_t>(texW) * texH);
  const float hx = texW * 0.5f, hy = texH * 0.5f, r = rq / 4.0f, o = oq / 4.0f;
  auto cover = [](float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); };
  auto at = [&](float pxc, float py) {
    float d;
    if (ellipse) {
      float ax = hx * hx, ay = hy * hy;
      float g = pxc * pxc / ax + py * py / ay - 1;
      float grad = 2 * std::sqrt(pxc * pxc / (ax * ax) + py * py / (ay * ay));
      d = grad > 1e-6f ? g / grad : -hx;
    } else {
      float qx = std::fabs(pxc) - (hx - r), qy = std::fabs(py) - (hy - r);
      float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
    }
    float a = o > 0 ? cover(d) - cover(d + o) : cover(d);
    return (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
  };
  // The shape is symmetric about both axes; a filled one is convex, so along a row its coverage only grows
  // towards the middle: once a pixel is fully covered so is the rest of the row up to its mirror (a large
  // panel or disc bakes in a fraction of the time).
  const bool convex = o <= 0;
  for (int y = 0; y < (texH + 1) / 2; ++y) {
    float py = y + 0.5f - hy;
    uint32_t* row = px.data() + static_cast<size_t>(y) * texW;
    for (int x = 0; x < (texW + 1) / 2; ++x) {
      uint32_t v = at(x + 0.5f - hx, py);
      row[x] = row[texW - 1 - x] = v;
      if (convex && (v >> 24) == 255) {
        std::fill(row + x, row + texW - x, v);
        break;
      }
    }
    if (texH - 1 - y != y) std::copy(row, row + texW, px.data() + static_cast<size_t>(texH - 1 - y) * texW);
  }
  SDL_Texture* tex = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, texW, texH);
  if (!tex) {
    LogError(std::string("cannot make a shape texture: ") + SDL_GetError());
    return nullptr;
  }
  SDL_UpdateTexture(tex, nullptr, px.data(), texW * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto e = std::make_unique<ShapeTex>();
  e->tex = tex;
  e->w = texW;
  e->h = texH;
  e->lastUsed = _frameNo;
  e->tintId = (1ull << 63) | ++_shapeSerial;  // apart from picture ids
  if (_surface) e->mask.From(px.data(), texW, texH, texW);
  if (_software) {
    e->cover.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) e->cover[i] = static_cast<uint8_t>(px[i] >> 24);
  }
  return _shapes.emplace(key, std::move(e)).first->second.get();
}

void SdlRenderer::DrawShape(const ShapeDraw& d) {
  if (_clipEmpty) return;
  const Vec2* c = d.quad.corner;
  SDL_Color col = ToSdl(d.quad.color);
  if (col.a == 0) return;
  // An opaque plain band (a solid panel across the screen) replaces the clear under it.
  bool band = col.a == 255 && d.kind == ShapeKind::Rect && d.outlinePx <= 0 && TakeOpaqueBand(c);
  if (!band) ClearIfPending();
  float W = EdgeLen(c[0], c[1]), H = EdgeLen(c[0], c[3]);
  if (W < 0.01f || H < 0.01f) return;
  float half = std::min(W, H) * 0.5f;
  float radius = d.kind == ShapeKind::RoundedRect ? std::clamp(d.radiusPx, 0.0f, half) : 0.0f;
  float outline = std::max(0.0f, d.outlinePx);
  if (outline >= half) outline = 0;  // the ring fills the whole shape
  bool ellipse = false;
  if (d.kind == ShapeKind::Circle) {
    if (std::fabs(W - H) < 1.0f) radius = half;  // a circle is a fully rounded square and takes the same path
    else ellipse = true;
  }

  if (!ellipse && radius < 0.125f && outline <= 0) {
    if (AxisAligned(c)) {
      SDL_FRect r{c[0].x, c[0].y, c[1].x - c[0].x, c[3].y - c[0].y};
      if (PixmanOn() && (col.a < 255 || _coveredOn)) {
        // The pixels SDL would fill: corner and size truncated, at least one pixel.
        int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
        PixmanFill(x0, y0, x0 + std::max(static_cast<int>(r.w), 1), y0 + std::max(static_cast<int>(r.h), 1), col);
        return;
      }
      SDL_SetRenderDrawBlendMode(_r, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(_r, col.r, col.g, col.b, col.a);
      SDL_RenderFillRectF(_r, &r);
      SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_BLEND);
    } else {
      const Vec2 two[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
      if (PixTriangles(two, 6, col)) return;
      SDL_Vertex v[4];
      for (int i = 0; i < 4; ++i) v[i] = {{c[i].x, c[i].y}, col, {0, 0}};
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(_r, nullptr, v, 4, idx, 6);
    }
    return;
  }

  // Software blending with a colour multiply is slow: a steady colour gets its own copy of the bake.
  auto tinted = [&](const ShapeTex* s, Color& tint) {
    SDL_Texture* t = Tinted(s->tintId, tint, s->w, s->h, [s](SDL_Color tc, uint32_t* out) {
      uint32_t rgb = (uint32_t(tc.r) << 16) | (uint32_t(tc.g) << 8) | tc.b;
      for (size_t i = 0; i < s->cover.size(); ++i) out[i] = (uint32_t((s->cover[i] * tc.a + 127) / 255) << 24) | rgb;
    });
    if (!t) return s->tex;
    tint = Color::White();
    return t;
  };
  const bool pix = PixmanOn();
  if (ellipse) {
    int tw = std::max(1, static_cast<int>(std::lround(W))), th = std::max(1, static_cast<int>(std::lround(H)));
    if (const ShapeTex* s = Shape(tw, th, 0, outline, true)) {
      if (pix && s->mask.image) {
        PixQuad(s->mask.image, true, Rect{0, 0, float(tw), float(th)}, c, col, false, true, false);
        return;
      }
      Color tint = d.quad.color;
      SDL_Texture* tex = tinted(s, tint);
      DrawTexQuad(tex, s->w, s->h, Rect{0, 0, float(tw), float(th)}, c, tint, false);
    }
    return;
  }
  // A small upright shape is baked whole at its size on whole pixels: one copy instead of nine cells,
  // which in software costs more in per-copy set-up than in pixels (answer cells, pills).
  if (AxisAligned(c)) {
    float x0 = std::round(c[0].x), y0 = std::round(c[0].y), x1 = std::round(c[1].x), y1 = std::round(c[3].y);
    int tw = static_cast<int>(x1 - x0), th = static_cast<int>(y1 - y0);
    if (tw > 0 && th > 0 && tw * th <= kWholeShapePixels) {
      if (const ShapeTex* s = Shape(tw, th, radius, outline, false)) {
        Vec2 q[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (pix && s->mask.image) {
          PixQuad(s->mask.image, true, Rect{0, 0, float(tw), float(th)}, q, col, false, false, false);
          return;
        }
        Color tint = d.quad.color;
        SDL_Texture* tex = tinted(s, tint);
        DrawTexQuad(tex, s->w, s->h, Rect{0, 0, float(tw), float(th)}, q, tint, false);
      }
      return;
    }
  }
  // Rounded corners and outlines: a small baked piece, nine-sliced over the quad. An axis too short
  // to hold two borders is baked at its full length instead.
  int border = static_cast<int>(std::ceil(std::max(radius, outline))) + 1;
  float sx[4], sy[4], fu[4], fv[4];
  auto axis = [&](float len, float* s, float* f) {
    int full = 2 * border + 2;
    if (len <= full) {
      int n = std::max(1, static_cast<int>(std::lround(len)));
      s[0] = s[1] = 0;
      s[2] = s[3] = static_cast<float>(n);
      f[0] = f[1] = 0;
      f[2] = f[3] = 1;
      return n;
    }
    s[0] = 0;
    s[1] = static_cast<float>(border);
    s[2] = static_cast<float>(border + 2);
    s[3] = static_cast<float>(full);
    f[0] = 0;
    f[1] = border / len;
    f[2] = 1 - border / len;
    f[3] = 1;
    return full;
  };
  int tw = axis(W, sx, fu), th = axis(H, sy, fv);
  const ShapeTex* s = Shape(tw, th, radius, outline, false);
  if (!s) return;
  bool sliced = fu[1] > 0 && fv[1] > 0;
  if (pix && s->mask.image &&
      PixNine(s->mask.image, true, sx, sy, fu, fv, c, col, false, sliced && outline <= 0 ? &d.quad.color : nullptr))
    return;
  if (pix && W * H <= kTurnedShapePixels) {
    // A turned rounded shape: baked whole and composited turned, as a turned picture is. Large sizes are baked
    // in steps of about a sixteenth and scaled, so a shape that grows in an animation reuses a few bakes.
    auto step = [](float len) {
      int n = std::max(1, static_cast<int>(std::lround(len)));
      int q = std::max(16, n / 16 / 16 * 16);  // about one sixteenth, in whole steps of 16
      return n > 256 ? (n + q - 1) / q * q : n;
    };
    int bw = step(W), bh = step(H);
    float k = std::min(bw / W, bh / H);
    if (const ShapeTex* whole = Shape(bw, bh, radius * k, outline * k, false); whole && whole->mask.image) {
      PixQuad(whole->mask.image, true, Rect{0, 0, float(bw), float(bh)}, c, col, false, false, false);
      return;
    }
  }
  Color tint = d.quad.color;
  SDL_Texture* tex = tinted(s, tint);
  DrawNine(tex, s->w, s->h, sx, sy, fu, fv, c, tint, false, sliced && outline <= 0 ? &d.quad.color : nullptr);
}

// ---- sprites ------------------------------------------------------------------------------

SDL_Texture* SdlRenderer::ImageTexture(const std::shared_ptr<const ImageData>& img) {
  if (!img) return nullptr;
  auto it = _images.find(img->id);
  // Ids are meant to be unique, but an image made by hand may keep id 0: check it is the same one.
  if (it != _images.end()) {
    ImageTex& e = *it->second;
    if (e.raw == img.get() && !e.source.expired()) {
      e.lastUsed = _frameNo;
      if (e.version == img->version) return e.tex;
      // Pixels changed in place (video): the same texture takes them, and tinted copies are stale.
      if (e.w == img->w && e.h == img->h && img->rgba.size() >= static_cast<size_t>(img->w) * img->h * 4) {
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(e.tex, nullptr, &px, &pitch) == 0) {
          SDL_ConvertPixels(img->w, img->h, SDL_PIXELFORMAT_RGBA32, img->rgba.data(), img->w * 4,
                            SDL_PIXELFORMAT_ARGB8888, px, pitch);
          SDL_UnlockTexture(e.tex);
          e.version = img->version;
          for (auto t = _tints.begin(); t != _tints.end();) {
            if (t->first.source == img->id) {
              if (t->second.tex) SDL_DestroyTexture(t->second.tex);
              _tintPixels -= t->second.pixels;
              t = _tints.erase(t);
            } else {
              ++t;
            }
          }
          return e.tex;
        }
      }
    }
    SDL_DestroyTexture(it->second->tex);
    _images.erase(it);
  }
  std::string badKey = "image:" + std::to_string(img->id);
  // A picture that could not be read is not read again every frame (it stays undrawn, said once).
  if (img->id != 0 && _reported.count(badKey)) return nullptr;
  if (img->w <= 0 || img->h <= 0 || !EnsurePixels(*img)) {
    const std::string& key = badKey;
    if (!_reported[key])
      LogError("picture " + std::to_string(img->id) + " has no usable pixels (" + std::to_string(img->w) + " x " +
               std::to_string(img->h) + ", " + std::to_string(img->rgba.size()) + " bytes); not drawn");
    _reported[key] = true;
    return nullptr;
  }
  // Pictures that change in place stream into the texture; the rest upload once.
  SDL_Texture* tex =
      SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888,
                        img->version ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, img->w, img->h);
  if (!tex) {
    LogError(std::string("cannot upload a picture: ") + SDL_GetError());
    return nullptr;
  }
  // Converted once to the target's own layout, so copies take SDL's direct paths.
  std::vector<uint32_t> argb(static_cast<size_t>(img->w) * img->h);
  SDL_ConvertPixels(img->w, img->h, SDL_PIXELFORMAT_RGBA32, img->rgba.data(), img->w * 4, SDL_PIXELFORMAT_ARGB8888,
                    argb.data(), img->w * 4);
  SDL_UpdateTexture(tex, nullptr, argb.data(), img->w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  auto e = std::make_unique<ImageTex>();
  e->source = img;
  e->raw = img.get();
  e->tex = tex;
  e->w = img->w;
  e->h = img->h;
  e->version = img->version;
  e->lastUsed = _frameNo;
  e->opaque = true;
  for (size_t i = 3; i < img->rgba.size(); i += 4)
    if (img->rgba[i] != 255) {
      e->opaque = false;
      break;
    }
  SDL_Texture* out = e->tex;
  _images[img->id] = std::move(e);
  // Uploaded: a picture read from a file gives its pixels back (they are read again if asked for).
  ReleasePixels(*img);
  return out;
}

void SdlRenderer::DrawSprite(const SpriteDraw& d) {
  if (_clipEmpty || !d.sprite || !d.sprite->image) return;
  const Sprite& sp = *d.sprite;
  const Vec2* c = d.quad.corner;
  SDL_Color col = ToSdl(d.quad.color);
  // Border order in the sprite: left, bottom, right, top (pixels of the picture). Borders wider than the
  // quad shrink together, as nine-slices do.
  auto nine = [&](const Rect& region, float* sx, float* sy, float* fu, float* fv) {
    float bl = sp.border[0], bb = sp.border[1], br = sp.border[2], bt = sp.border[3];
    float W = EdgeLen(c[0], c[1]), H = EdgeLen(c[0], c[3]);
    if (W < 0.01f || H < 0.01f) return false;
    float ppu = d.pixelsPerUnit > 0 ? d.pixelsPerUnit : 1;
    float kx = (bl + br) * ppu > W ? W / ((bl + br) * ppu) : 1;
    float ky = (bt + bb) * ppu > H ? H / ((bt + bb) * ppu) : 1;
    const float s4[4] = {region.x, region.x + bl, region.x + region.w - br, region.x + region.w};
    const float t4[4] = {region.y, region.y + bt, region.y + region.h - bb, region.y + region.h};
    const float u4[4] = {0, bl * ppu * kx / W, 1 - br * ppu * kx / W, 1};
    const float v4[4] = {0, bt * ppu * ky / H, 1 - bb * ppu * ky / H, 1};
    std::copy(s4, s4 + 4, sx);
    std::copy(t4, t4 + 4, sy);
    std::copy(u4, u4 + 4, fu);
    std::copy(v4, v4 + 4, fv);
    return true;
  };
  if (PixmanOn() && col.a > 0) {
    // Offscreen: the picture premultiplied (a steady colour baked in) composited by pixman, scaled,
    // nine-sliced or turned, without SDL's per-pixel blending.
    PixSource* ps = PixPicture(sp.image, col);
    SDL_Color pass{255, 255, 255, col.a};  // the colour is in the copy
    if (!ps) {
      ps = PixPicture(sp.image, SDL_Color{255, 255, 255, 255});
      pass = col;  // a new colour goes in as it is composited
    }
    if (ps) {
      const ImageData& img = *sp.image;
      Rect region = sp.region;
      if (region.w <= 0 || region.h <= 0) region = {0, 0, float(img.w), float(img.h)};
      bool opaque = ps->opaque && col.a == 255;
      if (!sp.HasBorder()) {
        // Rows an opaque picture overwrites whole need no clear first (the usual baked background).
        if (!(opaque && !d.flipX && TakeOpaqueBand(c))) ClearIfPending();
        PixQuad(ps->image, false, region, c, pass, d.flipX, true, opaque);
        return;
      }
      float sx[4], sy[4], fu[4], fv[4];
      if (!nine(region, sx, sy, fu, fv)) return;
      ClearIfPending();
      if (PixNine(ps->image, false, sx, sy, fu, fv, c, pass, d.flipX, nullptr)) return;
    }
  }
  SDL_Texture* tex = ImageTexture(sp.image);
  if (!tex) return;
  const ImageTex& it = *_images[sp.image->id];
  Rect region = sp.region;
  if (region.w <= 0 || region.h <= 0) region = {0, 0, float(it.w), float(it.h)};
  bool opaque = it.opaque && col.a == 255;
  // Rows an opaque picture overwrites whole need no clear first (the usual baked background).
  if (!(opaque && !sp.HasBorder() && !d.flipX && TakeOpaqueBand(c))) ClearIfPending();
  // A steady tint (a background in its country's colour) is baked into a copy, as for shapes.
  Color tint = d.quad.color;
  const ImageData* img = sp.image.get();
  if (SDL_Texture* t = Tinted(img->id, tint, it.w, it.h, [img](SDL_Color tc, uint32_t* out) {
        size_t n = static_cast<size_t>(img->w) * img->h;
        if (!EnsurePixels(*img)) {
          std::fill(out, out + n, 0u);
          return;
        }
        const uint8_t* p = img->rgba.data();
        for (size_t i = 0; i < n; ++i, p += 4)
          out[i] = (uint32_t((p[3] * tc.a + 127) / 255) << 24) | (uint32_t((p[0] * tc.r + 127) / 255) << 16) |
                   (uint32_t((p[1] * tc.g + 127) / 255) << 8) | uint32_t((p[2] * tc.b + 127) / 255);
        ReleasePixels(*img);
      })) {
    tex = t;
    tint = Color::White();
  }
  // Opaque pictures drawn without transparency are plain copies (the common full-screen background).
  SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (!sp.HasBorder()) {
    DrawTexQuad(tex, it.w, it.h, region, c, tint, d.flipX);
    return;
  }
  float sx[4], sy[4], fu[4], fv[4];
  if (!nine(region, sx, sy, fu, fv)) return;
  DrawNine(tex, it.w, it.h, sx, sy, fu, fv, c, tint, d.flipX, nullptr);
}

// ---- triangles ----------------------------------------------------------------------------

void SdlRenderer::DrawTriangles(const TrianglesDraw& d) {
  if (_clipEmpty) return;
  ClearIfPending();
  size_t n = d.vertices.size() - d.vertices.size() % 3;
  if (n == 0) return;
  if (PixmanOn() && PixTriangleList(d, n)) return;
  SDL_Texture* tex = nullptr;
  Rect region;
  int tw = 1, th = 1;
  if (d.sprite && d.sprite->image) {
    tex = ImageTexture(d.sprite->image);
    if (tex) {
      const ImageTex& it = *_images[d.sprite->image->id];
      tw = it.w;
      th = it.h;
      region = d.sprite->region;
      if (region.w <= 0 || region.h <= 0) region = {0, 0, float(tw), float(th)};
      SDL_SetTextureColorMod(tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(tex, 255);
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    }
  }
  auto& verts = _scratch->vertices;
  verts.resize(n);
  bool opaque = true;
  for (size_t i = 0; i < n; ++i) {
    const Vertex& v = d.vertices[i];
    SDL_FPoint uv{0, 0};
    if (tex) uv = {(region.x + v.uv.x * region.w) / tw, (region.y + v.uv.y * region.h) / th};
    verts[i] = {{v.pos.x, v.pos.y}, ToSdl(v.color), uv};
    opaque = opaque && verts[i].color.a == 255;
  }
  // Opaque plain triangles need no blending (a solid trace line fills several times faster).
  SDL_SetRenderDrawBlendMode(_r, !tex && opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(_r, tex, verts.data(), static_cast<int>(n), nullptr, 0);
  SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::PixTriangleList(const TrianglesDraw& d, size_t n) {
  const auto& v = d.vertices;
  auto sameColour = [&](size_t a, size_t b) {
    const Color &p = v[a].color, &q = v[b].color;
    return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
  };
  if (d.sprite && d.sprite->image) {
    // Textured: only quads as two triangles (tl, tr, br, tl, br, bl; uv 0..1) in one colour each, the
    // particles' shape, each a picture copied onto its quad.
    if (n % 6 != 0) return false;
    auto at = [&](size_t i, float u, float w) {
      return std::fabs(v[i].uv.x - u) < 1e-4f && std::fabs(v[i].uv.y - w) < 1e-4f;
    };
    for (size_t i = 0; i < n; i += 6) {
      bool quad = at(i, 0, 0) && at(i + 1, 1, 0) && at(i + 2, 1, 1) && at(i + 3, 0, 0) && at(i + 4, 1, 1) &&
                  at(i + 5, 0, 1) && (v[i].pos - v[i + 3].pos).Length() < 1e-3f &&
                  (v[i + 2].pos - v[i + 4].pos).Length() < 1e-3f;
      for (size_t k = i + 1; quad && k < i + 6; ++k) quad = sameColour(i, k);
      if (!quad) return false;
    }
    const Sprite& sp = *d.sprite;
    for (size_t i = 0; i < n; i += 6) {
      SDL_Color col = ToSdl(v[i].color);
      if (col.a == 0) continue;
      Vec2 c[4] = {v[i].pos, v[i + 1].pos, v[i + 2].pos, v[i + 5].pos};
      PixSource* ps = PixPicture(sp.image, SDL_Color{255, 255, 255, 255});
      if (!ps) return i == 0 ? false : true;
      Rect region = sp.region;
      if (region.w <= 0 || region.h <= 0) region = {0, 0, float(sp.image->w), float(sp.image->h)};
      PixQuad(ps->image, false, region, c, col, false, true, false);
    }
    return true;
  }
  // Plain: runs of triangles in one colour, each run one shape (a particle, a trace line); a triangle with
  // shaded corners stays with SDL.
  for (size_t i = 0; i < n; i += 3)
    if (!sameColour(i, i + 1) || !sameColour(i, i + 2)) return false;
  auto& pts = _scratch->points;
  for (size_t i = 0; i < n;) {
    size_t j = i + 3;
    while (j < n && sameColour(i, j)) j += 3;
    pts.clear();
    for (size_t k = i; k < j; ++k) pts.push_back(v[k].pos);
    PixTriangles(pts.data(), pts.size(), ToSdl(v[i].color));
    i = j;
  }
  return true;
}

// ---- text ---------------------------------------------------------------------------------

int SdlRenderer::FontPx(float sizePx) const {
  // Sizes in steps, so scale animations reuse a few fonts and textures (drawn slightly scaled).
  float s = std::max(1.0f, sizePx);
  int px = s <= 48   ? static_cast<int>(std::lround(s))
           : s <= 96 ? 2 * static_cast<int>(std::lround(s / 2))
                     : 4 * static_cast<int>(std::lround(s / 4));
  return std::clamp(px, 1, kMaxFontPx);
}

TTF_Font* SdlRenderer::Font(const std::string& path, int face, int px, int outlinePx) {
  if (!_ttf) return nullptr;
  std::string key = path + '\n' + std::to_string(face) + '\n' + std::to_string(px) + '\n' + std::to_string(outlinePx);
  auto it = _fonts.find(key);
  if (it != _fonts.end()) {
    it->second->lastUsed = _frameNo;
    return it->second->font;
  }
  std::string fileKey = path + '\n' + std::to_string(face);
  if (_reported.count("font:" + fileKey)) return nullptr;
  auto fail = [&](const std::string& why) -> TTF_Font* {
    LogError("cannot open font " + path + " (face " + std::to_string(face) + "): " + why + "; its texts are not drawn");
    _reported["font:" + fileKey] = true;
    return nullptr;
  };
  std::shared_ptr<FontFile>& file = _fontFiles[path];
  if (!file) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      _fontFiles.erase(path);
      return fail("no such file");
    }
    auto f = std::make_shared<FontFile>();
    f->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    file = f;
  }
  std::shared_ptr<FontFile> keep = file;
  SDL_RWops* rw = SDL_RWFromConstMem(keep->bytes.data(), static_cast<int>(keep->bytes.size()));
  TTF_Font* font = rw ? TTF_OpenFontIndexRW(rw, 1, px, face) : nullptr;
  if (!font) return fail(TTF_GetError());
  if (outlinePx > 0) TTF_SetFontOutline(font, outlinePx);
  auto e = std::make_unique<FontEntry>();
  e->font = font;
  e->file = keep;
  e->lastUsed = _frameNo;
  _fonts[key] = std::move(e);
  return font;
}

std::vector<SdlRenderer::LineLayout> SdlRenderer::Layout(TTF_Font* font, const std::string& text, int wrapPx) {
  std::function<int(const std::string&)> width = [&](const std::string& s) {
    int w = 0, h = 0;
    if (!s.empty()) TTF_SizeUTF8(font, s.c_str(), &w, &h);
    return w;
  };
  std::vector<LineLayout> lines;
  for (std::string& l : BreakLines(text, wrapPx, width)) {
    int w = width(l);
    lines.push_back({std::move(l), w});
  }
  return lines;
}

namespace {
std::string TextKey(const TextStyle& st, int px, int outlinePx, int wrapPx, const std::string& text) {
  return st.fontPath + '\n' + std::to_string(st.faceIndex) + '\n' + std::to_string(px) + '\n' +
         std::to_string(outlinePx) + '\n' + std::to_string(wrapPx) + '\n' +
         std::to_string(std::lround(st.lineSpacing * 1000)) + '\n' + std::to_string(static_cast<int>(st.hAlign)) +
         '\n' + text;
}

// Lines of one font composed into a white block with coverage in alpha.
SDL_Surface* ComposeBlock(TTF_Font* font, const std::vector<std::string>& lines, const std::vector<int>& xs,
                          const std::vector<int>& ys, int w, int h) {
  SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!block) return nullptr;
  // White under the clear pixels, so blending the lines in keeps their edges white.
  SDL_FillRect(block, nullptr, 0x00FFFFFFu);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, lines[i].c_str(), SDL_Color{255, 255, 255, 255});
    if (!line) continue;
    SDL_SetSurfaceBlendMode(line, SDL_BLENDMODE_BLEND);
    SDL_Rect at{xs[i], ys[i], line->w, line->h};
    SDL_BlitSurface(line, nullptr, block, &at);
    SDL_FreeSurface(line);
  }
  return block;
}
}  // namespace

SdlRenderer::TextTex* SdlRenderer::TextTexture(const TextDraw& d, int px, int outlinePx, int wrapPx) {
  const TextStyle& st = d.style;
  std::string key = TextKey(st, px, outlinePx, wrapPx, d.text);
  const bool masks = PixmanOn();
  if (masks) key += "\npixman";  // coverages rather than textures
  auto found = _texts.find(key);
  if (found != _texts.end()) {
    found->second->lastUsed = _frameNo;
    return found->second.get();
  }
  TTF_Font* font = Font(st.fontPath, st.faceIndex, px, 0);
  if (!font) return nullptr;
  TTF_Font* ofont = outlinePx > 0 ? Font(st.fontPath, st.faceIndex, px, outlinePx) : nullptr;
  std::vector<LineLayout> lines = Layout(font, d.text, wrapPx);
  int blockW = 0;
  for (auto& l : lines) blockW = std::max(blockW, l.w);
  float skip = TTF_FontLineSkip(font) * std::max(0.0f, st.lineSpacing);
  int lineH = TTF_FontHeight(font);
  int blockH = lineH + static_cast<int>(std::ceil(skip * (lines.size() - 1)));
  int pad = ofont ? outlinePx : 0;
  std::vector<std::string> texts;
  std::vector<int> xs, ys;
  for (size_t i = 0; i < lines.size(); ++i) {
    int x = st.hAlign == HAlign::Left    ? 0
            : st.hAlign == HAlign::Right ? blockW - lines[i].w
                                         : (blockW - lines[i].w) / 2;
    texts.push_back(lines[i].text);
    xs.push_back(x + pad);
    ys.push_back(static_cast<int>(std::lround(i * skip)) + pad);
  }
  auto e = std::make_unique<TextTex>();
  e->texW = blockW + 2 * pad;
  e->texH = blockH + 2 * pad;
  e->pad = pad;
  e->w = static_cast<float>(blockW);
  e->h = static_cast<float>(blockH);
  e->lastUsed = _frameNo;
  if (masks) {
    // Offscreen: coverages only, composited in the text's colour.
    auto cover = [&](SDL_Surface* sf) -> std::unique_ptr<Coverage> {
      if (!sf) return nullptr;
      auto m = std::make_unique<Coverage>();
      m->From(static_cast<const uint32_t*>(sf->pixels), sf->w, sf->h, sf->pitch / 4);
      SDL_FreeSurface(sf);
      return m->image ? std::move(m) : nullptr;
    };
    e->fillMask = cover(ComposeBlock(font, texts, xs, ys, e->texW, e->texH));
    if (ofont) {
      for (auto& x : xs) x -= pad;
      for (auto& y : ys) y -= pad;
      e->outlineMask = cover(ComposeBlock(ofont, texts, xs, ys, e->texW, e->texH));
    }
    return _texts.emplace(key, std::move(e)).first->second.get();
  }
  auto upload = [&](SDL_Surface* s) -> SDL_Texture* {
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(_r, s);
    SDL_FreeSurface(s);
    if (!t) {
      LogError(std::string("cannot upload a text: ") + SDL_GetError());
      return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
  };
  e->fill = upload(ComposeBlock(font, texts, xs, ys, e->texW, e->texH));
  if (ofont) {
    // The outline font's glyphs grow by the outline on every side: same places, less the padding.
    for (auto& x : xs) x -= pad;
    for (auto& y : ys) y -= pad;
    e->outline = upload(ComposeBlock(ofont, texts, xs, ys, e->texW, e->texH));
  }
  return _texts.emplace(key, std::move(e)).first->second.get();
}

void SdlRenderer::DrawText(const TextDraw& d) {
  if (_clipEmpty || d.text.empty()) return;
  ClearIfPending();
  const TextStyle& st = d.style;
  bool wantOutline = st.outlinePx > 0 && st.outlineColor.a > 0.001f;
  if (st.color.a <= 0.001f && !wantOutline) return;
  int px = FontPx(st.sizePx);
  float s = std::max(1.0f, st.sizePx) / px;
  int outlinePx = wantOutline ? std::max(1, static_cast<int>(std::lround(st.outlinePx / s))) : 0;
  const Vec2* c = d.box.corner;
  float boxW = EdgeLen(c[0], c[1]), boxH = EdgeLen(c[0], c[3]);
  Vec2 ex = boxW > 1e-4f ? (c[1] - c[0]) / boxW : Vec2{1, 0};
  Vec2 ey = boxH > 1e-4f ? (c[3] - c[0]) / boxH : Vec2{0, 1};
  int wrapPx = st.wrap ? std::max(1, static_cast<int>(std::floor(boxW / s))) : 0;
  // A text whose size changes from frame to frame (a popup scaling in) is drawn from the texture it already
  // has, scaled, while that is near its size; it is rendered anew at a size it keeps, or when too far off.
  TextTex* t = nullptr;
  std::string same = st.fontPath + '\n' + std::to_string(st.faceIndex) + '\n' + (wantOutline ? "o" : "-") + '\n' +
                     std::to_string(std::lround(st.lineSpacing * 1000)) + '\n' +
                     std::to_string(static_cast<int>(st.hAlign)) + '\n' + std::to_string(st.wrap) + '\n' + d.text;
  TextSize& seen = _textSizes[same];
  const bool moving = seen.asked + 1 == _frameNo && seen.askedSize != st.sizePx;
  if (seen.asked != _frameNo) {
    seen.asked = _frameNo;
    seen.askedSize = st.sizePx;
  }
  if (moving && seen.px > 0 && px < seen.px * 1.4f && px * 1.4f > seen.px) {
    auto it = _texts.find(seen.key);
    if (it != _texts.end()) {
      t = it->second.get();
      t->lastUsed = _frameNo;
      s = std::max(1.0f, st.sizePx) / seen.px;
    }
  }
  if (!t) {
    t = TextTexture(d, px, outlinePx, wrapPx);
    seen.key = TextKey(st, px, outlinePx, wrapPx, d.text) + (PixmanOn() ? "\npixman" : "");
    seen.px = px;
  }
  if (!t || (!t->fill && !t->fillMask)) return;
  float tw = t->w * s, th = t->h * s;
  float ox = st.hAlign == HAlign::Left ? 0 : st.hAlign == HAlign::Right ? boxW - tw : (boxW - tw) * 0.5f;
  float oy = st.vAlign == VAlign::Top ? 0 : st.vAlign == VAlign::Bottom ? boxH - th : (boxH - th) * 0.5f;
  float pad = t->pad * s;
  Vec2 q[4];
  auto place = [&](float x, float y) { return c[0] + ex * x + ey * y; };
  q[0] = place(ox - pad, oy - pad);
  q[1] = place(ox + tw + pad, oy - pad);
  q[2] = place(ox + tw + pad, oy + th + pad);
  q[3] = place(ox - pad, oy + th + pad);
  if (AxisAligned(q) && std::fabs(s - 1) < 1e-3f) {
    // Unscaled text on whole pixels: a straight copy, sharp and fast.
    Vec2 snap{std::round(q[0].x) - q[0].x, std::round(q[0].y) - q[0].y};
    for (auto& p : q) p = p + snap;
  }
  Rect src{0, 0, float(t->texW), float(t->texH)};
  if (t->fillMask) {
    // The colour goes in as pixman composites the coverage: no colour multiply per pixel, no copy per colour.
    if (t->outlineMask) PixQuad(t->outlineMask->image, true, src, q, ToSdl(st.outlineColor), false, true, false);
    PixQuad(t->fillMask->image, true, src, q, ToSdl(st.color), false, true, false);
    return;
  }
  if (t->outline) DrawTexQuad(t->outline, t->texW, t->texH, src, q, st.outlineColor, false);
  DrawTexQuad(t->fill, t->texW, t->texH, src, q, st.color, false);
}

Vec2 SdlRenderer::MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) {
  int px = FontPx(style.sizePx);
  float s = std::max(1.0f, style.sizePx) / px;
  int wrapPx = wrapWidthPx > 0 ? std::max(1, static_cast<int>(std::floor(wrapWidthPx / s))) : 0;
  // Kept in font pixels: sizes that share a font (and so a key) differ by their scale.
  std::string key = TextKey(style, px, 0, wrapPx, text);
  auto it = _measures.find(key);
  if (it != _measures.end()) {
    it->second.second = _frameNo;
    return it->second.first * s;
  }
  TTF_Font* font = Font(style.fontPath, style.faceIndex, px, 0);
  Vec2 out;
  if (!font) {
    // Without the font, the same estimate the null renderer gives, so layouts still get a size.
    size_t chars = 0;
    for (unsigned char ch : text)
      if ((ch & 0xC0) != 0x80) ++chars;
    out = {0.55f * px * chars, 1.45f * px};
  } else {
    std::vector<LineLayout> lines = Layout(font, text, wrapPx);
    int w = 0;
    for (auto& l : lines) w = std::max(w, l.w);
    float skip = TTF_FontLineSkip(font) * std::max(0.0f, style.lineSpacing);
    out = {float(w), TTF_FontHeight(font) + skip * (lines.size() - 1)};
  }
  _measures[key] = {out, _frameNo};
  return out * s;
}

// ---- pictures -----------------------------------------------------------------------------

bool SdlRenderer::SavePng(const std::string& path) {
  SDL_Surface* shot = nullptr;
  bool owned = false;
  if (_inFrame) ClearIfPending();
  if (_surface) {
    SDL_RenderFlush(_r);
    shot = _surface;
  } else {
    shot = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, _w), std::max(1, _h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) {
      LogError(std::string("cannot save picture ") + path + ": " + SDL_GetError());
      return false;
    }
    owned = true;
    // The frame texture holds the last finished frame; the window's own buffer is undefined after showing.
    if (_frame && !_inFrame) SDL_SetRenderTarget(_r, _frame);
    int rc = SDL_RenderReadPixels(_r, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch);
    if (_frame && !_inFrame) SDL_SetRenderTarget(_r, nullptr);
    if (rc != 0) {
      LogError(std::string("cannot read the window's picture for ") + path + ": " + SDL_GetError());
      SDL_FreeSurface(shot);
      return false;
    }
  }
  int rc = IMG_SavePNG(shot, path.c_str());
  if (rc != 0) LogError("cannot save picture " + path + ": " + IMG_GetError());
  if (owned) SDL_FreeSurface(shot);
  return rc == 0;
}

}  // namespace eng
