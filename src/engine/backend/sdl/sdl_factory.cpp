// The SDL half of the back-end door.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/backend/factory.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/backend/sdl/sdl_window.h"
#include "engine/core/log.h"

namespace eng {

namespace {
bool gVideo = false, gTtf = false, gImg = false;
}

bool InitMedia(bool headless) {
#ifdef __GLIBC__
  // Pictures, frames and textures of a megabyte or more come and go with screens. glibc would raise its mmap
  // threshold after the first one is freed and then carve the next ones out of the heap, whose freed middle it
  // never hands back: a fixed threshold keeps each in its own mapping, returned to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
  // Touches already arrive as fingers: no made-up mouse for them, no made-up finger for the mouse.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // Headless pictures come from a software renderer on a plain surface, which needs no video at all.
  if (!headless && !gVideo) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      LogError(std::string("cannot start video: ") + SDL_GetError());
      return false;
    }
    gVideo = true;
  }
  if (!gTtf) {
    if (TTF_Init() != 0) {
      LogError(std::string("cannot start the font library: ") + TTF_GetError());
      return false;
    }
    gTtf = true;
  }
  if (!gImg) {
    const int want = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(want) & want) != want) {
      LogError(std::string("cannot start the picture decoders: ") + IMG_GetError());
      return false;
    }
    gImg = true;
  }
  return true;
}

void ShutdownMedia() {
  if (gImg) IMG_Quit();
  if (gTtf) TTF_Quit();
  if (gVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gImg = gTtf = gVideo = false;
}

std::unique_ptr<IWindow> CreateWindow(const std::string& title, int w, int h) { return SdlWindow::Create(title, w, h); }

std::unique_ptr<IRenderer> CreateOffscreenRenderer(int w, int h) { return SdlRenderer::CreateOffscreen(w, h); }

std::unique_ptr<IAudio> CreateAudio() { return std::make_unique<SdlAudio>(); }

bool ShowErrorDialog(const std::string& title, const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

}  // namespace eng
