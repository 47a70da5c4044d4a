// The frame looked at whole: a popup's backdrop kept while it holds still, covered pixels left out, turned
// pictures composited straight in. Each is checked against the same frame drawn call by call on a second renderer.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/backend/factory.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/backend/sdl/sdl_window.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {

constexpr int kW = 320, kH = 480;
// pixman blends premultiplied and rounds otherwise than SDL's blits, which draw the reference.
constexpr int kBlendSlack = 4;

// A screen (background, a few boxes), a full-frame dim and a popup panel with its shadow over it.
struct Scene {
  World world;
  Node* root;
  Node* under;
  Node* dim;
  Node* panel;
  Node* badge;
  Scene() {
    InitMedia(true);
    root = world.CreateRoot("canvas");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->referenceResolution = {kW, kH};
    canvas->SetScreen({kW, kH});
    Box(root, "bg", 0, 0, kW, kH, Color(0.2f, 0.5f, 0.8f, 1));
    under = Box(root, "under", 40, 60, 120, 90, Color(0.9f, 0.3f, 0.1f, 1));
    dim = Box(root, "dim", 0, 0, kW, kH, Color(0.1f, 0.05f, 0.0f, 0.7f));
    Node* shadow = Box(root, "shadow", 30, 130, 260, 240, Color(0, 0, 0, 0.25f));
    shadow->GetComponent<Image>()->shape = ShapeKind::RoundedRect;
    shadow->GetComponent<Image>()->radius = 20;
    panel = Box(root, "panel", 30, 120, 260, 240, Color(1, 0.98f, 0.95f, 1));
    panel->GetComponent<Image>()->shape = ShapeKind::RoundedRect;
    panel->GetComponent<Image>()->radius = 20;
    badge = Box(panel, "badge", 100, 20, 60, 60, Color(0.9f, 0.7f, 0.2f, 1));
  }
  Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h, Color c) {
    Node* n = parent->CreateChild(name);
    n->rect.anchorMin = n->rect.anchorMax = {0, 1};
    n->rect.pivot = {0, 1};
    n->rect.anchoredPosition = {x, -y};
    n->rect.sizeDelta = {w, h};
    n->AddComponent<Image>()->color = c;
    return n;
  }
};

void Draw(IRenderer& r) {
  r.Begin(Color(0, 0, 0, 1));
  DrawUI(&r);
  r.End();
}

// Draws every call as recorded, with nothing kept and nothing left out: what the frame must look like.
void DrawPlain(SdlRenderer& r) {
  r.compositeWithPixman = false;
  // A list that records one frame and replays it on a renderer that keeps nothing: the calls as they came.
  struct Plain : IRenderer {
    SdlRenderer& real;
    explicit Plain(SdlRenderer& s) : real(s) {}
    void Begin(Color c) override { real.Begin(c); }
    void DrawShape(const ShapeDraw& d) override { real.DrawShape(d); }
    void DrawSprite(const SpriteDraw& d) override { real.DrawSprite(d); }
    void DrawText(const TextDraw& d) override { real.DrawText(d); }
    void DrawTriangles(const TrianglesDraw& d) override { real.DrawTriangles(d); }
    void SetClip(const Rect* c) override { real.SetClip(c); }
    void End() override { real.End(); }
    int Width() const override { return real.Width(); }
    int Height() const override { return real.Height(); }
    bool SavePng(const std::string& p) override { return real.SavePng(p); }
    Vec2 MeasureText(const std::string& t, const TextStyle& s, float w) override { return real.MeasureText(t, s, w); }
  } plain(r);
  Draw(plain);
}

// Largest channel difference between two offscreen pictures.
int MaxDiff(const SdlRenderer& a, const SdlRenderer& b) {
  int worst = 0;
  SDL_Surface *sa = a.Surface(), *sb = b.Surface();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t pa = static_cast<const uint32_t*>(sa->pixels)[y * sa->pitch / 4 + x];
      uint32_t pb = static_cast<const uint32_t*>(sb->pixels)[y * sb->pitch / 4 + x];
      for (int k = 0; k < 24; k += 8) worst = std::max(worst, std::abs(int(pa >> k & 255) - int(pb >> k & 255)));
    }
  return worst;
}

std::unique_ptr<SdlRenderer> Offscreen() { return SdlRenderer::CreateOffscreen(kW, kH); }

}  // namespace

TEST(DrawList, BackdropIsKeptWhileStillAndRedrawnWhenItChanges) {
  Scene s;
  auto r = Offscreen(), ref = Offscreen();
  ASSERT_TRUE(r && ref);
  for (int i = 0; i < 3; ++i) Draw(*r);
  const DrawList* list = LastDrawList(r.get());
  EXPECT_TRUE(list->LastStats().backdropFound);
  EXPECT_TRUE(list->LastStats().backdropKeptDrawn);
  EXPECT_EQ(r->KeptFrameCount(), 2u);  // under the dim, and with it
  DrawPlain(*ref);
  EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack);

  // A change under the dim is drawn at once, though a picture of the old backdrop is kept.
  s.under->rect.anchoredPosition.x += 50;
  Draw(*r);
  EXPECT_FALSE(list->LastStats().backdropKeptDrawn);
  DrawPlain(*ref);
  EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack);

  // The dim fading: the screen under it is kept and the dim drawn over it each frame.
  Draw(*r);
  for (float a : {0.5f, 0.4f, 0.3f}) {
    s.dim->GetComponent<Image>()->color.a = a;
    Draw(*r);
    EXPECT_TRUE(list->LastStats().backdropKeptDrawn);
    DrawPlain(*ref);
    EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack) << a;
  }

  // Without the popup there is no backdrop, and the kept pictures go soon after.
  s.panel->SetActive(false);
  s.dim->SetActive(false);
  for (int i = 0; i < 40; ++i) Draw(*r);
  EXPECT_FALSE(list->LastStats().backdropFound);
  EXPECT_EQ(r->KeptFrameCount(), 0u);
  DrawPlain(*ref);
  EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack);
}

TEST(DrawList, InsideAPopupOnlyWhatChangedIsDrawnAgain) {
  Scene s;
  auto r = Offscreen(), ref = Offscreen();
  for (int i = 0; i < 4; ++i) Draw(*r);
  const DrawList* list = LastDrawList(r.get());
  // Nothing changed: the last frame stands as it is.
  EXPECT_TRUE(list->LastStats().popupPartial);
  EXPECT_EQ(list->LastStats().drawn, 0u);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"a part of the popup moved", [&] { s.badge->rect.anchoredPosition.x += 40; }},
      {"it changed colour", [&] { s.badge->GetComponent<Image>()->color = Color(0.2f, 0.4f, 0.9f, 1); }},
      {"it went", [&] { s.badge->SetActive(false); }},
      {"it came back", [&] { s.badge->SetActive(true); }},
  };
  for (const Step& st : steps) {
    st.change();
    Draw(*r);
    EXPECT_TRUE(list->LastStats().popupPartial) << st.what;
    EXPECT_LT(list->LastStats().redrawnPx, 0.1 * kW * kH) << st.what;
    DrawPlain(*ref);
    EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack) << st.what;
  }
  // The whole popup moving is drawn whole over the kept backdrop.
  s.panel->rect.anchoredPosition.y -= 100;
  Draw(*r);
  EXPECT_TRUE(list->LastStats().backdropKeptDrawn);
  DrawPlain(*ref);
  EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack);
}

TEST(DrawList, CoveredPixelsAreLeftOutWithoutChangingThePicture) {
  Scene s;
  s.dim->SetActive(false);  // no backdrop: every call is drawn each frame
  auto r = Offscreen(), ref = Offscreen();
  Draw(*r);
  // The shadow's centre lies under the opaque panel.
  EXPECT_GE(LastDrawList(r.get())->LastStats().covered, 1u);
  DrawPlain(*ref);
  EXPECT_LE(MaxDiff(*r, *ref), kBlendSlack);
}

TEST(DrawList, TurnedPicturesAreCompositedWhereSdlWouldDrawThem) {
  Scene s;
  s.dim->SetActive(false);
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 64;
  img->id = ImageData::NewImageId();
  img->rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &img->rgba[(y * 64 + x) * 4];
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 4), p[2] = 200;
      p[3] = (x / 8 + y / 8) % 2 ? 255 : 120;
    }
  auto sprite = std::make_shared<Sprite>();
  sprite->image = img;
  sprite->region = {0, 0, 64, 64};
  Node* turned = s.Box(s.root, "turned", 100, 300, 128, 128, Color(1, 1, 1, 0.8f));
  turned->GetComponent<Image>()->sprite = sprite;
  turned->rect.rotation = 30;
  auto r = Offscreen(), ref = Offscreen();
  Draw(*r);
  DrawPlain(*ref);
  // Nearest sampling in both, from the source at once or through a scaled copy: edges may move by a pixel.
  int differing = 0;
  SDL_Surface *sa = r->Surface(), *sb = ref->Surface();
  for (int i = 0; i < kW * kH; ++i) {
    uint32_t pa = static_cast<uint32_t*>(sa->pixels)[i], pb = static_cast<uint32_t*>(sb->pixels)[i];
    int d = 0;
    for (int k = 0; k < 24; k += 8) d = std::max(d, std::abs(int(pa >> k & 255) - int(pb >> k & 255)));
    differing += d > 12;
  }
  EXPECT_LT(differing, 128 * 128 / 20);
}

// On a window the kept pictures are target textures and the last frame stays in the frame texture.
TEST(DrawList, KeptFramesOnAWindowShowTheSamePicture) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto win = SdlWindow::Create("test", kW, kH);
  if (!win) GTEST_SKIP() << "SDL cannot open even a dummy window";
  Scene s;
  IRenderer& r = win->Renderer();
  auto ref = Offscreen();
  auto same = [&](const char* when) {
    auto path = std::filesystem::temp_directory_path() / ("kes_kept_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(r.SavePng(path.string()));
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    std::filesystem::remove(path);
    ASSERT_NE(loaded, nullptr);
    SDL_Surface* got = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(got, nullptr);
    DrawPlain(*ref);
    int worst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t pa = static_cast<uint32_t*>(got->pixels)[y * got->pitch / 4 + x];
        uint32_t pb = static_cast<uint32_t*>(ref->Surface()->pixels)[y * ref->Surface()->pitch / 4 + x];
        for (int k = 0; k < 24; k += 8) worst = std::max(worst, std::abs(int(pa >> k & 255) - int(pb >> k & 255)));
      }
    SDL_FreeSurface(got);
    EXPECT_LE(worst, 3) << when;
  };
  for (int i = 0; i < 3; ++i) Draw(r);
  EXPECT_TRUE(LastDrawList(&r)->LastStats().backdropKeptDrawn);
  same("popup kept");
  s.under->rect.anchoredPosition.x += 30;
  Draw(r);
  same("under the popup moved");
  Draw(r);
  Draw(r);
  s.badge->rect.anchoredPosition.x += 40;
  Draw(r);
  EXPECT_TRUE(LastDrawList(&r)->LastStats().popupPartial);
  same("inside the popup");
  s.panel->SetActive(false);
  s.dim->SetActive(false);
  Draw(r);
  Draw(r);
  s.under->rect.anchoredPosition.y -= 40;
  Draw(r);
  EXPECT_TRUE(LastDrawList(&r)->LastStats().partial);
  same("a box moved on the screen");
  unsetenv("SDL_VIDEODRIVER");
}
