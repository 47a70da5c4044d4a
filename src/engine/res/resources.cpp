/*
 * Maps resource paths to files under Resources and reads them as bytes, text or JSON. Lookups and
 * listings first pass the relative-path check; JSON loading builds on text loading, which builds
 * on the file lookup. File contents are not cached, so each load reads the disk again. A file that
 * is not found gives an empty result without a log line from here, while refused paths, unreadable
 * files and bad JSON are logged.
 */
#include "engine/res/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/res/paths.h"

namespace eng {
namespace fs = std::filesystem;

namespace {
// Judges the text alone: "a/../b" is refused although it stays inside, while "a..b" passes because
// only a whole part equal to ".." counts.
bool SafeRelative(const std::string& p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
  for (auto& part : fs::path(p))
    if (part == "..") return false;
  return true;
}

}  // namespace

std::string Resources::Root() { return Paths::AssetsDir(); }

std::optional<std::string> Resources::FindFile(const std::string& resPath, std::initializer_list<const char*> exts) {
  if (!SafeRelative(resPath)) {
    LogError("resource path refused: " + resPath);
    return std::nullopt;
  }
  fs::path base = fs::path(Root()) / "Resources" / resPath;
  std::error_code ec;
  for (const char* e : exts) {
    fs::path p = base;
    // Appends to the file name itself, giving "Sdb/StageData.json"; the / operator would start a
    // new path part.
    p += e;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& resPath) {
  // The exact name comes first here but last in LoadText, so one path can yield different files
  // from the two loaders.
  auto f = FindFile(resPath, {"", ".bytes", ".json", ".txt"});
  if (!f) return std::nullopt;
  std::ifstream in(*f, std::ios::binary);
  if (!in) {
    LogError("cannot read resource " + resPath);
    return std::nullopt;
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> Resources::LoadText(const std::string& resPath) {
  auto f = FindFile(resPath, {".json", ".txt", ".bytes", ""});
  if (!f) return std::nullopt;
  std::ifstream in(*f, std::ios::binary);
  if (!in) {
    LogError("cannot read resource " + resPath);
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Resources::ListFolder(const std::string& resFolder, const std::string& ext) {
  std::vector<std::string> out;
  if (!SafeRelative(resFolder)) {
    LogError("resource folder refused: " + resFolder);
    return out;
  }
  fs::path dir = fs::path(Root()) / "Resources" / resFolder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& e = *it;
    // The extension must include its dot, as in ".json". Subfolders are not entered.
    if (!e.is_regular_file(ec) || e.path().extension() != ext) continue;
    std::string rel = resFolder;
    if (!rel.empty() && rel.back() != '/') rel += '/';
    out.push_back(rel + e.path().stem().string());
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& resPath) {
  auto text = LoadText(resPath);
  if (!text) return std::nullopt;
  try {
    return nlohmann::json::parse(*text);
  } catch (const std::exception& e) {
    LogError("resource " + resPath + " is not valid JSON: " + e.what());
    return std::nullopt;
  }
}

}  // namespace eng
