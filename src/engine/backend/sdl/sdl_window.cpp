/*
 * Owns one SDL window and the renderer drawing into it, and turns SDL's event queue into
 * InputEvents whose positions are in drawable pixels. Create hands out an object only once video,
 * window and renderer all exist, and the other methods lean on that. PollEvents drains the queue
 * through Translate, which keeps the press state so that mouse and touch act as one pointer: while
 * one holds a press, the other cannot start its own. Closing is remembered for good and reported
 * as a single Quit.
 */
#include "engine/backend/sdl/sdl_window.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace eng {

// Builds in stages; on a failure the early return destroys the half-built object, and the
// destructor undoes just the stages that were reached. One bad dimension replaces both: 800 x 0
// opens at kDefaultW x kDefaultH.
std::unique_ptr<SdlWindow> SdlWindow::Create(const std::string& title, int w, int h) {
  if (w <= 0 || h <= 0) {
    w = kDefaultW;
    h = kDefaultH;
  }
  std::unique_ptr<SdlWindow> win(new SdlWindow());
  // Counted by SDL: the window holds video up for as long as it lives.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogError(std::string("cannot start video: ") + SDL_GetError());
    return nullptr;
  }
  win->_videoRef = true;
  // Without a display SDL may still come up on a driver that shows nothing; a window there would run unseen.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // Such a driver is accepted only when the environment variable names that same driver, so a
  // deliberate choice still works.
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcmp(asked, driver) == 0)) {
    LogError(std::string("no display to open a window on (SDL found only its '") + driver +
             "' driver): set DISPLAY or WAYLAND_DISPLAY, or run with --headless");
    return nullptr;
  }
  // With high DPI allowed, w and h are window points and the drawable may hold more pixels, so
  // sizes for drawing come from the renderer.
  win->_win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win->_win) {
    LogError(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  win->_renderer = SdlRenderer::CreateForWindow(win->_win);
  if (!win->_renderer) return nullptr;
  // Typed letters arrive as text (keyboard play), composed by the system's input method where there is one.
  SDL_StartTextInput();
  return win;
}

SdlWindow::~SdlWindow() {
  // The order matters: the renderer needs its window alive, and both need video, so they go in
  // reverse order of creation.
  _renderer.reset();
  if (_win) SDL_DestroyWindow(_win);
  if (_videoRef) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t SdlWindow::WindowId() const { return _win ? SDL_GetWindowID(_win) : 0; }

Vec2 SdlWindow::SizePx() const {
  return {static_cast<float>(_renderer->Width()), static_cast<float>(_renderer->Height())};
}

// SDL gives 0 for an unknown rate. Anything outside 20 to 500, or a failed query, becomes 60, so
// callers can divide by the result.
float SdlWindow::RefreshRate() const {
  SDL_DisplayMode mode;
  int display = _win ? SDL_GetWindowDisplayIndex(_win) : 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 20 &&
      mode.refresh_rate <= 500)
    return static_cast<float>(mode.refresh_rate);
  return 60;
}

void SdlWindow::SetTitle(const std::string& title) {
  if (_win) SDL_SetWindowTitle(_win, title.c_str());
}

// Mouse positions come in window points; on high-DPI screens the drawing has more pixels.
Vec2 SdlWindow::PointsToPx(float x, float y) const {
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(SDL_GetRenderer(_win), &pw, &ph);
  SDL_GetWindowSize(_win, &ww, &wh);
  // For example, 800 points across with 1600 pixels of output gives sx = 2, so x = 100 becomes
  // 200. A window size of zero falls back to a scale of 1 to avoid the division.
  float sx = ww > 0 ? static_cast<float>(pw) / ww : 1, sy = wh > 0 ? static_cast<float>(ph) / wh : 1;
  return {x * sx, y * sy};
}

// Appends to `out` without clearing it. Once the window was closed, this and every later call
// returns false, though the queue is still drained.
bool SdlWindow::PollEvents(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e, out);
  return !_closed;
}

void SdlWindow::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
  // For pointer events only: the remembered position is where a press is ended if focus goes away.
  auto push = [&](InputEvent::Type t, Vec2 p) {
    out.push_back({t, p, {}});
    _lastPos = p;
  };
  switch (e.type) {
    case SDL_QUIT:
      // Closing the last window makes SDL send both a window close and SDL_QUIT; whichever comes
      // first sets the flag and the second adds nothing.
      if (!_closed) out.push_back({InputEvent::Quit, {}, {}});
      _closed = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != WindowId()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        if (!_closed) out.push_back({InputEvent::Quit, {}, {}});
        _closed = true;
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int pw = 0, ph = 0;
        // Asked from the renderer because the event's own numbers are in points, not pixels.
        SDL_GetRendererOutputSize(SDL_GetRenderer(_win), &pw, &ph);
        out.push_back({InputEvent::Resized, {static_cast<float>(pw), static_cast<float>(ph)}, {}});
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        if (_mouseDown || _fingerDown) {
          // The release may never reach us: end the press here rather than leave it held.
          push(InputEvent::PointerUp, _lastPos);
          // With both flags down, a release that does arrive later fails the checks below and is
          // not reported twice.
          _mouseDown = _fingerDown = false;
        }
        out.push_back({InputEvent::FocusLost, {}, {}});
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        out.push_back({InputEvent::FocusGained, {}, {}});
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches; skipping those keeps one tap from arriving as
      // two presses.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _fingerDown) break;
      _mouseDown = true;
      push(InputEvent::PointerDown, PointsToPx(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Hover moves are reported too; the receiver knows whether the pointer is down.
      if (e.motion.which == SDL_TOUCH_MOUSEID || _fingerDown) break;
      push(InputEvent::PointerMove, PointsToPx(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
      _mouseDown = false;
      push(InputEvent::PointerUp, PointsToPx(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
      if (_fingerDown || _mouseDown) break;  // single touch: later fingers are ignored
      _fingerDown = true;
      // Both ids together name the finger that holds the press; moves and releases of other
      // fingers are dropped by comparing them.
      _touchId = e.tfinger.touchId;
      _fingerId = e.tfinger.fingerId;
      // Finger positions are fractions of the window, so they scale by the pixel size directly:
      // 0.5 on a width of 1600 is 800.
      push(InputEvent::PointerDown, {e.tfinger.x * SizePx().x, e.tfinger.y * SizePx().y});
      break;
    case SDL_FINGERMOTION:
      if (!_fingerDown || e.tfinger.touchId != _touchId || e.tfinger.fingerId != _fingerId) break;
      push(InputEvent::PointerMove, {e.tfinger.x * SizePx().x, e.tfinger.y * SizePx().y});
      break;
    case SDL_FINGERUP:
      if (!_fingerDown || e.tfinger.touchId != _touchId || e.tfinger.fingerId != _fingerId) break;
      _fingerDown = false;
      push(InputEvent::PointerUp, {e.tfinger.x * SizePx().x, e.tfinger.y * SizePx().y});
      break;
    case SDL_KEYDOWN:
      // Repeats are skipped so that holding the key goes back one step only. SDLK_AC_BACK is the
      // back button on Android.
      if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK))
        out.push_back({InputEvent::Back, {}, {}});
      if (!e.key.repeat && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
        out.push_back({InputEvent::Enter, {}, {}});
      // Held down, Backspace repeats as in any text field.
      if (e.key.keysym.sym == SDLK_BACKSPACE) out.push_back({InputEvent::Backspace, {}, {}});
      break;
    case SDL_TEXTINPUT: out.push_back({InputEvent::Text, {}, e.text.text}); break;
    case SDL_RENDER_DEVICE_RESET:
      // Every upload is gone with the device; they are made again on the next draw.
      _renderer->DropTextures();
      break;
    default: break;
  }
}

// Blocks until the dialog is answered. Returns the index into `buttons`, or -1 when it cannot be
// shown or no button was reported.
int SdlWindow::ShowMessageBox(const std::string& title, const std::string& message,
                              const std::vector<std::string>& buttons) {
  std::vector<SDL_MessageBoxButtonData> b;
  for (size_t i = 0; i < buttons.size(); ++i) {
    SDL_MessageBoxButtonData d{};
    d.buttonid = static_cast<int>(i);
    // Borrowed pointer: `buttons` stays untouched until the dialog returns.
    d.text = buttons[i].c_str();
    // Return picks the first button and Escape the last. Of three, the middle one has no key; a
    // lone button gets both.
    if (i == 0) d.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == buttons.size()) d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    b.push_back(d);
  }
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = _win;
  data.title = title.c_str();
  data.message = message.c_str();
  data.numbuttons = static_cast<int>(b.size());
  // Taken after the loop, since growing the vector may move its elements.
  data.buttons = b.data();
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    LogError(std::string("cannot show a dialog: ") + SDL_GetError());
    return -1;
  }
  return pressed;
}

}  // namespace eng
