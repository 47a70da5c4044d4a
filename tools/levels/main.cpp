// kestrova-levels: the designers' level builder.
//
//   kestrova-levels build --sources DIR --out assets/Resources/Sdb/StageData.json --key assets/Resources/key.txt
//                         [--review FILE]
//   kestrova-levels show  --lang en --stage 3 --level 2 [--data StageData.json] [--key key.txt]
//   kestrova-levels check assets/Resources/Sdb/StageData.json [--key key.txt] [--blocklists DIR]
//
// `build` reads the word lists made by fetch_sources.sh (DIR/words/{ko,en,ja}.tsv), makes the wheels and their
// answer and bonus words along a difficulty curve, checks them, encrypts every string and writes the asset.
// The output depends only on the inputs (fixed random seed). `--level` is the level index (from 0).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content_check.h"
#include "data/content_tables.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"

namespace fs = std::filesystem;
using namespace levels;

namespace {

const fs::path kToolDir = KES_LEVELS_DIR;
const fs::path kAssets = KES_ASSETS_DIR;

struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> opts;
  std::string Get(const std::string& k, const std::string& def = "") const {
    auto it = opts.find(k);
    return it == opts.end() ? def : it->second;
  }
};

Args Parse(int argc, char** argv) {
  Args a;
  if (argc > 1) a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s.rfind("--", 0) == 0 && i + 1 < argc)
      a.opts[s.substr(2)] = argv[++i];
    else
      a.positional.push_back(s);
  }
  return a;
}

bool ReadText(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool ReadKey(const fs::path& p, std::string& key) {
  std::string bytes;
  if (!ReadText(p, bytes)) return false;
  key = ProtectProblem::Utf16LeToUtf8(bytes);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Word pools.

struct Word {
  std::string text;
  std::vector<int> tiles;  // tile ids
  int tier = 3;            // 1 seed, 2 answer, 3 bonus only
  long score = 0;
  uint64_t mask = 0;  // bit (id % 64) for each tile: a quick reject before the exact count
};

struct Pool {
  std::map<std::string, int> tileId;
  std::vector<std::string> tileText;
  std::vector<Word> words;  // sorted: tier, then score descending, then text

  int Id(const std::string& ch) {
    auto it = tileId.find(ch);
    if (it != tileId.end()) return it->second;
    tileText.push_back(ch);
    return tileId[ch] = static_cast<int>(tileText.size()) - 1;
  }
};

bool Better(const Word& a, const Word& b) {
  if (a.tier != b.tier) return a.tier < b.tier;
  if (a.score != b.score) return a.score > b.score;
  return a.text < b.text;
}

bool LoadPool(int lan, const fs::path& tsv, const Blocklists& block, const std::set<std::string>& exclude,
              Pool& pool) {
  std::ifstream in(tsv);
  if (!in) return false;
  std::string line;
  size_t blocked = 0, excluded = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Word w;
    if (!std::getline(ls, w.text, '\t') || !(ls >> w.tier >> w.score)) continue;
    if (block.Blocked(lan, w.text)) {
      ++blocked;
      continue;
    }
    if (exclude.count(w.text)) {
      ++excluded;
      continue;
    }
    auto chars = SplitChars(w.text);
    if (chars.size() < MinWordLength(lan) || chars.size() > 7) continue;
    bool ok = true;
    for (auto& ch : chars) ok = ok && IsTileOf(lan, ch);
    if (!ok) continue;
    for (auto& ch : chars) {
      int id = pool.Id(ch);
      w.tiles.push_back(id);
      w.mask |= 1ull << (id % 64);
    }
    pool.words.push_back(std::move(w));
  }
  std::sort(pool.words.begin(), pool.words.end(), Better);
  std::printf("  %s: %zu words (%zu blocklisted, %zu excluded by review)\n", kLanguageCodes[lan], pool.words.size(),
              blocked, excluded);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The curve: tiles and answer range by stage.

struct StagePlan {
  int tiles, minAnswers, maxAnswers;
};

StagePlan PlanFor(int lan, int stage) {
  if (lan == 1) {  // three English tiles give almost nothing but anagrams
    if (stage <= 3) return {4, 3, 4};
    if (stage <= 8) return {5, 4, 6};
    if (stage <= 16) return {6, 5, 8};
    if (stage <= 30) return {7, 6, 10};
    return {7, 7, 10};
  }
  if (lan == 0) {  // Korean words share few syllables: the large wheels come late
    if (stage <= 3) return {3, 3, 4};
    if (stage <= 8) return {4, 3, 5};
    if (stage <= 15) return {5, 4, 6};
    if (stage <= 25) return {6, 4, 8};
    return {7, 5, 10};
  }
  if (stage <= 3) return {3, 3, 4};
  if (stage <= 7) return {4, 3, 5};
  if (stage <= 13) return {5, 4, 6};
  if (stage <= 21) return {6, 5, 8};
  if (stage <= 30) return {7, 6, 10};
  return {7, 7, 10};
}

int StageCount(int lan) { return lan == 0 ? 30 : 60; }

// A candidate wheel: its tiles (sorted ids), the words that make it (always answers) and what it can form.
struct Candidate {
  std::vector<int> tiles;
  std::vector<int> seeds;     // word indices
  std::vector<int> formable;  // word indices, in pool order (best first)
  int quality = 0;
};

bool FormableFrom(const std::vector<int>& counts, uint64_t wheelMask, const Word& w, std::vector<int>& scratch) {
  if ((w.mask & ~wheelMask) != 0) return false;
  scratch.assign(counts.begin(), counts.end());
  for (int t : w.tiles)
    if (--scratch[t] < 0) return false;
  return true;
}

// The multiset union (max counts) of two words' tiles.
std::vector<int> UnionTiles(const Word& a, const Word& b) {
  std::map<int, int> ca, cb;
  for (int t : a.tiles) ++ca[t];
  for (int t : b.tiles) ++cb[t];
  for (auto& [t, n] : cb) ca[t] = std::max(ca[t], n);
  std::vector<int> out;
  for (auto& [t, n] : ca) out.insert(out.end(), n, t);
  return out;
}

void Evaluate(const Pool& pool, Candidate& c) {
  std::vector<int> counts(pool.tileText.size(), 0), scratch;
  uint64_t mask = 0;
  for (int t : c.tiles) {
    ++counts[t];
    mask |= 1ull << (t % 64);
  }
  c.formable.clear();
  for (size_t i = 0; i < pool.words.size(); ++i)
    if (pool.words[i].tiles.size() <= c.tiles.size() && FormableFrom(counts, mask, pool.words[i], scratch))
      c.formable.push_back(static_cast<int>(i));
}

constexpr size_t kMaxJoined = 20000;

// Candidates of n tiles: a seed word of n letters, or two seed words sharing a tile whose union has n tiles.
std::vector<Candidate> Candidates(int lan, const Pool& pool, int n) {
  std::vector<Candidate> out;
  std::set<std::vector<int>> seen;
  std::vector<int> seeds;
  for (size_t i = 0; i < pool.words.size(); ++i)
    if (pool.words[i].tier == 1) seeds.push_back(static_cast<int>(i));
  for (int s : seeds) {
    const Word& w = pool.words[s];
    if (static_cast<int>(w.tiles.size()) != n) continue;
    std::vector<int> t = w.tiles;
    std::sort(t.begin(), t.end());
    if (seen.insert(t).second) out.push_back({t, {s}, {}, 0});
  }
  if (lan != 1) {  // Korean and Japanese words rarely share letters: join two
    std::vector<Candidate> pairs;
    for (size_t a = 0; a < seeds.size(); ++a) {
      const Word& wa = pool.words[seeds[a]];
      if (static_cast<int>(wa.tiles.size()) >= n) continue;
      for (size_t b = a + 1; b < seeds.size(); ++b) {
        const Word& wb = pool.words[seeds[b]];
        if (static_cast<int>(wb.tiles.size()) >= n || (wa.mask & wb.mask) == 0) continue;
        std::vector<int> t = UnionTiles(wa, wb);
        if (static_cast<int>(t.size()) != n || t.size() == wa.tiles.size() + wb.tiles.size()) continue;
        if (seen.insert(t).second) pairs.push_back({t, {seeds[a], seeds[b]}, {}, 0});
      }
    }
    // Enough joined wheels to choose from; evaluating them all would take minutes for Japanese.
    std::mt19937 rng(7919u * static_cast<unsigned>(n) + static_cast<unsigned>(lan));
    std::shuffle(pairs.begin(), pairs.end(), rng);
    if (pairs.size() > kMaxJoined) pairs.resize(kMaxJoined);
    for (auto& c : pairs) out.push_back(std::move(c));
  }
  return out;
}

struct LevelChoice {
  std::vector<int> tiles;
  std::vector<int> answers, bonus;
};

// Answers: the seeds, then the best further words up to the stage's maximum; bonus: the rest of what forms.
bool Choose(const Pool& pool, const Candidate& c, const StagePlan& plan, LevelChoice& out) {
  std::vector<int> answers = c.seeds;
  std::vector<int> bonus;
  for (int i : c.formable) {
    if (std::find(c.seeds.begin(), c.seeds.end(), i) != c.seeds.end()) continue;
    if (pool.words[i].tier <= 2 && static_cast<int>(answers.size()) < plan.maxAnswers)
      answers.push_back(i);
    else if (bonus.size() < 60)
      bonus.push_back(i);
  }
  if (static_cast<int>(answers.size()) < plan.minAnswers) return false;
  auto byLength = [&](int a, int b) {
    const Word &wa = pool.words[a], &wb = pool.words[b];
    if (wa.tiles.size() != wb.tiles.size()) return wa.tiles.size() < wb.tiles.size();
    return wa.text < wb.text;
  };
  std::sort(answers.begin(), answers.end(), byLength);
  std::sort(bonus.begin(), bonus.end(), byLength);
  out = {c.tiles, answers, bonus};
  return true;
}

int Quality(const Pool& pool, const LevelChoice& l) {
  int q = 0;
  for (int a : l.answers) q += pool.words[a].tier == 1 ? 3 : 1;
  return q;
}

bool BuildLanguage(int lan, const Pool& pool, int stages, StageDic& plain, std::vector<int>& usedAnswers) {
  std::mt19937 rng(20261223u + static_cast<unsigned>(lan));
  std::set<std::vector<int>> usedWheels;
  std::set<int> usedSeeds;
  std::map<int, std::vector<std::pair<Candidate, LevelChoice>>> byTiles;
  for (int s = 1; s <= stages; ++s) {
    StagePlan plan = PlanFor(lan, s);
    if (!byTiles.count(plan.tiles)) {
      auto cands = Candidates(lan, pool, plan.tiles);
      std::printf("  %s: %zu candidate wheels of %d tiles\n", kLanguageCodes[lan], cands.size(), plan.tiles);
      std::shuffle(cands.begin(), cands.end(), rng);
      auto& list = byTiles[plan.tiles];
      for (auto& c : cands) {
        Evaluate(pool, c);
        LevelChoice l;
        StagePlan loose = plan;
        loose.minAnswers = 3;
        if (Choose(pool, c, loose, l)) {
          c.quality = Quality(pool, l);
          list.push_back({std::move(c), std::move(l)});
        }
      }
      std::stable_sort(list.begin(), list.end(),
                       [](auto& a, auto& b) { return a.first.quality > b.first.quality; });
    }
    auto& list = byTiles[plan.tiles];
    StageLeveles levels;
    // First pass: seeds not used before in this language; then any unused wheel.
    for (int pass = 0; pass < 2 && static_cast<int>(levels.list.size()) < kLevelsPerStage; ++pass) {
      for (auto& [c, l0] : list) {
        if (static_cast<int>(levels.list.size()) >= kLevelsPerStage) break;
        if (usedWheels.count(c.tiles)) continue;
        if (pass == 0 && std::any_of(c.seeds.begin(), c.seeds.end(), [&](int i) { return usedSeeds.count(i); }))
          continue;
        // Within a stage the answers ramp from the stage's minimum (level 0) towards its maximum, so every
        // stage's fewest answers follow the curve; what a level can form beyond its share goes to bonus.
        int j = static_cast<int>(levels.list.size());
        StagePlan cap = plan;
        cap.maxAnswers = plan.minAnswers + (plan.maxAnswers - plan.minAnswers) * j / (kLevelsPerStage - 1);
        LevelChoice l;
        if (!Choose(pool, c, cap, l)) continue;
        usedWheels.insert(c.tiles);
        for (int i : c.seeds) usedSeeds.insert(i);
        std::vector<int> order = l.tiles;
        std::shuffle(order.begin(), order.end(), rng);
        Stage st;
        st.level = static_cast<int>(levels.list.size());
        for (int t : order) st.map += pool.tileText[t];
        for (int a : l.answers) {
          st.answers.list.push_back(pool.words[a].text);
          usedAnswers.push_back(a);
        }
        for (int b : l.bonus) st.bonus.list.push_back(pool.words[b].text);
        levels.list.push_back(std::move(st));
      }
    }
    if (static_cast<int>(levels.list.size()) < kLevelsPerStage) {
      std::fprintf(stderr, "%s stage %d: only %zu wheels of %d tiles with %d+ answers\n", kLanguageCodes[lan], s,
                   levels.list.size(), plan.tiles, plan.minAnswers);
      return false;
    }
    plain.Add(s, std::move(levels));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------

// Decrypts an asset through the game's own path (registry + ProtectedPromplems).
bool LoadPlain(const fs::path& data, const std::string& key, std::vector<StageDic>& out) {
  std::string text;
  if (!ReadText(data, text)) {
    std::fprintf(stderr, "cannot read %s\n", data.c_str());
    return false;
  }
  auto asset = std::make_shared<StageData>();
  if (!ReadJsonText(text, *asset, data.filename().string())) return false;
  SdbManager::Reset();
  SdbManager::Register(asset);
  auto& pp = ProtectedPromplems::Instance();
  pp.SetKeyValue(key);
  pp.PreInit();
  out = pp.allStageData;
  return true;
}

int CmdBuild(const Args& a) {
  fs::path sources = a.Get("sources"), outPath = a.Get("out", (kAssets / "Resources/Sdb/StageData.json").string());
  fs::path keyPath = a.Get("key", (kAssets / "Resources/key.txt").string());
  if (sources.empty()) {
    std::fprintf(stderr, "build: --sources DIR is required (see tools/levels/fetch_sources.sh)\n");
    return 2;
  }
  std::string key;
  if (!ReadKey(keyPath, key)) {
    std::fprintf(stderr, "build: cannot read the key text %s\n", keyPath.c_str());
    return 2;
  }
  Blocklists block = LoadBlocklists(kToolDir / "blocklist");
  std::printf("Reading word lists from %s\n", sources.c_str());
  std::vector<StageDic> plain(3);
  std::ofstream review;
  if (!a.Get("review").empty()) review.open(a.Get("review"));
  for (int lan = 0; lan < 3; ++lan) {
    std::set<std::string> exclude;
    ReadWordFile(kToolDir / ("exclude-" + std::string(kLanguageCodes[lan]) + ".txt"), exclude);
    Pool pool;
    if (!LoadPool(lan, sources / "words" / (std::string(kLanguageCodes[lan]) + ".tsv"), block, exclude, pool)) {
      std::fprintf(stderr, "build: no word list for %s\n", kLanguageCodes[lan]);
      return 2;
    }
    std::vector<int> used;
    if (!BuildLanguage(lan, pool, StageCount(lan), plain[lan], used)) return 1;
    std::printf("  %s: %zu stages of %d levels\n", kLanguageCodes[lan], plain[lan].Count(), kLevelsPerStage);
    if (review) {
      std::sort(used.begin(), used.end());
      used.erase(std::unique(used.begin(), used.end()), used.end());
      for (int i : used) review << kLanguageCodes[lan] << '\t' << pool.words[i].text << '\t' << pool.words[i].tier << '\n';
    }
  }
  std::printf("Checking\n");
  auto faults = CheckContent(plain, block);
  for (auto& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
  if (!faults.empty()) return 1;

  std::printf("Encrypting\n");
  StageData data;
  for (auto& dic : plain) {
    StageDic enc;
    for (auto& [s, levels] : dic) {
      StageLeveles el;
      for (auto& st : levels.list) {
        Stage e;
        e.level = st.level;
        e.map = ProtectProblem::Encrypt(st.map, key);
        for (auto& w : st.answers.list) e.answers.list.push_back(ProtectProblem::Encrypt(w, key));
        for (auto& w : st.bonus.list) e.bonus.list.push_back(ProtectProblem::Encrypt(w, key));
        el.list.push_back(std::move(e));
      }
      enc.Add(s, std::move(el));
    }
    data._allStageData.push_back(std::move(enc));
  }
  fs::create_directories(outPath.parent_path());
  std::ofstream out(outPath, std::ios::binary);
  out << ToJson(data).dump(1) << '\n';
  if (!out) {
    std::fprintf(stderr, "build: cannot write %s\n", outPath.c_str());
    return 1;
  }
  out.close();
  // Read back through the game's decryption, so what is written is what the game will see.
  std::vector<StageDic> back;
  if (!LoadPlain(outPath, key, back) || !CheckContent(back, block).empty()) {
    std::fprintf(stderr, "build: the written asset does not read back\n");
    return 1;
  }
  std::printf("Wrote %s\n", outPath.c_str());
  return 0;
}

int CmdShow(const Args& a) {
  int lan = LanguageIndex(a.Get("lang", "en"));
  int stage = std::atoi(a.Get("stage", "1").c_str()), level = std::atoi(a.Get("level", "0").c_str());
  std::string key;
  if (lan < 0 || !ReadKey(a.Get("key", (kAssets / "Resources/key.txt").string()), key)) {
    std::fprintf(stderr, "show: --lang ko|en|ja and a readable --key are required\n");
    return 2;
  }
  std::vector<StageDic> plain;
  if (!LoadPlain(a.Get("data", (kAssets / "Resources/Sdb/StageData.json").string()), key, plain)) return 1;
  const StageLeveles* levels = lan < static_cast<int>(plain.size()) ? plain[lan].Find(stage) : nullptr;
  if (!levels || level < 0 || level >= static_cast<int>(levels->list.size())) {
    std::fprintf(stderr, "show: no level %d in stage %d of %s\n", level, stage, kLanguageCodes[lan]);
    return 1;
  }
  const Stage& st = levels->list[level];
  std::printf("%s stage %d, level %d (shown as %d)\nwheel:   %s\nanswers:", kLanguageCodes[lan], stage, level,
              level + 1, st.map.c_str());
  for (auto& w : st.answers.list) std::printf(" %s", w.c_str());
  std::printf("\nbonus:  ");
  for (auto& w : st.bonus.list) std::printf(" %s", w.c_str());
  std::printf("\n");
  return 0;
}

int CmdCheck(const Args& a) {
  fs::path data = a.positional.empty() ? kAssets / "Resources/Sdb/StageData.json" : fs::path(a.positional[0]);
  std::string key;
  if (!ReadKey(a.Get("key", (kAssets / "Resources/key.txt").string()), key)) {
    std::fprintf(stderr, "check: cannot read the key text\n");
    return 2;
  }
  std::vector<StageDic> plain;
  if (!LoadPlain(data, key, plain)) return 1;
  auto faults = CheckContent(plain, LoadBlocklists(a.Get("blocklists", (kToolDir / "blocklist").string())));
  for (auto& f : faults) std::printf("%s\n", f.c_str());
  for (size_t lan = 0; lan < plain.size() && lan < 3; ++lan) {
    std::printf("%s: %zu stages", kLanguageCodes[lan], plain[lan].Count());
    int last = -1;
    for (auto& [s, levels] : plain[lan]) {
      StageStats st = StatsOf(levels);
      if (static_cast<int>(st.minTiles) != last) std::printf(", from %d: %zu+ tiles %zu..%zu answers", s,
                                                              st.minTiles, st.minAnswers, st.maxAnswers);
      last = static_cast<int>(st.minTiles);
    }
    std::printf("\n");
  }
  std::printf(faults.empty() ? "OK\n" : "%zu faults\n", faults.size());
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args a = Parse(argc, argv);
  if (a.command == "build") return CmdBuild(a);
  if (a.command == "show") return CmdShow(a);
  if (a.command == "check") return CmdCheck(a);
  std::fprintf(stderr,
               "usage: kestrova-levels build --sources DIR [--out FILE] [--key FILE] [--review FILE]\n"
               "       kestrova-levels show --lang ko|en|ja --stage N --level I [--data FILE] [--key FILE]\n"
               "       kestrova-levels check [FILE] [--key FILE] [--blocklists DIR]\n");
  return 2;
}
