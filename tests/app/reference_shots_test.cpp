// Every screen and popup drawn by the software renderer at 540 x 960, compared with the reference pictures in
// tests/app/shots/: a drawing change that is meant to be invisible (a cache, a faster path) must leave them as they
// were, within antialiasing. Each screen is drawn over its last frames, as a running game draws it, so the caches
// that only start on the second or later frame are part of the picture.
//
// A change meant to be seen: look at the new pictures in build-test/reference-shots/, then accept them with
//   KES_UPDATE_SHOTS=1 ./build-test/app_tests --gtest_filter='ReferenceShots*'
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/backend/factory.h"
#include "screen_cases.h"

namespace {

constexpr int kW = 540, kH = 960;
constexpr int kFrames = 150, kDrawnFrames = 6;
// Antialiasing and rounding: a channel may differ by this much anywhere; more only on this share of the pixels.
constexpr int kChannelSlack = 12;
constexpr double kPixelShare = 0.002;

std::filesystem::path RefDir() { return std::filesystem::path(KES_SOURCE_DIR) / "tests/app/shots"; }
std::filesystem::path OutDir() { return std::filesystem::path(KES_BINARY_DIR) / "reference-shots"; }

SDL_Surface* LoadArgb(const std::filesystem::path& p) {
  SDL_Surface* s = IMG_Load(p.string().c_str());
  if (!s) return nullptr;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return c;
}

struct Diff {
  long over = 0;  // pixels with a channel off by more than the slack
  int worst = 0;  // the largest channel difference
};

Diff Compare(SDL_Surface* a, SDL_Surface* b) {
  Diff d;
  for (int y = 0; y < a->h; ++y) {
    auto* pa = reinterpret_cast<const uint8_t*>(a->pixels) + y * a->pitch;
    auto* pb = reinterpret_cast<const uint8_t*>(b->pixels) + y * b->pitch;
    for (int x = 0; x < a->w; ++x) {
      int m = 0;
      for (int k = 0; k < 3; ++k) m = std::max(m, std::abs(int(pa[x * 4 + k]) - int(pb[x * 4 + k])));
      d.worst = std::max(d.worst, m);
      if (m > kChannelSlack) ++d.over;
    }
  }
  return d;
}

}  // namespace

TEST(ReferenceShots, EveryScreenAndPopupLooksAsItsReference) {
  std::filesystem::create_directories(OutDir());
  const bool update = std::getenv("KES_UPDATE_SHOTS") != nullptr;
  auto r = eng::CreateOffscreenRenderer(kW, kH);
  ASSERT_NE(r, nullptr);
  for (const screens::Case& c : screens::Cases()) {
    if (c.name == "stage_menu_carousel") continue;  // the same screen as stage_menu, only moving
    // KES_SHOTS_ONLY=a,b: only those.
    if (const char* only = std::getenv("KES_SHOTS_ONLY");
        only && ("," + std::string(only) + ",").find("," + c.name + ",") == std::string::npos)
      continue;
    SCOPED_TRACE(c.name);
    {
      screens::Game g = c.setUp(kW, kH);
      screens::Finger f = c.finger ? c.finger() : screens::Finger{};
      for (int i = 0; i < kFrames; ++i) {
        f.Next();
        eng::Engine::Get().Frame(1.0f / 60.0f);
        if (i >= kFrames - kDrawnFrames) {
          r->Begin(eng::Color(0, 0, 0, 1));
          eng::DrawUI(r.get());
          r->End();
        }
      }
      if (f.pressed) eng::Engine::Get().pointer.Up(f.path[0]);
    }
    std::filesystem::path actual = OutDir() / (c.name + ".png"), ref = RefDir() / (c.name + ".png");
    ASSERT_TRUE(r->SavePng(actual.string()));
    if (update) {
      std::filesystem::create_directories(RefDir());
      std::filesystem::copy_file(actual, ref, std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    SDL_Surface* a = LoadArgb(actual);
    SDL_Surface* b = LoadArgb(ref);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr) << "no reference picture " << ref;
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    Diff d = Compare(a, b);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
    EXPECT_LE(d.over, static_cast<long>(kPixelShare * kW * kH))
        << c.name << " differs from its reference in " << d.over << " pixels (worst channel by " << d.worst
        << "); the new picture is " << actual << ". If the change is meant, accept it: KES_UPDATE_SHOTS=1 "
        << "./build-test/app_tests --gtest_filter='ReferenceShots*'";
  }
}
