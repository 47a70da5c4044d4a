#pragma once
// Where a text may be broken into lines, for Latin, Hangul and Japanese alike. The renderer measures; this
// decides. Latin and Hangul break at spaces. Japanese has no spaces, so it breaks between phrases: before a
// kanji, katakana or Latin run that follows kana or punctuation (a particle or an ending stays with the word
// before it, a katakana word stays whole), never before a closing mark, a small kana or the long-vowel mark, and
// never after an opening mark. A last line too short to stand alone ("す。", one word) is avoided by narrowing
// every line until the text would need one more line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

// Lines of one paragraph (no line feeds) at most `maxWidth` wide as `width` measures them, spaces at the ends
// of lines dropped. A piece with no break inside that is wider than a line is broken between characters.
std::vector<std::string> BreakParagraph(const std::string& para, int maxWidth,
                                        const std::function<int(const std::string&)>& width);

// Every paragraph of `text` (split at line feeds, '\r' dropped) broken as above; maxWidth <= 0: no wrapping.
std::vector<std::string> BreakLines(const std::string& text, int maxWidth,
                                    const std::function<int(const std::string&)>& width);

}  // namespace eng
