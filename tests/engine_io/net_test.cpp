/*
 * Exercises WebClient with file URLs in temporary directories and a small HTTP server on the
 * loopback address, so no outside network is needed. Get and GetToFile start a request and return
 * a shared state; callbacks run and states become done only when the test thread calls Pump, which
 * PumpUntil does in a loop. Tests therefore start requests, pump for the expected number of
 * results and then look at the states.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/net/web_request.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kes-net-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return "file://" + (path / name).string();
  }
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pumps like the main loop until `n` results have been delivered (or a generous limit passes).
int PumpUntil(eng::WebClient& client, int n) {
  // Counts what Pump says it delivered. After 10 seconds the count may be short of n, so callers
  // that rely on the results assert on it.
  int got = 0;
  for (auto end = std::chrono::steady_clock::now() + 10s; got < n && std::chrono::steady_clock::now() < end;) {
    got += client.Pump();
    std::this_thread::sleep_for(1ms);
  }
  return got;
}

eng::WebClient::Options LocalFiles() {
  eng::WebClient::Options o;
  // File URLs are refused unless asked for, as a default client shows in the failure test.
  o.allowFileUrls = true;
  return o;
}

// A loopback HTTP server with canned answers by path; it keeps the last request it read.
class TinyServer {
public:
  // The server thread reads this without a lock, so fill it before Start and leave it alone
  // afterwards.
  std::map<std::string, std::string> answers;  // path -> whole response
  TinyServer() {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one; getsockname then tells which, for
    // Url to use.
    bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
    _port = ntohs(a.sin_port);
    // Listening begins before the thread exists, so a request sent right after Start waits in the
    // queue and is not refused.
    listen(_fd, 8);
  }
  ~TinyServer() {
    _stop = true;
    // Wakes a thread blocked in accept, which then fails and ends the loop. Without this the join
    // below could wait forever.
    shutdown(_fd, SHUT_RDWR);
    close(_fd);
    if (_thread.joinable()) _thread.join();
  }
  void Start() {
    _thread = std::thread([this] {
      while (!_stop) {
        int c = accept(_fd, nullptr, nullptr);
        if (c < 0) return;
        std::string req;
        char buf[4096];
        // A request may arrive in pieces, so read on until the blank line that ends the headers. A
        // body is not waited for; the tests only send GETs.
        while (req.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, static_cast<size_t>(n));
        }
        // Skips the four characters of "GET ". In "GET /ok HTTP/1.1" the next space is at 7, so 7
        // - 4 = 3 characters give "/ok".
        std::string path = req.substr(4, req.find(' ', 4) - 4);
        {
          // The test thread reads the request through LastRequest, so both sides take the lock. It
          // is stored before the answer goes out, so a test that has its result also finds the
          // request.
          std::lock_guard lock(_mutex);
          _last = req;
        }
        auto it = answers.find(path);
        std::string resp = it != answers.end() ? it->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope";
        (void)!write(c, resp.data(), resp.size());
        // One answer per connection: following a redirect takes a new one.
        close(c);
      }
    });
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
  std::string LastRequest() {
    std::lock_guard lock(_mutex);
    return _last;
  }

private:
  int _fd = -1;
  int _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
  std::mutex _mutex;
  std::string _last;
};

std::string Ok(const std::string& body) {
  // The length is taken from the body, so the client can tell where the answer ends.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(WebClient, ResultsArriveOnlyThroughPump) {
  TempDir dir;
  std::string url = dir.Write("catalogue.json", "{\"games\": []}");
  eng::WebClient client(LocalFiles());
  int calls = 0;
  std::thread::id caller;
  auto state = client.Get(url, {}, [&](const eng::WebResult& r) {
    ++calls;
    caller = std::this_thread::get_id();
    EXPECT_TRUE(r.ok);
  });
  std::this_thread::sleep_for(50ms);  // the worker has long finished; nothing may be delivered yet
  EXPECT_FALSE(state->done);
  EXPECT_EQ(calls, 0);
  // A finished request still counts as pending until Pump has delivered it.
  EXPECT_EQ(client.Pending(), 1u);
  ASSERT_EQ(PumpUntil(client, 1), 1);
  EXPECT_TRUE(state->done);
  EXPECT_TRUE(state->result.ok);
  EXPECT_EQ(state->result.body, "{\"games\": []}");
  EXPECT_EQ(calls, 1);
  // The callback ran on the thread that pumped, so it can touch the test's variables without a
  // lock.
  EXPECT_EQ(caller, std::this_thread::get_id());
  EXPECT_EQ(client.Pending(), 0u);
}

TEST(WebClient, FailuresAreReportedAsFailures) {
  TempDir dir;
  std::string big = dir.Write("big.bin", std::string(5000, 'b'));
  eng::WebClient::Options small = LocalFiles();
  small.maxBytes = 1000;
  // The first client allows file URLs but stops at 1000 bytes, below the 5000 of the big file. The
  // second keeps the defaults, so the same file is refused for its scheme.
  eng::WebClient client(small), strict;
  struct Case {
    const char* name;
    eng::WebClient* client;
    std::string url;
    eng::WebHeaders headers;
  } cases[] = {
      {"missing file", &client, "file://" + (dir.path / "none").string(), {}},
      {"answer over the limit", &client, big, {}},
      {"file URLs off by default", &strict, big, {}},
      {"nobody listening", &client, "http://127.0.0.1:1/x", {}},
      {"header with a line break", &client, big, {{"X-Id", "a\r\nX-Evil: 1"}}},
  };
  std::vector<std::shared_ptr<eng::WebRequestState>> states;
  for (auto& c : cases) states.push_back(c.client->Get(c.url, c.headers));
  // Four of the five cases use this client and one the strict client.
  PumpUntil(client, 4);
  PumpUntil(strict, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(states[i]->done) << cases[i].name;
    EXPECT_FALSE(states[i]->result.ok) << cases[i].name;
    // A failure has to say why, not just clear ok.
    EXPECT_FALSE(states[i]->result.error.empty()) << cases[i].name;
  }
}

TEST(WebClient, HttpStatusHeadersAndRedirects) {
  TempDir dir;
  std::string local = dir.Write("local.txt", "private");
  TinyServer server;
  server.answers["/ok"] = Ok("hello");
  server.answers["/moved"] = "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n";
  server.answers["/to-file"] = "HTTP/1.1 302 Found\r\nLocation: " + local + "\r\nContent-Length: 0\r\n\r\n";
  server.Start();
  // File URLs are allowed here on purpose: the redirect to a file must fail even for a client that
  // could open that file directly.
  eng::WebClient client(LocalFiles());

  auto ok = client.Get(server.Url("/ok"), {{"X-Client-Id", "id123"}, {"X-Client-Secret", "sec456"}});
  ASSERT_EQ(PumpUntil(client, 1), 1);
  EXPECT_TRUE(ok->result.ok);
  EXPECT_EQ(ok->result.status, 200);
  EXPECT_EQ(ok->result.body, "hello");
  // The line end is part of the search, so a value with something added to it would not pass.
  EXPECT_NE(server.LastRequest().find("X-Client-Id: id123\r\n"), std::string::npos);
  EXPECT_NE(server.LastRequest().find("X-Client-Secret: sec456\r\n"), std::string::npos);

  auto missing = client.Get(server.Url("/gone"));
  auto moved = client.Get(server.Url("/moved"));
  auto toFile = client.Get(server.Url("/to-file"));
  // The redirect costs two HTTP requests but delivers one result, so three are expected.
  ASSERT_EQ(PumpUntil(client, 3), 3);
  EXPECT_FALSE(missing->result.ok);
  // An HTTP error is not ok, yet its status and body are still handed over.
  EXPECT_EQ(missing->result.status, 404);
  EXPECT_EQ(missing->result.body, "nope");
  EXPECT_TRUE(moved->result.ok);
  EXPECT_EQ(moved->result.body, "hello");
  EXPECT_FALSE(toFile->result.ok);  // a server may not lead us to local files
  EXPECT_EQ(toFile->result.body.find("private"), std::string::npos);
}

TEST(WebClient, DownloadToFileIsAllOrNothing) {
  TempDir src, dst;
  std::string content(200000, 'z');
  std::string url = src.Write("video.mp4", content);
  eng::WebClient::Options o = LocalFiles();
  // Half the size of the file, so the limited client fails on the URL that the other one
  // downloads.
  o.maxBytes = 100000;
  eng::WebClient client(LocalFiles()), limited(o);

  // The folders promo/kr do not exist yet; the download has to create them.
  fs::path target = dst.path / "promo/kr/video.mp4";
  auto good = client.GetToFile(url, target.string());
  ASSERT_EQ(PumpUntil(client, 1), 1);
  EXPECT_TRUE(good->result.ok) << good->result.error;
  // The content went to the file, so the body stays empty.
  EXPECT_TRUE(good->result.body.empty());
  EXPECT_EQ(ReadFile(target), content);

  // A failed download leaves the earlier file as it was and no pieces beside it.
  auto missing = client.GetToFile("file://" + (src.path / "none").string(), target.string());
  auto tooBig = limited.GetToFile(url, target.string());
  // This name has no earlier file, so after the failure it must not exist at all.
  auto fresh = limited.GetToFile(url, (dst.path / "promo/kr/other.mp4").string());
  PumpUntil(client, 1);
  PumpUntil(limited, 2);
  EXPECT_FALSE(missing->result.ok);
  EXPECT_FALSE(tooBig->result.ok);
  EXPECT_FALSE(fresh->result.ok);
  EXPECT_EQ(ReadFile(target), content);
  std::vector<std::string> names;
  // Listing the folder also catches temporary files left behind, which checking the target alone
  // would miss.
  for (auto& e : fs::directory_iterator(dst.path / "promo/kr")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"video.mp4"});
}

TEST(WebClient, CallbacksMayStartRequests) {
  TempDir dir;
  std::string a = dir.Write("a.txt", "A"), b = dir.Write("b.txt", "B");
  eng::WebClient client(LocalFiles());
  std::string seen;
  client.Get(a, {}, [&](const eng::WebResult& r) {
    seen += r.body;
    // Started from inside Pump, while the first result is being delivered. The outer callback
    // captures the client by reference, so the client has to live until both are done.
    client.Get(b, {}, [&](const eng::WebResult& r2) { seen += r2.body; });
  });
  // The nested request counts like any other, so two results arrive in all.
  EXPECT_EQ(PumpUntil(client, 2), 2);
  EXPECT_EQ(seen, "AB");
}

TEST(WebClient, ClosingWithRequestsInFlightDeliversNothing) {
  TempDir dir;
  std::string url = dir.Write("a.txt", std::string(100000, 'a'));
  // Lives outside the block, since the callbacks refer to it and it is read after the client is
  // gone.
  int calls = 0;
  {
    eng::WebClient client(LocalFiles());
    // Pump is not called, so all 50 are undelivered when the block ends. The destructor must drop
    // them without running a callback.
    for (int i = 0; i < 50; ++i) client.Get(url, {}, [&](const eng::WebResult&) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
