// Fuzz target for the preferences store's values: any key and value bytes are stored and read back as they
// were, numbers read as numbers or the default, and a deleted key is gone.
// The input is KEY \0 VALUE (without a \0 the whole input is the value of a fixed key).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eng::Preferences* prefs = [] {
    eng::SetLogQuiet(true);
    // In memory-backed storage where there is one: the store syncs every write, which a disk makes slow.
    static std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/kes-prefs-fuzz-" +
                              std::to_string(::getpid()) + ".db";
    ::unlink(path.c_str());
    static eng::Preferences p(path);
    std::atexit([] { ::unlink(path.c_str()); });
    return &p;
  }();
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t nul = in.find('\0');
  const std::string key = nul == std::string::npos ? "UserInfo" : in.substr(0, nul);
  const std::string value = nul == std::string::npos ? in : in.substr(nul + 1);

  if (!prefs->SetString(key, value)) return 0;  // a write the store refused, with its log line
  if (prefs->Get(key) != value || prefs->GetString(key, "-") != value || !prefs->HasKey(key)) std::abort();
  (void)prefs->GetInt(key, 7);
  if (prefs->SetInt(key, static_cast<int>(size) - 50) && prefs->GetInt(key, 7) != static_cast<int>(size) - 50)
    std::abort();
  if (prefs->DeleteKey(key) && (prefs->HasKey(key) || prefs->Get(key))) std::abort();
  return 0;
}
