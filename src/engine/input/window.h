#pragma once
// A window on the screen with its renderer, and the raw input it receives.
// Mouse and touch arrive as one pointer; the back-end hides which it was.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace eng {

struct InputEvent {
  // FocusLost / FocusGained: the window went to the background or came back (a phone app's pause and resume).
  // Text: typed characters (keyboard play); Enter and Backspace: those keys.
  enum Type {
    PointerDown,
    PointerMove,
    PointerUp,
    Back,
    Quit,
    Resized,
    FocusLost,
    FocusGained,
    Text,
    Enter,
    Backspace
  } type = PointerMove;
  Vec2 pos;          // window pixels, y down (pointer events); the new size in pixels (Resized)
  std::string text;  // typed characters, UTF-8 (Text)
};

class IWindow {
public:
  virtual ~IWindow() = default;
  // Appends the events since the last call. False once the user has asked to close the window.
  virtual bool PollEvents(std::vector<InputEvent>& out) = 0;
  // Drawable size in pixels (on high-DPI screens larger than the window's size in points).
  virtual Vec2 SizePx() const = 0;
  virtual IRenderer& Renderer() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // A modal dialog of the system over the window: the index of the button pressed, -1 when none could be shown
  // or it was dismissed.
  virtual int ShowMessageBox(const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons) {
    return -1;
  }
  // Frames a second the display shows (60 when it does not say).
  virtual float RefreshRate() const { return 60; }
};

}  // namespace eng
