// Meanings of dictionary words: the shipped tables per language, and the encyclopedia search against a local
// HTTP server on loopback (an answer, an error status, a timeout; the secret never in a log line).
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/manager_resets.h"
#include "engine/core/log.h"
#include "engine/res/settings.h"
#include "popups/word_meaning.h"

namespace {

TEST(WordMeanings, ShippedTablesPerLanguage) {
  auto& m = WordMeanings::Instance();
  // Tables loaded by an earlier test in the same process would make the IsLoaded check below
  // depend on test order. The reference taken above is used on after the reset.
  ResetManagers();
  EXPECT_FALSE(m.IsLoaded(1));
  auto ten = m.Find(1, "TEN");
  ASSERT_TRUE(ten);
  EXPECT_NE(ten->find("(noun)"), std::string::npos);
  EXPECT_NE(ten->find("number"), std::string::npos);
  EXPECT_TRUE(m.IsLoaded(1));
  EXPECT_FALSE(m.IsLoaded(2));  // each language's table is read on its first lookup
  // An inflected form, found through its base.
  auto went = m.Find(1, "WENT");
  ASSERT_TRUE(went);
  EXPECT_NE(went->find("of go"), std::string::npos);
  // Japanese: the usual spelling and the English gloss of a reading; Korean: the hanja of its sound.
  auto kaki = m.Find(2, "かき");
  ASSERT_TRUE(kaki);
  EXPECT_NE(kaki->find("oyster"), std::string::npos) << *kaki;
  auto ko = m.Find(0, "가계");
  ASSERT_TRUE(ko);
  EXPECT_NE(ko->find("家計"), std::string::npos);
  // A miss gives an empty result, both for a word the table lacks and for a language number
  // without a table. TEN is found under language 1 above, so under 3 and -1 only the number can
  // cause the miss.
  for (auto [lan, word] : {std::pair{1, "QZXV"}, {2, "ぬぬぬ"}, {0, "모닥불"}, {3, "TEN"}, {-1, "TEN"}})
    EXPECT_FALSE(m.Find(lan, word)) << lan << " " << word;
  // Lower bounds, so the tables can grow without a change here while a badly truncated one still
  // fails.
  EXPECT_GT(m.Count(0), 100u);
  EXPECT_GT(m.Count(2), 1000u);
}

TEST(WordMeanings, ParseAndAddress) {
  // Each Hangul syllable is three UTF-8 bytes, each escaped by itself: 모 becomes %EB%AA%A8.
  EXPECT_EQ(EncyclopediaSearch::RequestUrl("https://h/v1/search/encyc", "모닥불"),
            "https://h/v1/search/encyc?query=%EB%AA%A8%EB%8B%A5%EB%B6%88");
  // The address already has a query, so the word is joined with & instead of ?. The word's own &
  // turns into %26 and cannot begin another parameter.
  EXPECT_EQ(EncyclopediaSearch::RequestUrl("https://h/s?display=1", "a b&c"), "https://h/s?display=1&query=a%20b%26c");
  // Only the first item counts: its tags are dropped, its entities decoded, and title and
  // description joined by a line break. The second item has no description and does not spoil the
  // answer.
  auto text = EncyclopediaSearch::ParseAnswer(
      R"({"items":[{"title":"<b>모닥불</b>","description":"잎나무나 검불 따위를 &quot;모아&quot; 피우는 불."},{"title":"x"}]})");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "모닥불\n잎나무나 검불 따위를 \"모아\" 피우는 불.");
  // Empty text, cut-off JSON, a wrong top-level type, no items, an item that is no object and a
  // numeric title all give an empty result, not an exception.
  for (const char* bad : {"", "{", "[]", R"({"items":[]})", R"({"items":[3]})", R"({"items":[{"title":1}]})"})
    EXPECT_FALSE(EncyclopediaSearch::ParseAnswer(bad)) << bad;
  EXPECT_TRUE(EncyclopediaSearch::EndpointAllowed("https://openapi.example/v1"));
  EXPECT_TRUE(EncyclopediaSearch::EndpointAllowed("http://127.0.0.1:8080/v1"));
  EXPECT_TRUE(EncyclopediaSearch::EndpointAllowed("http://localhost/v1"));
  EXPECT_FALSE(EncyclopediaSearch::EndpointAllowed("http://example.com/v1"));
  // The host has to match as a whole; beginning with the loopback address is not enough.
  EXPECT_FALSE(EncyclopediaSearch::EndpointAllowed("http://127.0.0.1.example.com/v1"));
  EXPECT_FALSE(EncyclopediaSearch::EndpointAllowed("ftp://127.0.0.1/v1"));
}

// Runs a real HTTP server on its own thread and points the encyclopedia settings at it. The word
// searched for selects the server's behaviour, and the handler keeps the id, secret and query it
// received for the test to compare.
class Encyclopedia : public ::testing::Test {
protected:
  void SetUp() override {
    server.Get("/v1/search/encyc", [this](const httplib::Request& req, httplib::Response& res) {
      lastId = req.get_header_value("X-Naver-Client-Id");
      lastSecret = req.get_header_value("X-Naver-Client-Secret");
      lastQuery = req.get_param_value("query");
      // Longer than the 1500 ms the test allows, so a search that waited for this reply would fail
      // the time check.
      if (lastQuery == "느림") std::this_thread::sleep_for(std::chrono::milliseconds(1600));
      if (lastQuery == "오류") {
        res.status = 401;
        res.set_content(R"({"errorMessage":"bad"})", "application/json");
        return;
      }
      res.set_content(R"({"items":[{"title":"<b>)" + lastQuery + R"(</b>","description":"뜻풀이"}]})",
                      "application/json");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:1/elsewhere");
    });
    // Binding comes before the thread starts because the settings below need the port number the
    // system picked.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    eng::Settings::Set("encyclopediaUrl", "http://127.0.0.1:" + std::to_string(port) + "/v1/search/encyc");
    eng::Settings::Set("encyclopediaClientId", "test_client_id_1234");
    eng::Settings::Set("encyclopediaClientSecret", "S3cr3tXy9Z");
  }
  void TearDown() override {
    server.stop();
    // The join also waits for a handler still sleeping after a timed-out search, since it uses
    // this fixture's members.
    if (thread.joinable()) thread.join();
    eng::Settings::Load();
  }
  // Runs one search to its end, pumping as the main thread does; none when it failed.
  std::optional<std::string> Search(EncyclopediaSearch& s, const std::string& word, bool* answered) {
    std::optional<std::string> got;
    *answered = false;
    s.Sarch(word, [&](std::optional<std::string> t) {
      got = t;
      *answered = true;
    });
    // The limit turns an answer that never comes into a failed check on answered instead of a
    // hang.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!*answered && std::chrono::steady_clock::now() < until) {
      s.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string lastId, lastSecret, lastQuery;
};

TEST_F(Encyclopedia, AnswerErrorAndTimeoutWithoutTheSecretInTheLog) {
  // Has to exist before the first search, as the final loop looks for the secret in the lines of
  // all three outcomes.
  eng::LogCapture log;
  EXPECT_TRUE(EncyclopediaSearch::IsConfigured());
  EncyclopediaSearch s(1);
  bool answered = false;
  auto text = Search(s, "모닥불", &answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "모닥불\n뜻풀이");
  EXPECT_EQ(lastQuery, "모닥불");
  EXPECT_EQ(lastId, "test_client_id_1234");
  EXPECT_EQ(lastSecret, "S3cr3tXy9Z");

  text = Search(s, "오류", &answered);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(text);
  EXPECT_TRUE(log.Contains("Eror 발생 : 401"));

  auto started = std::chrono::steady_clock::now();
  text = Search(s, "느림", &answered);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(text);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));

  for (const auto& line : log.lines) EXPECT_EQ(line.find("S3cr3tXy9Z"), std::string::npos) << line;
}

TEST_F(Encyclopedia, UnsetOrPlainRemoteEndpointSendsNothing) {
  EncyclopediaSearch s(1);
  bool answered = false;
  eng::Settings::Set("encyclopediaClientSecret", "");
  EXPECT_FALSE(Search(s, "모닥불", &answered));
  // A refused search still calls back, with no text, so a caller waiting for the answer is
  // released.
  EXPECT_TRUE(answered);
  // With the secret back in place, the next refusal can come only from the address.
  eng::Settings::Set("encyclopediaClientSecret", "S3cr3tXy9Z");
  eng::Settings::Set("encyclopediaUrl", "http://example.com/v1/search/encyc");
  EXPECT_FALSE(Search(s, "모닥불", &answered));
  EXPECT_TRUE(answered);
  // A redirect is not followed with the secret in its headers.
  eng::Settings::Set("encyclopediaUrl", "http://127.0.0.1:" + std::to_string(port) + "/moved");
  EXPECT_FALSE(Search(s, "모닥불", &answered));
  EXPECT_TRUE(answered);
  // Only the search handler writes lastQuery, so an empty one means none of the three searches
  // reached it.
  EXPECT_TRUE(lastQuery.empty());
}
}  // namespace
