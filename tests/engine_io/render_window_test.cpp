/*
 * Hand-built SDL events go through Translate or the real SDL queue, and the InputEvents that come
 * out are compared with what the game should see. The window remembers the held press and the quit
 * between calls, so the order of events inside a test matters. Other tests resize the window, or
 * draw with its renderer and read the picture back from a PNG. The fixture gives each of its tests
 * a new window on the dummy video driver, while the last test goes without the fixture because it
 * needs that driver unset.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "engine/backend/sdl/sdl_window.h"
#include "engine/core/log.h"

using namespace eng;

namespace {

// SDL_Event is a union, so only the member that belongs to the type may be filled: motion for
// moves, button for presses and releases. A move therefore drops the button argument. Passing
// SDL_TOUCH_MOUSEID as which marks an event that SDL makes up from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    e.button.button = button;
  }
  return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, unlike the mouse's whole
// pixels, so the tests pass fractions here and expect pixels back.
SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID id) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event Key(SDL_Keycode k, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.repeat = repeat;
  return e;
}

class SdlWindowTest : public ::testing::Test {
protected:
  // The driver must be in the environment before Create, because SDL reads it when video starts. A
  // skip here also keeps the test body from running, so the tests use win without a null check.
  void SetUp() override {
    // No display here and none wanted: SDL's dummy video still makes windows with software drawing.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    win = SdlWindow::Create("test", 540, 960);
    if (!win) GTEST_SKIP() << "SDL cannot open even a dummy window";
  }
  std::unique_ptr<SdlWindow> win;
};

}  // namespace

TEST_F(SdlWindowTest, MouseAndFirstFingerAreOnePointer) {
  ASSERT_EQ(win->SizePx().x, 540);
  ASSERT_EQ(win->SizePx().y, 960);
  struct Step {
    const char* what;
    SDL_Event e;
    // Empty means the event must produce nothing at all, and pos is then not looked at.
    std::vector<InputEvent::Type> expect;
    Vec2 pos;
  };
  using T = InputEvent::Type;
  // The steps share one window, so each depends on the ones before: the second left up is silent
  // only because the first already ended the press. Fingers scale by the window size, so 0.5 and
  // 0.25 on 540 x 960 give 270 and 240. Finger 7 stays the pointer until it lifts, which silences
  // finger 8 and the mouse meanwhile.
  const Step steps[] = {
      {"hover", Mouse(SDL_MOUSEMOTION, 10, 20), {T::PointerMove}, {10, 20}},
      {"right button is not the pointer", Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, 0, SDL_BUTTON_RIGHT), {}, {}},
      {"left down", Mouse(SDL_MOUSEBUTTONDOWN, 30, 40), {T::PointerDown}, {30, 40}},
      {"drag", Mouse(SDL_MOUSEMOTION, 35, 45), {T::PointerMove}, {35, 45}},
      {"left up", Mouse(SDL_MOUSEBUTTONUP, 36, 46), {T::PointerUp}, {36, 46}},
      {"second up without a down", Mouse(SDL_MOUSEBUTTONUP, 36, 46), {}, {}},
      {"mouse made up from a touch", Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID), {}, {}},
      {"finger down, scaled to pixels", Finger(SDL_FINGERDOWN, 0.5f, 0.25f, 7), {T::PointerDown}, {270, 240}},
      {"a second finger is ignored", Finger(SDL_FINGERDOWN, 0.9f, 0.9f, 8), {}, {}},
      {"its move too", Finger(SDL_FINGERMOTION, 0.8f, 0.8f, 8), {}, {}},
      {"the mouse while a finger is down", Mouse(SDL_MOUSEMOTION, 5, 5), {}, {}},
      {"first finger moves", Finger(SDL_FINGERMOTION, 0.1f, 0.5f, 7), {T::PointerMove}, {54, 480}},
      {"second finger lifts", Finger(SDL_FINGERUP, 0.8f, 0.8f, 8), {}, {}},
      {"first finger lifts", Finger(SDL_FINGERUP, 0.1f, 0.5f, 7), {T::PointerUp}, {54, 480}},
      {"escape", Key(SDLK_ESCAPE), {T::Back}, {}},
      {"held escape repeats nothing", Key(SDLK_ESCAPE, true), {}, {}},
      {"android back", Key(SDLK_AC_BACK), {T::Back}, {}},
      {"other keys", Key(SDLK_a), {}, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<InputEvent> out;
    win->Translate(s.e, out);
    // A wrong count ends the test here, which keeps the index into expect below within range.
    ASSERT_EQ(out.size(), s.expect.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].type, s.expect[i]);
      // Back comes from a key and has no position to compare.
      if (out[i].type != T::Back) {
        EXPECT_FLOAT_EQ(out[i].pos.x, s.pos.x);
        EXPECT_FLOAT_EQ(out[i].pos.y, s.pos.y);
      }
    }
  }
}

TEST_F(SdlWindowTest, LostFocusEndsAHeldPress) {
  // Translate appends and this list is never cleared, so the indexes run over the whole test: 0 is
  // the press, 1 the release made by the lost focus, 2 the lost focus itself.
  std::vector<InputEvent> out;
  win->Translate(Mouse(SDL_MOUSEBUTTONDOWN, 30, 40), out);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = win->WindowId();
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  win->Translate(e, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].type, InputEvent::PointerUp);
  EXPECT_FLOAT_EQ(out[1].pos.x, 30);
  EXPECT_EQ(out[2].type, InputEvent::FocusLost);  // the game goes to the background after the release
  win->Translate(Mouse(SDL_MOUSEBUTTONUP, 30, 40), out);
  EXPECT_EQ(out.size(), 3u);  // the late release does not lift it twice
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  win->Translate(e, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].type, InputEvent::FocusGained);
}

TEST_F(SdlWindowTest, QuitIsReportedOnceAndClosesForGood) {
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  // SDL copies a pushed event, so the same one can be queued twice. Both are waiting when the
  // first poll runs, and they must come out as a single Quit.
  SDL_PushEvent(&q);
  std::vector<InputEvent> out;
  EXPECT_FALSE(win->PollEvents(out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, InputEvent::Quit);
  out.clear();
  // Nothing is queued any more, so this false can only come from the window remembering that it
  // was closed.
  EXPECT_FALSE(win->PollEvents(out));
  EXPECT_TRUE(out.empty());
}

TEST_F(SdlWindowTest, ResizeReportsTheNewPixelSize) {
  std::vector<InputEvent> out;
  // Takes out whatever opening the window left in the queue, so the next poll shows the effects of
  // the resize.
  win->PollEvents(out);
  out.clear();
  SDL_SetWindowSize(win->Handle(), 600, 800);
  EXPECT_TRUE(win->PollEvents(out));
  // Other events may arrive along with the resize, so the loop picks out its kind. Without this
  // flag the test would pass when no Resized came at all.
  bool resized = false;
  for (auto& e : out)
    if (e.type == InputEvent::Resized) {
      resized = true;
      EXPECT_FLOAT_EQ(e.pos.x, 600);
      EXPECT_FLOAT_EQ(e.pos.y, 800);
    }
  EXPECT_TRUE(resized);
  auto& r = win->Renderer();
  // The size is checked inside a frame, as the first Begin after the resize must already work at
  // the new size.
  r.Begin(Color(0, 0, 0, 1));
  EXPECT_EQ(r.Width(), 600);
  EXPECT_EQ(r.Height(), 800);
  r.End();
}

TEST_F(SdlWindowTest, WindowPictureIsTheLastFinishedFrame) {
  auto& r = win->Renderer();
  r.Begin(Color(0, 1, 0, 1));
  ShapeDraw s;
  s.quad.corner[0] = {0, 0};
  s.quad.corner[1] = {100, 0};
  s.quad.corner[2] = {100, 100};
  s.quad.corner[3] = {0, 100};
  s.quad.color = Color(1, 0, 0, 1);
  r.DrawShape(s);
  r.End();
  // The process id keeps test runs going on at the same time from overwriting each other's
  // picture.
  auto path = std::filesystem::temp_directory_path() / ("kes_window_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(r.SavePng(path.string()));
  auto img = LoadImageFile(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(img);
  ASSERT_EQ(img->w, 540);
  // Pixels lie row by row, four bytes each: (50, 50) starts at byte (50 * 540 + 50) * 4 = 108200,
  // inside the red square. The next one, (300, 500), lies well outside it and shows the green
  // background.
  const uint8_t* red = &img->rgba[(50 * img->w + 50) * 4];
  const uint8_t* green = &img->rgba[(500 * img->w + 300) * 4];
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(green[0], 0);
  EXPECT_EQ(green[1], 255);
}

// A plain TEST, since the fixture's SetUp would ask for the dummy driver and a window would open.
// The variables stay unset for the rest of the process, but SetUp sets the driver again for each
// fixture test.
TEST(SdlWindowSetup, NoDisplayIsSaidAndGivesNoWindow) {
  // What SDL finds with no display and no driver asked for: a driver that shows nothing, or none at all.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  LogCapture log;
  auto win = SdlWindow::Create("test", 540, 960);
  if (win) GTEST_SKIP() << "this machine has a display without DISPLAY: " << SDL_GetCurrentVideoDriver();
  EXPECT_TRUE(log.Contains("no display to open a window on") || log.Contains("cannot start video"));
}
