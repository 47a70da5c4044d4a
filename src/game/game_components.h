#pragma once
// Registers the in-game screen's component types with the layout builder, and its runner commands.
void RegisterGameComponents();
