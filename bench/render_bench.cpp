// Cost of drawing with SDL's software renderer at the reference screen, 1080 x 1920, one core:
// a puzzle-like frame (baked background picture, a few shapes, the trace line, a flag, texts and
// turned translucent pictures), its parts, and the one-off costs a cache hides (a new text, a new
// shape bake, a picture save).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/core/log.h"
#include "engine/ui/line_renderer.h"

namespace {

using namespace eng;

constexpr int kW = 1080, kH = 1920;

// The fallback is a CJK font because Draw also writes a Korean line, which needs Hangul glyphs.
std::string FontPath() {
  std::string own = std::string(KES_ASSETS_DIR) + "/Resources/Fonts/Kestrova-ko-Bold.otf";
  if (std::filesystem::exists(own)) return own;
  return "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
}

// Corners run clockwise from the top left, with y pointing down. Turned keeps this order, since it
// moves the corners in place.
Quad Box(float x, float y, float w, float h, Color c = Color::White()) {
  Quad q;
  q.corner[0] = {x, y};
  q.corner[1] = {x + w, y};
  q.corner[2] = {x + w, y + h};
  q.corner[3] = {x, y + h};
  q.color = c;
  return q;
}

// Turns each corner about the centre of the box. With y pointing down, a positive angle turns
// clockwise on screen: at 90 degrees a corner at offset (-90, -90) goes to (90, -90), so the top
// left becomes the top right.
Quad Turned(float x, float y, float w, float h, float deg, Color c) {
  Quad q = Box(x, y, w, h, c);
  Vec2 m{x + w / 2, y + h / 2};
  float a = deg * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
  for (auto& p : q.corner) {
    Vec2 d = p - m;
    p = {m.x + d.x * cs - d.y * sn, m.y + d.x * sn + d.y * cs};
  }
  return q;
}

// A vertical gradient, as the art pipeline bakes backgrounds.
std::shared_ptr<ImageData> Gradient(int w, int h) {
  auto img = std::make_shared<ImageData>();
  img->w = w;
  img->h = h;
  img->id = ImageData::NewImageId();
  // The cast comes first so the whole product is computed in size_t; 1080 x 1920 takes 8,294,400
  // bytes, four per pixel.
  img->rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img->rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Multiplying before the integer division keeps the ramp: y / h alone would be 0 on every
      // row. For h = 1920 red goes from 40 on the first row to 40 + 119 = 159 on the last, so it
      // stays within a byte.
      p[0] = static_cast<uint8_t>(40 + 120 * y / h);
      p[1] = static_cast<uint8_t>(90 + 60 * x / w);
      p[2] = 200;
      p[3] = 255;
    }
  return img;
}

// A soft round blob with transparency (glow, tile highlight).
std::shared_ptr<ImageData> Blob(int n) {
  auto img = std::make_shared<ImageData>();
  img->w = img->h = n;
  img->id = ImageData::NewImageId();
  img->rgba.resize(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Offsets are taken at pixel centres, which keeps the blob symmetric: for n = 128 the first
      // and last columns give about -0.496 and 0.496.
      float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
      // Opacity falls in a straight line from the centre to 0 at half the width. A corner pixel at
      // n = 128 would give about -0.40, so the clamp is needed before the conversion to a byte.
      float a = std::clamp(1 - 2 * std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      uint8_t* p = &img->rgba[(static_cast<size_t>(y) * n + x) * 4];
      p[0] = 255, p[1] = 230, p[2] = 120, p[3] = static_cast<uint8_t>(a * 255);
    }
  return img;
}

// Pictures, sprites and trace vertices are prepared once and reused by every Draw, so building
// them stays out of the timed loops. The images come from member initialisers and therefore exist
// before the constructor body hands them to the sprites.
struct Scene {
  std::shared_ptr<ImageData> bg = Gradient(kW, kH), flag = Gradient(160, 120), blob = Blob(128);
  Sprite bgSprite, flagSprite, blobSprite;
  std::vector<Vertex> line;
  std::string font = FontPath();

  Scene() {
    bgSprite.image = bg;
    bgSprite.region = {0, 0, float(kW), float(kH)};
    flagSprite.image = flag;
    flagSprite.region = {0, 0, 160, 120};
    blobSprite.image = blob;
    blobSprite.region = {0, 0, 128, 128};
    UILineRenderer trace;
    trace.lineThickness = 28;
    trace.SetPoints({{540, 1500}, {380, 1330}, {540, 1160}, {700, 1330}, {620, 1480}});
    trace.BuildVertices(Affine{}, Color(1, 0.6f, 0.2f, 1), line);
  }

  // The text colour is taken from the box, so callers set it through the last argument of Box, and
  // leaving it out gives white.
  TextDraw Text(const std::string& s, Quad box, float size) const {
    TextDraw t;
    t.box = box;
    t.text = s;
    t.style.fontPath = font;
    t.style.sizePx = size;
    t.style.color = box.color;
    return t;
  }

  // Draws back to front, so the order of the calls decides what covers what. Only the glow angles
  // depend on the frame number; shapes, trace and texts are the same in every frame, which lets
  // anything cached for them be used again.
  void Draw(SdlRenderer& r, bool background, int frame) const {
    r.Begin(Color(0.1f, 0.2f, 0.4f, 1));
    if (background) {
      SpriteDraw bgd;
      bgd.sprite = &bgSprite;
      bgd.quad = Box(0, 0, kW, kH);
      r.DrawSprite(bgd);
    }
    ShapeDraw wheel;
    wheel.kind = ShapeKind::Circle;
    wheel.quad = Box(190, 980, 700, 700, Color(1, 1, 1, 0.35f));
    r.DrawShape(wheel);
    ShapeDraw bar;
    bar.kind = ShapeKind::RoundedRect;
    bar.radiusPx = 36;
    bar.quad = Box(60, 80, 960, 120, Color(0.1f, 0.1f, 0.2f, 0.6f));
    r.DrawShape(bar);
    for (int i = 0; i < 4; ++i) {
      ShapeDraw cell;
      cell.kind = ShapeKind::RoundedRect;
      cell.radiusPx = 16;
      // The cells start at x = 200, 375, 550 and 725, each 150 wide, which leaves gaps of 25.
      cell.quad = Box(200 + i * 175.0f, 500, 150, 150, Color(1, 1, 1, 1));
      r.DrawShape(cell);
    }
    TrianglesDraw td;
    td.vertices = line;
    r.DrawTriangles(td);
    SpriteDraw flagDraw;
    flagDraw.sprite = &flagSprite;
    // The 160 x 120 picture is enlarged by 1.25 both ways, so this draw includes scaling without
    // distortion.
    flagDraw.quad = Box(80, 260, 200, 150);
    r.DrawSprite(flagDraw);
    for (int i = 0; i < 3; ++i) {
      SpriteDraw glow;
      glow.sprite = &blobSprite;
      // Each glow turns 3 degrees per frame and stands 40 degrees ahead of the one before: frame
      // 10 gives 30, 70 and 110. The angles change on every frame, so the turned quads are never
      // the same as in the frame before.
      glow.quad = Turned(300 + i * 200.0f, 800, 180, 180, frame * 3.0f + i * 40, Color(1, 1, 1, 0.7f));
      r.DrawSprite(glow);
    }
    r.DrawText(Text("LEVEL 12", Box(60, 80, 960, 120), 64));
    r.DrawText(Text("대한민국  서울", Box(0, 420, kW, 70), 48));
    r.DrawText(Text("1250", Box(800, 260, 240, 80, Color(1, 0.9f, 0.3f)), 56));
    r.End();
  }
};

void BM_PuzzleFrame(benchmark::State& state) {
  SetLogQuiet(true);
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  Scene scene;
  // Argument 1 draws the full-screen picture and 0 leaves only the clear colour, so the difference
  // between the two runs is the cost of the background.
  bool background = state.range(0) != 0;
  int frame = 0;
  scene.Draw(*r, background, frame++);  // warm the caches, as every frame after the first finds them
  for (auto _ : state) scene.Draw(*r, background, frame++);
  state.SetLabel(background ? "baked background picture" : "flat background");
}
BENCHMARK(BM_PuzzleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same background as one full-screen pair of triangles with per-vertex colours: why gradients are baked.
void BM_GradientAsGeometry(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  Color top(0.2f, 0.4f, 0.8f, 1), bottom(0.6f, 0.6f, 0.8f, 1);
  TrianglesDraw td;
  Vertex a{{0, 0}, top, {}}, b{{kW, 0}, top, {}}, c{{kW, kH}, bottom, {}}, d{{0, kH}, bottom, {}};
  // Two triangles share the diagonal from a to c and together cover the screen. The colour is
  // equal along the top edge and along the bottom edge, so it changes only downwards.
  td.vertices = {a, b, c, a, c, d};
  for (auto _ : state) {
    r->Begin(Color(0, 0, 0, 1));
    r->DrawTriangles(td);
    r->End();
  }
}
BENCHMARK(BM_GradientAsGeometry)->Unit(benchmark::kMillisecond);

void BM_FullScreenPicture(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  Scene scene;
  SpriteDraw bgd;
  bgd.sprite = &scene.bgSprite;
  // Argument 1 sets alpha to 0.8, so every pixel has to be blended with what lies under it;
  // argument 0 keeps the quad fully opaque.
  bgd.quad = Box(0, 0, kW, kH, Color(1, 1, 1, state.range(0) ? 0.8f : 1.0f));
  for (auto _ : state) {
    r->Begin(Color(0, 0, 0, 1));
    r->DrawSprite(bgd);
    r->End();
  }
  state.SetLabel(state.range(0) ? "translucent" : "opaque");
}
BENCHMARK(BM_FullScreenPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A text never drawn before: layout, rendering and upload (a score that changes every frame).
void BM_NewText(benchmark::State& state) {
  SetLogQuiet(true);
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  Scene scene;
  int n = 0;
  // Begin and End stay outside the loop, so clearing and finishing a frame are not counted in the
  // time per text.
  r->Begin(Color(0, 0, 0, 1));
  // The counter makes each string differ from the ones before, so a finished text cannot simply be
  // reused.
  for (auto _ : state) r->DrawText(scene.Text("Score " + std::to_string(n++), Box(0, 0, kW, 100), 56));
  r->End();
}
BENCHMARK(BM_NewText)->Unit(benchmark::kMicrosecond);

// A shape size not seen before, baked at full size (a circle) or as a nine-slice piece (rounded rectangle).
void BM_NewShape(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  bool circle = state.range(0) != 0;
  int n = 0;
  r->Begin(Color(0, 0, 0, 1));
  for (auto _ : state) {
    ShapeDraw s;
    s.kind = circle ? ShapeKind::Circle : ShapeKind::RoundedRect;
    // The radius grows in quarter pixels, 20, 20.25 and so on up to 69.75, and starts over after
    // 200 rounds.
    s.radiusPx = 20 + (n % 200) * 0.25f;  // a fresh bake each time
    // Circles run from 300 to 699 px and so change in size each round. The rounded rectangle stays
    // at 600, where the radius is what varies.
    float size = circle ? 300 + (n % 400) : 600;
    s.quad = Box(0, 0, size, size);
    ++n;
    r->DrawShape(s);
  }
  r->End();
  state.SetLabel(circle ? "circle, 300-700 px" : "rounded rectangle 600 px");
}
BENCHMARK(BM_NewShape)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SavePng(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  Scene scene;
  // A full scene is drawn first, outside the timing, so the PNG encoder works on real picture
  // content and not on a blank screen.
  scene.Draw(*r, true, 0);
  std::string path = (std::filesystem::temp_directory_path() / "kes_render_bench.png").string();
  // Every round writes to the same path, so only one file is left to remove after the loop.
  for (auto _ : state) benchmark::DoNotOptimize(r->SavePng(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
