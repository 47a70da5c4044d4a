/*
 * Keeps two switches in the preferences store as "1" or "0"; one is handed to the engine, the
 * other is held in a file-level flag. Load reads both at once. Each setter applies the value
 * before it writes it, so a failed write is logged but the choice still holds for this run.
 */
#include "app/play_prefs.h"

#include <string>

#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "engine/tween/motion.h"

namespace {
bool gKeyboard = true;

bool ReadSwitch(const char* key, bool def) {
  eng::Preferences* p = eng::Preferences::Current();
  // A missing store or key gives the default silently; only a stored value other than 0 or 1 is
  // logged.
  if (!p || !p->HasKey(key)) return def;
  std::string v = p->GetString(key);
  if (v == "1") return true;
  if (v == "0") return false;
  eng::LogError(std::string("[DB] preference ") + key + " is not 0 or 1; using the default");
  return def;
}

void WriteSwitch(const char* key, bool on) {
  if (eng::Preferences* p = eng::Preferences::Current()) {
    if (!p->SetString(key, on ? "1" : "0")) eng::LogError(std::string("[DB] could not store ") + key);
  }
}
}  // namespace

void PlayPrefs::Load() {
  // Goes straight to the engine, since the class's own setter would write the value back to the
  // store.
  eng::SetReducedMotion(ReadSwitch(kReducedMotionKey, false));
  gKeyboard = ReadSwitch(kKeyboardPlayKey, true);
}

bool PlayPrefs::ReducedMotion() { return eng::ReducedMotion(); }

void PlayPrefs::SetReducedMotion(bool on) {
  eng::SetReducedMotion(on);
  WriteSwitch(kReducedMotionKey, on);
}

bool PlayPrefs::KeyboardPlay() { return gKeyboard; }

void PlayPrefs::SetKeyboardPlay(bool on) {
  gKeyboard = on;
  WriteSwitch(kKeyboardPlayKey, on);
}
