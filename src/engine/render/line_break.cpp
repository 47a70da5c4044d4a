#include "engine/render/line_break.h"

#include <algorithm>

namespace eng {

namespace {

enum class Kind { Space, Other, Hira, Kata, Kanji, FullOther, Close, CjkClose, Open };

uint32_t Decode(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
  uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

bool In(uint32_t cp, std::initializer_list<uint32_t> set) { return std::find(set.begin(), set.end(), cp) != set.end(); }

Kind KindOf(uint32_t cp) {
  if (cp == ' ' || cp == 0x3000) return Kind::Space;
  // Marks that may not start a line: closing punctuation, small kana, the long-vowel and iteration marks.
  if (In(cp, {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x300D, 0x300F, 0xFF09, 0x3011, 0x3015,
              0x3009, 0x300B, 0xFF3D, 0xFF5D, 0xFF01, 0xFF1F, 0xFF1A, 0xFF1B, 0x2026,
              0x2025, 0x30FB, 0x3005, 0x309D, 0x309E, 0x30FD, 0x30FE, 0x301C, 0xFF5E}))
    return Kind::CjkClose;
  if (In(cp, {0x30FC, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096,
              0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6}) ||
      (cp >= 0x31F0 && cp <= 0x31FF))
    return Kind::Close;
  if (In(cp, {'!', '?', ',', '.', ')', ']', '}', ':', ';', '%', 0x2019, 0x201D})) return Kind::Close;
  if (In(cp, {'(', '[', '{', 0x2018, 0x201C, 0x300C, 0x300E, 0xFF08, 0x3010, 0x3014, 0x3008, 0x300A, 0xFF3B, 0xFF5B}))
    return Kind::Open;
  if (cp >= 0x3041 && cp <= 0x309F) return Kind::Hira;
  if ((cp >= 0x30A0 && cp <= 0x30FF) || (cp >= 0xFF66 && cp <= 0xFF9F)) return Kind::Kata;
  if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      cp == 0x3006)
    return Kind::Kanji;
  if ((cp >= 0x2E80 && cp <= 0x33FF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return Kind::FullOther;
  return Kind::Other;  // Latin, digits, Hangul: words end at spaces
}

bool Japanese(Kind k) { return k == Kind::Hira || k == Kind::Kata || k == Kind::Kanji || k == Kind::FullOther; }

// Whether a line may start at b, right after a.
bool BreakBetween(Kind a, Kind b) {
  if (b == Kind::Space || b == Kind::Close || b == Kind::CjkClose) return false;
  if (a == Kind::Space) return true;
  if (a == Kind::Open) return false;
  if (a == Kind::CjkClose) return true;
  if (b == Kind::Open) return true;
  if (!Japanese(a) && !Japanese(b)) return false;
  if (a == b) return false;           // inside a run of one script
  if (b == Kind::Hira) return false;  // an ending or a particle stays with what it follows
  return true;                        // a new phrase: kana to kanji, katakana or Latin and back
}

struct Char {
  size_t at;  // byte offset
  Kind kind;
};

std::vector<Char> Chars(const std::string& s) {
  std::vector<Char> out;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    out.push_back({at, KindOf(Decode(s, i))});
  }
  return out;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (s.size() >= 3 && s.compare(s.size() - 3, 3, "\xE3\x80\x80") == 0) s.resize(s.size() - 3);
  return s;
}

struct Breaker {
  const std::string& text;
  const std::function<int(const std::string&)>& width;
  std::vector<Char> chars;
  std::vector<size_t> starts;  // char indices where a line may start

  Breaker(const std::string& t, const std::function<int(const std::string&)>& w) : text(t), width(w) {
    chars = Chars(text);
    for (size_t i = 1; i < chars.size(); ++i)
      if (BreakBetween(chars[i - 1].kind, chars[i].kind)) starts.push_back(i);
  }
  size_t Byte(size_t ci) const { return ci < chars.size() ? chars[ci].at : text.size(); }
  std::string Piece(size_t from, size_t to) const { return TrimRight(text.substr(Byte(from), Byte(to) - Byte(from))); }
  size_t SkipSpaces(size_t ci) const {
    while (ci < chars.size() && chars[ci].kind == Kind::Space) ++ci;
    return ci;
  }

  // Greedy: each line takes as much as fits up to a break opportunity.
  std::vector<std::string> Lines(int maxWidth) const {
    std::vector<std::string> lines;
    size_t s = SkipSpaces(0);
    while (s < chars.size()) {
      auto next = std::upper_bound(starts.begin(), starts.end(), s);
      size_t best = 0;
      for (auto it = next;; ++it) {
        size_t end = it == starts.end() ? chars.size() : *it;
        if (width(Piece(s, end)) > maxWidth) break;
        best = end;
        if (it == starts.end()) break;
      }
      if (best == 0) {
        // Nothing up to the next opportunity fits: break between characters, not before a closing mark.
        size_t limit = next == starts.end() ? chars.size() : *next, k = s + 1;
        while (k + 1 <= limit && width(Piece(s, k + 1)) <= maxWidth) ++k;
        auto closing = [&](size_t ci) {
          return ci < chars.size() && (chars[ci].kind == Kind::Close || chars[ci].kind == Kind::CjkClose);
        };
        auto bad = [&](size_t ci) { return closing(ci) || chars[ci - 1].kind == Kind::Open; };
        size_t cut = k;
        while (cut > s + 1 && bad(cut)) --cut;
        if (bad(cut))  // nowhere better behind: the marks go over the edge with their character
          for (cut = k; cut < chars.size() && bad(cut);) ++cut;
        best = cut;
      }
      lines.push_back(Piece(s, best));
      s = SkipSpaces(best);
    }
    return lines;
  }
};

// A last line that reads as left over: a character or two, or under a third of the widest line.
bool ShortLast(const std::vector<std::string>& lines, const std::function<int(const std::string&)>& width) {
  if (lines.size() < 2) return false;
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, width(l));
  size_t letters = 0;
  for (const Char& c : Chars(lines.back()))
    if (c.kind != Kind::Space && c.kind != Kind::Close && c.kind != Kind::CjkClose) ++letters;
  return letters <= 2 || width(lines.back()) * 3 < widest;
}

}  // namespace

std::vector<std::string> BreakParagraph(const std::string& para, int maxWidth,
                                        const std::function<int(const std::string&)>& width) {
  Breaker b(para, width);
  std::vector<std::string> lines = b.Lines(maxWidth);
  if (lines.empty()) return {std::string()};
  if (!ShortLast(lines, width)) return lines;
  // The narrowest width that still needs no more lines: the lines even out and the last one fills.
  int lo = maxWidth / 2, hi = maxWidth;
  std::vector<std::string> best = lines;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    std::vector<std::string> l = b.Lines(mid);
    if (l.size() <= lines.size()) {
      best = std::move(l);
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return best;
}

std::vector<std::string> BreakLines(const std::string& text, int maxWidth,
                                    const std::function<int(const std::string&)>& width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    if (maxWidth <= 0 || para.empty()) {
      lines.push_back(para);
    } else {
      for (auto& l : BreakParagraph(para, maxWidth, width)) lines.push_back(std::move(l));
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace eng
