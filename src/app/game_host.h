#pragma once
// Brings the game up on the chosen back-ends and runs it: in a window, or
// headless from a line script (the interface tests and people use without a display).
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class IRenderer;
class IWindow;
class Preferences;
class DirLock;
class Engine;
class Node;
}  // namespace eng

struct GameOptions {
  bool headless = false;
  bool help = false;           // --help: print the usage and the commands
  bool version = false;        // --version: print the version
  std::string dataDir;         // empty: the user's data folder
  int width = 0, height = 0;   // 0: 540 x 960 window, 1080 x 1920 headless
  std::string systemLanguage;  // empty: from the system
  std::optional<unsigned> seed;
  std::string scriptFile;                         // empty: standard input (headless) or none (window)
  std::optional<std::pair<int, int>> startLevel;  // --level STAGE LEVEL
  std::string serviceUrl;                         // --service URL: the game service; empty: the serviceUrl setting

  // Parses the command line; false with `error` set on a bad argument.
  static bool Parse(const std::vector<std::string>& args, GameOptions& out, std::string& error);

  // Every option, in the order --help lists them; Parse takes these and no others.
  struct Option {
    const char* name;   // "--size"
    const char* value;  // what follows it in the usage ("WxH"); empty for a switch
    const char* help;   // its line of --help (a '\n' continues it on the next line)
  };
  static const std::vector<Option>& Options();
};

class GameHost {
public:
  explicit GameHost(GameOptions options);
  ~GameHost();

  // Sets up stores, back-ends and the engine, and loads the splash scene. False when it cannot start.
  bool Boot();
  int RunWindow();
  // Runs commands until `quit`, the end of input, or the game quitting. Returns the exit code.
  int RunScript(std::istream& in, std::ostream& out);
  // One command line; false when the run should end.
  bool RunCommand(const std::string& line, std::ostream& out);
  // The end of the process: what quitting saves is saved, the store closed and the data folder let go. The
  // object tree is left as it stands (the process ends next; freeing it is a sixth of a start-up's time).
  void CloseForExit();

  // What takes a touch at that screen point instead of `meant` (or, with none, instead of the screen under a
  // popup's dimming or a touch block); empty when nothing does.
  std::string TouchSwallowedBy(eng::Vec2 screenPx, const eng::Node* meant = nullptr);
  // Names of the buttons a tap on their centre reaches now (the dump's `buttons`).
  std::vector<std::string> TappableButtons();
  // 1 when any command failed (said once on standard error), else 0.
  int ExitStatus() const;

  // Frames of 1/60 s for that much game time.
  void Advance(double seconds);
  // The state as one JSON line.
  std::string Dump();
  bool Screenshot(const std::string& path);

  // Canvas coordinates of the reference (origin top-left) to screen pixels.
  eng::Vec2 CanvasToPx(eng::Vec2 p) const;
  int errors = 0;
  long framesRun = 0;  // frames since Boot

  // Extra commands added by other screens ("trace", ...): return true when handled.
  using CommandHandler = std::function<bool(const std::string& cmd, const std::vector<std::string>& args,
                                            std::ostream& out, GameHost& host)>;
  static void AddCommand(CommandHandler h);
  // Extra members of the dump line.
  using DumpHandler = std::function<void(void* orderedJson)>;
  static void AddDumpMember(DumpHandler h);

private:
  // One frame of the window: input, a visible script's lines, the frame. False once the game should end.
  template <class Loop>
  bool WindowFrame(Loop& loop);
  // What the hosting page asks (platform/page_bridge.h).
  std::string PageQuery(const std::string& q);
  void Frame(float dt);
  void OpenStartLevel();
  GameOptions _opt;
  std::unique_ptr<eng::DirLock> _dirLock;  // one game per data folder; released last
  bool _closed = false;                    // CloseForExit ran
  std::unique_ptr<eng::Preferences> _prefs;
  std::unique_ptr<eng::Engine> _engine;
  std::unique_ptr<eng::IWindow> _window;
  std::unique_ptr<eng::IRenderer> _shotRenderer;
  eng::Vec2 _screen{1080, 1920};
};
