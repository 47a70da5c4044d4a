#pragma once
// Process-level actions of the game: quitting, and the permission request.
#include <string>

class Application {
public:
  // Ends the game: the main loop stops after this frame.
  static void Quit();
  static bool IsQuitting();
  static void RequestPermission(const std::string& permission);
  // The app went to the background (true) or came back (false): the window's focus, or `focus off|on` headless.
  static void OnApplicationPause(bool paused);
  static bool IsPaused() { return _paused; }
  // The app ends (once, before the game is torn down).
  static void OnApplicationQuit();
  // A new run of the game in this process (tests boot several).
  static void ResetLifecycle() { _paused = _quitDone = false; }
  // The main camera's orthographic half-height, kept for code that places world objects.
  static inline float cameraOrthographicSize = 9.6f;

private:
  static inline bool _paused = false;
  static inline bool _quitDone = false;
};
