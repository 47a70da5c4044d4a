#pragma once
// The game's one-instance managers that live outside the scene (plain objects with a static instance) say here
// how they start afresh. ResetManagers() runs them all: a new game in the same process (tests, benchmarks, the
// next boot) makes one call instead of a list. The managers that are scene objects need none: their instances
// live in the engine's world and go with it.
#include <functional>

// Registers a reset at static initialisation: `const ManagerReset kReset([] { ... });` in the manager's file.
struct ManagerReset {
  explicit ManagerReset(std::function<void()> reset);
};

void ResetManagers();
