/*
 * Runs an HTTP server on its own thread and answers each GET from files under a root folder,
 * unless a rule set for that path changes the answer. The test thread sets rules and reads the
 * request log while the server's threads answer, so both are guarded by one mutex. A rule affects
 * requests that arrive after it was set, so set it before the download starts.
 */
#pragma once
// A promotion server on a free loopback port for tests and benchmarks: serves a folder (the fixture or a copy of
// it) and can be told to answer one path with an error page, slowly, or cut short.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class PromoServer {
public:
  enum class Mode { Error, Slow, Truncated };

  explicit PromoServer(std::filesystem::path root) : _root(std::move(root)) {
    _svr.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    // Binding comes before the thread starts, so the port is known when the constructor returns.
    // The wait below makes sure that the server is also listening.
    _port = _svr.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _svr.listen_after_bind(); });
    while (!_svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PromoServer() { Stop(); }

  // May be called before the destructor calls it again: the thread is joined only while it is
  // joinable.
  void Stop() {
    _svr.stop();
    if (_thread.joinable()) _thread.join();
  }
  int Port() const { return _port; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

  // Path relative to the root, without the time stamp.
  void Error(const std::string& path, int status, std::string body) { Set(path, {Mode::Error, status, body, 0}); }
  void Slow(const std::string& path, double seconds) { Set(path, {Mode::Slow, 200, "", seconds}); }
  void Truncated(const std::string& path) { Set(path, {Mode::Truncated, 200, "", 0}); }

  std::vector<std::string> Requests() {
    std::lock_guard lock(_mutex);
    return _requests;
  }

private:
  // Status and body are used by Error alone, seconds by Slow alone.
  struct Rule {
    Mode mode;
    int status;
    std::string body;
    double seconds;
  };
  void Set(const std::string& path, Rule r) {
    std::lock_guard lock(_mutex);
    _rules[path] = std::move(r);
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path.substr(1);
    std::optional<Rule> rule;
    {
      // Held just long enough to log the request and copy its rule. A slow answer sleeps later,
      // without blocking other requests. The log keeps the raw target with its time stamp, while
      // rules match the path without it.
      std::lock_guard lock(_mutex);
      std::string target = req.target;
      _requests.push_back(target);
      if (auto it = _rules.find(path); it != _rules.end()) rule = it->second;
    }
    if (rule && rule->mode == Mode::Error) {
      res.status = rule->status;
      res.set_content(rule->body, "text/plain");
      return;
    }
    std::filesystem::path file = _root / path;
    std::ifstream in(file, std::ios::binary);
    if (path.find("..") != std::string::npos || !in || std::filesystem::is_directory(file)) {
      res.status = 404;
      res.set_content("<html><body>Not Found</body></html>", "text/html");
      return;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    if (rule && rule->mode == Mode::Slow) {
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(rule->seconds * 1000)));
    }
    if (rule && rule->mode == Mode::Truncated) {
      // Announces the whole size, sends half, then drops the connection.
      size_t whole = data.size();
      res.set_content_provider(whole, "application/octet-stream",
                               [data](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call, at offset 0, sends half. The next starts at
                                 // that half and returns false, which ends the answer short of the
                                 // announced size.
                                 if (offset >= data.size() / 2) return false;
                                 sink.write(data.data(), data.size() / 2);
                                 return true;
                               });
      return;
    }
    res.set_content(data, "application/octet-stream");
  }

  std::filesystem::path _root;
  httplib::Server _svr;
  int _port = 0;
  std::thread _thread;
  std::mutex _mutex;
  std::map<std::string, Rule> _rules;
  std::vector<std::string> _requests;
};
