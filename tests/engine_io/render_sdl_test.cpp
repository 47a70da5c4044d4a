#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/backend/factory.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/core/log.h"

using namespace eng;

namespace {

// A shipped font: it has Hangul, kana, the kanji the game uses and Latin.
const std::string kCjkFont = std::string(KES_ASSETS_DIR) + "/Resources/Fonts/Kestrova-ko-Bold.otf";

struct Px {
  int r, g, b, a;
};

Px At(const SdlRenderer& r, int x, int y) {
  SDL_Surface* s = r.Surface();
  uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
  return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255), int(p >> 24)};
}

#define EXPECT_PX(px, R, G, B)          \
  do {                                  \
    Px _p = (px);                       \
    EXPECT_NEAR(_p.r, R, 3) << "red";   \
    EXPECT_NEAR(_p.g, G, 3) << "green"; \
    EXPECT_NEAR(_p.b, B, 3) << "blue";  \
  } while (0)

Quad Box(float x, float y, float w, float h, Color c = Color::White()) {
  Quad q;
  q.corner[0] = {x, y};
  q.corner[1] = {x + w, y};
  q.corner[2] = {x + w, y + h};
  q.corner[3] = {x, y + h};
  q.color = c;
  return q;
}

// The box turned by `deg` about its centre.
Quad Turned(float x, float y, float w, float h, float deg, Color c = Color::White()) {
  Quad q = Box(x, y, w, h, c);
  Vec2 m{x + w / 2, y + h / 2};
  float a = deg * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
  for (auto& p : q.corner) {
    Vec2 d = p - m;
    p = {m.x + d.x * cs - d.y * sn, m.y + d.x * sn + d.y * cs};
  }
  return q;
}

// An image of four coloured quadrants: red, green / blue, white.
std::shared_ptr<ImageData> Quadrants(int n) {
  auto img = std::make_shared<ImageData>();
  img->w = img->h = n;
  img->id = ImageData::NewImageId();
  img->rgba.resize(n * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &img->rgba[(y * n + x) * 4];
      bool right = x >= n / 2, bottom = y >= n / 2;
      uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
      uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
      uint8_t b = bottom ? 255 : 0;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  return img;
}

// Lit pixels (any channel above a threshold) inside a rectangle, and their mean x.
struct Ink {
  int count = 0;
  float meanX = 0, meanY = 0;
};
Ink InkIn(const SdlRenderer& r, int x0, int y0, int x1, int y1, int threshold = 100) {
  Ink ink;
  for (int y = std::max(0, y0); y < std::min(r.Height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(r.Width(), x1); ++x) {
      Px p = At(r, x, y);
      if (std::max({p.r, p.g, p.b}) > threshold) {
        ++ink.count;
        ink.meanX += x;
        ink.meanY += y;
      }
    }
  if (ink.count) ink.meanX /= ink.count, ink.meanY /= ink.count;
  return ink;
}

class SdlRender : public ::testing::Test {
protected:
  void SetUp() override {
    r = SdlRenderer::CreateOffscreen(400, 300);
    ASSERT_TRUE(r);
    r->Begin(Color(0, 0, 0, 1));
  }
  std::unique_ptr<SdlRenderer> r;
};

}  // namespace

TEST_F(SdlRender, SolidQuadsOpaqueTranslucentAndTurned) {
  ShapeDraw red;
  red.quad = Box(10, 10, 40, 20, Color(1, 0, 0));
  r->DrawShape(red);
  ShapeDraw half;
  half.quad = Box(100, 10, 40, 40, Color(1, 1, 1, 0.5f));
  r->DrawShape(half);
  // A square turned 45 degrees is a diamond: its centre is drawn, the corners of its old box are not.
  ShapeDraw turned;
  turned.quad = Turned(200, 100, 100, 100, 45, Color(0, 0, 1));
  r->DrawShape(turned);
  r->End();
  EXPECT_PX(At(*r, 30, 20), 255, 0, 0);
  EXPECT_PX(At(*r, 9, 20), 0, 0, 0);
  EXPECT_PX(At(*r, 51, 20), 0, 0, 0);
  EXPECT_PX(At(*r, 30, 31), 0, 0, 0);
  EXPECT_PX(At(*r, 120, 30), 128, 128, 128);
  EXPECT_PX(At(*r, 250, 150), 0, 0, 255);
  EXPECT_PX(At(*r, 250, 95), 0, 0, 255);  // the top tip reaches above the old box
  EXPECT_PX(At(*r, 205, 105), 0, 0, 0);
  EXPECT_PX(At(*r, 295, 195), 0, 0, 0);
}

TEST_F(SdlRender, RoundedRectCornersOutlinesAndCircles) {
  ShapeDraw rr;
  rr.quad = Box(20, 20, 200, 100, Color(0, 1, 0));
  rr.kind = ShapeKind::RoundedRect;
  rr.radiusPx = 30;
  r->DrawShape(rr);
  ShapeDraw ring;
  ring.quad = Box(250, 20, 100, 100, Color(1, 1, 1));
  ring.kind = ShapeKind::Circle;
  ring.outlinePx = 6;
  r->DrawShape(ring);
  ShapeDraw oval;
  oval.quad = Box(20, 150, 200, 100, Color(1, 0, 0));
  oval.kind = ShapeKind::Circle;
  r->DrawShape(oval);
  r->End();
  // Rounded rectangle: the middle and the straight edges are full, the box's corner is cut away.
  EXPECT_PX(At(*r, 120, 70), 0, 255, 0);
  EXPECT_PX(At(*r, 120, 21), 0, 255, 0);
  EXPECT_PX(At(*r, 21, 70), 0, 255, 0);
  EXPECT_PX(At(*r, 22, 22), 0, 0, 0);
  EXPECT_PX(At(*r, 218, 118), 0, 0, 0);
  // On the arc the edge is smoothed: some pixel there is neither empty nor full.
  bool partial = false;
  for (int i = 0; i < 30 && !partial; ++i) {
    int g = At(*r, 20 + i, 20 + i).g;
    partial = g > 20 && g < 235;
  }
  EXPECT_TRUE(partial);
  // Ring: the band is drawn, its inside and the box's corners are not.
  EXPECT_PX(At(*r, 300, 70), 0, 0, 0);
  EXPECT_PX(At(*r, 253, 70), 255, 255, 255);
  EXPECT_PX(At(*r, 300, 116), 255, 255, 255);
  EXPECT_PX(At(*r, 252, 22), 0, 0, 0);
  // A circle in a wide box is an ellipse.
  EXPECT_PX(At(*r, 120, 200), 255, 0, 0);
  EXPECT_PX(At(*r, 25, 200), 255, 0, 0);
  EXPECT_PX(At(*r, 120, 155), 255, 0, 0);
  EXPECT_PX(At(*r, 40, 160), 0, 0, 0);
}

TEST_F(SdlRender, TurnedRoundedRectKeepsItsShape) {
  ShapeDraw rr;
  rr.quad = Turned(100, 100, 200, 60, 90, Color(1, 1, 1));
  rr.kind = ShapeKind::RoundedRect;
  rr.radiusPx = 20;
  r->DrawShape(rr);
  r->End();
  // Turned a quarter, the 200 x 60 box stands 60 wide and 200 tall about (200, 130).
  EXPECT_PX(At(*r, 200, 130), 255, 255, 255);
  EXPECT_PX(At(*r, 200, 40), 255, 255, 255);
  EXPECT_PX(At(*r, 200, 220), 255, 255, 255);
  EXPECT_PX(At(*r, 240, 130), 0, 0, 0);
  EXPECT_PX(At(*r, 172, 32), 0, 0, 0);  // a rounded corner
}

TEST_F(SdlRender, ShapeBakesAreSharedBetweenSizesAndForgottenWhenUnused) {
  for (float w : {300.0f, 320.0f, 380.0f}) {
    ShapeDraw rr;
    rr.quad = Box(0, 0, w, w * 0.6f, Color(1, 1, 1));
    rr.kind = ShapeKind::RoundedRect;
    rr.radiusPx = 24;
    r->DrawShape(rr);
  }
  r->End();
  // Large rounded rectangles of one radius share a nine-sliced piece.
  EXPECT_EQ(r->CachedShapeCount(), 1u);
  for (int i = 0; i < SdlRenderer::kShapeKeepFrames + 2; ++i) {
    r->Begin(Color(0, 0, 0, 1));
    r->End();
  }
  EXPECT_EQ(r->CachedShapeCount(), 0u);
}

TEST_F(SdlRender, SpritesScaledTintedMirroredAndTurned) {
  auto img = Quadrants(8);
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 8, 8};
  SpriteDraw d;
  d.sprite = &sp;
  d.quad = Box(0, 0, 80, 80);
  r->DrawSprite(d);
  d.quad = Box(100, 0, 80, 80, Color(1, 1, 1, 0.5f));
  r->DrawSprite(d);
  d.quad = Box(200, 0, 80, 80);
  d.flipX = true;
  r->DrawSprite(d);
  // Turned a quarter clockwise, the top-left quadrant lands top-right.
  d.flipX = false;
  d.quad = Turned(300, 100, 80, 80, 90);
  r->DrawSprite(d);
  // A region picks one quadrant; a tint multiplies it.
  Sprite green = sp;
  green.region = {4, 0, 4, 4};
  d.sprite = &green;
  d.quad = Box(0, 200, 40, 40, Color(0.5f, 0.5f, 1));
  r->DrawSprite(d);
  r->End();

  EXPECT_PX(At(*r, 20, 20), 255, 0, 0);
  EXPECT_PX(At(*r, 60, 20), 0, 255, 0);
  EXPECT_PX(At(*r, 20, 60), 0, 0, 255);
  EXPECT_PX(At(*r, 60, 60), 255, 255, 255);
  EXPECT_PX(At(*r, 120, 20), 128, 0, 0);
  EXPECT_PX(At(*r, 160, 60), 128, 128, 128);
  EXPECT_PX(At(*r, 220, 20), 0, 255, 0);
  EXPECT_PX(At(*r, 260, 20), 255, 0, 0);
  EXPECT_PX(At(*r, 360, 120), 255, 0, 0);
  EXPECT_PX(At(*r, 320, 120), 0, 0, 255);
  EXPECT_PX(At(*r, 20, 220), 0, 128, 0);
}

TEST_F(SdlRender, NineSliceKeepsBordersAtTheirScaledWidth) {
  // 30 x 30: a red frame 10 wide around a blue middle.
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 30;
  img->id = ImageData::NewImageId();
  img->rgba.resize(30 * 30 * 4);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
      uint8_t* p = &img->rgba[(y * 30 + x) * 4];
      p[0] = frame ? 255 : 0, p[1] = 0, p[2] = frame ? 0 : 255, p[3] = 255;
    }
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 30, 30};
  for (float& b : sp.border) b = 10;
  SpriteDraw d;
  d.sprite = &sp;
  d.quad = Box(0, 0, 200, 100);
  r->DrawSprite(d);
  d.quad = Box(0, 150, 200, 100);
  d.pixelsPerUnit = 2;
  r->DrawSprite(d);
  r->End();
  EXPECT_PX(At(*r, 5, 50), 255, 0, 0);
  EXPECT_PX(At(*r, 15, 50), 0, 0, 255);
  EXPECT_PX(At(*r, 100, 5), 255, 0, 0);
  EXPECT_PX(At(*r, 100, 50), 0, 0, 255);
  EXPECT_PX(At(*r, 195, 50), 255, 0, 0);
  EXPECT_PX(At(*r, 15, 200), 255, 0, 0);  // twice as wide at two pixels per unit
  EXPECT_PX(At(*r, 25, 200), 0, 0, 255);
  EXPECT_PX(At(*r, 100, 165), 255, 0, 0);
}

TEST_F(SdlRender, TrianglesPlainAndTextured) {
  TrianglesDraw plain;
  plain.vertices = {{{10, 10}, Color(1, 1, 0), {}}, {{110, 10}, Color(1, 1, 0), {}}, {{10, 110}, Color(1, 1, 0), {}}};
  r->DrawTriangles(plain);
  auto img = Quadrants(8);
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 8, 8};
  TrianglesDraw tex;
  tex.sprite = &sp;
  // Two triangles covering (200,0)-(300,100), uv across the whole picture.
  Vertex tl{{200, 0}, Color::White(), {0, 0}}, tr{{300, 0}, Color::White(), {1, 0}},
      br{{300, 100}, Color::White(), {1, 1}}, bl{{200, 100}, Color::White(), {0, 1}};
  tex.vertices = {tl, tr, br, tl, br, bl};
  r->DrawTriangles(tex);
  r->End();
  EXPECT_PX(At(*r, 30, 30), 255, 255, 0);
  EXPECT_PX(At(*r, 100, 100), 0, 0, 0);
  EXPECT_PX(At(*r, 225, 25), 255, 0, 0);
  EXPECT_PX(At(*r, 275, 25), 0, 255, 0);
  EXPECT_PX(At(*r, 225, 75), 0, 0, 255);
  EXPECT_PX(At(*r, 275, 75), 255, 255, 255);
}

TEST_F(SdlRender, ClipLimitsDrawingAndAnEmptyClipHidesAll) {
  Rect clip{50, 50, 100, 100};
  r->SetClip(&clip);
  ShapeDraw s;
  s.quad = Box(0, 0, 400, 300, Color(1, 0, 0));
  r->DrawShape(s);
  Rect none{300, 50, 0, 100};
  r->SetClip(&none);
  s.quad = Box(0, 0, 400, 300, Color(0, 1, 0));
  r->DrawShape(s);
  r->SetClip(nullptr);
  s.quad = Box(380, 280, 20, 20, Color(0, 0, 1));
  r->DrawShape(s);
  r->End();
  EXPECT_PX(At(*r, 100, 100), 255, 0, 0);
  EXPECT_PX(At(*r, 40, 100), 0, 0, 0);
  EXPECT_PX(At(*r, 160, 100), 0, 0, 0);
  EXPECT_PX(At(*r, 390, 290), 0, 0, 255);
}

TEST_F(SdlRender, PicturesAreForgottenWithTheirPixels) {
  auto img = Quadrants(4);
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 4, 4};
  SpriteDraw d;
  d.sprite = &sp;
  d.quad = Box(0, 0, 10, 10);
  r->DrawSprite(d);
  r->End();
  EXPECT_EQ(r->CachedImageCount(), 1u);
  sp.image.reset();
  img.reset();
  r->Begin(Color(0, 0, 0, 1));
  r->End();
  EXPECT_EQ(r->CachedImageCount(), 0u);
}

TEST_F(SdlRender, PicturesOfHiddenScreensGiveTheirTexturesBackAndShowAgain) {
  // A picture that can make its pixels again (as one read from a file does) holds them only until uploaded.
  auto src = Quadrants(4);
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 4;
  img->id = ImageData::NewImageId();
  int made = 0;
  img->remake = [&](ImageData& into) {
    ++made;
    into.rgba = src->rgba;
    return true;
  };
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 4, 4};
  SpriteDraw d;
  d.sprite = &sp;
  d.quad = Box(0, 0, 100, 100);
  r->DrawSprite(d);
  r->End();
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(img->rgba.empty());
  // Drawn every frame it stays; hidden for a while its texture goes, though the picture lives on.
  for (int i = 0; i < SdlRenderer::kImageKeepFrames + 4; ++i) {
    r->Begin(Color(0, 0, 0, 1));
    if (i < 2) r->DrawSprite(d);
    r->End();
  }
  EXPECT_EQ(r->CachedImageCount(), 0u);
  EXPECT_EQ(made, 1);
  r->Begin(Color(0, 0, 0, 1));
  r->DrawSprite(d);
  r->End();
  EXPECT_EQ(made, 2);
  EXPECT_PX(At(*r, 25, 25), 255, 0, 0);
  EXPECT_PX(At(*r, 75, 75), 255, 255, 255);
}

TEST_F(SdlRender, APictureThatNoLongerReadsIsTriedOnceAndSaidOnce) {
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 4;
  img->id = ImageData::NewImageId();
  int tries = 0;
  img->remake = [&](ImageData&) {
    ++tries;
    return false;
  };
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 4, 4};
  SpriteDraw d;
  d.sprite = &sp;
  d.quad = Box(0, 0, 40, 40);
  LogCapture log;
  for (int i = 0; i < 5; ++i) {
    r->Begin(Color(0, 0, 0, 1));
    r->DrawSprite(d);
    r->End();
  }
  EXPECT_EQ(tries, 1);
  int lines = 0;
  for (auto& l : log.lines) lines += l.find("no usable pixels") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_PX(At(*r, 20, 20), 0, 0, 0);
}

TEST_F(SdlRender, ShapeBakesOfAScaleAnimationStayWithinTheirBudget) {
  // A circle that grows a pixel a frame bakes a new shape each frame; the old ones make room.
  const size_t each = 200 * 200 * 5;  // the largest texture and its coverage
  for (int i = 0; i < 60; ++i) {
    r->Begin(Color(0, 0, 0, 1));
    ShapeDraw c;
    c.quad = Box(0, 0, 141.0f + i, 141.0f + i, Color(1, 1, 1));
    c.kind = ShapeKind::Circle;
    r->DrawShape(c);
    r->End();
  }
  EXPECT_GE(r->CachedShapeCount(), 1u);
  EXPECT_LE(r->CachedShapeCount() * each / 2, SdlRenderer::kShapeBytesBudget);
  EXPECT_PX(At(*r, 100, 100), 255, 255, 255);
}

TEST_F(SdlRender, ImagesWithoutAnIdOrPixelsAreHandled) {
  LogCapture log;
  // Two different hand-made images that both kept id 0 must not share one upload.
  auto a = Quadrants(4), b = Quadrants(4);
  a->id = b->id = 0;
  for (size_t i = 0; i < b->rgba.size(); i += 4) b->rgba[i] = 0, b->rgba[i + 1] = 0, b->rgba[i + 2] = 255;
  auto broken = std::make_shared<ImageData>();
  broken->w = broken->h = 10;  // no pixels at all
  broken->id = ImageData::NewImageId();
  Sprite sa, sb, sx;
  sa.image = a;
  sb.image = b;
  sx.image = broken;
  sa.region = sb.region = {0, 0, 4, 4};
  sx.region = {0, 0, 10, 10};
  SpriteDraw d;
  d.sprite = &sa;
  d.quad = Box(0, 0, 20, 20);
  r->DrawSprite(d);
  d.sprite = &sb;
  d.quad = Box(40, 0, 20, 20);
  r->DrawSprite(d);
  d.sprite = &sx;
  d.quad = Box(80, 0, 20, 20);
  r->DrawSprite(d);
  r->DrawSprite(d);
  r->End();
  EXPECT_PX(At(*r, 2, 2), 255, 0, 0);
  EXPECT_PX(At(*r, 42, 2), 0, 0, 255);
  EXPECT_PX(At(*r, 90, 10), 0, 0, 0);
  int lines = 0;
  for (auto& l : log.lines) lines += l.find("no usable pixels") != std::string::npos;
  EXPECT_EQ(lines, 1);  // once, not every frame
}

TEST(SdlRenderPng, SavedPictureReadsBackAndBadPathsFail) {
  auto r = SdlRenderer::CreateOffscreen(64, 48);
  ASSERT_TRUE(r);
  r->Begin(Color(0, 0, 1, 1));
  ShapeDraw s;
  s.quad = Box(0, 0, 32, 48, Color(1, 0, 0));
  r->DrawShape(s);
  r->End();
  auto dir = std::filesystem::temp_directory_path() / ("kes_render_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(r->SavePng(path));
  auto img = LoadImageFile(path);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->w, 64);
  EXPECT_EQ(img->h, 48);
  const uint8_t* left = &img->rgba[(10 * 64 + 5) * 4];
  const uint8_t* right = &img->rgba[(10 * 64 + 50) * 4];
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[2], 0);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[2], 255);
  EXPECT_EQ(right[3], 255);

  LogCapture log;
  EXPECT_FALSE(r->SavePng((dir / "no such folder" / "shot.png").string()));
  EXPECT_TRUE(log.Contains("ERROR: cannot save picture"));
  EXPECT_EQ(LoadImageFile((dir / "missing.png").string()), nullptr);
  std::ofstream((dir / "damaged.png").string()) << "\x89PNG\r\n\x1a\n not really";
  EXPECT_EQ(LoadImageFile((dir / "damaged.png").string()), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: cannot read picture"));
  std::filesystem::remove_all(dir);
}

TEST(SdlRenderPng, QoiCopiesOfShippedPicturesHoldTheirPngPixels) {
  // The game reads the QOI copy of a picture before its PNG: a stale copy would show an old picture.
  int copies = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(KES_ASSETS_DIR) / "Resources")) {
    if (e.path().extension() != ".qoi") continue;
    SCOPED_TRACE(e.path().string() + " (tools/assets/make_title.sh qoi writes it again)");
    ++copies;
    auto qoi = LoadImageFile(e.path().string());
    auto png = LoadImageFile(std::filesystem::path(e.path()).replace_extension(".png").string());
    ASSERT_TRUE(qoi && png);
    EXPECT_EQ(qoi->w, png->w);
    EXPECT_EQ(qoi->h, png->h);
    EXPECT_TRUE(qoi->rgba == png->rgba);
  }
  EXPECT_GE(copies, 4);  // the title's background and its logo in three languages

  // A copy the picture library cannot read (one built without QOI, as the browser's is) gives the PNG's pixels.
  auto dir = std::filesystem::temp_directory_path() / ("kes_qoi_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::filesystem::path(KES_ASSETS_DIR) / "Resources/Title/title_en.png", dir / "logo.png");
  std::ofstream(dir / "logo.qoi", std::ios::binary) << std::string("qoif\0\0", 6);
  auto fromCopy = LoadImageFile((dir / "logo.qoi").string());
  auto fromPng = LoadImageFile((dir / "logo.png").string());
  ASSERT_TRUE(fromCopy && fromPng);
  EXPECT_TRUE(fromCopy->rgba == fromPng->rgba);
  std::filesystem::remove_all(dir);
}

TEST(SdlRenderSetup, HeadlessMediaNeedsNoVideo) {
  Uint32 videoBefore = SDL_WasInit(SDL_INIT_VIDEO);
  ASSERT_TRUE(InitMedia(true));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), videoBefore);
  auto r = CreateOffscreenRenderer(1080, 1920);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Width(), 1080);
  EXPECT_EQ(r->Height(), 1920);
  r->Begin(Color(1, 0, 0, 1));
  r->End();
  r.reset();
  ShutdownMedia();
}

TEST(SdlRenderSetup, OffscreenSizesOutOfRangeAreRefused) {
  LogCapture log;
  EXPECT_EQ(SdlRenderer::CreateOffscreen(0, 100), nullptr);
  EXPECT_EQ(SdlRenderer::CreateOffscreen(100, -1), nullptr);
  EXPECT_TRUE(log.Contains("out of range"));
}

// ---- text -----------------------------------------------------------------------------------

class SdlRenderText : public SdlRender {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCjkFont)) << kCjkFont;
    SdlRender::SetUp();
  }
  TextDraw Text(const std::string& s, Quad box, HAlign h = HAlign::Center, float size = 32) {
    TextDraw t;
    t.box = box;
    t.text = s;
    t.style.fontPath = kCjkFont;
    t.style.sizePx = size;
    t.style.color = box.color;
    t.style.hAlign = h;
    return t;
  }
};

TEST_F(SdlRenderText, TextInkStaysInItsBoxAndFollowsAlignment) {
  r->DrawText(Text("한국어 Abc", Box(0, 0, 400, 60), HAlign::Left));
  r->DrawText(Text("한국어 Abc", Box(0, 100, 400, 60), HAlign::Right));
  r->DrawText(Text("日本語", Box(0, 200, 400, 60, Color(1, 0, 0))));
  r->End();
  Ink left = InkIn(*r, 0, 0, 400, 60), right = InkIn(*r, 0, 100, 400, 160), mid = InkIn(*r, 0, 200, 400, 260);
  EXPECT_GT(left.count, 200);
  EXPECT_NEAR(right.count, left.count, left.count * 0.1);
  EXPECT_LT(left.meanX, 120);
  EXPECT_GT(right.meanX, 280);
  EXPECT_NEAR(mid.meanX, 200, 10);
  EXPECT_NEAR(mid.meanY, 230, 8);  // middle of the box
  EXPECT_EQ(InkIn(*r, 0, 60, 400, 100).count, 0);
  EXPECT_EQ(InkIn(*r, 0, 160, 400, 200).count, 0);
  // Colour comes from the tint of a white rendering.
  Ink red = InkIn(*r, 0, 200, 400, 260);
  int green = 0;
  for (int y = 200; y < 260; ++y)
    for (int x = 0; x < 400; ++x) green = std::max(green, At(*r, x, y).g);
  EXPECT_GT(red.count, 100);
  EXPECT_EQ(green, 0);
}

TEST_F(SdlRenderText, WrappingMeasuresAndDrawsSeveralLines) {
  TextStyle st = Text("", Box(0, 0, 1, 1)).style;
  Vec2 one = r->MeasureText("Word", st, 0);
  Vec2 longLine = r->MeasureText("Word word word word word word", st, 0);
  Vec2 wrapped = r->MeasureText("Word word word word word word", st, 150);
  EXPECT_GT(one.x, 20);
  EXPECT_GT(one.y, 32);
  EXPECT_GT(longLine.x, 150);
  EXPECT_NEAR(longLine.y, one.y, 0.5);
  EXPECT_LE(wrapped.x, 150);
  EXPECT_GE(wrapped.y, 2.5f * one.y);
  // Japanese has no spaces and still wraps; explicit newlines always break.
  Vec2 ja = r->MeasureText("日本語のことばをここでつぎのぎょうにおくります", st, 150);
  EXPECT_LE(ja.x, 150);
  EXPECT_GT(ja.y, 1.5f * one.y);
  Vec2 two = r->MeasureText("a\nb", st, 0);
  EXPECT_GT(two.y, 1.5f * one.y);
  st.lineSpacing = 2;
  EXPECT_GT(r->MeasureText("a\nb", st, 0).y, two.y + 0.8f * one.y);

  TextDraw t = Text("Word word word word word word", Box(100, 20, 150, 260));
  t.style.wrap = true;
  t.style.vAlign = VAlign::Top;
  r->DrawText(t);
  r->End();
  Ink ink = InkIn(*r, 0, 0, 400, 300);
  EXPECT_GT(ink.count, 300);
  EXPECT_EQ(InkIn(*r, 0, 0, 98, 300).count, 0);
  EXPECT_EQ(InkIn(*r, 252, 0, 400, 300).count, 0);
  EXPECT_GT(InkIn(*r, 100, 20 + int(2 * one.y), 250, 300).count, 50);  // a third line
}

TEST_F(SdlRenderText, OutlineDrawsAroundTheLetters) {
  TextDraw t = Text("ABC", Box(0, 0, 400, 100), HAlign::Center, 60);
  r->DrawText(t);
  r->End();
  int plain = InkIn(*r, 0, 0, 400, 100).count;
  r->Begin(Color(0, 0, 0, 1));
  t.style.color = Color(0, 0, 0, 1);
  t.style.outlineColor = Color(1, 1, 1, 1);
  t.style.outlinePx = 4;
  r->DrawText(t);
  r->End();
  // Black letters in a white outline: the ink is the ring around each letter, wider than the letters.
  Ink ring = InkIn(*r, 0, 0, 400, 100);
  EXPECT_GT(ring.count, plain / 2);
  Ink inner = InkIn(*r, 0, 0, 400, 100, 250);
  EXPECT_GT(inner.count, 0);
}

TEST_F(SdlRenderText, TurnedTextIsMappedWithItsBox) {
  // A wide box turned a quarter: the text now runs down the screen.
  r->DrawText(Text("Kestrova", Turned(100, 130, 200, 40, 90)));
  r->End();
  Ink ink = InkIn(*r, 0, 0, 400, 300);
  EXPECT_GT(ink.count, 100);
  EXPECT_EQ(InkIn(*r, 0, 0, 170, 300).count, 0);
  EXPECT_EQ(InkIn(*r, 230, 0, 400, 300).count, 0);
  EXPECT_GT(InkIn(*r, 170, 30, 230, 140).count, 20);
  EXPECT_GT(InkIn(*r, 170, 150, 230, 260).count, 20);
}

TEST_F(SdlRenderText, TextCacheStaysBoundedAcrossChangingTexts) {
  size_t most = 0;
  for (int i = 0; i < 600; ++i) {
    r->Begin(Color(0, 0, 0, 1));
    r->DrawText(Text("Score " + std::to_string(i), Box(0, 0, 400, 60)));
    r->DrawText(Text("Fixed", Box(0, 100, 400, 60)));
    // A scale animation: many sizes, a few fonts.
    r->DrawText(Text("Pulse", Box(0, 200, 400, 90), HAlign::Center, 60 + (i % 40) * 0.5f));
    r->End();
    most = std::max(most, r->CachedTextCount());
  }
  EXPECT_LE(most, static_cast<size_t>(SdlRenderer::kTextKeepFrames + 20));
  EXPECT_LE(r->OpenFontCount(), 12u);                // 32 px, and 60 to 80 px in steps of two (not forty sizes)
  EXPECT_GT(InkIn(*r, 0, 100, 400, 160).count, 50);  // the text drawn every frame stays
}

TEST_F(SdlRenderText, MissingFontLogsOnceAndStillMeasures) {
  LogCapture log;
  TextDraw t = Text("hello", Box(0, 0, 400, 60));
  t.style.fontPath = "/nonexistent/font.otf";
  for (int i = 0; i < 5; ++i) r->DrawText(t);
  Vec2 m = r->MeasureText("hello", t.style, 0);
  r->End();
  EXPECT_EQ(InkIn(*r, 0, 0, 400, 300).count, 0);
  EXPECT_GT(m.x, 0);
  EXPECT_GT(m.y, 0);
  int lines = 0;
  for (auto& l : log.lines) lines += l.find("cannot open font") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// ---- frame to frame -------------------------------------------------------------------------

TEST_F(SdlRender, NothingOfTheLastFrameShowsThroughTheNext) {
  auto img = std::make_shared<ImageData>();
  img->w = 400;
  img->h = 300;
  img->id = ImageData::NewImageId();
  img->rgba.assign(400 * 300 * 4, 255);
  for (size_t i = 0; i < img->rgba.size(); i += 4) img->rgba[i + 1] = 0;  // opaque magenta
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 400, 300};
  SpriteDraw full;
  full.sprite = &sp;
  full.quad = Box(0, 0, 400, 300);
  auto whiteFrame = [&] {
    r->Begin(Color(1, 1, 1, 1));
    r->End();
  };
  struct Case {
    const char* what;
    Color tint;
    bool clip;
    Px centre, corner;
  };
  const Case cases[] = {
      {"opaque picture over the whole frame", Color::White(), false, {255, 0, 255, 255}, {255, 0, 255, 255}},
      {"translucent picture blends with the clear colour",
       Color(1, 1, 1, 0.5f),
       false,
       {128, 0, 255, 255},
       {128, 0, 255, 255}},
      {"clipped picture leaves the clear colour around it", Color::White(), true, {255, 0, 255, 255}, {0, 0, 255, 255}},
  };
  whiteFrame();  // the first frame ends with r in SetUp
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int frame = 0; frame < 3; ++frame) {  // the third draws with a baked tint
      whiteFrame();
      r->Begin(Color(0, 0, 1, 1));
      Rect clip{100, 100, 200, 100};
      if (c.clip) r->SetClip(&clip);
      full.quad.color = c.tint;
      r->DrawSprite(full);
      r->End();
      EXPECT_PX(At(*r, 200, 150), c.centre.r, c.centre.g, c.centre.b);
      EXPECT_PX(At(*r, 5, 5), c.corner.r, c.corner.g, c.corner.b);
    }
  }
  r->Begin(Color(0, 0, 1, 1));
  r->End();
  EXPECT_PX(At(*r, 200, 150), 0, 0, 255);  // a frame with nothing drawn is cleared too
}

TEST_F(SdlRender, OpaqueBandsAcrossTheFrameStandInForTheClear) {
  // A clipped opaque picture from the top and a solid panel from the bottom; the rows between them, and
  // everything under a later translucent draw, still get the clear colour and nothing of the last frame.
  auto img = std::make_shared<ImageData>();
  img->w = 400;
  img->h = 300;
  img->id = ImageData::NewImageId();
  img->rgba.assign(400 * 300 * 4, 255);
  for (size_t i = 0; i < img->rgba.size(); i += 4) img->rgba[i + 1] = 0;  // opaque magenta
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 400, 300};
  SpriteDraw pic;
  pic.sprite = &sp;
  pic.quad = Box(0, 0, 400, 300);
  for (float panelTop : {200.0f, 120.0f, 99.6f}) {  // a gap of rows, bands that meet, a fractional edge
    SCOPED_TRACE(panelTop);
    for (int frame = 0; frame < 3; ++frame) {
      r->Begin(Color(1, 1, 1, 1));
      r->End();
      r->Begin(Color(0, 0, 1, 1));
      Rect clip{0, 0, 400, 120};
      r->SetClip(&clip);
      r->DrawSprite(pic);
      r->SetClip(nullptr);
      ShapeDraw panel;
      panel.quad = Box(0, panelTop, 400, 300 - panelTop, Color(0, 1, 0, 1));
      r->DrawShape(panel);
      ShapeDraw veil;
      veil.quad = Box(0, 150, 50, 10, Color(1, 0, 0, 0.5f));
      r->DrawShape(veil);
      r->End();
      EXPECT_PX(At(*r, 200, 50), 255, 0, 255);
      EXPECT_PX(At(*r, 200, 250), 0, 255, 0);
      if (panelTop > 150) {
        EXPECT_PX(At(*r, 200, 150), 0, 0, 255);
        EXPECT_PX(At(*r, 20, 155), 128, 0, 128);
      } else {
        EXPECT_PX(At(*r, 200, 150), 0, 255, 0);
        EXPECT_PX(At(*r, 20, 155), 128, 128, 0);
      }
      if (panelTop > 120) EXPECT_PX(At(*r, 200, 120), 0, 0, 255);
      else EXPECT_PX(At(*r, 200, 120), 0, 255, 0);
      // SDL drops the last row of a panel whose edges are not whole: that row is cleared, not left over.
      if (panelTop == 99.6f) EXPECT_PX(At(*r, 200, 299), 0, 0, 255);
      else EXPECT_PX(At(*r, 200, 299), 0, 255, 0);
    }
  }
}

TEST_F(SdlRender, SteadyTintsLookTheSameAsNewOnes) {
  // The first frames multiply the colour while drawing; later ones use a copy with it baked in.
  auto img = Quadrants(8);
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 8, 8};
  const Color tints[] = {Color(1, 0.5f, 0.25f, 1), Color(0.2f, 0.8f, 1, 0.6f), Color(1, 1, 1, 0.3f)};
  for (const Color& tint : tints) {
    std::vector<Px> first;
    for (int frame = 0; frame < 4; ++frame) {
      r->Begin(Color(0.1f, 0.1f, 0.1f, 1));
      SpriteDraw d;
      d.sprite = &sp;
      d.quad = Box(0, 0, 80, 80, tint);
      r->DrawSprite(d);
      ShapeDraw s;
      s.kind = ShapeKind::RoundedRect;
      s.radiusPx = 12;
      s.quad = Box(100, 0, 200, 100, tint);
      r->DrawShape(s);
      s.kind = ShapeKind::Circle;
      s.quad = Box(100, 150, 200, 100, tint);
      r->DrawShape(s);
      r->End();
      const int probes[][2] = {{20, 20}, {60, 20}, {20, 60}, {60, 60}, {200, 50}, {103, 3}, {200, 200}, {110, 200}};
      std::vector<Px> now;
      for (auto& p : probes) now.push_back(At(*r, p[0], p[1]));
      if (frame == 0) {
        first = now;
        continue;
      }
      for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " probe " + std::to_string(i));
        EXPECT_PX(now[i], first[i].r, first[i].g, first[i].b);
      }
    }
  }
  // The later frames did draw from baked copies (the white tint needs none: it goes in as an alpha).
  EXPECT_GE(r->BakedTintCount(), 2u);
}

TEST_F(SdlRender, NineSliceAtFractionalPlacesLeavesNoGaps) {
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 30;
  img->id = ImageData::NewImageId();
  img->rgba.assign(30 * 30 * 4, 255);  // opaque white
  Sprite sp;
  sp.image = img;
  sp.region = {0, 0, 30, 30};
  for (float& b : sp.border) b = 10;
  SpriteDraw d;
  d.sprite = &sp;
  d.pixelsPerUnit = 0.7f;
  for (float x : {10.3f, 10.5f, 10.7f}) {
    r->Begin(Color(0, 0, 0, 1));
    d.quad = Box(x, 20.4f, 200.6f, 100.3f);
    r->DrawSprite(d);
    r->End();
    for (int px = 12; px < 209; ++px) ASSERT_GT(At(*r, px, 70).r, 200) << "x " << x << " column " << px;
    for (int py = 22; py < 119; ++py) ASSERT_GT(At(*r, 100, py).r, 200) << "x " << x << " row " << py;
  }
}

TEST_F(SdlRenderText, PixmanCompositingLooksAsSdlAlone) {
  // Every kind of copy pixman takes over, drawn once through it and once by SDL alone: texts (scaled,
  // outlined), shapes (baked whole, nine-sliced, ellipses), pictures (scaled, tinted, mirrored, nine-sliced,
  // turned and opaque: a turned copy must leave its box's corners as they were).
  auto img = Quadrants(16);
  Sprite sp, nine;
  sp.image = img;
  sp.region = {0, 0, 16, 16};
  nine = sp;
  for (float& b : nine.border) b = 4;
  auto frame = [&](SdlRenderer& on) {
    on.Begin(Color(0.3f, 0.2f, 0.6f, 1));
    TextDraw t = Text("Abc 日本", Box(10, 10, 200, 50, Color(1, 0.9f, 0.2f, 0.8f)), HAlign::Left, 37);
    t.style.outlineColor = Color(0.1f, 0.1f, 0.1f, 1);
    t.style.outlinePx = 3;
    on.DrawText(t);
    on.DrawText(Text("Ok", Box(220, 10, 100, 50), HAlign::Center, 32));
    ShapeDraw s;
    s.kind = ShapeKind::RoundedRect;
    s.radiusPx = 14;
    s.quad = Box(10, 70, 300, 90, Color(0.9f, 0.9f, 0.8f, 0.9f));
    on.DrawShape(s);
    s.quad = Box(320, 70, 60, 40, Color(0.2f, 0.8f, 0.4f, 1));
    on.DrawShape(s);
    s.kind = ShapeKind::Circle;
    s.quad = Box(320, 120, 70, 40, Color(1, 0.5f, 0, 0.7f));
    on.DrawShape(s);
    SpriteDraw d;
    d.sprite = &sp;
    d.quad = Box(10, 170, 50, 37, Color(1, 0.6f, 0.6f, 0.9f));
    on.DrawSprite(d);
    d.flipX = true;
    d.quad = Box(70, 170, 40, 40);
    on.DrawSprite(d);
    d.flipX = false;
    d.quad = Turned(130, 170, 60, 60, 30);
    on.DrawSprite(d);
    d.sprite = &nine;
    d.quad = Box(210, 170, 170, 100, Color(1, 1, 1, 0.8f));
    on.DrawSprite(d);
    on.End();
  };
  auto ref = SdlRenderer::CreateOffscreen(400, 300);
  ref->compositeWithPixman = false;
  for (int i = 0; i < 3; ++i) {  // the later frames draw from baked copies
    frame(*r);
    frame(*ref);
  }
  long off = 0;
  int worst = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      Px a = At(*r, x, y), b = At(*ref, x, y);
      int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      worst = std::max(worst, d);
      off += d > 12;
    }
  // Sampling places differ at sharp edges (a pixel of a scaled or turned copy); rounding by a few levels.
  EXPECT_LE(off, 400 * 300 / 200) << "worst " << worst;
  // The corner of the turned copy's box keeps the background.
  EXPECT_PX(At(*r, 131, 171), 77, 51, 153);
}

TEST_F(SdlRenderText, ATextChangingSizeEveryFrameIsScaledFromOneItHasAndSharpOnceItHolds) {
  // A popup scaling in: its title grows a little each frame. Rendering each size would cost a text render a
  // frame; the one it has is drawn scaled until the size holds.
  auto frame = [&](SdlRenderer& on, float size) {
    on.Begin(Color(0, 0, 0, 1));
    on.DrawText(Text("Awesome", Box(0, 0, 400, 120), HAlign::Center, size));
    on.End();
  };
  size_t before = r->CachedTextCount();
  for (float size = 40; size <= 60; size += 1) frame(*r, size);
  EXPECT_LE(r->CachedTextCount() - before, 4u);  // a render each 40 % of growth or so, not 21
  frame(*r, 60);                                 // the size holds: rendered at it
  auto fresh = SdlRenderer::CreateOffscreen(400, 300);
  frame(*fresh, 60);
  int worst = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 400; ++x) {
      Px a = At(*r, x, y), b = At(*fresh, x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 2);
}
