// kestrova-words: prints every answer and bonus word of the level content, one "LANG<TAB>KIND<TAB>WORD" line
// each (LANG ko, en or ja; KIND answer or bonus), sorted and without repeats. The meaning table build reads it.
//
//   kestrova-words [--data assets/Resources/Sdb/StageData.json] [--key assets/Resources/key.txt]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "data/content_tables.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"

namespace fs = std::filesystem;

namespace {
// Reads the whole file in binary mode, so that the UTF-16 key bytes arrive unchanged. When the
// file cannot be opened, `out` keeps its old value.
bool ReadText(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  fs::path assets = KES_ASSETS_DIR;
  fs::path data = assets / "Resources/Sdb/StageData.json", keyPath = assets / "Resources/key.txt";
  // Takes a name and its value per step, so a repeated option keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--key")) keyPath = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: kestrova-words [--data FILE] [--key FILE]\n");
      return 2;
    }
  }
  std::string text, keyBytes;
  if (!ReadText(data, text) || !ReadText(keyPath, keyBytes)) {
    std::fprintf(stderr, "kestrova-words: cannot read %s or %s\n", data.c_str(), keyPath.c_str());
    return 1;
  }
  auto asset = std::make_shared<StageData>();
  if (!ReadJsonText(text, *asset, data.filename().string())) return 1;
  // The order matters: the asset is registered and the key set before PreInit, which fills the
  // allStageData read below.
  SdbManager::Reset();
  SdbManager::Register(asset);
  auto& pp = ProtectedPromplems::Instance();
  pp.SetKeyValue(ProtectProblem::Utf16LeToUtf8(keyBytes));
  pp.PreInit();
  static const char* codes[3] = {"ko", "en", "ja"};
  // The set does both the sorting and the removal of repeats. Its first field is the language
  // index, so ko lines precede en and ja; then "answer" sorts before "bonus", then words go by
  // byte value. A word that is an answer in one level and a bonus in another keeps two lines.
  std::set<std::tuple<int, std::string, std::string>> lines;
  // The bound of 3 keeps codes[lan] in range when printing.
  for (size_t lan = 0; lan < pp.allStageData.size() && lan < 3; ++lan)
    for (auto& [stage, levels] : pp.allStageData[lan])
      for (const Stage& st : levels.list) {
        for (const auto& w : st.answers.list) lines.insert({static_cast<int>(lan), "answer", w});
        for (const auto& w : st.bonus.list) lines.insert({static_cast<int>(lan), "bonus", w});
      }
  for (auto& [lan, kind, word] : lines) std::printf("%s\t%s\t%s\n", codes[lan], kind.c_str(), word.c_str());
  return 0;
}
