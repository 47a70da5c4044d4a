#pragma once
// What a word of the dictionary means: tables built with the content tool (English glosses, Japanese spellings
// and glosses, Korean hanja spellings), read on the first lookup of a language, and for Korean the encyclopedia
// search when its client id and secret are set.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace eng {
class WebClient;
}

class WordMeanings {
public:
  static WordMeanings& Instance();
  // The table's meaning of `word` in language `lan` (0 Korean, 1 English, 2 Japanese), or none.
  std::optional<std::string> Find(int lan, const std::string& word);
  bool IsLoaded(int lan) const;
  size_t Count(int lan);
  // Forgets the tables (tests; the next lookup reads them again).
  void Reset();
  // Table of one language from a resource path (tests point it elsewhere).
  std::array<std::string, 3> tablePaths{"Meanings/ko", "Meanings/en", "Meanings/ja"};

private:
  void Load(int lan);
  std::array<std::optional<std::map<std::string, std::string>>, 3> _tables;
};

// The encyclopedia search request: one word, the client id and secret as headers, a 5 s limit. The answer's
// first item (title and description, without markup) comes back on the main thread through Pump().
class EncyclopediaSearch {
public:
  // The whole search, connection included, may take `timeoutSec` seconds.
  explicit EncyclopediaSearch(long timeoutSec = 5);
  ~EncyclopediaSearch();
  // Whether the endpoint, client id and secret settings are all present.
  static bool IsConfigured();
  // Starts a search; `done` gets the text, or none when it failed (logged, without the secret).
  void Sarch(const std::string& word, std::function<void(std::optional<std::string>)> done);
  // Main thread, every frame: delivers finished searches.
  void Pump();
  bool Busy() const;
  // The text shown from an answer body: the first item's title and description; none when it has no item.
  static std::optional<std::string> ParseAnswer(const std::string& body);
  // The address of a search for `word` on the endpoint (query key "query", UTF-8, percent-encoded).
  static std::string RequestUrl(const std::string& endpoint, const std::string& word);
  // Plain http is allowed only to this machine (tests); the secret otherwise travels over TLS only.
  static bool EndpointAllowed(const std::string& endpoint);

private:
  std::unique_ptr<eng::WebClient> _client;
};
