/*
 * Finds the meaning of a word, either in local tables or through a web search. WordMeanings keeps
 * one table per language, read from JSON at the first look-up and held until Reset.
 * EncyclopediaSearch checks its settings, sends a GET request through its WebClient and turns the
 * first item of the answer into plain text for the callback. Its owner has to call Pump to keep
 * the client working; Busy tells whether requests are pending.
 */
#include "popups/word_meaning.h"

#include <cctype>
#include <cstring>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/manager_resets.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "engine/res/resources.h"
#include "engine/res/settings.h"

// ---- WordMeanings ------------------------------------------------------------------------------------------------

WordMeanings& WordMeanings::Instance() {
  static WordMeanings m;
  return m;
}

void WordMeanings::Reset() {
  for (auto& t : _tables) t.reset();
}

bool WordMeanings::IsLoaded(int lan) const { return lan >= 0 && lan < 3 && _tables[static_cast<size_t>(lan)]; }

// Needs lan from 0 to 2 and does not check it; Find and Count do so before they call.
void WordMeanings::Load(int lan) {
  auto& table = _tables[static_cast<size_t>(lan)];
  // Created before the file is read, so a failed load leaves an empty table. Find then answers
  // nothing and does not try the file again until Reset.
  table.emplace();
  auto j = eng::Resources::LoadJson(tablePaths[static_cast<size_t>(lan)]);
  if (!j) {
    eng::LogError("[DB] no meaning table " + tablePaths[static_cast<size_t>(lan)]);
    return;
  }
  const nlohmann::json* words = j->contains("words") ? &(*j)["words"] : nullptr;
  if (!words || !words->is_object()) {
    eng::LogError("[DB] meaning table " + tablePaths[static_cast<size_t>(lan)] + " has no words object");
    return;
  }
  size_t skipped = 0;
  for (auto it = words->begin(); it != words->end(); ++it) {
    if (it.value().is_string()) table->emplace(it.key(), it.value().get<std::string>());
    else ++skipped;
  }
  if (skipped) eng::LogError("[DB] meaning table: skipped " + std::to_string(skipped) + " entries that are not text");
  eng::Log("[DB] meanings " + std::to_string(lan) + ": " + std::to_string(table->size()) + " words");
}

// The first call for a language also reads its file. The meaning is returned as a copy, so it
// outlives a Reset.
std::optional<std::string> WordMeanings::Find(int lan, const std::string& word) {
  if (lan < 0 || lan >= 3) return std::nullopt;
  if (!_tables[static_cast<size_t>(lan)]) Load(lan);
  const auto& t = *_tables[static_cast<size_t>(lan)];
  auto it = t.find(word);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

size_t WordMeanings::Count(int lan) {
  if (lan < 0 || lan >= 3) return 0;
  if (!_tables[static_cast<size_t>(lan)]) Load(lan);
  return _tables[static_cast<size_t>(lan)]->size();
}

// ---- EncyclopediaSearch ------------------------------------------------------------------------------------------

namespace {
constexpr const char* kEndpointKey = "encyclopediaUrl";
constexpr const char* kIdKey = "encyclopediaClientId";
constexpr const char* kSecretKey = "encyclopediaClientSecret";

std::string PercentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Goes byte by byte, so a UTF-8 letter becomes several codes. Byte 0xEA has the halves 14 and 10
  // and gives "%EA". Unsigned matters: a negative char would be invalid for isalnum and for the
  // index into hex.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string StripMarkup(const std::string& s) {
  static const std::regex tag("<[^>]*>");
  // Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as the visible text
  // "<b>".
  std::string t = std::regex_replace(s, tag, "");
  // The ampersand comes last: "&amp;lt;" ends as "&lt;", while decoding it first would go on to
  // "<".
  const std::pair<const char*, const char*> entities[] = {{"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"},
                                                          {"&lt;", "<"},    {"&gt;", ">"},   {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (size_t p; (p = t.find(from)) != std::string::npos;) t.replace(p, std::strlen(from), to);
  return t;
}
}  // namespace

EncyclopediaSearch::EncyclopediaSearch(long timeoutSec) {
  eng::WebClient::Options o;
  o.connectTimeoutSec = timeoutSec;
  o.timeoutSec = timeoutSec;
  // Caps an answer at 1 MiB.
  o.maxBytes = 1024 * 1024;
  // The secret rides in a header: it must not follow a redirect to another host.
  o.followRedirects = false;
  _client = std::make_unique<eng::WebClient>(o);
}

// Defined here, where eng::WebClient is a complete type, as the unique_ptr needs to delete it.
EncyclopediaSearch::~EncyclopediaSearch() = default;

bool EncyclopediaSearch::IsConfigured() {
  return !eng::Settings::GetString(kEndpointKey).empty() && !eng::Settings::GetString(kIdKey).empty() &&
         !eng::Settings::GetString(kSecretKey).empty();
}

bool EncyclopediaSearch::EndpointAllowed(const std::string& endpoint) {
  if (endpoint.rfind("https://", 0) == 0) return true;
  // Plain http passes only for this machine. After the host may come a port, a path or the end, so
  // "localhost:8080/x" matches and "localhost.example" does not.
  static const std::regex local(R"(^http://(127\.\d+\.\d+\.\d+|localhost|\[::1\])(:\d+)?(/.*)?$)");
  return std::regex_match(endpoint, local);
}

std::string EncyclopediaSearch::RequestUrl(const std::string& endpoint, const std::string& word) {
  // An endpoint that already has a query, such as one ending in "?n=1", gets "&query=" instead of
  // a second question mark.
  return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + "query=" + PercentEncode(word);
}

std::optional<std::string> EncyclopediaSearch::ParseAnswer(const std::string& body) {
  // With exceptions switched off, broken JSON comes back as a discarded value, which the next test
  // turns into no answer.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("items") || !j["items"].is_array() || j["items"].empty())
    return std::nullopt;
  const auto& item = j["items"][0];
  if (!item.is_object()) return std::nullopt;
  // A field that is missing or not text counts as empty, as does one that held nothing but tags.
  // The answer then is the other field alone, or none when both are empty.
  std::string title = item.contains("title") && item["title"].is_string() ? StripMarkup(item["title"]) : "";
  std::string desc =
      item.contains("description") && item["description"].is_string() ? StripMarkup(item["description"]) : "";
  if (title.empty() && desc.empty()) return std::nullopt;
  if (title.empty()) return desc;
  if (desc.empty()) return title;
  return title + "\n" + desc;
}

// On a refusal done runs before this method returns; otherwise the client's callback runs it with
// the text or with nothing. An empty done is allowed.
void EncyclopediaSearch::Sarch(const std::string& word, std::function<void(std::optional<std::string>)> done) {
  std::string endpoint = eng::Settings::GetString(kEndpointKey);
  if (!IsConfigured() || !EndpointAllowed(endpoint)) {
    // Missing settings are passed over quietly; only a configured endpoint that was refused is
    // logged.
    if (IsConfigured()) eng::LogError("[QZ] encyclopedia: the endpoint must be https");
    if (done) done(std::nullopt);
    return;
  }
  eng::WebHeaders headers = {{"X-Naver-Client-Id", eng::Settings::GetString(kIdKey)},
                             {"X-Naver-Client-Secret", eng::Settings::GetString(kSecretKey)}};
  // Captures a copy of done and nothing of this object, so the callback does not depend on the
  // caller's variables.
  _client->Get(RequestUrl(endpoint, word), headers, [done](const eng::WebResult& r) {
    if (!r.ok) {
      // The status, or why there was none; never the request's headers.
      eng::Log(std::string("Eror 발생 : ") + (r.status ? std::to_string(r.status) : r.error));
      if (done) done(std::nullopt);
      return;
    }
    auto text = ParseAnswer(r.body);
    if (!text) eng::Log("[QZ] encyclopedia: no entry in the answer");
    if (done) done(text);
  });
}

void EncyclopediaSearch::Pump() { _client->Pump(); }

bool EncyclopediaSearch::Busy() const { return _client->Pending() > 0; }

namespace {
// Dropping the tables makes the next look-up in a language read its file again.
const ManagerReset kReset([] { WordMeanings::Instance().Reset(); });
}  // namespace
