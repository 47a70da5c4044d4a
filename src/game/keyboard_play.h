#pragma once
// Play by keyboard on the desktop: typed letters select free tiles of the wheel as a trace would (letters the
// wheel lacks are ignored), Backspace takes the last letter back, Enter ends the word as a release does. Escape
// is the back key (the window turns it into one). Off with its switch in the settings.
#include <string>

class SolvingArea;

class KeyboardPlay {
public:
  enum class Key { Enter, Backspace };
  // Text as the keyboard gives it (UTF-8, one or more characters).
  static void OnText(const std::string& utf8);
  static void OnKey(Key key);
  // The puzzle that takes keys now, or none (another screen, a popup on top, the switch off, a finger down).
  static SolvingArea* Target();
};

// Adds the runner's "type TEXT" command.
void RegisterKeyboardCommand();
