#pragma once
// Resources by path relative to assets/Resources, without extension:
// "Sdb/StageData", "key", "Sounds/SFX/Pop", "Sprites/btn_close".
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

class Resources {
public:
  // The file of a resource path, trying each extension in turn (an empty one means "as given").
  // Paths with ".." or absolute paths are refused with a log line.
  static std::optional<std::string> FindFile(const std::string& resPath, std::initializer_list<const char*> exts);
  static std::optional<std::string> LoadText(const std::string& resPath);
  static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& resPath);
  // Resource paths (without extension) of the files of a folder with that extension, sorted.
  static std::vector<std::string> ListFolder(const std::string& resFolder, const std::string& ext);
  // Parse errors are logged with the path; none then.
  static std::optional<nlohmann::json> LoadJson(const std::string& resPath);
  // The folder that holds Resources/ (assets/).
  static std::string Root();
};

}  // namespace eng
