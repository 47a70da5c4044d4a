#include "platform/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "engine/core/log.h"

extern char** environ;

namespace {
std::function<bool(const std::string&)>& Handler() {
  static std::function<bool(const std::string&)> h;
  return h;
}

// Openers that have ended are reaped at the next call, so none lingers as a zombie.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> c;
  return c;
}

void ReapChildren() {
  auto& kids = Children();
  std::erase_if(kids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
}  // namespace

void SetOpenURLHandler(std::function<bool(const std::string&)> handler) { Handler() = std::move(handler); }

bool OpenURL(const std::string& url) {
  eng::Log("[QZ] open address: " + url);
  if (Handler()) return Handler()(url);
  ReapChildren();
  if (!HasDisplay()) return false;
  // An argument vector, never a shell: the address cannot become a command.
  std::string prog = "xdg-open";
  std::vector<char*> argv = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    eng::LogError("[QZ] could not start xdg-open (" + std::to_string(rc) + ")");
    return false;
  }
  Children().push_back(pid);
  return true;
}
