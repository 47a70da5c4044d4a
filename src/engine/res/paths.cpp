/*
 * Resolves the folders for user data, settings and assets as strings. A non-empty override wins;
 * otherwise the environment decides, and for assets also the location of the running program. One
 * mutex guards both overrides, and the getters return copies, so callers hold nothing that a later
 * setter could change. The asset search runs once per process, while the data and config folders
 * are worked out anew on each call.
 */
#include "engine/res/paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "engine/core/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
std::mutex gMutex;
std::string gDataOverride;
std::string gAssetsOverride;

std::string HomeDir() {
  const char* h = std::getenv("HOME");
  return (h && *h) ? h : ".";
}

// XDG says a relative value is invalid and must be ignored.
std::string XdgDir(const char* var, const char* fallbackUnderHome) {
  const char* v = std::getenv(var);
  // An empty value fails this test too, since its first character is the terminator. With /srv/d
  // set, the result is /srv/d/kestrova.
  if (v && *v == '/') return std::string(v) + "/kestrova";
  return HomeDir() + "/" + fallbackUnderHome + "/kestrova";
}

std::string FindAssets() {
  if (const char* env = std::getenv("KES_ASSETS_DIR"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
#ifdef KES_INSTALLED_ASSETS
    // An installed game: share/kestrova at the same place relative to the program as at install time.
    fs::path installed = (exe.parent_path() / KES_INSTALLED_ASSETS).lexically_normal();
    if (fs::is_directory(installed / "Resources", ec)) return installed.string();
#endif
    // A copied build: an assets/ folder beside the program or above it.
    for (fs::path d = exe.parent_path(); !d.empty(); d = d.parent_path()) {
      if (fs::is_directory(d / "assets" / "Resources", ec)) return (d / "assets").string();
      // The parent of "/" is "/" again, so without this break the loop would never end.
      if (d == d.root_path()) break;
    }
  }
#ifdef KES_ASSETS_DIR
  return KES_ASSETS_DIR;
#else
  return "assets";
#endif
}
}  // namespace

std::string Paths::UserDataDir() {
  std::string dir;
  {
    // The lock covers only the choice of folder; creating it and logging happen after release.
    std::lock_guard lock(gMutex);
    dir = gDataOverride.empty() ? XdgDir("XDG_DATA_HOME", ".local/share") : gDataOverride;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) LogError("cannot create data folder " + dir + ": " + ec.message());
  return dir;
}

std::string Paths::UserConfigDir() {
  std::lock_guard lock(gMutex);
  return gDataOverride.empty() ? XdgDir("XDG_CONFIG_HOME", ".config") : gDataOverride;
}

std::string Paths::AssetsDir() {
  // Searched on the first call even when an override is set, so later changes to KES_ASSETS_DIR
  // have no effect.
  static const std::string found = FindAssets();
  std::lock_guard lock(gMutex);
  return gAssetsOverride.empty() ? found : gAssetsOverride;
}

void Paths::SetDataDirOverride(const std::string& path) {
  std::lock_guard lock(gMutex);
  gDataOverride = path;
}

std::string Paths::DataDirOverride() {
  std::lock_guard lock(gMutex);
  return gDataOverride;
}

void Paths::SetAssetsDirOverride(const std::string& path) {
  std::lock_guard lock(gMutex);
  gAssetsOverride = path;
}

}  // namespace eng
