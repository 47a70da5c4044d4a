// The null half of the back-end door.
#include "engine/backend/factory.h"
#include "engine/backend/null/null_audio.h"
#include "engine/backend/null/null_renderer.h"

namespace eng {
std::unique_ptr<IRenderer> CreateNullRenderer() { return std::make_unique<NullRenderer>(); }
std::unique_ptr<IAudio> CreateNullAudio() { return std::make_unique<NullAudio>(); }
}  // namespace eng
