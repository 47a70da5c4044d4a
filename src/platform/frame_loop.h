#pragma once
// The game's frame loop. On the desktop a loop paced to the display; in the browser one frame per animation
// frame of the page, which returns to the browser between frames (it cannot block).
#include <functional>

// Runs `frame` once per displayed frame until it returns false. `hz` is the display's rate: the desktop loop
// never runs faster. In the browser the page paces the frames, and this call does not return: what the
// caller keeps for the frames must live on the heap, not on its stack.
void RunFrameLoop(float hz, std::function<bool()> frame);
