#pragma once
// The content rules every shipped level must meet, shared by `kestrova-levels check` and the content test.
// Header-only so the test program can use it without linking the tool.
#include <iconv.h>

#include <algorithm>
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

// Tiles the fonts carry: KS X 1001 Hangul, A-Z, hiragana (small kana included).
inline bool IsTileOf(int lan, const std::string& ch) {
  uint32_t cp = CodePoint(ch);
  switch (lan) {
    case 0: return IsKsHangul(ch);
    case 1: return cp >= 'A' && cp <= 'Z';
    case 2: return cp >= 0x3041 && cp <= 0x3096;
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

struct StageStats {
  size_t minTiles = 0, maxTiles = 0, minAnswers = 0, maxAnswers = 0;
  double avgTiles = 0, avgAnswers = 0;
};

inline StageStats StatsOf(const StageLeveles& levels) {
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
  }
  if (!levels.list.empty()) {
    s.avgTiles /= levels.list.size();
    s.avgAnswers /= levels.list.size();
  } else {
    s.minTiles = s.minAnswers = 0;
  }
  return s;
}

// Checks decrypted content (one StageDic per language). Returns every fault found, one line each.
// The difficulty curve: a stage's fewest tiles and fewest answers are never below those of the stage before.
inline std::vector<std::string> CheckContent(const std::vector<StageDic>& all, const Blocklists& block,
                                             size_t minStages = 30, size_t maxStages = 60) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& where, const std::string& what) { faults.push_back(where + ": " + what); };
  if (all.size() != 3) fault("content", "expected 3 languages, found " + std::to_string(all.size()));
  for (size_t lan = 0; lan < all.size() && lan < 3; ++lan) {
    const StageDic& dic = all[lan];
    const std::string lanName = kLanguageCodes[lan];
    if (dic.Count() < minStages || dic.Count() > maxStages)
      fault(lanName, std::to_string(dic.Count()) + " stages, expected " + std::to_string(minStages) + ".." +
                         std::to_string(maxStages));
    std::set<std::vector<std::string>> wheels;
    StageStats prev;
    for (int s = 1; s <= static_cast<int>(dic.Count()); ++s) {
      const std::string stageName = lanName + " stage " + std::to_string(s);
      const StageLeveles* levels = dic.Find(s);
      if (!levels) {
        fault(stageName, "missing (stage numbers must run from 1 without gaps)");
        continue;
      }
      if (levels->list.size() != static_cast<size_t>(kLevelsPerStage))
        fault(stageName, std::to_string(levels->list.size()) + " levels, expected 10");
      for (size_t j = 0; j < levels->list.size(); ++j) {
        const Stage& st = levels->list[j];
        const std::string at = stageName + " level " + std::to_string(j);
        std::vector<std::string> wheel = SplitChars(st.map);
        if (wheel.size() < 3 || wheel.size() > 7) fault(at, "wheel of " + std::to_string(wheel.size()) + " tiles");
        for (auto& ch : wheel)
          if (!IsTileOf(static_cast<int>(lan), ch)) fault(at, "tile '" + ch + "' is not of the language's set");
        std::vector<std::string> key = wheel;
        std::sort(key.begin(), key.end());
        if (!wheels.insert(key).second) fault(at, "wheel " + st.map + " repeats an earlier wheel");
        if (st.answers.list.size() < 3) fault(at, "fewer than 3 answers");
        if (st.answers.list.size() > kMaxAnswers) fault(at, "more answers than the grid shows legibly");
        std::set<std::string> seen;
        auto word = [&](const std::string& w, const char* kind) {
          if (!seen.insert(w).second) fault(at, std::string(kind) + " '" + w + "' repeated");
          if (SplitChars(w).size() < MinWordLength(static_cast<int>(lan)))
            fault(at, std::string(kind) + " '" + w + "' too short");
          if (!Formable(wheel, w)) fault(at, std::string(kind) + " '" + w + "' cannot be formed from " + st.map);
          if (block.Blocked(static_cast<int>(lan), w)) fault(at, std::string(kind) + " '" + w + "' is blocklisted");
        };
        for (auto& w : st.answers.list) word(w, "answer");
        for (auto& w : st.bonus.list) word(w, "bonus");
      }
      StageStats cur = StatsOf(*levels);
      if (s > 1 && (cur.minTiles < prev.minTiles || cur.minAnswers < prev.minAnswers))
        fault(stageName, "easier than the stage before (fewest tiles " + std::to_string(cur.minTiles) + " vs " +
                             std::to_string(prev.minTiles) + ", fewest answers " + std::to_string(cur.minAnswers) +
                             " vs " + std::to_string(prev.minAnswers) + ")");
      prev = cur;
    }
  }
  return faults;
}

}  // namespace levels
