#pragma once
// Process-level actions of the game: quitting, and the permission request.
#include <string>

class Application {
public:
  // Ends the game: the main loop stops after this frame.
  static void Quit();
  static bool IsQuitting();
  static void RequestPermission(const std::string& permission);
  // The main camera's orthographic half-height, kept for code that places world objects.
  static inline float cameraOrthographicSize = 9.6f;
};
