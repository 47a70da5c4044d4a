#pragma once
// Draws with SDL_Renderer, either on a window or offscreen into a surface (software renderer;
// headless screenshots and tests). Uploads images, baked shapes and rendered texts once and keeps
// them in caches: images while their pixels live, shapes and texts while they are drawn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/renderer.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Color;
struct SDL_Rect;
struct SDL_FRect;
struct _TTF_Font;
union pixman_image;

namespace eng {

// Decodes a PNG or JPG file to RGBA8. None (and a log line) when the file is missing or damaged.
std::shared_ptr<ImageData> LoadImageFile(const std::string& path);
// The same from bytes in memory (a download); `what` names them in the log.
std::shared_ptr<ImageData> DecodeImage(const void* data, size_t size, const std::string& what);

class SdlRenderer : public IRenderer {
public:
  // Texts not drawn for this many frames give their textures back, and the least recently drawn go when all
  // of them would hold more than the budget.
  static constexpr int kTextKeepFrames = 120;
  static constexpr size_t kTextBytesBudget = 8u << 20;
  // Baked shapes are cheap to keep but sizes change during animations.
  static constexpr int kShapeKeepFrames = 300;
  static constexpr size_t kShapeBytesBudget = 6u << 20;
  // Pictures not drawn for this many frames (a hidden screen's) give their textures back.
  static constexpr int kImageKeepFrames = 120;
  static constexpr size_t kImageBytesBudget = 40u << 20;
  // Software only: copies of pictures and shapes with a steady tint baked in, up to this many pixels.
  static constexpr int kTintKeepFrames = 30;
  static constexpr size_t kTintPixelBudget = 12u << 20;
  // Upright rounded shapes up to this many pixels are baked whole rather than nine-sliced.
  static constexpr int kWholeShapePixels = 160 * 160;
  // Offscreen: turned rounded shapes up to this many pixels are baked whole and composited turned.
  static constexpr float kTurnedShapePixels = 1024 * 1024;

  // Offscreen picture of w x h pixels. None (and a log line) when SDL cannot make it.
  static std::unique_ptr<SdlRenderer> CreateOffscreen(int w, int h);
  // On a window: accelerated with vsync when the system has it, otherwise software. The window
  // must outlive the renderer. None (and a log line) on failure.
  static std::unique_ptr<SdlRenderer> CreateForWindow(SDL_Window* window);

  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void Begin(Color clear) override;
  void DrawShape(const ShapeDraw& d) override;
  void DrawSprite(const SpriteDraw& d) override;
  void DrawText(const TextDraw& d) override;
  void DrawTriangles(const TrianglesDraw& d) override;
  void SetClip(const Rect* clipPx) override;
  void SetCovered(const Rect* coveredPx) override;
  bool KeepFrame(uint64_t key) override;
  bool DrawKeptFrame(uint64_t key) override;
  bool DrawKeptPart(uint64_t key, const Rect& part) override;
  void MarkFrame(uint64_t key) override { _markedKey = _inFrame ? key : 0; }
  void End() override;
  int Width() const override;
  int Height() const override;
  bool SavePng(const std::string& path) override;
  Vec2 MeasureText(const std::string& text, const TextStyle& style, float wrapWidthPx) override;

  // Offscreen: some draws go through pixman (off: SDL alone, to compare them in tests).
  bool compositeWithPixman = true;

  // The window's drawable may be lost (device reset): every upload is dropped and made again.
  void DropTextures();

  // Cache sizes, for tests and benchmarks.
  // Pictures held uploaded or premultiplied for compositing.
  size_t CachedImageCount() const;
  size_t CachedShapeCount() const { return _shapes.size(); }
  size_t CachedTextCount() const { return _texts.size(); }
  size_t OpenFontCount() const { return _fonts.size(); }
  size_t BakedTintCount() const;
  size_t KeptFrameCount() const;
  // "software", "opengl", ...
  std::string DriverName() const;
  // Offscreen only: the finished picture (ARGB8888), for tests. Null on a window.
  SDL_Surface* Surface() const { return _surface; }

private:
  struct ImageTex;
  struct ShapeTex;
  struct TextTex;
  struct FontFile;
  struct FontEntry;
  struct LineLayout;
  struct Scratch;
  struct TintTex;
  struct Kept;
  struct PixSource;
  struct TintKey {
    uint64_t source;
    uint32_t color;
    bool operator==(const TintKey&) const = default;
  };
  struct TintHash {
    size_t operator()(const TintKey& k) const {
      return std::hash<uint64_t>()(k.source * 0x9E3779B97F4A7C15ull ^ k.color);
    }
  };

  SdlRenderer();
  bool Setup();

  SDL_Texture* ImageTexture(const std::shared_ptr<const ImageData>& img);
  const ShapeTex* Shape(int texW, int texH, float radius, float outline, bool ellipse);
  _TTF_Font* Font(const std::string& path, int face, int px, int outlinePx);
  int FontPx(float sizePx) const;
  std::vector<LineLayout> Layout(_TTF_Font* font, const std::string& text, int wrapPx);
  TextTex* TextTexture(const TextDraw& d, int px, int outlinePx, int wrapPx);

  // Texture region (pixels) onto a quad; axis-aligned unmirrored quads take the fast copy.
  void DrawTexQuad(SDL_Texture* tex, int texW, int texH, const Rect& src, const Vec2* corner, Color tint, bool flipX);
  // Software with a clip that cuts a stretched copy short: the visible part copied apart (true).
  bool ClippedStretch(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst, bool flipX);
  // Nine-slice: source cut lines sx[4], sy[4] (texture pixels) onto destination fractions fu[4], fv[4]
  // of the quad.
  // solidCentre: fill the middle cell with this colour instead of stretching the texture.
  void DrawNine(SDL_Texture* tex, int texW, int texH, const float* sx, const float* sy, const float* fu,
                const float* fv, const Vec2* corner, Color tint, bool flipX, const Color* solidCentre);
  // A copy of `source` (w x h) with the tint multiplied in, made by `fill`; none while the tint is new
  // or on a renderer that multiplies for free.
  SDL_Texture* Tinted(uint64_t source, Color tint, int w, int h, const std::function<void(SDL_Color, uint32_t*)>& fill);
  void Sweep();
  // Offscreen software frames composite some draws with pixman straight into the picture: translucent fills,
  // which SDL blends a pixel at a time, and turned pictures, which SDL turns into a new surface per copy.
  bool PixmanOn() const { return _surface != nullptr && compositeWithPixman; }
  ::pixman_image* PixmanTarget();
  // Pixel rectangles of [x0, x1) x [y0, y1) inside the clip and the frame, less the covered rectangle.
  int VisiblePieces(int x0, int y0, int x1, int y1, int out[4][4]) const;
  void PixmanFill(int x0, int y0, int x1, int y1, SDL_Color c);
  // A picture premultiplied for pixman, with a steady colour (not white) baked in; none while that colour is
  // new (it may be a fade), over the budget, or when the picture has no pixels.
  PixSource* PixPicture(const std::shared_ptr<const ImageData>& img, SDL_Color tint);
  // Composites `src` (pixels of `img`) onto the quad: `img` is an a8 coverage drawn in `col` (shapes, texts)
  // or a premultiplied picture drawn at `col`'s alpha (its colour already baked in). Upright quads take the
  // pixels SDL would fill, scaled smoothly when `smooth`; turned ones are sampled nearest.
  void PixQuad(::pixman_image* img, bool coverage, const Rect& src, const Vec2* corner, SDL_Color col, bool flipX,
               bool smooth, bool opaque);
  // Triangles (3 points each) filled in one colour as one antialiased shape, clipped. False when pixman is off.
  bool PixTriangles(const Vec2* points, size_t count, SDL_Color col);
  // A triangle list through pixman where it can take it whole (plain runs in one colour each, or textured
  // quads); false, with nothing drawn, otherwise.
  bool PixTriangleList(const TrianglesDraw& d, size_t n);
  // Nine-slice cells through PixQuad; cut lines and fractions as for DrawNine. False (nothing drawn) when the
  // quad is turned.
  bool PixNine(::pixman_image* img, bool coverage, const float* sx, const float* sy, const float* fu, const float* fv,
               const Vec2* corner, SDL_Color col, bool flipX, const Color* solidCentre);
  void ClearIfPending();
  // An opaque upright draw across the whole width that joins the rows already taken from the top or the
  // bottom: those rows need no clear. True when it was taken (the caller then skips ClearIfPending).
  bool TakeOpaqueBand(const Vec2* corner);

  SDL_Renderer* _r = nullptr;
  SDL_Window* _window = nullptr;
  SDL_Surface* _surface = nullptr;  // offscreen target
  SDL_Texture* _frame = nullptr;    // window: the frame is drawn here, then shown, so it can be read back
  int _w = 0, _h = 0;
  uint64_t _frameNo = 0;
  bool _inFrame = false;
  bool _clearPending = false;
  Color _clearColor;
  int _coverTop = 0, _coverBottom = 0;  // rows [0, top) and [bottom, h) are drawn opaque since Begin
  bool _clipOn = false;
  bool _clipEmpty = false;  // an empty clip hides everything
  int _clip[4] = {0, 0, 0, 0};
  bool _coveredOn = false;
  int _covered[4] = {0, 0, 0, 0};  // x0, y0, x1, y1: later opaque drawing takes these pixels
  std::vector<std::unique_ptr<Kept>> _kept;
  uint64_t _markedKey = 0;     // what the frame being drawn will hold once finished
  uint64_t _lastFrameKey = 0;  // what the last finished frame holds (the picture still in the target)
  std::unordered_map<TintKey, std::unique_ptr<PixSource>, TintHash> _pixSources;
  size_t _pixTintPixels = 0;  // of the copies with a colour baked in
  ::pixman_image* _pixTarget = nullptr;
  bool _ttf = false;
  bool _software = false;
  uint64_t _shapeSerial = 0;
  size_t _tintPixels = 0;
  std::unordered_map<TintKey, TintTex, TintHash> _tints;

  std::unordered_map<uint64_t, std::unique_ptr<ImageTex>> _images;
  std::unordered_map<std::string, std::unique_ptr<ShapeTex>> _shapes;
  std::unordered_map<std::string, std::unique_ptr<TextTex>> _texts;
  std::unordered_map<std::string, std::shared_ptr<FontFile>> _fontFiles;
  std::unordered_map<std::string, std::unique_ptr<FontEntry>> _fonts;
  std::unordered_map<std::string, std::pair<Vec2, uint64_t>> _measures;  // measured size, frame last asked
  // Per text (its font, string and layout, any size): the size it was last rendered at and last asked for.
  struct TextSize {
    std::string key;  // of the texture rendered last
    int px = 0;
    uint64_t asked = 0;
    float askedSize = 0;
  };
  std::unordered_map<std::string, TextSize> _textSizes;
  std::unordered_map<std::string, bool> _reported;  // fonts and images already logged as bad
  std::unique_ptr<Scratch> _scratch;                // reused vertex and index memory
};

}  // namespace eng
