/*
 * Builds the stores, services and engine from the parsed options, then drives the game frame by
 * frame, from the real clock in a window or from command lines without one. Boot has to succeed
 * before a frame or command runs, and both ways of running end up in Frame. Script lines go
 * through RunCommand, which tries the built-in commands first and then the handlers other code has
 * added. Failures add to one counter that decides the exit status. Shutting down saves first, then
 * stops the online services, closes the store and releases the folder lock last.
 */
#include "app/game_host.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/manager_resets.h"
#include "app/main_scene.h"
#include "app/play_prefs.h"
#include "app/script_commands.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/cloud_service_manager.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "economy/coin_manager.h"
#include "game/keyboard_play.h"
#include "game/solving_area.h"
#include "menus/level_menu.h"
#include "engine/anim/animator.h"
#include "engine/backend/factory.h"
#include "engine/core/device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/prefs/dir_lock.h"
#include "engine/prefs/preferences.h"
#include "platform/frame_loop.h"
#include "platform/page_bridge.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"
#include "popups/popup_base.h"
#include "platform/online_services.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"
#include "services/notification_manager.h"

namespace {
// A function-local static exists from its first use, so a handler can be added even from another
// file's static initialiser. The list belongs to the process, not to one GameHost.
std::vector<GameHost::CommandHandler>& Commands() {
  static std::vector<GameHost::CommandHandler> v;
  return v;
}
std::vector<GameHost::DumpHandler>& DumpMembers() {
  static std::vector<GameHost::DumpHandler> v;
  return v;
}

// Accepts the text only when the number uses all of it: "12" passes, while "12x", " 12", "+12" and
// the empty string fail. A value too large for T fails through ec, and a minus sign fails for an
// unsigned T.
template <class T>
bool ParseWhole(const std::string& s, T& v) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// First active, visible node of that name in draw order (top-most canvases last).
// The first active, visible node of that name that a tap at its centre reaches; when something covers them all
// (a promotion over a popup), the first one.
eng::Node* FindVisibleNode(const std::string& name) {
  std::vector<eng::Node*> found;
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    // Stopping here prunes the whole subtree, so an active child of an inactive parent is not
    // found.
    if (!n->ActiveSelf() || n->IsDestroyed()) return;
    if (n->name == name && eng::IsVisible(n)) {
      found.push_back(n);
      // A match ends the descent, so a node of the same name nested inside it is not a second
      // candidate.
      return;
    }
    for (int i = 0; i < n->ChildCount(); ++i) walk(n->Child(i));
  };
  for (eng::Canvas* c : eng::Canvas::AllSorted()) walk(c->node);
  for (eng::Node* n : found) {
    eng::Node* hit = eng::PointerSystem::Raycast(eng::ScreenBounds(n).Center());
    // The ray often hits a child, such as a button's label, so a hit inside the node counts as
    // reaching it.
    if (hit && (hit == n || n->IsAncestorOf(hit))) return n;
  }
  // Falling back to a covered node lets tap-node go ahead and log what takes the tap, instead of
  // claiming that the node is missing.
  return found.empty() ? nullptr : found.front();
}
}  // namespace

// Handlers are asked in the order they were added and the first to return true wins. They see just
// the names that the built-in parser does not know, so a built-in cannot be replaced this way.
void GameHost::AddCommand(CommandHandler h) { Commands().push_back(std::move(h)); }
// The handler's void pointer is the nlohmann::ordered_json object under construction in Dump, so
// it must be cast back to exactly that type.
void GameHost::AddDumpMember(DumpHandler h) { DumpMembers().push_back(std::move(h)); }

// A new option needs both a row here and a branch in Parse. Without the row, Parse refuses it at
// its first check; without the branch, it ends in the last else.
const std::vector<GameOptions::Option>& GameOptions::Options() {
  static const std::vector<Option> options = {
      {"--headless", "", "no window: commands come from standard input (or --script), one a line"},
      {"--data-dir", "DIR", "keep the saved data in DIR (not empty) instead of the user's data folder"},
      {"--size", "WxH", "window or headless screen size in pixels (100 to 8192)"},
      {"--system-language", "ko|en|ja", "pretend the device's language: picks the content on a first launch"},
      {"--seed", "N", "fixes the game's random draws"},
      {"--script", "FILE", "read the commands from FILE; in a window the script plays visibly"},
      {"--level", "STAGE LEVEL", "open the puzzle on that level (stage from 1, level from 0) once started"},
      {"--service", "URL",
       "the game service (kestrova-server) for sign-in, rankings and cloud saves; plain http\n"
       "only to this machine (127.0.0.1, localhost, [::1]); default: the serviceUrl setting"},
      {"--help", "", "this text (also -h)"},
      {"--version", "", "the game's version and the folder it reads its assets from"},
  };
  return options;
}

// Reads from left to right, so a repeated option keeps its last value. Fields are written as they
// are read: on false, `o` may already hold the arguments before the bad one.
bool GameOptions::Parse(const std::vector<std::string>& args, GameOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto& known = Options();
    if (a != "-h" && std::none_of(known.begin(), known.end(), [&](const Option& k) { return a == k.name; })) {
      error = "unknown argument: " + a;
      return false;
    }
    // Moves `i` onto the value, so the outer loop does not read it again as an option. The value
    // is taken as it stands, even when it starts with dashes.
    auto next = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--data-dir") {
      if (!next(o.dataDir)) return false;
      // An empty folder name would fall back to the player's own data folder.
      if (o.dataDir.empty()) {
        error = "--data-dir wants a folder name";
        return false;
      }
    } else if (a == "--size") {
      if (!next(v)) return false;
      int w = 0, h = 0;
      char x = 0, tail = 0;
      // Exactly three conversions means number, letter, number and nothing after: "1080x1920"
      // gives 3, "1080" gives 1, and "1080x1920p" gives 4 because `tail` catches the extra letter.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &tail) != 3 || (x != 'x' && x != 'X') || w < 100 || h < 100 ||
          w > 8192 || h > 8192) {
        error = "--size wants WxH, e.g. 1080x1920";
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--system-language") {
      if (!next(o.systemLanguage)) return false;
    } else if (a == "--seed") {
      if (!next(v)) return false;
      unsigned seed = 0;
      if (!ParseWhole(v, seed)) {
        error = "--seed wants a number from 0 to " + std::to_string(std::numeric_limits<unsigned>::max());
        return false;
      }
      o.seed = seed;
    } else if (a == "--service") {
      if (!next(o.serviceUrl)) return false;
    } else if (a == "--script") {
      if (!next(o.scriptFile)) return false;
    } else if (a == "--level") {
      std::string s, l;
      if (!next(s) || !next(l)) return false;
      int stage = 0, level = 0;
      if (!ParseWhole(s, stage) || !ParseWhole(l, level) || stage < 1 || level < 0) {
        error = "--level wants STAGE LEVEL (stage from 1, level from 0)";
        return false;
      }
      // Stays set until OpenStartLevel takes it; RunScript reads a value still present at the end
      // as a level that was not opened.
      o.startLevel = std::make_pair(stage, level);
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  return true;
}

GameHost::GameHost(GameOptions options) : _opt(std::move(options)) {}

// The quit hook runs first because the store is still open then. The engine object stays alive
// afterwards with no store behind it, so no more frames should run.
void GameHost::CloseForExit() {
  if (_engine) Application::OnApplicationQuit();
  // The services were configured with a raw pointer to the store, so they stop before it is
  // destroyed.
  OnlineServices::Get().Shutdown();
  OnlineServices::Get().ClearHandlers();
  // Keeps the destructor from running the quit hook a second time, after the store has gone.
  _closed = true;
  eng::Preferences::SetCurrent(nullptr);
  _prefs.reset();
  // Released after the store has closed, so that another game cannot open the folder while this
  // one may still write to it.
  _dirLock.reset();
}

GameHost::~GameHost() {
  // The page callback captures this host, so it is removed before anything it reads is torn down.
  SetPageQuery(nullptr);
  if (_engine && !_closed) Application::OnApplicationQuit();
  OnlineServices::Get().Shutdown();
  OnlineServices::Get().ClearHandlers();
  // Unlike CloseForExit, this frees the object tree, and does so while the preferences are still
  // current, so objects that use them on their way out still find them.
  _engine.reset();
  eng::Preferences::SetCurrent(nullptr);
  _prefs.reset();
  _dirLock.reset();
}

bool GameHost::Boot() {
  // Both overrides come before the first use of what they change: the lock and the store below
  // already ask for the data folder.
  if (!_opt.dataDir.empty()) eng::Paths::SetDataDirOverride(_opt.dataDir);
  if (!_opt.systemLanguage.empty()) eng::Device::SetSystemLanguage(_opt.systemLanguage);
  // Two games on one data folder would each overwrite what the other saved.
  std::string why;
  bool busy = false;
  _dirLock = eng::DirLock::Acquire(eng::Paths::UserDataDir(), why, busy);
  if (busy) {
    eng::LogError(why);
    if (!_opt.headless) eng::ShowErrorDialog("Kestrova", why);
    return false;
  }
  // A folder that cannot even be opened holds nothing to protect: the store says what it can do there.
  if (!_dirLock) eng::LogError(why);
  if (!eng::InitMedia(_opt.headless)) return false;
  // A fresh start of the game flow (one per process in play; tests boot several in a row).
  ResetManagers();
  // A window plays the reward clips; headless runs their timeline only.
  AdManager::useDesktopSdk = !_opt.headless;
  // A window schedules real reminders and asks with the system's dialog; headless records and draws its own.
  NotificationManager::useDesktopService = !_opt.headless;
  // The callback is static and outlives a host, so one left by an earlier boot is dropped here; it
  // is set again below once this run has a window.
  NotificationManager::nativeDialog = nullptr;

  _prefs = std::make_unique<eng::Preferences>(eng::Paths::UserDataDir() + "/prefs.db");
  eng::Preferences::SetCurrent(_prefs.get());
  eng::Settings::Load();
  PlayPrefs::Load();
  // Set after Load so that the command line wins over the stored setting, and before Configure,
  // which reads the same key.
  if (!_opt.serviceUrl.empty()) eng::Settings::Set("serviceUrl", _opt.serviceUrl);
  // The game service and cloud store of this run: offline unless an address is set.
  OnlineServices::Get().ClearHandlers();
  OnlineServices::Get().Configure(eng::Settings::GetString("serviceUrl"), _prefs.get());

  int w = _opt.width, h = _opt.height;
  // Parse sets width and height together, so testing the width alone tells whether --size was
  // given.
  if (w == 0) {
    w = _opt.headless ? 1080 : 540;
    h = _opt.headless ? 1920 : 960;
  }
  if (_opt.headless) {
    _engine = std::make_unique<eng::Engine>(eng::CreateNullRenderer(), eng::CreateNullAudio());
    _screen = {static_cast<float>(w), static_cast<float>(h)};
  } else {
    _window = eng::CreateWindow("Kestrova", w, h);
    if (!_window) return false;
    NotificationManager::nativeDialog = [win = _window.get()](const std::string& title, const std::string& message,
                                                              const std::vector<std::string>& buttons) {
      return win->ShowMessageBox(title, message, buttons);
    };
    // The engine gets no renderer in a window, because GameHost::Frame draws through the window's
    // own after the engine's step.
    _engine = std::make_unique<eng::Engine>(nullptr, eng::CreateAudio());
    // The window's real pixel size is used, since a scaled display may not give the size asked
    // for.
    _screen = _window->SizePx();
  }
  // Seeded before a scene exists, so the draws made by the first objects are already repeatable.
  if (_opt.seed) _engine->rng.seed(*_opt.seed);
  eng::Screen::SetSizePx(_screen);
  eng::SetImageLoader(eng::LoadImageFile);
  RegisterAppComponents();
  eng::RegisterEngineAnimComponents();
  eng::Localization::Current().Load();

  // LoadScene only posts its work for the next frame, so the zero-length frame below is what
  // builds the tree. No game time passes, but framesRun is 1 when Boot returns.
  LoadScene("Splash");
  Frame(0);  // builds the splash scene
  SetPageQuery([this](const std::string& q) { return PageQuery(q); });
  return true;
}

// The answer is JSON text in each case: an unknown question or a node that is not found gives
// "null".
std::string GameHost::PageQuery(const std::string& q) {
  if (q == "dump") return Dump();
  // rfind from position 0 is a prefix test, and substr(6) skips "where ": the question "where
  // play" looks for a node named "play".
  if (q.rfind("where ", 0) == 0) {
    eng::Node* n = FindVisibleNode(q.substr(6));
    if (!n) return "null";
    eng::Vec2 at = eng::ScreenBounds(n).Center();
    return nlohmann::ordered_json{{"x", at.x}, {"y", at.y}}.dump();
  }
  return "null";
}

// The engine steps before the drawing, so the picture shows the state this frame produced.
// Headless there is no window and nothing is drawn; Dump and Screenshot draw on request.
void GameHost::Frame(float dt) {
  ++framesRun;
  _engine->Frame(dt);
  if (_opt.startLevel) OpenStartLevel();
  if (_window) {
    auto& r = _window->Renderer();
    r.Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(&r);
    r.End();
  }
}

// --level: once start-up is done, the puzzle opens on that level instead of the title's countdown.
void GameHost::OpenStartLevel() {
  auto* sm = SceneManager::Existing();
  // Leaves the option set, so the next frame tries again until the scene manager is ready.
  if (!sm || !sm->IsInitialized()) return;
  auto [stage, level] = *_opt.startLevel;
  // The binding above copied the pair, so clearing is harmless to `stage` and `level`. It is
  // cleared before the checks so that a refused level is reported once and not tried again.
  _opt.startLevel.reset();
  // Only a level of the shipped content: another would open an empty puzzle.
  StageDic& stages = ProtectedPromplems::Instance().stageData();
  const StageLeveles* levels = stages.Find(stage);
  // Levels count from 0: a stage with 20 of them accepts 0 to 19.
  if (!levels || level < 0 || level >= static_cast<int>(levels->list.size())) {
    ++errors;
    eng::LogError(
        "--level " + std::to_string(stage) + " " + std::to_string(level) +
        ": the content of this language has stages 1 to " + std::to_string(stages.Count()) +
        (levels ? " and levels 0 to " + std::to_string(levels->list.size() - 1) + " in stage " + std::to_string(stage)
                : std::string()));
    _engine->quitRequested = true;
    return;
  }
  // Stops the title's pending call, which could otherwise change the scene after the puzzle has
  // opened.
  if (Title::Instance) Title::Instance->StopInvoke();
  // The menu and the solving area learn the stage and level before the scene change, so the
  // in-game screen starts from them.
  if (LevelMenu::Instance) LevelMenu::Instance->stage = stage;
  if (auto* sa = SolvingArea::Existing()) sa->SetStageAndLevel(StageLevel(stage, level));
  eng::Log("[QZ] opening stage " + std::to_string(stage) + " level " + std::to_string(level));
  sm->ChangeScene(SCENE_KIND::INGAME);
}

// Rounds to whole frames of 1/60 s: 0.5 gives 30, 0.01 gives 1, and 0.008 gives none. A quit
// request ends it early.
void GameHost::Advance(double seconds) {
  long frames = std::lround(seconds * 60.0);
  for (long i = 0; i < frames && !_engine->quitRequested; ++i) Frame(1.0f / 60.0f);
}

// Uses the scale of the first canvas in draw order: at a scale of 0.5, (540, 960) becomes (270,
// 480). With no canvas yet, coordinates pass through unchanged.
eng::Vec2 GameHost::CanvasToPx(eng::Vec2 p) const {
  auto canvases = eng::Canvas::AllSorted();
  float scale = canvases.empty() ? 1.0f : canvases.front()->Scale();
  return {p.x * scale, p.y * scale};
}

std::string GameHost::Dump() {
  nlohmann::ordered_json j;
  auto* sm = SceneManager::Existing();
  // The scene stays null until start-up has initialised the scene manager, which lets a script
  // tell "not ready" from a named scene.
  if (sm && sm->IsInitialized()) j["scene"] = SceneKindName(sm->CurrentSceneKind());
  else j["scene"] = nullptr;
  auto* pm = PopupManager::Existing();
  j["popups"] = pm ? pm->StackNames() : std::vector<std::string>{};
  j["queue"] = pm ? pm->QueueNames() : std::vector<std::string>{};
  if (GameDataManager::Instance().isInit)
    j["record"] = nlohmann::ordered_json::parse(GameDataManager::userInfoCache.ToJsonText());
  else j["record"] = nullptr;
  std::vector<std::string> texts;
  // With no renderer this pass paints nothing and just collects the texts that would be drawn.
  eng::DrawUI(nullptr, &texts);
  j["texts"] = texts;
  j["coin"] = CoinManager::Instance ? CoinManager::Instance->ShownCoin() : 0;
  j["buttons"] = TappableButtons();
  // The added members come last, so a handler can see, and also overwrite, the ones set above.
  for (auto& h : DumpMembers()) h(&j);
  return j.dump();
}

bool GameHost::Screenshot(const std::string& path) {
  int w = static_cast<int>(_screen.x), h = static_cast<int>(_screen.y);
  // The off-screen renderer is kept between shots and made anew when the screen size has changed.
  // Drawing to it works without a window.
  if (!_shotRenderer || _shotRenderer->Width() != w || _shotRenderer->Height() != h)
    _shotRenderer = eng::CreateOffscreenRenderer(w, h);
  if (!_shotRenderer) return false;
  _shotRenderer->Begin(eng::Color(0, 0, 0, 1));
  eng::DrawUI(_shotRenderer.get());
  _shotRenderer->End();
  return _shotRenderer->SavePng(path);
}

// Names of the buttons a tap on their centre reaches now, in draw order, each name once.
std::vector<std::string> GameHost::TappableButtons() {
  std::vector<std::string> names;
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (!n->ActiveSelf() || n->IsDestroyed()) return;
    // A name counts as taken only after a reachable button has been listed, so a covered button
    // does not hide a later reachable one with the same name.
    if (auto* b = n->GetComponent<eng::Button>(); b && b->IsInteractable() && eng::IsVisible(n) &&
                                                  std::find(names.begin(), names.end(), n->name) == names.end()) {
      for (eng::Node* hit = eng::PointerSystem::Raycast(eng::ScreenBounds(n).Center()); hit; hit = hit->Parent())
        if (hit == n) {
          names.push_back(n->name);
          break;
        }
    }
    for (int i = 0; i < n->ChildCount(); ++i) walk(n->Child(i));
  };
  for (eng::Canvas* c : eng::Canvas::AllSorted()) walk(c->node);
  return names;
}

std::string GameHost::TouchSwallowedBy(eng::Vec2 px, const eng::Node* meant) {
  auto within = [](const eng::Node* n, const eng::Node* root) {
    for (; n; n = n->Parent())
      if (n == root) return true;
    return false;
  };
  auto* pm = PopupManager::Existing();
  const auto shown = pm ? pm->StackNames() : std::vector<std::string>{};
  // The last name in the stack is the top popup. It can be empty while a dimming layer is already
  // up, hence the separate wording below.
  const std::string top = shown.empty() ? std::string() : shown.back();
  // A popup or the dimming layer under it, which takes every touch around the popup.
  auto popupOf = [&](const eng::Node* n) -> std::string {
    for (; n; n = n->Parent()) {
      // A dimming layer is reported for any touch, but a popup's own body only when a target was
      // meant: a plain tap inside a popup is ordinary play.
      if (n->GetComponent<Dimming>())
        return top.empty() ? std::string("the dimming of a popup on its way") : "the dimming of popup " + top;
      if (meant && n->GetComponent<PopupBase>()) return "popup " + n->name;
    }
    return "";
  };
  eng::Node* hit = eng::PointerSystem::Raycast(px);
  // Tested before popupOf, or a button inside a popup would be reported as swallowed by its own
  // popup.
  if (meant && within(hit, meant)) return "";
  if (std::string p = popupOf(hit); !p.empty()) return p;
  // A group that lets no touch through (a screen or popup between two states) hides what would take it.
  eng::Node* open = eng::PointerSystem::Raycast(px, nullptr, false);
  // The second ray looks past groups that block touches, so a different result means such a group
  // is hiding this node.
  if (open && open != hit) {
    std::string blocker;
    // Names the nearest group above the node that has its touches switched off; if there is none,
    // the node's own name is used below.
    for (const eng::Node* n = open; n && blocker.empty(); n = n->Parent())
      if (auto* g = n->GetComponent<eng::CanvasGroup>(); g && !g->blocksRaycasts) blocker = n->name;
    if (std::string p = popupOf(open); !p.empty()) return p + ", which takes no touches yet";
    // With a target, the block is blamed only when the hidden node belongs to that target;
    // otherwise whatever was really hit is reported further down.
    if (!meant || within(open, meant)) return "the touch block on " + (blocker.empty() ? open->name : blocker);
  }
  if (!meant) return "";
  std::string what = hit ? "node " + hit->name : "nothing that takes touches";
  return top.empty() ? what : what + " while popup " + top + " shows";
}

// False means that the run should end, not that the command failed: a bad command is counted and
// logged, and the script goes on with its next line.
bool GameHost::RunCommand(const std::string& raw, std::ostream& out) {
  auto parsed = SplitScriptLine(raw);
  if (!parsed) return true;
  const ScriptLine& line = *parsed;
  auto bad = [&](const std::string& why) {
    ++errors;
    eng::LogError("bad command '" + line.text + "': " + why);
    return true;
  };
  BuiltinCommand c;
  std::string usage;
  if (!ParseBuiltin(line, c, usage)) return bad(usage);
  auto& ptr = _engine->pointer;
  constexpr float kFrame = 1.0f / 60.0f;
  using K = BuiltinCommand::Kind;
  switch (c.kind) {
    case K::Quit: return false;
    case K::Advance: Advance(c.seconds); break;
    case K::Press:
    case K::Move:
    case K::Tap: {
      eng::Vec2 px = CanvasToPx({c.x, c.y});
      if (c.kind == K::Press) ptr.Down(px);
      if (c.kind == K::Move) ptr.Move(px);
      if (c.kind == K::Tap) {
        // Said, not refused: a tap on the dimming is how a player closes some popups.
        if (std::string by = TouchSwallowedBy(px); !by.empty())
          eng::Log("[run] tap " + line.args[0] + " " + line.args[1] + " lands on " + by);
        // Press and release fall in different frames, so the game runs one frame with the finger
        // down. A tap costs two frames in all.
        ptr.Down(px);
        Frame(kFrame);
        ptr.Up(px);
      }
      Frame(kFrame);
      break;
    }
    case K::Release:
      // The command carries no coordinates, so the finger lifts where the pointer was last.
      ptr.Up(ptr.Position());
      Frame(kFrame);
      break;
    case K::TapNode: {
      eng::Node* n = FindVisibleNode(c.name);
      if (!n) return bad("no active, visible node named " + c.name);
      eng::Vec2 at = eng::ScreenBounds(n).Center();
      if (std::string by = TouchSwallowedBy(at, n); !by.empty())
        eng::Log("[run] tap-node " + c.name + ": the tap lands on " + by);
      // The point was worked out before the press and the node is not touched again, since the
      // first frame may already move or free it.
      ptr.Down(at);
      Frame(kFrame);
      ptr.Up(at);
      Frame(kFrame);
      break;
    }
    case K::Drag: {
      eng::Vec2 a = CanvasToPx({c.x, c.y}), b = CanvasToPx({c.x2, c.y2});
      // At least one step, so a drag of zero seconds still reaches its end. Over 0.5 s there are
      // 30 moves, the last at exactly `b`, plus one frame each for the press and the release.
      long steps = std::max(1L, std::lround(c.seconds * 60));
      ptr.Down(a);
      Frame(kFrame);
      for (long i = 1; i <= steps && !_engine->quitRequested; ++i) {
        ptr.Move(eng::Lerp(a, b, static_cast<float>(i) / steps));
        Frame(kFrame);
      }
      ptr.Up(b);
      Frame(kFrame);
      break;
    }
    case K::Back:
      // The key is read in a fixed step: run frames until one has taken it.
      _engine->input.PressBack();
      for (int i = 0; i < 4 && _engine->input.BackPending() && !_engine->quitRequested; ++i) Frame(kFrame);
      break;
    // No frame runs here, so the game meets the new time in the frames that later commands run.
    case K::Clock: eng::Device::SetLocalTime(c.time); break;
    case K::Screenshot:
      if (!Screenshot(c.name)) return bad("could not save " + c.name);
      break;
    // std::endl flushes, so a program reading through a pipe gets the state at once.
    case K::Dump: out << Dump() << std::endl; break;
    // Not a parse error: the name is simply no built-in, so the added handlers get their turn
    // before it counts as unknown.
    case K::None: {
      for (auto& h : Commands())
        if (h(line.cmd, line.args, out, *this)) return !_engine->quitRequested;
      return bad("unknown command " + line.cmd + " (kestrova --help lists them)");
    }
  }
  return !_engine->quitRequested;
}

int GameHost::ExitStatus() const {
  if (errors > 0)
    eng::LogError(std::to_string(errors) + " failure" + (errors == 1 ? "" : "s") + " in this run: exit status 1");
  return errors > 0 ? 1 : 0;
}

int GameHost::RunScript(std::istream& in, std::ostream& out) {
  std::string line;
  // Ends at the end of the input or at the first command that returns false, and the lines after
  // that are left unread.
  while (std::getline(in, line))
    if (!RunCommand(line, out)) break;
  if (_opt.startLevel) {
    ++errors;
    eng::LogError("--level: the run ended before start-up was done, so the level never opened");
  }
  return ExitStatus();
}

int GameHost::RunWindow() {
  // What the frames keep lives on the heap: in the browser the loop outlives this call's stack.
  struct Loop {
    std::ifstream script;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::vector<eng::InputEvent> events;
    double scriptWait = 0;  // a visible script waits in real time for its advances
  };
  auto loop = std::make_shared<Loop>();
  if (!_opt.scriptFile.empty()) {
    loop->script.open(_opt.scriptFile);
    // A script that cannot be opened does not stop the window: the game still runs, but the exit
    // status will be 1.
    if (!loop->script) {
      ++errors;
      eng::LogError("cannot open script " + _opt.scriptFile);
    }
  }
  // Never faster than the display shows.
  const float hz = _window->RefreshRate();
  eng::Log("[render] frames capped at " + std::to_string(static_cast<int>(std::lround(hz))) + " Hz");
  RunFrameLoop(hz, [this, loop] { return WindowFrame(*loop); });
  return ExitStatus();
}

// A template because RunWindow's Loop is a local type that cannot be named here; the definition
// can stay in this file since RunWindow is its one caller.
template <class Loop>
bool GameHost::WindowFrame(Loop& loop) {
  if (_engine->quitRequested) return false;
  auto& events = loop.events;
  auto& script = loop.script;
  events.clear();
  if (!_window->PollEvents(events)) return false;
  eng::Vec2 size = _window->SizePx();
  // The new size is applied before this frame's events, so their positions meet the screen they
  // were made on.
  if (size.x != _screen.x || size.y != _screen.y) {
    _screen = size;
    eng::Screen::SetSizePx(size);
  }
  for (auto& e : events) {
    switch (e.type) {
      case eng::InputEvent::PointerDown: _engine->pointer.Down(e.pos); break;
      case eng::InputEvent::PointerMove: _engine->pointer.Move(e.pos); break;
      case eng::InputEvent::PointerUp: _engine->pointer.Up(e.pos); break;
      case eng::InputEvent::Back: _engine->input.PressBack(); break;
      case eng::InputEvent::Text: KeyboardPlay::OnText(e.text); break;
      case eng::InputEvent::Enter: KeyboardPlay::OnKey(KeyboardPlay::Key::Enter); break;
      case eng::InputEvent::Backspace: KeyboardPlay::OnKey(KeyboardPlay::Key::Backspace); break;
      case eng::InputEvent::Quit: _engine->quitRequested = true; break;
      case eng::InputEvent::FocusLost: Application::OnApplicationPause(true); break;
      case eng::InputEvent::FocusGained: Application::OnApplicationPause(false); break;
      default: break;
    }
  }
  auto now = std::chrono::steady_clock::now();
  // A long stall counts as 0.1 s at most: after 3 s of standing still, the game and the script's
  // wait both move on by 0.1 s instead of jumping.
  float dt = std::min(0.1f, std::chrono::duration<float>(now - loop.last).count());
  loop.last = now;
  if (script.is_open()) {
    loop.scriptWait -= dt;
    std::string line;
    while (loop.scriptWait <= 0 && std::getline(script, line)) {
      auto parsed = SplitScriptLine(line);
      BuiltinCommand c;
      std::string usage;
      // A valid `advance` becomes a wait instead of a burst of frames, so the script plays at
      // viewing speed: 0.5 s at 60 Hz holds back the next line for about 30 frames. A malformed
      // one falls through to RunCommand, which reports it.
      if (parsed && parsed->cmd == "advance" && ParseBuiltin(*parsed, c, usage)) {
        loop.scriptWait = c.seconds;
        continue;
      }
      if (!RunCommand(line, std::cout)) _engine->quitRequested = true;
    }
    // The stream fails only once a read finds no more lines, so a script that is waiting stays
    // open. Its end closes the file alone, and the window goes on for the player.
    if (!script) script.close();
  }
  // Runs after the input and the script lines, so both take effect in this same frame.
  Frame(dt);
  return !_engine->quitRequested;
}
