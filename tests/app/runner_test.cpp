// The headless runner drives the real game: these are whole-flow tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/script_commands.h"
#include "data/game_data_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace {
// The name joins the tag, the process id and a counter shared by all tags, so tests in one process
// and test processes running side by side get different directories. The first call with "flow" in
// process 4242 gives kes-run-flow4242-0, the next call ends in -1. The caller removes the
// directory when done.
std::filesystem::path FreshDir(const std::string& tag) {
  static int n = 0;
  auto d = std::filesystem::temp_directory_path() /
           ("kes-run-" + tag + std::to_string(::getpid()) + "-" + std::to_string(n++));
  // A process id can come round again, so a directory left by an earlier run is emptied first; an
  // old record in it would change what the game does at start.
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// What one scripted run leaves behind. The log capture is a member, so it exists from the moment
// the test declares the result; declare it before calling Play, or the lines logged during boot
// are not in it.
struct RunResult {
  std::vector<nlohmann::json> dumps;
  int errors = 0;
  eng::LogCapture log;
};

// Boots a game on dir, runs the whole script and destroys the host on return, so a second Play on
// the same directory is a true restart. A failed boot leaves only this function, because
// ASSERT_TRUE returns from the function it stands in: the caller goes on with no dumps and has to
// check their number before indexing.
void Play(const std::filesystem::path& dir, const std::string& script, RunResult& run, const std::string& lang = "en") {
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = lang;
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  std::istringstream in(script);
  std::ostringstream out;
  host.RunScript(in, out);
  run.errors = host.errors;
  // Each output line has to be one complete JSON document. The parser throws on anything else, so
  // a stray line of text in the output fails the test.
  std::istringstream lines(out.str());
  std::string l;
  while (std::getline(lines, l)) run.dumps.push_back(nlohmann::json::parse(l));
}
}  // namespace

TEST(Runner, SplashThenTitleThenStageMenu) {
  auto dir = FreshDir("flow");
  RunResult run;
  // The waits add up: the dumps are taken at 0, 2.1 and 5.2 seconds of game time. The first comes
  // before any time has passed, which is why its scene is null.
  Play(dir, "dump\nadvance 2.1\ndump\nadvance 3.1\ndump\nquit\n", run);
  ASSERT_EQ(run.dumps.size(), 3u);
  EXPECT_TRUE(run.dumps[0]["scene"].is_null());
  EXPECT_EQ(run.dumps[1]["scene"], "SPLASH");
  EXPECT_EQ(run.dumps[2]["scene"], "STAGE");
  EXPECT_TRUE(run.dumps[2]["record"].is_object());
  EXPECT_TRUE(run.dumps[2]["popups"].is_array());
  EXPECT_TRUE(run.dumps[2]["queue"].is_array());
  EXPECT_TRUE(run.dumps[2]["texts"].is_array());
  EXPECT_TRUE(run.log.Contains("[DB] MAIN START DONE"));
  std::filesystem::remove_all(dir);
}

// The expected names are Korean words in all three cases, whatever the content language; the logo
// is what differs in language.
TEST(Runner, SplashShowsTheLogoAndTheNameOfTheContentLanguage) {
  struct Case {
    const char* lang;
    const char* name;
    const char* logo;
  };
  for (const Case& c :
       {Case{"ko", "한국어", "title_ko"}, Case{"en", "영어", "title_en"}, Case{"ja", "일본어", "title_ja"}}) {
    SCOPED_TRACE(c.lang);
    auto dir = FreshDir("splash");
    {
      // The host lives in an inner block so that it is destroyed before its data directory is
      // removed.
      GameOptions o;
      o.headless = true;
      o.dataDir = dir.string();
      o.systemLanguage = c.lang;
      GameHost host(o);
      ASSERT_TRUE(host.Boot());
      std::ostringstream out;
      host.RunCommand("advance 0.7", out);
      eng::Node* splash = eng::Engine::Get().world.FindRoot("Splash");
      ASSERT_NE(splash, nullptr);
      auto* logo = splash->FindDeep("logo")->GetComponent<eng::Image>();
      ASSERT_NE(logo->sprite, nullptr);
      // Only a part of the sprite name is compared, so a prefix or suffix around the logo's name
      // does not matter; the full name is printed on failure.
      EXPECT_NE(logo->sprite->name.find(c.logo), std::string::npos) << logo->sprite->name;
      EXPECT_EQ(splash->FindDeep("language")->GetComponent<eng::Text>()->text, c.name);
      // Faded in by now.
      EXPECT_FLOAT_EQ(splash->FindDeep("intro")->GetComponent<eng::CanvasGroup>()->alpha, 1.0f);
    }
    std::filesystem::remove_all(dir);
  }
}

TEST(Runner, BadCommandsAreReportedAndTheRunGoesOn) {
  auto dir = FreshDir("bad");
  RunResult run;
  // Four lines count as errors: an unknown command, a negative time, a tap with one coordinate and
  // a node that is not there. The comment line and the blank line count as nothing, and the dump
  // after them still runs.
  Play(dir, "jump 3\nadvance -1\ntap 10\ntap-node NoSuchNode\n# a comment\n\ndump\nquit\n", run);
  EXPECT_EQ(run.errors, 4);
  EXPECT_TRUE(run.log.Contains("unknown command jump"));
  EXPECT_EQ(run.dumps.size(), 1u);
  std::filesystem::remove_all(dir);
}

TEST(Runner, BackKeyOnTheTitleQuits) {
  auto dir = FreshDir("back");
  RunResult run;
  // At 2.1 seconds the scene is still SPLASH, as the flow test shows. The back press itself ends
  // the run, so the script has no quit, and the dump stands there only to prove that nothing after
  // the press is executed.
  Play(dir, "advance 2.1\nback\ndump\n", run);
  EXPECT_TRUE(run.dumps.empty());  // the game ended before the dump
  EXPECT_TRUE(run.log.Contains("ENABLE: True"));
  std::filesystem::remove_all(dir);
}

TEST(Runner, ScreenshotIsAFullSizePicture) {
  auto dir = FreshDir("shot");
  RunResult run;
  auto png = (dir / "title.png").string();
  // Play sets no width or height, so the picture has the default size of the options, which the
  // checks below pin to 1080 by 1920.
  Play(dir, "advance 2.5\nscreenshot " + png + "\nquit\n", run);
  EXPECT_EQ(run.errors, 0);
  ASSERT_TRUE(std::filesystem::exists(png));
  // PNG header: width and height as big-endian words at offset 16.
  FILE* f = std::fopen(png.c_str(), "rb");
  // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then two words of 4.
  unsigned char h[24];
  ASSERT_EQ(std::fread(h, 1, 24, f), 24u);
  std::fclose(f);
  // Built byte by byte, so the result does not depend on the byte order of the machine. 1080 is
  // stored as 0, 0, 4, 56: 4 * 256 + 56. 1920 is 0, 0, 7, 128.
  EXPECT_EQ((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19], 1080);
  EXPECT_EQ((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23], 1920);
  std::filesystem::remove_all(dir);
}

TEST(Runner, SystemLanguagePicksTheFirstContentLanguage) {
  for (auto [lang, lan] : {std::pair{"ko", 0}, std::pair{"ja", 2}, std::pair{"en", 1}}) {
    // A new directory for each language is essential: with a stored record the saved language
    // would win over the system language, as the restart test shows.
    auto dir = FreshDir(lang);
    RunResult run;
    Play(dir, "advance 2.1\ndump\nquit\n", run, lang);
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(run.dumps[0]["record"]["currentLan"], lan) << lang;
    std::filesystem::remove_all(dir);
  }
}

TEST(Runner, RecordIsReadBackEqualOnTheNextStart) {
  auto dir = FreshDir("restart");
  RunResult first, second;
  // Both runs use the same directory, and the languages differ on purpose: if the second start
  // took the system language, currentLan would be 0 instead of 2.
  Play(dir, "advance 5.5\ndump\nquit\n", first, "ja");
  // This has to be read between the two runs, since the next boot sets the flag anew.
  EXPECT_TRUE(GameDataManager::Instance().isFirstAcces);
  Play(dir, "advance 5.5\ndump\nquit\n", second, "ko");
  EXPECT_FALSE(GameDataManager::Instance().isFirstAcces);
  ASSERT_EQ(first.dumps.size(), 1u);
  ASSERT_EQ(second.dumps.size(), 1u);
  // The language of the first launch stays; the system language of later launches does not matter.
  EXPECT_EQ(second.dumps[0]["record"]["currentLan"], 2);
  // Creation times are part of the record and come back too.
  EXPECT_EQ(first.dumps[0]["record"], second.dumps[0]["record"]);
  std::filesystem::remove_all(dir);
}

TEST(Runner, LevelArgumentOpensThePuzzleOnThatLevel) {
  auto dir = FreshDir("level");
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = "en";
  // The pair is stage first, then level, as the two checks on the dump confirm.
  o.startLevel = std::make_pair(3, 4);
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  std::istringstream in("advance 7\ndump\nquit\n");
  std::ostringstream out;
  host.RunScript(in, out);
  // The script has a single dump, so the whole output is one JSON document and needs no splitting
  // into lines.
  auto d = nlohmann::json::parse(out.str());
  EXPECT_EQ(d["scene"], "INGAME");
  EXPECT_EQ(d["level"]["stageIdx"], 3);
  EXPECT_EQ(d["level"]["levelIdx"], 4);
  EXPECT_FALSE(d["wheel"].get<std::string>().empty());
  std::filesystem::remove_all(dir);
}

// A line passes two steps: SplitScriptLine cuts it into words, then ParseBuiltin checks the
// arguments and fills in the command. Nothing is executed, so no game is booted. The time limit is
// inclusive: 86400 passes and 86400.5 does not. Text that overflows a double, such as 1e400, is
// refused just like inf and nan.
TEST(Runner, ScriptLinesAreCheckedBeforeTheyRun) {
  struct Case {
    const char* line;
    bool ok;
    // Compared only where ok is true; in refused rows None is just a filler.
    BuiltinCommand::Kind kind;
  };
  using K = BuiltinCommand::Kind;
  const Case cases[] = {
      {"advance 2.5", true, K::Advance},
      {"advance 86400", true, K::Advance},
      {"advance 86400.5", false, K::None},  // more than a day of game time
      {"advance 1e9", false, K::None},
      {"advance 1e30", false, K::None},
      {"advance 1e400", false, K::None},
      {"advance inf", false, K::None},
      {"advance nan", false, K::None},
      {"advance -1", false, K::None},
      {"advance 2s", false, K::None},
      {"drag 0 0 10 10 0.5", true, K::Drag},
      {"drag 0 0 10 10 1e6", false, K::None},
      {"drag 0 0 nan 10 1", false, K::None},
      {"tap 10 20", true, K::Tap},
      {"tap 10 inf", false, K::None},
      {"tap 1e30 1", false, K::None},
      {"release now", false, K::None},
      {"clock 2026-13-01 00:00:00", false, K::None},
      {"trace NEW", true, K::None},  // a screen's command: not the runner's to check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto line = SplitScriptLine(c.line);
    ASSERT_TRUE(line);
    BuiltinCommand b;
    std::string error;
    // A true result with kind None means that the name is not one of the runner's own, so the line
    // is left for a screen to handle. A caller must therefore look at the kind as well as at the
    // result.
    EXPECT_EQ(ParseBuiltin(*line, b, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.kind, c.kind);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // A line with nothing but a comment gives an empty result, not an error, so a caller has to test
  // the result before using it.
  EXPECT_FALSE(SplitScriptLine("   # only a comment"));
}

TEST(Runner, BadArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // The rows cover an empty value, a missing one, one too many, values out of range and trailing
  // letters. Stages count from 1, so "0 0" is refused for its stage; level 0 itself is valid and
  // only a negative level is not.
  const Case cases[] = {
      {{"--data-dir", ""}, false},  // would be the player's own folder
      {{"--data-dir"}, false},
      {{"--level", "3", "x"}, false},
      {{"--level", "0", "0"}, false},
      {{"--level", "2", "-1"}, false},
      {{"--level", "99999999999", "0"}, false},
      {{"--seed", "-1"}, false},
      {{"--seed", "12abc"}, false},
      {{"--size", "10x10"}, false},
      {{"--headless", "--seed", "7", "--level", "2", "3"}, true},
  };
  for (const Case& c : cases) {
    // New options for every row, so nothing parsed from one row can affect the next.
    GameOptions o;
    std::string error;
    EXPECT_EQ(GameOptions::Parse(c.args, o, error), c.ok) << testing::PrintToString(c.args);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  GameOptions o;
  std::string error;
  ASSERT_TRUE(GameOptions::Parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
  // The help lists every command of README's table, the screens' ones too.
  const std::string help = RunnerHelpText();
  std::ifstream readme(std::string(KES_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  // Picks the command name out of each table row that opens with a code word. For "| `tap X Y`"
  // the name starts at index 3 and the first space or backquote is at 6, so 3 characters are
  // taken: "tap".
  for (std::string l; std::getline(readme, l);)
    if (l.rfind("| `", 0) == 0) commands.push_back(l.substr(3, l.find_first_of(" `", 3) - 3));
  // Without this bound an unreadable README or a changed table format would leave the list empty,
  // and the loop below would pass without checking a thing.
  EXPECT_GT(commands.size(), 15u);
  // The spaces on both sides make it a match of the whole name: "  tap " is not found in the line
  // of tap-node.
  for (const std::string& cmd : commands) EXPECT_NE(help.find("  " + cmd + " "), std::string::npos) << cmd;
  // Every option the parser takes is in the usage line and has its own line of help, and is in README.
  std::ifstream readmeAgain(std::string(KES_SOURCE_DIR) + "/README.md");
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string. The file is opened a second time because the first
  // stream has been read to its end.
  const std::string readmeText((std::istreambuf_iterator<char>(readmeAgain)), std::istreambuf_iterator<char>());
  // The usage part runs up to the first blank line of the help.
  const std::string usage = help.substr(0, help.find("\n\n"));
  for (const GameOptions::Option& option : GameOptions::Options()) {
    const std::string name = option.name;
    EXPECT_NE(usage.find("[" + name), std::string::npos) << name;
    EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name;
    // Only the opening backquote is matched, since an option may be followed by its argument
    // inside the same code word.
    EXPECT_NE(readmeText.find("`" + name), std::string::npos) << name;
  }
  ASSERT_TRUE(GameOptions::Parse({"--version"}, o, error));
  EXPECT_TRUE(o.version);
  // Option names have to match in full; a longer word that merely begins with a known option is
  // refused.
  EXPECT_FALSE(GameOptions::Parse({"--versions"}, o, error));
}

TEST(Runner, AnyFailedCommandEndsTheRunWithStatusOne) {
  // The middle script fails while its line is checked, the last one while a well-formed command is
  // carried out. Both are followed by a plain quit, so the status comes from the counted failure
  // and not from how the script ended.
  for (auto [script, status] : {std::pair{"advance 1\ndump\nquit\n", 0}, std::pair{"advance 1e30\ndump\nquit\n", 1},
                                std::pair{"advance 1\npopup NOSUCH\nquit\n", 1}}) {
    auto dir = FreshDir("status");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    GameHost host(o);
    ASSERT_TRUE(host.Boot());
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(host.RunScript(in, out), status) << script;
    std::filesystem::remove_all(dir);
  }
}

TEST(Runner, LevelOutsideTheContentIsRefused) {
  // One pair has a stage that does not exist, the other a level too high for an existing stage.
  for (auto [stage, level] : {std::pair{999, 0}, std::pair{1, 99}}) {
    auto dir = FreshDir("nolevel");
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    o.startLevel = std::make_pair(stage, level);
    GameHost host(o);
    ASSERT_TRUE(host.Boot());
    // Boot succeeds even with such a level. The capture starts after it, so the expected message
    // must come while the script is running.
    eng::LogCapture log;
    std::istringstream in("advance 7\ndump\nquit\n");
    std::ostringstream out;
    EXPECT_EQ(host.RunScript(in, out), 1);
    EXPECT_TRUE(out.str().empty());  // the run ended there, with no empty puzzle
    EXPECT_TRUE(log.Contains("the content of this language has stages 1 to"));
    std::filesystem::remove_all(dir);
  }
}

TEST(Runner, TraceThatAPopupSwallowsSaysSo) {
  auto dir = FreshDir("swallow");
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = "en";
  o.startLevel = std::make_pair(1, 0);
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  eng::LogCapture log;
  // The first level opens under the tutorial popup; once it is closed the trace finds its word.
  std::istringstream in("advance 7\ntrace OUR\ndump\nback\nadvance 1\ntrace OUR\nadvance 1\ndump\nquit\n");
  std::ostringstream out;
  // The first trace alone makes the status 1; the later trace that works does not clear it, and
  // the error count shows that it added no second failure.
  EXPECT_EQ(host.RunScript(in, out), 1);
  EXPECT_EQ(host.errors, 1);
  EXPECT_TRUE(log.Contains("trace: the wheel does not take the touch for OUR: it lands on popup TutorialPopup"));
  // Two dumps, one line each: the first taken under the popup, the second after it was closed.
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(nlohmann::json::parse(first)["answers"][0]["found"]);
  EXPECT_TRUE(nlohmann::json::parse(second)["answers"][0]["found"]);
  std::filesystem::remove_all(dir);
}

TEST(Runner, WindowDrawsNoFasterThanTheDisplay) {
  // Set before the host is made, because SDL reads these variables when it starts its video and
  // audio. They stay set for the rest of the process.
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // a window with no display to show it
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto dir = FreshDir("window");
  auto script = dir / "wait.txt";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the host reads it.
  std::ofstream(script) << "advance 0.5\nquit\n";  // a visible script waits its advances in real time
  GameOptions o;
  o.dataDir = dir.string();
  o.scriptFile = script.string();
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  // The script's quit ends the window loop; without it this call would have no end of its own in
  // this test.
  EXPECT_EQ(host.RunWindow(), 0);
  // Half a second at 60 Hz is 30 frames; an uncapped loop draws hundreds.
  EXPECT_LE(host.framesRun, 45);
  // The upper bound leaves 15 frames of slack over the expected 30. The lower one leaves room for
  // a slow machine but still catches a loop that hardly draws.
  EXPECT_GE(host.framesRun, 10);
  std::filesystem::remove_all(dir);
}
