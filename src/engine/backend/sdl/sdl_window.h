#pragma once
// A resizable SDL window with its renderer. Mouse and touch become one pointer (single touch):
// the left button or the first finger; a second finger and the mouse events SDL makes up from
// touches are ignored. Escape and the Android back key are the back key.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/input/window.h"

union SDL_Event;

namespace eng {

class SdlWindow : public IWindow {
public:
  static constexpr int kDefaultW = 540, kDefaultH = 960;

  // Brings up SDL video if nobody has. None (and a log line) when there is no display or renderer.
  static std::unique_ptr<SdlWindow> Create(const std::string& title, int w = kDefaultW, int h = kDefaultH);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool PollEvents(std::vector<InputEvent>& out) override;
  Vec2 SizePx() const override;
  IRenderer& Renderer() override { return *_renderer; }
  void SetTitle(const std::string& title) override;
  int ShowMessageBox(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons) override;
  float RefreshRate() const override;

  // One SDL event into ours (PollEvents runs every pending event through it).
  void Translate(const SDL_Event& e, std::vector<InputEvent>& out);
  uint32_t WindowId() const;
  SDL_Window* Handle() const { return _win; }

private:
  SdlWindow() = default;
  Vec2 PointsToPx(float x, float y) const;

  SDL_Window* _win = nullptr;
  std::unique_ptr<SdlRenderer> _renderer;
  bool _videoRef = false;
  bool _closed = false;
  bool _mouseDown = false;
  bool _fingerDown = false;
  int64_t _touchId = 0, _fingerId = 0;
  Vec2 _lastPos;
};

}  // namespace eng
