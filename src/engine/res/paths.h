#pragma once
// Where the program keeps its files: the user's data and config folders (XDG) and the shipped assets.
#include <string>

namespace eng {

class Paths {
public:
  // --data-dir if given, else $XDG_DATA_HOME/kestrova or ~/.local/share/kestrova. Created on demand.
  static std::string UserDataDir();
  // $XDG_CONFIG_HOME/kestrova or ~/.config/kestrova; the --data-dir folder when that is given, so runs
  // with their own data folder never read the user's settings. Not created.
  static std::string UserConfigDir();
  // $KES_ASSETS_DIR, else the installed share/kestrova beside the program's folder, else an "assets" folder
  // (holding Resources/) beside the program or above it, else the source tree's assets folder.
  static std::string AssetsDir();

  // Empty clears the override.
  static void SetDataDirOverride(const std::string& path);
  static std::string DataDirOverride();
  // For tests that bring their own resource tree. Empty clears the override.
  static void SetAssetsDirOverride(const std::string& path);
};

}  // namespace eng
