#pragma once
// The content rules every shipped level must meet, shared by `kestrova-levels check` and the content test.
// Header-only so the test program can use it without linking the tool.
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/content_tables.h"

namespace levels {

inline constexpr const char* kLanguageCodes[3] = {"ko", "en", "ja"};
inline constexpr int kLevelsPerStage = 10;
inline constexpr size_t kMaxAnswers = 12;  // what the answer grid shows legibly (three columns)

inline int LanguageIndex(const std::string& code) {
  for (int i = 0; i < 3; ++i)
    if (code == kLanguageCodes[i]) return i;
  return -1;
}

// One tile per UTF-8 character.
inline std::vector<std::string> SplitChars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

inline uint32_t CodePoint(const std::string& ch) {
  const auto* p = reinterpret_cast<const unsigned char*>(ch.data());
  if (ch.size() == 1) return p[0];
  if (ch.size() == 2) return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  if (ch.size() == 3) return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  if (ch.size() == 4) return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  return 0xFFFD;
}

// The 2350 Hangul syllables of KS X 1001 are exactly those EUC-KR can encode.
inline bool IsKsHangul(const std::string& ch) {
  uint32_t cp = CodePoint(ch);
  if (cp < 0xAC00 || cp > 0xD7A3) return false;
  static const std::set<uint32_t> table = [] {
    std::set<uint32_t> t;
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (uint32_t c = 0xAC00; c <= 0xD7A3; ++c) {
      char in[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
      char out[8];
      char* ip = in;
      char* op = out;
      size_t il = 3, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) t.insert(c);
    }
    iconv_close(cd);
    return t;
  }();
  return table.count(cp) != 0;
}

inline bool IsKatakanaTile(uint32_t cp) { return (cp >= 0x30A1 && cp <= 0x30F6) || cp == 0x30FC; }

// Tiles the fonts carry: KS X 1001 Hangul, A-Z, hiragana, and katakana with the long-vowel mark ー for the
// loanword levels (small kana included in both).
inline bool IsTileOf(int lan, const std::string& ch) {
  uint32_t cp = CodePoint(ch);
  switch (lan) {
    case 0: return IsKsHangul(ch);
    case 1: return cp >= 'A' && cp <= 'Z';
    case 2: return (cp >= 0x3041 && cp <= 0x3096) || IsKatakanaTile(cp);
    default: return false;
  }
}

inline size_t MinWordLength(int lan) { return lan == 1 ? 3 : 2; }

// Whether `word` can be traced on `wheel`, each tile used at most once.
inline bool Formable(const std::vector<std::string>& wheel, const std::string& word) {
  std::vector<std::string> pool = wheel;
  for (auto& ch : SplitChars(word)) {
    auto it = std::find(pool.begin(), pool.end(), ch);
    if (it == pool.end()) return false;
    pool.erase(it);
  }
  return true;
}

// Offensive words by language, from blocklist/<code>.txt and blocklist/own-<code>.txt ('#' starts a comment).
struct Blocklists {
  std::set<std::string> words[3];
  bool Blocked(int lan, const std::string& w) const { return lan >= 0 && lan < 3 && words[lan].count(w) != 0; }
};

inline size_t ReadWordFile(const std::filesystem::path& p, std::set<std::string>& out) {
  std::ifstream in(p);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out.insert(line);
    ++n;
  }
  return n;
}

inline Blocklists LoadBlocklists(const std::filesystem::path& dir) {
  Blocklists b;
  for (int lan = 0; lan < 3; ++lan) {
    ReadWordFile(dir / (std::string(kLanguageCodes[lan]) + ".txt"), b.words[lan]);
    ReadWordFile(dir / ("own-" + std::string(kLanguageCodes[lan]) + ".txt"), b.words[lan]);
  }
  return b;
}

// The word lists the levels are built from (words/<code>.tsv, written by derive_words.py): word, tier (1 common,
// 2 answer, 3 bonus only), rank (1 = most common) and why a tier-3 word is no answer.
struct WordInfo {
  int tier = 3;
  int rank = 0;
  std::string why;
  uint64_t mask = 0;  // tiles of the word, for a quick formability reject
};
struct WordList {
  std::map<std::string, WordInfo> words;
  std::vector<std::pair<std::string, WordInfo>> byRank;  // the same words, most common first
  void Sort() {
    byRank.assign(words.begin(), words.end());
    std::sort(byRank.begin(), byRank.end(), [](auto& a, auto& b) { return a.second.rank < b.second.rank; });
  }
  int Rank(const std::string& w) const {
    auto it = words.find(w);
    return it == words.end() ? static_cast<int>(words.size()) + 1 : it->second.rank;
  }
};
struct WordLists {
  WordList lists[3];
  bool Has(int lan) const { return lan >= 0 && lan < 3 && !lists[lan].words.empty(); }
};

inline uint64_t TileBit(const std::string& ch) { return 1ull << (std::hash<std::string>{}(ch) % 64); }
inline uint64_t MaskOf(const std::vector<std::string>& chars) {
  uint64_t m = 0;
  for (auto& c : chars) m |= TileBit(c);
  return m;
}

inline WordLists LoadWordLists(const std::filesystem::path& dir) {
  WordLists w;
  for (int lan = 0; lan < 3; ++lan) {
    std::ifstream in(dir / (std::string(kLanguageCodes[lan]) + ".tsv"));
    std::string line;
    WordList& l = w.lists[lan];
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string word, why;
      WordInfo info;
      if (!std::getline(ls, word, '\t') || !(ls >> info.tier >> info.rank)) continue;
      ls.ignore(1);
      std::getline(ls, info.why);
      info.mask = MaskOf(SplitChars(word));
      l.words[word] = std::move(info);
    }
    l.Sort();
  }
  return w;
}

// How rare a level's answers are: the mean of log2(rank) over its answers (higher is rarer).
inline double Rarity(const WordList& list, const std::vector<std::string>& answers) {
  if (answers.empty()) return 0;
  double sum = 0;
  for (auto& a : answers) sum += std::log2(static_cast<double>(list.Rank(a)) + 1.0);
  return sum / static_cast<double>(answers.size());
}

// Whether `word` is read along the rim of the wheel, clockwise or counter-clockwise, from some tile.
// A two-tile word only needs its tiles side by side, which the rim cannot avoid: the rule is for 3+ tiles.
inline bool ReadAroundWheel(const std::vector<std::string>& wheel, const std::string& word) {
  auto w = SplitChars(word);
  size_t n = wheel.size();
  if (w.size() < 3 || w.size() > n) return false;
  for (size_t start = 0; start < n; ++start)
    for (int dir : {1, -1}) {
      bool all = true;
      for (size_t k = 0; k < w.size() && all; ++k)
        all = wheel[static_cast<size_t>(static_cast<long>(start + n) + dir * static_cast<long>(k)) % n] == w[k];
      if (all) return true;
    }
  return false;
}

// Whether two answer lists share half of the shorter one.
inline bool ShareHalf(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t shared) {
  return shared * 2 >= std::min(a.size(), b.size());
}

inline size_t OveruseLimit(size_t levels) { return std::max<size_t>(1, levels * 3 / 100); }

struct StageStats {
  size_t minTiles = 0, maxTiles = 0, minAnswers = 0, maxAnswers = 0;
  double avgTiles = 0, avgAnswers = 0, rarity = 0;
};

inline StageStats StatsOf(const StageLeveles& levels, const WordList* list = nullptr) {
  StageStats s;
  s.minTiles = s.minAnswers = SIZE_MAX;
  for (auto& st : levels.list) {
    size_t t = SplitChars(st.map).size(), a = st.answers.list.size();
    s.minTiles = std::min(s.minTiles, t);
    s.maxTiles = std::max(s.maxTiles, t);
    s.minAnswers = std::min(s.minAnswers, a);
    s.maxAnswers = std::max(s.maxAnswers, a);
    s.avgTiles += t;
    s.avgAnswers += a;
    if (list) s.rarity += Rarity(*list, st.answers.list);
  }
  if (!levels.list.empty()) {
    s.avgTiles /= levels.list.size();
    s.avgAnswers /= levels.list.size();
    s.rarity /= levels.list.size();
  } else {
    s.minTiles = s.minAnswers = 0;
  }
  return s;
}

inline std::string Fixed(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Checks decrypted content (one StageDic per language). Returns every fault found, one line each, as
// "RULE: LANG stage S level L: what". With word lists it also checks that answers are answer words, that the
// wheel accepts every listed word it can form, and that rarity never falls from one stage to the next.
// Rules: stages, tiles, wheel-repeat, answers, word, blocked, answer-word, full-wheel, wheel-spells, overused,
// shared-answers, difficulty, bonus-dropped, uk-spelling.
inline std::vector<std::string> CheckContent(const std::vector<StageDic>& all, const Blocklists& block,
                                             size_t minStages = 1, size_t maxStages = 100,
                                             const WordLists* words = nullptr) {
  std::vector<std::string> faults;
  auto fault = [&](const char* rule, const std::string& where, const std::string& what) {
    faults.push_back(std::string(rule) + ": " + where + ": " + what);
  };
  if (all.size() != 3) fault("stages", "content", "expected 3 languages, found " + std::to_string(all.size()));
  for (size_t lan = 0; lan < all.size() && lan < 3; ++lan) {
    const StageDic& dic = all[lan];
    const int ilan = static_cast<int>(lan);
    const std::string lanName = kLanguageCodes[lan];
    const WordList* list = words && words->Has(ilan) ? &words->lists[lan] : nullptr;
    if (dic.Count() < minStages || dic.Count() > maxStages)
      fault("stages", lanName,
            std::to_string(dic.Count()) + " stages, expected " + std::to_string(minStages) + ".." +
                std::to_string(maxStages));
    std::set<std::vector<std::string>> wheels;
    StageStats prev;
    size_t levelCount = 0;
    for (auto& [s, levels] : dic) levelCount += levels.list.size();
    const size_t limit = OveruseLimit(levelCount);
    std::map<std::string, std::vector<std::string>> usedAt;  // answer -> levels it is in
    std::map<std::string, std::vector<size_t>> inLevels;     // answer -> index of the levels (for sharing)
    std::vector<const Stage*> flat;
    std::vector<std::string> flatName;
    for (int s = 1; s <= static_cast<int>(dic.Count()); ++s) {
      const std::string stageName = lanName + " stage " + std::to_string(s);
      const StageLeveles* levels = dic.Find(s);
      if (!levels) {
        fault("stages", stageName, "missing (stage numbers must run from 1 without gaps)");
        continue;
      }
      if (levels->list.size() != static_cast<size_t>(kLevelsPerStage))
        fault("stages", stageName, std::to_string(levels->list.size()) + " levels, expected 10");
      for (size_t j = 0; j < levels->list.size(); ++j) {
        const Stage& st = levels->list[j];
        const std::string at = stageName + " level " + std::to_string(j);
        std::vector<std::string> wheel = SplitChars(st.map);
        if (wheel.size() < 3 || wheel.size() > 7)
          fault("tiles", at, "wheel of " + std::to_string(wheel.size()) + " tiles");
        for (auto& ch : wheel)
          if (!IsTileOf(ilan, ch)) fault("tiles", at, "tile '" + ch + "' is not of the language's set");
        if (ilan == 2) {  // a Japanese wheel is all hiragana or all katakana
          size_t kata = 0;
          for (auto& ch : wheel) kata += IsKatakanaTile(CodePoint(ch));
          if (kata != 0 && kata != wheel.size()) fault("tiles", at, "wheel " + st.map + " mixes hiragana and katakana");
        }
        std::vector<std::string> key = wheel;
        std::sort(key.begin(), key.end());
        if (!wheels.insert(key).second) fault("wheel-repeat", at, "wheel " + st.map + " repeats an earlier wheel");
        if (st.answers.list.size() < 3) fault("answers", at, "fewer than 3 answers");
        if (st.answers.list.size() > kMaxAnswers) fault("answers", at, "more answers than the grid shows legibly");
        std::set<std::string> seen;
        auto word = [&](const std::string& w, const char* kind) {
          if (!seen.insert(w).second) fault("word", at, std::string(kind) + " '" + w + "' repeated");
          if (SplitChars(w).size() < MinWordLength(ilan))
            fault("word", at, std::string(kind) + " '" + w + "' too short");
          if (!Formable(wheel, w))
            fault("word", at, std::string(kind) + " '" + w + "' cannot be formed from " + st.map);
          if (block.Blocked(ilan, w)) fault("blocked", at, std::string(kind) + " '" + w + "' is blocklisted");
        };
        bool full = false;
        for (auto& w : st.answers.list) {
          word(w, "answer");
          full = full || SplitChars(w).size() == wheel.size();
          if (ReadAroundWheel(wheel, w))
            fault("wheel-spells", at, "answer '" + w + "' reads around the wheel " + st.map);
          if (list) {
            auto it = list->words.find(w);
            if (it == list->words.end()) fault("answer-word", at, "answer '" + w + "' is in no word list");
            else if (it->second.tier > 2)
              fault("answer-word", at, "answer '" + w + "' is a bonus-only word (" + it->second.why + ")");
          }
          auto& u = usedAt[w];
          u.push_back(at);
          if (u.size() == limit + 1)
            fault("overused", at,
                  "answer '" + w + "' in more than " + std::to_string(limit) + " levels (3% of " +
                      std::to_string(levelCount) + "), first in " + u.front());
        }
        if (!full) fault("full-wheel", at, "no answer uses every tile of " + st.map);
        for (auto& w : st.bonus.list) word(w, "bonus");
        // Every listed word the wheel forms is accepted: no cap drops common bonus words.
        if (list) {
          uint64_t wm = MaskOf(wheel);
          std::set<std::string> accepted(st.answers.list.begin(), st.answers.list.end());
          accepted.insert(st.bonus.list.begin(), st.bonus.list.end());
          for (auto& [w, info] : list->byRank) {
            if ((info.mask & ~wm) != 0 || accepted.count(w) || block.Blocked(ilan, w)) continue;
            if (SplitChars(w).size() < MinWordLength(ilan) || !Formable(wheel, w)) continue;
            if (info.why == "uk") fault("uk-spelling", at, "UK spelling '" + w + "' can be formed but is not accepted");
            else
              fault("bonus-dropped", at,
                    "'" + w + "' (rank " + std::to_string(info.rank) + ") can be formed but is not accepted");
          }
        }
        // Two levels sharing half their answers.
        std::map<size_t, size_t> shared;
        for (auto& w : st.answers.list)
          for (size_t other : inLevels[w]) ++shared[other];
        for (auto& [other, n] : shared)
          if (ShareHalf(st.answers.list, flat[other]->answers.list, n))
            fault("shared-answers", at, "shares " + std::to_string(n) + " answers with " + flatName[other]);
        for (auto& w : st.answers.list) inLevels[w].push_back(flat.size());
        flat.push_back(&st);
        flatName.push_back(at);
      }
      StageStats cur = StatsOf(*levels, list);
      const double eps = 1e-9;
      if (s > 1) {
        auto fewest = [&](auto key) {
          size_t best = 0;
          for (size_t j = 1; j < levels->list.size(); ++j)
            if (key(levels->list[j]) < key(levels->list[best])) best = j;
          return stageName + " level " + std::to_string(best);
        };
        if (cur.avgTiles + eps < prev.avgTiles)
          fault("difficulty", fewest([](const Stage& x) { return SplitChars(x.map).size(); }),
                "mean tiles " + Fixed(cur.avgTiles) + " below the stage before (" + Fixed(prev.avgTiles) + ")");
        if (cur.avgAnswers + eps < prev.avgAnswers)
          fault("difficulty", fewest([](const Stage& x) { return x.answers.list.size(); }),
                "mean answers " + Fixed(cur.avgAnswers) + " below the stage before (" + Fixed(prev.avgAnswers) + ")");
        if (list && cur.rarity + eps < prev.rarity)
          fault("difficulty", fewest([&](const Stage& x) { return Rarity(*list, x.answers.list); }),
                "answer rarity " + Fixed(cur.rarity) + " below the stage before (" + Fixed(prev.rarity) + ")");
      }
      prev = cur;
    }
  }
  return faults;
}

}  // namespace levels
