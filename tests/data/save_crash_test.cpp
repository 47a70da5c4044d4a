// A process killed in the middle of a save must leave the stored record whole: the one before the interrupted
// save or the one after it, never a damaged or lost one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "app/manager_resets.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

namespace {

namespace fs = std::filesystem;

// Record number i: coin[0] = gameEndCount = i and 20 * (i % 150) bonus words "W0", "W1", ... in language 0, so
// sizes climb from a few hundred bytes to about 200 KB and drop back, and a mixed-up text shows.
constexpr int kWordsPerStep = 20;
constexpr int kPeriod = 150;

std::string Word(size_t k) {
  std::string w = "W";
  w += std::to_string(k);
  w += "-bonusword-padding";
  return w;
}

void MakeRecord(UserInfo& u, int i) {
  u.gameEndCount = i;
  u.coin[0] = i;
  auto& words = u.gettedBonusWords[0].list;
  const size_t n = static_cast<size_t>(kWordsPerStep) * (i % kPeriod);
  if (words.size() > n) words.clear();
  while (words.size() < n) {
    int k = static_cast<int>(words.size());
    words.push_back({StageLevel(1 + k / 50, k % 10), Word(words.size())});
  }
}

// Whole means: readable without a single problem, and self-consistent for its number. Returns the number.
int CheckWhole(const std::string& text) {
  UserInfo u;
  std::vector<std::string> problems;
  if (!UserInfo::TryParse(text, u, &problems)) {
    ADD_FAILURE() << "stored text does not parse (" << text.size() << " bytes)";
    return -1;
  }
  EXPECT_TRUE(problems.empty());
  const int i = u.gameEndCount;
  EXPECT_EQ(u.coin[0], i);
  const auto& words = u.gettedBonusWords[0].list;
  EXPECT_EQ(words.size(), static_cast<size_t>(kWordsPerStep) * (i % kPeriod)) << "record " << i;
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k].bonusWord != Word(k)) {
      ADD_FAILURE() << "record " << i << " word " << k << " is " << words[k].bonusWord;
      break;
    }
  }
  return i;
}

template <class CS = CommonSetting>
std::shared_ptr<CS> WithDefault(const UserInfo& def) {
  auto cs = std::make_shared<CS>();
  if constexpr (requires { cs->defualtUserInfo; }) cs->defualtUserInfo = def;
  else cs->defualtUserInfoJson = nlohmann::json::parse(def.ToJsonText());
  return cs;
}

// The child: a normal start (load or create the record), then save ever larger records, telling the parent
// the number of each save that returned as done. Never returns.
[[noreturn]] void SaveForever(const std::string& db, int reportFd) {
  eng::SetLogQuiet(true);
  eng::Preferences prefs(db);
  eng::Preferences::SetCurrent(&prefs);
  GameDataManager& gdm = GameDataManager::Instance();
  ResetManagers();
  gdm.PreInit();
  UserInfo& u = GameDataManager::userInfoCache;
  for (int i = u.gameEndCount + 1;; ++i) {
    MakeRecord(u, i);
    if (gdm.SaveUserCache(false)) {
      if (write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
    }
  }
}

TEST(SaveCrashTest, KilledDuringSavesLeavesTheRecordBeforeOrAfter) {
  char tmpl[] = "/tmp/kes-crash-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string db = (fs::path(dir) / "prefs.db").string();

  UserInfo def;
  def.gameCnt = {0, 0, 0};
  def.coin = {0, 0, 0};
  def.hintItem = {0, 0, 0};
  def.gauges = {0, 0, 0};
  def.maxSL = {StageLevel(1, 0), StageLevel(1, 0), StageLevel(1, 0)};
  ResetManagers();
  SdbManager::Register(WithDefault(def));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> killAfterUs(2'000, 120'000);

  // 60 in the suite; the long run (CTest label `long`) sets KES_CRASH_ROUNDS=1000.
  const char* roundsEnv = std::getenv("KES_CRASH_ROUNDS");
  const int kRounds = roundsEnv && std::atoi(roundsEnv) > 0 ? std::atoi(roundsEnv) : 60;
  int stored = 0;  // the record number in the store before each round
  int progressed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      SaveForever(db, fds[1]);
    }
    close(fds[1]);
    int lastDone = stored, n = 0;
    // Every other round the clock starts once the child has saved at least once, so kills also land
    // among later saves when a loaded machine makes start-up slow; the other rounds may hit start-up itself.
    if (round % 2 == 1 && read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) lastDone = n;
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself, status " << status;

    while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) lastDone = n;
    close(fds[0]);

    eng::Preferences prefs(db);
    ASSERT_TRUE(prefs.Ok());
    std::optional<std::string> text = prefs.Get("UserInfo");
    if (!text) {
      // Only possible when the very first start was killed before its first write.
      EXPECT_EQ(stored, 0) << "round " << round << ": the record is lost";
      continue;
    }
    // Both slots are whole records that match their checksums, the older one before the newest.
    EXPECT_EQ(prefs.GetString("UserInfo.checksum"), GameDataManager::TextChecksum(*text)) << "round " << round;
    int now = CheckWhole(*text);
    if (std::optional<std::string> older = prefs.Get("UserInfo.previous")) {
      EXPECT_EQ(prefs.GetString("UserInfo.previous.checksum"), GameDataManager::TextChecksum(*older));
      EXPECT_LT(CheckWhole(*older), now) << "round " << round;
    }
    EXPECT_TRUE(now == lastDone || now == lastDone + 1)
        << "round " << round << ": stored record " << now << ", last save reported done " << lastDone;
    if (now > stored) ++progressed;
    stored = now;
    if (HasFailure()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d rounds, %d with progress, last record %d, %.1f s\n", kRounds, progressed, stored, seconds);
  EXPECT_GE(progressed, kRounds / 2);  // the kills really landed between and inside saves

  ResetManagers();
  fs::remove_all(dir);
}

}  // namespace
