#pragma once
// Two switches of the device rather than of the player's progress: reduced motion and keyboard play. They live
// under their own keys of the preferences store, so the player record's JSON form stays as it is.
class PlayPrefs {
public:
  static constexpr const char* kReducedMotionKey = "ReducedMotion";
  static constexpr const char* kKeyboardPlayKey = "KeyboardPlay";
  // Reads the stored switches and applies reduced motion to the engine.
  static void Load();
  static bool ReducedMotion();
  static void SetReducedMotion(bool on);
  static bool KeyboardPlay();
  static void SetKeyboardPlay(bool on);
};
