/*
 * Checks a key-value store kept in one file, mostly by writing through one Preferences object,
 * closing it, and reading with a second object on the same path. Each test works in its own
 * TempDir, declared before the store so that the store closes before the folder is deleted. Damage
 * is made by hand: text or nothing where the store should be, bytes overwritten in the middle, a
 * process killed while saving, permissions taken away. Tests that expect a log message start their
 * LogCapture before opening the store, since opening is what logs it. Work that must die or lose
 * privileges runs in a forked child, which answers through a pipe or its exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/core/log.h"
#include "plain_user.h"
#include "engine/prefs/preferences.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp needs the six X at the end and overwrites them in place, hence a writable string and
    // not a literal.
    std::string t = (fs::temp_directory_path() / "kes-prefs-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

// A log moved aside together with its store ends in "-wal" and is left out, so one damaged store
// counts as one copy.
std::vector<fs::path> CorruptCopies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir))
    if (auto n = e.path().filename().string(); n.find(".corrupt-") != std::string::npos && !n.ends_with("-wal"))
      out.push_back(e.path());
  return out;
}

TEST(Preferences, ValuesSurviveReopen) {
  TempDir dir;
  std::string big(300 * 1024, 'x');
  // The quote and bracket would end an SQL literal early if the key were pasted into a statement.
  const std::string awkward = "a'); DROP TABLE prefs; --";
  {
    // The inner scope closes this store, so the checks below read what reached the file and not
    // this object's memory.
    eng::Preferences p(dir.File("prefs.db"));
    ASSERT_TRUE(p.Ok());
    EXPECT_TRUE(p.SetString("UserInfo", "{\"coin\":10}"));
    EXPECT_TRUE(p.SetString("UserInfo", "{\"coin\":20}"));  // replaces
    EXPECT_TRUE(p.SetInt("RecoveredCloudData", 1));
    EXPECT_TRUE(p.SetString("big", big));
    EXPECT_TRUE(p.SetString(awkward, "텍스트 ✓"));
    EXPECT_TRUE(p.SetString("gone", "x"));
    EXPECT_TRUE(p.DeleteKey("gone"));
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(p.DeleteKey("never there"));
    EXPECT_TRUE(p.SetStrings({{"slot", "new"}, {"slot.sum", "of new"}}));
  }
  eng::Preferences p(dir.File("prefs.db"));
  ASSERT_TRUE(p.Ok());
  EXPECT_EQ(p.GetString("UserInfo"), "{\"coin\":20}");
  EXPECT_EQ(p.GetInt("RecoveredCloudData"), 1);
  EXPECT_EQ(p.GetString("big"), big);
  EXPECT_EQ(p.GetString(awkward), "텍스트 ✓");
  EXPECT_FALSE(p.HasKey("gone"));
  EXPECT_EQ(p.GetString("slot") + "/" + p.GetString("slot.sum"), "new/of new");
  EXPECT_EQ(p.Get("gone"), std::nullopt);
  EXPECT_EQ(p.GetString("gone", "def"), "def");
  EXPECT_TRUE(p.DeleteAll());
  EXPECT_FALSE(p.HasKey("UserInfo"));
  EXPECT_FALSE(p.HasKey(awkward));
}

TEST(Preferences, GetIntTakesWholeNumbersOnly) {
  TempDir dir;
  eng::Preferences p(dir.File("prefs.db"));
  // The default 7 differs from what a lenient parse would give: reading only the leading digits
  // turns "3.5" into 3 and "5 " into 5. 99999999999 does not fit an int.
  const std::pair<const char*, int> cases[] = {
      {"12", 12}, {"-3", -3}, {"", 7}, {"x", 7}, {"3.5", 7}, {"5 ", 7}, {"99999999999", 7},
  };
  for (auto& [text, want] : cases) {
    p.SetString("n", text);
    EXPECT_EQ(p.GetInt("n", 7), want) << '"' << text << '"';
  }
  EXPECT_EQ(p.GetInt("missing", 7), 7);
}

TEST(Preferences, CurrentIsClearedWhenItsStoreGoes) {
  TempDir dir;
  {
    eng::Preferences p(dir.File("prefs.db"));
    eng::Preferences::SetCurrent(&p);
    EXPECT_EQ(eng::Preferences::Current(), &p);
  }
  // Without this reset by the destructor, Current() would hand out a pointer to a dead object.
  EXPECT_EQ(eng::Preferences::Current(), nullptr);
}

TEST(Preferences, FileThatIsNoDatabaseIsMovedAsideForAFreshStore) {
  TempDir dir;
  std::string file = dir.File("prefs.db");
  std::string junk = "this is not a database, just text that was left here ";
  // Six doublings make 64 copies of the 53-character sentence, 3392 bytes.
  for (int i = 0; i < 6; ++i) junk += junk;
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the store opens it.
  std::ofstream(file, std::ios::binary) << junk;
  eng::LogCapture cap;
  {
    eng::Preferences p(file);
    EXPECT_TRUE(p.Ok());
    EXPECT_TRUE(p.SetString("UserInfo", "fresh"));
  }
  EXPECT_TRUE(cap.Contains("ERROR: [prefs] cannot open the store"));
  auto kept = CorruptCopies(dir.path);
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream in(kept[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);  // nothing of it is lost
  eng::Preferences again(file);
  EXPECT_TRUE(again.Ok());
  EXPECT_EQ(again.GetString("UserInfo"), "fresh");
}

TEST(Preferences, DamagedStoreKeepsTheRowsThatCanBeRead) {
  TempDir dir;
  std::string file = dir.File("prefs.db");
  const int rows = 300;
  // The value names its row: 27 gives 900 times 'b' followed by "27", so a row returned under the
  // wrong key or with altered bytes fails the comparison.
  auto valueOf = [](int i) {
    std::string v(900, static_cast<char>('a' + i % 26));
    return v.append(std::to_string(i));
  };
  auto keyOf = [](int i) { return std::string(1, 'k').append(std::to_string(1000 + i)); };
  {
    eng::Preferences p(file);
    for (int i = 0; i < rows; ++i) ASSERT_TRUE(p.SetString(keyOf(i), valueOf(i)));
  }  // the last close folds the log into the file
  // Rows still waiting in a log could cover up the damage done next.
  ASSERT_FALSE(fs::exists(file + "-wal"));
  {
    // Opening for both reading and writing keeps the old content; a plain output stream would
    // truncate the file.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
    std::string noise(4096, '\xA5');
    f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  eng::LogCapture cap;
  eng::Preferences p(file);
  EXPECT_TRUE(p.Ok());
  EXPECT_EQ(CorruptCopies(dir.path).size(), 1u);
  int kept = 0;
  for (int i = 0; i < rows; ++i) {
    auto v = p.Get(keyOf(i));
    // A lost row is acceptable here, a wrong one is not.
    if (!v) continue;
    ++kept;
    EXPECT_EQ(*v, valueOf(i));
  }
  EXPECT_GT(kept, 0);
  EXPECT_TRUE(p.SetString("after", "1"));
}

TEST(Preferences, WithoutAnyFileItWorksInMemoryAndSaysSavesFail) {
  TempDir dir;
  // A regular file as parent makes the path impossible to create, even for the superuser.
  std::ofstream(dir.File("plain")) << "a file where a folder should be";
  eng::LogCapture cap;
  eng::Preferences p(dir.File("plain") + "/prefs.db");
  EXPECT_FALSE(p.Ok());
  EXPECT_FALSE(p.SetString("UserInfo", "v"));
  EXPECT_EQ(p.GetString("UserInfo"), "v");  // the run goes on with what it has
  EXPECT_FALSE(p.DeleteKey("UserInfo"));
  EXPECT_TRUE(cap.Contains("working in memory"));
}

// A process killed in the middle of saving leaves the previous value or the new one, whole,
// and never loses a save that had been reported done.
TEST(Preferences, KillDuringWritesLeavesOldOrNewValue) {
  TempDir dir;
  std::string file = dir.File("prefs.db");
  // Length and letter both change with the number, so a mix of neighbours shows: 30 gives "30:"
  // and 42000 times 'e'.
  auto valueOf = [](long i) { return std::to_string(i) + ":" + std::string(40000 + i % 7 * 1000, 'a' + i % 26); };
  std::mt19937 rng(12345);
  long next = 1;
  for (int round = 0; round < 30; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // No store is open in the parent at this point; the child opens its own after the fork.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      eng::SetLogQuiet(true);
      eng::Preferences p(file);
      for (long i = next;; ++i)
        if (p.SetString("UserInfo", valueOf(i)) && write(fds[1], &i, sizeof i) != sizeof i) _exit(2);
    }
    // While the parent held this write end, the reads after the kill would never see end of file
    // and would block.
    close(fds[1]);
    long acked = next - 1, got = 0;
    int waitFor = 1 + static_cast<int>(rng() % 8);
    for (int n = 0; n < waitFor && read(fds[0], &got, sizeof got) == sizeof got; ++n) acked = got;
    // Numbers sent before the kill may still sit in the pipe; draining them makes acked the last
    // save the child reported.
    kill(pid, SIGKILL);
    while (read(fds[0], &got, sizeof got) == sizeof got) acked = got;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child's loop has no normal end, so any other status means it stopped by itself, as with
    // exit code 2 after a failed pipe write.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

    eng::Preferences p(file);
    ASSERT_TRUE(p.Ok()) << "round " << round;
    std::string v = p.GetString("UserInfo");
    long stored = std::atol(v.c_str());
    EXPECT_EQ(v, valueOf(stored)) << "round " << round << ": a torn value";
    // The kill can fall between the save and its report. With 12 acked, 12 or 13 may be stored; 11
    // would be a reported save lost.
    EXPECT_TRUE(stored == acked || stored == acked + 1)
        << "round " << round << ": acked " << acked << ", stored " << stored;
    next = stored + 1;
  }
}

// An empty file would open as an empty store and pass for a first start.
TEST(Preferences, EmptyFileIsLoggedAndKeptAside) {
  TempDir dir;
  std::string file = dir.File("prefs.db");
  std::ofstream(file, std::ios::binary).close();
  eng::LogCapture cap;
  eng::Preferences p(file);
  EXPECT_TRUE(p.Ok());
  EXPECT_TRUE(cap.Contains("ERROR: [prefs] the store " + file + " is an empty file (0 bytes)"));
  EXPECT_EQ(CorruptCopies(dir.path).size(), 1u);
  EXPECT_TRUE(p.SetString("k", "v"));
}

// Runs `body` in a child that may not write what its permissions forbid, and returns its exit status; -1 when
// the superuser's privileges cannot be dropped here.
int AsPlainUser(const std::function<int()>& body) {
  // The child leaves through _exit, so the destructors of the test's objects, TempDir among them,
  // do not run twice. The body must return 0 to 255 but not 99, which is reserved for failed
  // privilege dropping; -2 means the child did not exit normally.
  pid_t pid = fork();
  if (pid == 0) {
    if (!BecomePlainUser()) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A store that can be read but not written gives its rows to the run and is never moved aside or replaced.
TEST(Preferences, ReadOnlyFileOrFolderIsReadAndLeftAsItWas) {
  struct Case {
    const char* what;
    fs::perms folder, file;
    bool leaveLog;  // a log that a crash left behind, still to be read
  } cases[] = {
      {"read-only file", fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {"read-only folder",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       fs::perms::all, false},
      {"read-only folder with a log left by a crash",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec, fs::perms::all,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // mkdtemp creates the folder with access for its owner alone.
    fs::permissions(dir.path, fs::perms::all);  // the plain user may pass through
    fs::path folder = dir.path / "data";
    fs::create_directory(folder);
    std::string file = (folder / "prefs.db").string();
    std::unique_ptr<eng::Preferences> open;
    {
      auto writer = std::make_unique<eng::Preferences>(file);
      ASSERT_TRUE(writer->SetString("UserInfo", "{\"coin\":[1,2,3]}"));
      if (c.leaveLog) {
        // Copy the files while the log still holds the row, as a killed game leaves them.
        fs::path copy = dir.path / "copy";
        fs::create_directory(copy);
        for (const char* ext : {"", "-wal", "-shm"})
          if (fs::exists(file + ext)) fs::copy_file(file + ext, (copy / "prefs.db").string() + ext);
        // The writer closes only after the copy, because closing folds the log into the file. The
        // copy then takes the folder's place, log included.
        writer.reset();
        fs::remove_all(folder);
        fs::rename(copy, folder);
        ASSERT_TRUE(fs::exists(file + "-wal"));
      }
    }
    const std::string before = Contents(file);
    fs::permissions(file, c.file);
    fs::permissions(folder, c.folder);
    // Test assertions made in the child would not reach the parent, so each failed step has its
    // own return code.
    int rc = AsPlainUser([&] {
      eng::Preferences p(file);
      if (p.Ok() || !p.ReadOnly()) return 1;
      if (p.GetString("UserInfo") != "{\"coin\":[1,2,3]}") return 2;
      if (p.SetString("UserInfo", "lost")) return 3;    // no write is reported as saved
      if (p.GetString("UserInfo") != "lost") return 4;  // the run goes on with what it has
      return 0;
    });
    // Permissions come back before the skip and the checks, as TempDir must be able to delete the
    // tree however the test ends.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(file, fs::perms::all);
    if (rc == -1) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Contents(file), before);
    EXPECT_TRUE(CorruptCopies(folder).empty());
  }
}

}  // namespace
