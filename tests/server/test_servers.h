#pragma once
// Real servers for tests, on free loopback ports, stopped when the object goes: redis-server, and
// kestrova-server as its own process (for kills) or inside the test (for a test clock).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsrv {

inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline std::string RedisServerPath() {
  for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// A child process; killed (SIGKILL unless stopped before) and reaped when the object goes.
class Child {
public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(SIGKILL); }

  // Standard output goes to `outFile` when given, standard error to `errFile`.
  bool Start(std::vector<std::string> args, const std::string& outFile = "", const std::string& errFile = "") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!outFile.empty()) posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty()) posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&_pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) _pid = 0;
    return rc == 0;
  }
  void Kill(int sig) {
    if (_pid <= 0) return;
    kill(_pid, sig);
    waitpid(_pid, nullptr, 0);
    _pid = 0;
  }
  pid_t pid() const { return _pid; }
  // Still running (a server that could not bind its port exits at once).
  bool Alive() {
    if (_pid <= 0) return false;
    if (waitpid(_pid, nullptr, WNOHANG) == 0) return true;
    _pid = 0;
    return false;
  }

private:
  pid_t _pid = 0;
};

inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

inline bool FileHas(const std::string& path, const std::string& text) {
  std::ifstream f(path);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

// redis-server on a free loopback port, keeping nothing on disk.
class Redis {
public:
  bool Start(const std::string& dir) {
    std::string exe = RedisServerPath();
    if (exe.empty()) return false;
    std::filesystem::create_directories(dir);
    // A port found free can be taken by another test's socket before redis binds it; then redis exits and
    // something else answers on the port, so only a redis that says it is ready and still runs counts.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = FreePort();
      std::string log = dir + "/redis.out";
      std::filesystem::remove(log);
      if (!_child.Start({exe, "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                         "--dir", dir, "--daemonize", "no", "--protected-mode", "yes"},
                        log, dir + "/redis.err"))
        return false;
      bool ready = WaitFor([&] { return !_child.Alive() || FileHas(log, "Ready to accept connections"); });
      if (ready && _child.Alive() && CanConnect(port)) return true;
      _child.Kill(SIGKILL);
    }
    return false;
  }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }
  int port = 0;

private:
  Child _child;
};

inline std::string ServerBinary() { return std::string(KES_BINARY_DIR) + "/kestrova-server"; }

// kestrova-server as a process of its own.
class ServerProcess {
public:
  // fastHash: the least Argon2id cost (tests); off, the real one (benchmarks).
  bool Start(const std::string& store, const std::string& dir, std::vector<std::string> extra = {},
             bool fastHash = true) {
    std::filesystem::create_directories(dir);
    // Port 0: the server binds a free port itself and says which, so no other socket can take it first.
    std::vector<std::string> args = {ServerBinary(), "--listen", "127.0.0.1:0", "--store", store, "--quiet"};
    if (fastHash) args.push_back("--fast-hash");
    args.insert(args.end(), extra.begin(), extra.end());
    std::string out = dir + "/server.out";
    std::filesystem::remove(out);
    port = 0;
    if (!_child.Start(args, out, dir + "/server.err")) return false;
    const std::string said = "listening on 127.0.0.1:";
    WaitFor(
        [&] {
          std::ifstream f(out);
          std::string line;
          while (std::getline(f, line))
            if (line.rfind(said, 0) == 0) port = std::atoi(line.c_str() + said.size());
          return port > 0 || !_child.Alive();
        },
        10000);
    return port > 0 && _child.Alive() && CanConnect(port);
  }
  void Kill(int sig = SIGKILL) { _child.Kill(sig); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
  int port = 0;

private:
  Child _child;
};

}  // namespace testsrv
