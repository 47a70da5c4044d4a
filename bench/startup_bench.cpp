// Start-up of the game as a player gets it: each round starts this program afresh as a child process (nothing
// decoded or cached from an earlier round), which boots the game headless with software drawing at 1080 x 1920,
// runs the splash's game time as fast as frames go, draws the first title frame and tells the parent at that
// moment, then quits as `quit` does. Paired with each round, a child that only boots and quits (`advance 0`).
// The floor beside it: decrypting all shipped content in this process, the one job start-up cannot skip.
//
//   startup_bench [ROUNDS]   prints `startup to_title_ms=T whole_ms=W decrypt_floor_ms=D` (medians) and the rest
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "bench_util.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "engine/backend/factory.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

extern char** environ;

namespace {

// The child: `--child title|boot DIR FD`. Writes one byte to FD when the title frame is drawn (title), then its
// peak RSS as text once the run is over.
int Child(const std::string& mode, const std::string& dir, int fd) {
  eng::SetLogQuiet(true);
  GameOptions o;
  o.headless = true;
  o.dataDir = dir;
  o.systemLanguage = "en";
  auto* hostp = new GameHost(o);  // never freed, as in the game: the process ends with the tree standing
  GameHost& host = *hostp;
  if (!host.Boot()) return 2;
  std::ostringstream out;
  if (mode == "title") {
    auto r = eng::CreateOffscreenRenderer(1080, 1920);
    bool drawn = false;
    for (int i = 0; i < 600 && !drawn; ++i) {
      host.RunCommand("advance 0.0167", out);
      if (SceneManager::Existing() && SceneManager::Existing()->IsInitialized() && Title::Instance &&
          Title::Instance->node->ActiveInHierarchy()) {
        r->Begin(eng::Color(0, 0, 0, 1));
        eng::DrawUI(r.get());
        r->End();
        drawn = true;
      }
    }
    if (!drawn) return 3;
    char c = 'T';
    if (write(fd, &c, 1) != 1) return 4;
  } else {
    host.RunCommand("advance 0", out);
  }
  host.RunCommand("quit", out);
  // As the game's main ends a run.
  host.CloseForExit();
  std::fflush(nullptr);
  std::_Exit(0);
}

struct Round {
  double toTitle = 0, whole = 0;
  bool ok = false;
};

Round Spawn(const std::string& self, const std::string& mode) {
  Round r;
  int p[2];
  if (pipe(p) != 0) return r;
  std::string dir = kbench::FreshDir("startup");
  std::string fd = std::to_string(p[1]);
  std::vector<std::string> args = {self, "--child", mode, dir, fd};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = kbench::Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return r;
  close(p[1]);
  char c = 0;
  if (mode == "title") {
    if (read(p[0], &c, 1) == 1) r.toTitle = kbench::MsSince(t0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.whole = kbench::MsSince(t0);
  close(p[0]);
  std::filesystem::remove_all(dir);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (mode != "title" || c == 'T');
  return r;
}

double DecryptFloorMs() {
  SdbManager::Reset();
  SdbManager::InitSdbManager();
  auto* data = SdbManager::GetSdbOrNull<StageData>();
  if (!data) return 0;
  std::vector<const std::string*> in;
  for (auto& d : data->_allStageData)
    for (auto& [s, levels] : d)
      for (auto& st : levels.list) {
        in.push_back(&st.map);
        for (auto& w : st.answers.list) in.push_back(&w);
        for (auto& w : st.bonus.list) in.push_back(&w);
      }
  std::vector<std::string> plain(in.size());
  std::vector<std::string*> out;
  for (auto& p : plain) out.push_back(&p);
  const std::string key = ProtectedPromplems::Instance().keyValue();
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    for (auto& p : plain) std::string().swap(p);
    auto t0 = kbench::Clock::now();
    ProtectProblem::DecryptMany(in, out, key);
    ms.push_back(kbench::MsSince(t0));
  }
  return kbench::Of(ms).median;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3], std::atoi(argv[4]));
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::string self = "/proc/self/exe";
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) self.assign(buf, static_cast<size_t>(n));
  std::vector<double> title, whole, boot;
  for (int i = 0; i < rounds; ++i) {
    Round t = Spawn(self, "title");
    Round b = Spawn(self, "boot");
    if (!t.ok || !b.ok) {
      std::fprintf(stderr, "startup_bench: a child failed\n");
      return 1;
    }
    title.push_back(t.toTitle);
    whole.push_back(t.whole);
    boot.push_back(b.whole);
  }
  eng::SetLogQuiet(true);
  eng::InitMedia(true);
  double floor = DecryptFloorMs();
  auto T = kbench::Of(title), W = kbench::Of(whole), B = kbench::Of(boot);
  std::printf("startup to_title_ms=%.2f whole_ms=%.2f decrypt_floor_ms=%.3f\n", T.median, W.median, floor);
  std::printf("  to_title min_ms=%.2f median_ms=%.2f p99_ms=%.2f max_ms=%.2f n=%zu\n", T.min, T.median, T.p99, T.max,
              T.n);
  std::printf("  whole min_ms=%.2f median_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", W.min, W.median, W.p99, W.max);
  std::printf("  boot_and_quit (advance 0) min_ms=%.2f median_ms=%.2f max_ms=%.2f\n", B.min, B.median, B.max);
  std::printf("  to_title / decrypt floor = %.1fx\n", floor > 0 ? T.median / floor : 0.0);
  return 0;
}
