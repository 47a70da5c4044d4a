// kestrova-levels: the designers' level builder.
//
//   kestrova-levels build [--words DIR] [--stages 100] [--out assets/Resources/Sdb/StageData.json]
//                         [--key assets/Resources/key.txt] [--review FILE]
//   kestrova-levels show  --lang en --stage 3 --level 2 [--data StageData.json] [--key key.txt]
//   kestrova-levels check [assets/Resources/Sdb/StageData.json] [--key key.txt] [--blocklists DIR] [--words DIR]
//   kestrova-levels report [FILE] [--key key.txt] [--words DIR]
//   kestrova-levels pack  [assets/Resources/Sdb/StageData.json]
//
// `build` reads the committed word lists (words/{ko,en,ja}.tsv, made by fetch_sources.sh), makes every wheel
// from a word that uses all its tiles, gives it the most common answers along a difficulty curve and every
// other listed word it forms as bonus, checks the result, encrypts every string and writes the asset (and its
// binary form, StageData.bin, which the game reads; `pack` makes it again from the JSON, `check` finds it stale). The
// output depends only on the inputs (fixed random seed). `--level` is the level index (from 0). `report`
// prints the figures of the shipped content by language and stage.
#include <algorithm>
#include <cmath>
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
    if (s.rfind("--", 0) == 0 && i + 1 < argc) a.opts[s.substr(2)] = argv[++i];
    else a.positional.push_back(s);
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
  int tier = 3;            // 1 common, 2 answer, 3 bonus only
  int rank = 0;            // 1 = most common
  uint64_t mask = 0;       // bit (id % 64) for each tile: a quick reject before the exact count
};

struct Pool {
  std::map<std::string, int> tileId;
  std::vector<std::string> tileText;
  std::vector<Word> words;  // most common first
  const WordList* list = nullptr;

  int Id(const std::string& ch) {
    auto it = tileId.find(ch);
    if (it != tileId.end()) return it->second;
    tileText.push_back(ch);
    return tileId[ch] = static_cast<int>(tileText.size()) - 1;
  }
};

void LoadPool(int lan, const WordList& list, const Blocklists& block, Pool& pool) {
  size_t blocked = 0;
  pool.list = &list;
  for (auto& [text, info] : list.byRank) {
    if (block.Blocked(lan, text)) {
      ++blocked;
      continue;
    }
    auto chars = SplitChars(text);
    if (chars.size() < MinWordLength(lan) || chars.size() > 7) continue;
    bool ok = true;
    for (auto& ch : chars) ok = ok && IsTileOf(lan, ch);
    if (!ok) continue;
    Word w;
    w.text = text;
    w.tier = info.tier;
    w.rank = info.rank;
    for (auto& ch : chars) {
      int id = pool.Id(ch);
      w.tiles.push_back(id);
      w.mask |= 1ull << (id % 64);
    }
    pool.words.push_back(std::move(w));
  }
  size_t answers = std::count_if(pool.words.begin(), pool.words.end(), [](const Word& w) { return w.tier <= 2; });
  std::printf("  %s: %zu words, %zu of them answer words (%zu blocklisted)\n", kLanguageCodes[lan], pool.words.size(),
              answers, blocked);
}

// ---------------------------------------------------------------------------------------------------------------
// The curve. Mean tiles rise along a piecewise-linear line (a stage mixes two wheel sizes on the way up, the
// larger ones last); answers per level grow with the wheel and the stage; rarity never falls (see Pick).

struct Curve {
  std::vector<std::pair<int, double>> tiles;  // (stage, mean tiles) points
  int minAnswers[8];                          // by tiles: the fewest answers at stage 1
  int maxAnswers[8];                          // by tiles: the most at the last stage
};

Curve CurveFor(int lan) {
  switch (lan) {
    case 1:  // English: plenty of words; three tiles give only anagrams
      return {{{1, 4}, {6, 4}, {12, 5}, {30, 5.4}, {45, 6}, {70, 6.6}, {85, 7}, {100, 7}},
              {0, 0, 0, 0, 3, 4, 5, 6},
              {0, 0, 0, 0, 5, 6, 8, 9}};
    case 0:  // Korean: words share few syllables, so the wheels stay small
      return {{{1, 4}, {70, 4}, {100, 4.6}}, {0, 0, 0, 0, 3, 3, 3, 3}, {0, 0, 0, 0, 4, 5, 5, 5}};
    default:  // Japanese
      return {{{1, 4}, {15, 4}, {35, 5}, {70, 5.6}, {100, 6.2}}, {0, 0, 0, 0, 3, 3, 4, 5}, {0, 0, 0, 0, 5, 6, 6, 7}};
  }
}

double MeanTiles(const Curve& c, int stage) {
  for (size_t i = 1; i < c.tiles.size(); ++i)
    if (stage <= c.tiles[i].first) {
      auto [s0, t0] = c.tiles[i - 1];
      auto [s1, t1] = c.tiles[i];
      return t0 + (t1 - t0) * (stage - s0) / std::max(1, s1 - s0);
    }
  return c.tiles.back().second;
}

// Tiles of level j of a stage: the stage's mean as a mix of two sizes, the larger ones at the end.
int TilesOf(const Curve& c, int stage, int j) {
  double m = MeanTiles(c, stage);
  int lo = static_cast<int>(m);
  int big = static_cast<int>(std::lround((m - lo) * kLevelsPerStage));
  return j >= kLevelsPerStage - big ? lo + 1 : lo;
}

int AnswersOf(const Curve& c, int stage, int stages, int tiles) {
  int lo = c.minAnswers[tiles], hi = c.maxAnswers[tiles];
  return lo + (hi - lo) * (stage - 1) / std::max(1, stages - 1);
}

// A candidate wheel: the tiles of a word that uses every one of them, and every word the tiles form.
struct Candidate {
  std::vector<int> tiles;     // sorted ids
  std::vector<int> full;      // indices of words that use every tile
  std::vector<int> formable;  // word indices, most common first
  bool used = false, bad = false;
};

std::vector<Candidate> Candidates(const Pool& pool, int n) {
  std::vector<Candidate> out;
  std::map<std::vector<int>, size_t> seen;
  for (size_t i = 0; i < pool.words.size(); ++i) {
    const Word& w = pool.words[i];
    if (w.tier > 2 || static_cast<int>(w.tiles.size()) != n) continue;
    std::vector<int> t = w.tiles;
    std::sort(t.begin(), t.end());
    auto [it, fresh] = seen.insert({t, out.size()});
    if (fresh) out.push_back({t, {}, {}});
    out[it->second].full.push_back(static_cast<int>(i));
  }
  std::vector<int> counts(pool.tileText.size(), 0), scratch;
  for (auto& c : out) {
    std::fill(counts.begin(), counts.end(), 0);
    uint64_t mask = 0;
    for (int t : c.tiles) {
      ++counts[t];
      mask |= 1ull << (t % 64);
    }
    for (size_t i = 0; i < pool.words.size(); ++i) {
      const Word& w = pool.words[i];
      if (w.tiles.size() > c.tiles.size() || (w.mask & ~mask) != 0) continue;
      scratch = counts;
      bool ok = true;
      for (int t : w.tiles) ok = ok && --scratch[t] >= 0;
      if (ok) c.formable.push_back(static_cast<int>(i));
    }
  }
  return out;
}

struct Language {
  int lan;
  const Pool& pool;
  size_t limit;                          // most levels one answer may be in
  std::map<int, int> uses;               // word -> levels it is an answer of
  std::map<int, std::vector<int>> in;    // word -> indices of the levels it is an answer of
  std::vector<std::vector<int>> levels;  // answers of every level so far
};

// The answers a candidate would have: its most common full word that is not used up, then the most common
// further answer words, `want` in all. Empty when it cannot reach `want` or would share half its answers
// with an earlier level.
std::vector<int> AnswersFor(const Language& L, const Candidate& c, int want) {
  std::vector<int> a;
  for (int f : c.full) {
    auto it = L.uses.find(f);
    if (it == L.uses.end() || static_cast<size_t>(it->second) < L.limit) {
      a.push_back(f);
      break;
    }
  }
  if (a.empty()) return {};
  // The most common further answers, each counted a little rarer for every level it is already in, so that
  // the commonest short words spread over the levels instead of filling the first ones up to their limit.
  std::vector<std::pair<double, int>> more;
  for (int i : c.formable) {
    if (i == a[0] || L.pool.words[i].tier > 2) continue;
    auto it = L.uses.find(i);
    int u = it == L.uses.end() ? 0 : it->second;
    if (static_cast<size_t>(u) >= L.limit) continue;
    more.push_back({std::log2(L.pool.words[i].rank + 1.0) + 6.0 * u / static_cast<double>(L.limit), i});
  }
  std::sort(more.begin(), more.end());
  // An answer that would make the level share half its answers with an earlier one stays a bonus word.
  std::map<int, int> shared;
  auto share = [&](int w, int add) {
    auto it = L.in.find(w);
    if (it == L.in.end()) return true;
    for (int lv : it->second) {
      int n = shared[lv] + 1;
      if (static_cast<size_t>(n) * 2 >= std::min(static_cast<size_t>(want), L.levels[lv].size())) return false;
    }
    if (add)
      for (int lv : it->second) ++shared[lv];
    return true;
  };
  if (!share(a[0], 1)) return {};
  for (auto& [k, i] : more) {
    if (static_cast<int>(a.size()) >= want) break;
    if (!share(i, 0)) continue;
    share(i, 1);
    a.push_back(i);
  }
  if (static_cast<int>(a.size()) < want) return {};
  return a;
}

double RarityOf(const Pool& pool, const std::vector<int>& answers) {
  double sum = 0;
  for (int a : answers) sum += std::log2(static_cast<double>(pool.words[a].rank) + 1.0);
  return answers.empty() ? 0 : sum / answers.size();
}

// A wheel order in which no answer of three or more tiles reads along the rim; empty if there is none.
std::string WheelOrder(const Pool& pool, const std::vector<int>& tiles, const std::vector<int>& answers,
                       std::mt19937& rng) {
  std::vector<int> order = tiles;
  std::vector<std::vector<int>> perms;
  std::sort(order.begin(), order.end());
  do perms.push_back(order);
  while (std::next_permutation(order.begin(), order.end()));
  std::shuffle(perms.begin(), perms.end(), rng);
  for (auto& p : perms) {
    std::vector<std::string> wheel;
    for (int t : p) wheel.push_back(pool.tileText[t]);
    bool ok = true;
    for (int a : answers) ok = ok && !ReadAroundWheel(wheel, pool.words[a].text);
    if (ok) {
      std::string m;
      for (auto& w : wheel) m += w;
      return m;
    }
  }
  return {};
}

// Builds up to `stages` stages; returns how many it made, and why it stopped in `why`.
int BuildLanguage(int lan, const Pool& pool, int stages, StageDic& plain, std::string& why) {
  std::mt19937 rng(20261224u + static_cast<unsigned>(lan));
  Curve curve = CurveFor(lan);
  std::map<int, std::vector<Candidate>> bySize;
  Language L{lan, pool, OveruseLimit(static_cast<size_t>(stages) * kLevelsPerStage), {}, {}, {}};
  double floor = 0;  // the previous stage's mean rarity: no level of this stage may be commoner
  for (int s = 1; s <= stages; ++s) {
    StageLeveles levels;
    double sum = 0;
    for (int j = 0; j < kLevelsPerStage; ++j) {
      int tiles = TilesOf(curve, s, j);
      int want = AnswersOf(curve, s, stages, tiles);
      auto& cands = bySize[tiles];
      if (cands.empty()) {
        cands = Candidates(pool, tiles);
        std::printf("  %s: %zu wheels of %d tiles\n", kLanguageCodes[lan], cands.size(), tiles);
      }
      // Keep the stage's running mean rarity at the floor: a level may be commoner than the floor when the
      // levels before it were rarer.
      double target = floor * (j + 1) - sum;
      // Japanese: from stage 6 every other stage has a katakana level of loanwords (コーヒー, テレビ), when a
      // katakana wheel can take its place; the other levels are hiragana.
      bool kataLevel = lan == 2 && s >= 6 && s % 2 == 0 && j == 7;
      auto isKata = [&](const Candidate& c) { return IsKatakanaTile(CodePoint(pool.tileText[c.tiles[0]])); };
      bool fallback = false;
      for (;;) {
        bool restrict = lan == 2 && !fallback;
        Candidate* best = nullptr;
        std::vector<int> bestAnswers;
        double bestRarity = 1e18;
        size_t open = 0, reach = 0;
        for (auto& c : cands) {
          if (c.used || c.bad) continue;
          if (restrict && isKata(c) != kataLevel) continue;
          ++open;
          auto a = AnswersFor(L, c, want);
          if (a.empty()) continue;
          ++reach;
          double r = RarityOf(pool, a);
          if (r + 1e-9 < target) continue;
          if (r < bestRarity) best = &c, bestAnswers = std::move(a), bestRarity = r;
        }
        if (!best&& restrict && kataLevel) {  // no katakana wheel fits: a hiragana one then
          fallback = true;
          continue;
        }
        if (!best) {
          char b[256];
          std::snprintf(b, sizeof b,
                        "stage %d level %d: of %zu unused wheels of %d tiles, %zu reach %d answers without an "
                        "answer used up (3%% = %zu levels) or half shared with an earlier level, none at "
                        "rarity %.2f or rarer",
                        s, j, open, tiles, reach, want, L.limit, target);
          why = b;
          return s - 1;
        }
        std::string map = WheelOrder(pool, best->tiles, bestAnswers, rng);
        if (map.empty()) {
          best->bad = true;
          continue;
        }
        best->used = true;
        Stage st;
        st.level = j;
        st.map = map;
        std::set<int> chosen(bestAnswers.begin(), bestAnswers.end());
        std::vector<int> answers = bestAnswers, bonus;
        for (int i : best->formable)
          if (!chosen.count(i)) bonus.push_back(i);
        auto byLength = [&](int a, int b) {
          const Word &wa = pool.words[a], &wb = pool.words[b];
          if (wa.tiles.size() != wb.tiles.size()) return wa.tiles.size() < wb.tiles.size();
          return wa.text < wb.text;
        };
        std::sort(answers.begin(), answers.end(), byLength);
        std::sort(bonus.begin(), bonus.end(), byLength);
        for (int a : answers) st.answers.list.push_back(pool.words[a].text);
        for (int b : bonus) st.bonus.list.push_back(pool.words[b].text);
        for (int a : answers) {
          ++L.uses[a];
          L.in[a].push_back(static_cast<int>(L.levels.size()));
        }
        L.levels.push_back(answers);
        sum += bestRarity;
        levels.list.push_back(std::move(st));
        break;
      }
    }
    floor = std::max(floor, sum / kLevelsPerStage);
    plain.Add(s, std::move(levels));
  }
  return stages;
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

// The binary form the game reads (StageData.bin beside StageData.json): made from the JSON as it stands.
fs::path BinaryPath(const fs::path& json) { return fs::path(json).replace_extension(".bin"); }

bool ReadEncrypted(const fs::path& json, StageData& data) {
  std::ifstream in(json, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return in.good() || in.eof() ? ReadJsonText(text, data, json.filename().string()) : false;
}

int WriteBinary(const fs::path& json) {
  StageData data;
  if (!ReadEncrypted(json, data)) {
    std::fprintf(stderr, "pack: cannot read %s\n", json.c_str());
    return 1;
  }
  fs::path bin = BinaryPath(json);
  std::ofstream out(bin, std::ios::binary);
  out << StageDataToBinary(data);
  if (!out) {
    std::fprintf(stderr, "pack: cannot write %s\n", bin.c_str());
    return 1;
  }
  std::printf("Wrote %s\n", bin.c_str());
  return 0;
}

// The binary form holds exactly what the JSON does; a fault line otherwise.
std::string BinaryFault(const fs::path& json) {
  StageData data;
  if (!ReadEncrypted(json, data)) return json.string() + " cannot be read";
  std::ifstream in(BinaryPath(json), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes != StageDataToBinary(data))
    return BinaryPath(json).string() + " does not hold the content of " + json.filename().string() +
           ": run kestrova-levels pack";
  return "";
}

int CmdBuild(const Args& a) {
  fs::path outPath = a.Get("out", (kAssets / "Resources/Sdb/StageData.json").string());
  fs::path keyPath = a.Get("key", (kAssets / "Resources/key.txt").string());
  fs::path wordsDir = a.Get("words", (kToolDir / "words").string());
  int stages = std::atoi(a.Get("stages", "100").c_str());
  std::string key;
  if (!ReadKey(keyPath, key)) {
    std::fprintf(stderr, "build: cannot read the key text %s\n", keyPath.c_str());
    return 2;
  }
  Blocklists block = LoadBlocklists(kToolDir / "blocklist");
  std::printf("Reading word lists from %s\n", wordsDir.c_str());
  WordLists words = LoadWordLists(wordsDir);
  std::vector<StageDic> plain(3);
  std::ofstream review;
  if (!a.Get("review").empty()) review.open(a.Get("review"));
  for (int lan = 0; lan < 3; ++lan) {
    if (!words.Has(lan)) {
      std::fprintf(stderr, "build: no word list for %s in %s (see tools/levels/fetch_sources.sh)\n",
                   kLanguageCodes[lan], wordsDir.c_str());
      return 2;
    }
    Pool pool;
    LoadPool(lan, words.lists[lan], block, pool);
    // The 3% limit is of the levels shipped: when a language stops short, build again for what it reached.
    int target = stages;
    for (;;) {
      StageDic dic;
      std::string why;
      int made = BuildLanguage(lan, pool, target, dic, why);
      if (made == target) {
        plain[lan] = std::move(dic);
        break;
      }
      std::printf("  %s: stopped at %s; building %d stages\n", kLanguageCodes[lan], why.c_str(), made);
      if (made <= 0) return 1;
      target = made;
    }
    std::printf("  %s: %zu stages of %d levels\n", kLanguageCodes[lan], plain[lan].Count(), kLevelsPerStage);
    if (review) {
      std::set<std::string> used;
      for (auto& [s, levels] : plain[lan])
        for (auto& st : levels.list) used.insert(st.answers.list.begin(), st.answers.list.end());
      for (auto& w : used) review << kLanguageCodes[lan] << '\t' << w << '\t' << words.lists[lan].Rank(w) << '\n';
    }
  }
  std::printf("Checking\n");
  auto faults = CheckContent(plain, block, 1, 100, &words);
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
  if (!LoadPlain(outPath, key, back) || !CheckContent(back, block, 1, 100, &words).empty()) {
    std::fprintf(stderr, "build: the written asset does not read back\n");
    return 1;
  }
  std::printf("Wrote %s\n", outPath.c_str());
  return WriteBinary(outPath);
}

int CmdPack(const Args& a) {
  return WriteBinary(a.positional.empty() ? kAssets / "Resources/Sdb/StageData.json" : fs::path(a.positional[0]));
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
  WordLists words = LoadWordLists(a.Get("words", (kToolDir / "words").string()));
  auto faults =
      CheckContent(plain, LoadBlocklists(a.Get("blocklists", (kToolDir / "blocklist").string())), 1, 100, &words);
  if (std::string f = BinaryFault(data); !f.empty()) faults.push_back(f);
  for (auto& f : faults) std::printf("%s\n", f.c_str());
  for (size_t lan = 0; lan < plain.size() && lan < 3; ++lan) {
    std::printf("%s: %zu stages", kLanguageCodes[lan], plain[lan].Count());
    int last = -1;
    for (auto& [s, levels] : plain[lan]) {
      StageStats st = StatsOf(levels);
      if (static_cast<int>(st.minTiles) != last)
        std::printf(", from %d: %zu+ tiles %zu..%zu answers", s, st.minTiles, st.minAnswers, st.maxAnswers);
      last = static_cast<int>(st.minTiles);
    }
    std::printf("\n");
  }
  std::printf(faults.empty() ? "OK\n" : "%zu faults\n", faults.size());
  return faults.empty() ? 0 : 1;
}

// Figures of the shipped content by language: levels, distinct answers, uses per answer, bonus words per level,
// and by ten-stage band the mean tiles, answers and answer rarity.
int CmdReport(const Args& a) {
  fs::path data = a.positional.empty() ? kAssets / "Resources/Sdb/StageData.json" : fs::path(a.positional[0]);
  std::string key;
  if (!ReadKey(a.Get("key", (kAssets / "Resources/key.txt").string()), key)) {
    std::fprintf(stderr, "report: cannot read the key text\n");
    return 2;
  }
  std::vector<StageDic> plain;
  if (!LoadPlain(data, key, plain)) return 1;
  WordLists words = LoadWordLists(a.Get("words", (kToolDir / "words").string()));
  for (size_t lan = 0; lan < plain.size() && lan < 3; ++lan) {
    std::map<std::string, int> uses;
    size_t levels = 0, bonus = 0, minBonus = SIZE_MAX, maxBonus = 0;
    for (auto& [s, stage] : plain[lan])
      for (auto& st : stage.list) {
        ++levels;
        for (auto& w : st.answers.list) ++uses[w];
        bonus += st.bonus.list.size();
        minBonus = std::min(minBonus, st.bonus.list.size());
        maxBonus = std::max(maxBonus, st.bonus.list.size());
      }
    int maxUse = 0;
    std::string maxWord;
    size_t slots = 0;
    for (auto& [w, n] : uses) {
      slots += n;
      if (n > maxUse) maxUse = n, maxWord = w;
    }
    std::printf(
        "%s: %zu levels, %zu distinct answers, %.2f uses per answer (most: %s in %d levels), "
        "bonus words per level %.1f (%zu..%zu)\n",
        kLanguageCodes[lan], levels, uses.size(), uses.empty() ? 0.0 : double(slots) / uses.size(), maxWord.c_str(),
        maxUse, levels ? double(bonus) / levels : 0.0, minBonus == SIZE_MAX ? 0 : minBonus, maxBonus);
    std::printf("  stages   tiles  answers  rarity\n");
    const WordList* list = words.Has(static_cast<int>(lan)) ? &words.lists[lan] : nullptr;
    for (int s0 = 1; s0 <= static_cast<int>(plain[lan].Count()); s0 += 10) {
      double t = 0, n = 0, r = 0;
      int k = 0;
      for (int s = s0; s < s0 + 10 && s <= static_cast<int>(plain[lan].Count()); ++s, ++k) {
        StageStats st = StatsOf(*plain[lan].Find(s), list);
        t += st.avgTiles, n += st.avgAnswers, r += st.rarity;
      }
      std::printf("  %3d-%-3d  %5.2f  %7.2f  %6.2f\n", s0, s0 + k - 1, t / k, n / k, r / k);
    }
    if (list) {
      std::map<std::string, size_t> why;
      for (auto& [w, info] : list->words)
        if (info.tier > 2) ++why[info.why];
      std::printf("  bonus-only words by reason:");
      for (auto& [k, n] : why) std::printf(" %s %zu", k.c_str(), n);
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args a = Parse(argc, argv);
  if (a.command == "build") return CmdBuild(a);
  if (a.command == "show") return CmdShow(a);
  if (a.command == "check") return CmdCheck(a);
  if (a.command == "report") return CmdReport(a);
  if (a.command == "pack") return CmdPack(a);
  std::fprintf(stderr,
               "usage: kestrova-levels build [--words DIR] [--stages N] [--out FILE] [--key FILE] [--review FILE]\n"
               "       kestrova-levels show --lang ko|en|ja --stage N --level I [--data FILE] [--key FILE]\n"
               "       kestrova-levels check [FILE] [--key FILE] [--blocklists DIR] [--words DIR]\n"
               "       kestrova-levels report [FILE] [--key FILE] [--words DIR]\n"
               "       kestrova-levels pack [FILE]\n");
  return 2;
}
