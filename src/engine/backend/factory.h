#pragma once
// The one door to the back-ends: the game asks for a window, an offscreen
// picture or the null versions, and never sees which library is behind them.
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/input/window.h"
#include "engine/render/renderer.h"

namespace eng {

// Brings up the media libraries (fonts, images; video unless headless). False with a log line on failure.
bool InitMedia(bool headless);
void ShutdownMedia();

std::unique_ptr<IWindow> CreateWindow(const std::string& title, int w, int h);
std::unique_ptr<IRenderer> CreateOffscreenRenderer(int w, int h);
std::unique_ptr<IRenderer> CreateNullRenderer();
std::unique_ptr<IAudio> CreateAudio();      // the sound device, or silence when there is none
std::unique_ptr<IAudio> CreateNullAudio();  // records what played
std::shared_ptr<ImageData> LoadImageFile(const std::string& path);
// The same from bytes in memory (a download); `what` names them in the log.
std::shared_ptr<ImageData> DecodeImage(const void* data, size_t size, const std::string& what);
// A message the player must see before the game can show anything (a dialog of the desktop); false when there
// is no display to show it on.
bool ShowErrorDialog(const std::string& title, const std::string& message);

}  // namespace eng
