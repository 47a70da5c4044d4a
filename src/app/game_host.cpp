#include "app/game_host.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/main_scene.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "economy/coin_manager.h"
#include "game/solving_area.h"
#include "menus/level_menu.h"
#include "engine/anim/animator.h"
#include "engine/backend/factory.h"
#include "engine/core/device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/prefs/preferences.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"
#include "popups/popup_manager.h"

namespace {
std::vector<GameHost::CommandHandler>& Commands() {
  static std::vector<GameHost::CommandHandler> v;
  return v;
}
std::vector<GameHost::DumpHandler>& DumpMembers() {
  static std::vector<GameHost::DumpHandler> v;
  return v;
}

std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool ParseFloat(const std::string& s, float& out) {
  try {
    size_t used = 0;
    out = std::stof(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

// First active, visible node of that name in draw order (top-most canvases last).
eng::Node* FindVisibleNode(const std::string& name) {
  eng::Node* found = nullptr;
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (found || !n->ActiveSelf() || n->IsDestroyed()) return;
    if (n->name == name && eng::IsVisible(n)) {
      found = n;
      return;
    }
    for (int i = 0; i < n->ChildCount(); ++i) walk(n->Child(i));
  };
  for (eng::Canvas* c : eng::Canvas::AllSorted()) walk(c->node);
  return found;
}
}  // namespace

void GameHost::AddCommand(CommandHandler h) { Commands().push_back(std::move(h)); }
void GameHost::AddDumpMember(DumpHandler h) { DumpMembers().push_back(std::move(h)); }

bool GameOptions::Parse(const std::vector<std::string>& args, GameOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
    } else if (a == "--data-dir") {
      if (!next(o.dataDir)) return false;
    } else if (a == "--size") {
      if (!next(v)) return false;
      int w = 0, h = 0;
      char x = 0, tail = 0;
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &tail) != 3 || (x != 'x' && x != 'X') || w < 100 ||
          h < 100 || w > 8192 || h > 8192) {
        error = "--size wants WxH, e.g. 1080x1920";
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--system-language") {
      if (!next(o.systemLanguage)) return false;
    } else if (a == "--seed") {
      if (!next(v)) return false;
      try {
        o.seed = static_cast<unsigned>(std::stoul(v));
      } catch (...) {
        error = "--seed wants a number";
        return false;
      }
    } else if (a == "--script") {
      if (!next(o.scriptFile)) return false;
    } else if (a == "--level") {
      std::string s, l;
      if (!next(s) || !next(l)) return false;
      try {
        o.startLevel = std::make_pair(std::stoi(s), std::stoi(l));
      } catch (...) {
        error = "--level wants STAGE LEVEL";
        return false;
      }
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  return true;
}

GameHost::GameHost(GameOptions options) : _opt(std::move(options)) {}

GameHost::~GameHost() {
  _engine.reset();
  eng::Preferences::SetCurrent(nullptr);
  _prefs.reset();
}

bool GameHost::Boot() {
  if (!_opt.dataDir.empty()) eng::Paths::SetDataDirOverride(_opt.dataDir);
  if (!_opt.systemLanguage.empty()) eng::Device::SetSystemLanguage(_opt.systemLanguage);
  if (!eng::InitMedia(_opt.headless)) return false;
  // A fresh start of the game flow (one per process in play; tests boot several in a row).
  GameDataManager::Instance().Reset();

  _prefs = std::make_unique<eng::Preferences>(eng::Paths::UserDataDir() + "/prefs.db");
  eng::Preferences::SetCurrent(_prefs.get());
  eng::Settings::Load();

  int w = _opt.width, h = _opt.height;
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
    _engine = std::make_unique<eng::Engine>(nullptr, eng::CreateAudio());
    _screen = _window->SizePx();
  }
  if (_opt.seed) _engine->rng.seed(*_opt.seed);
  eng::Screen::SetSizePx(_screen);
  eng::SetImageLoader(eng::LoadImageFile);
  RegisterAppComponents();
  eng::RegisterEngineAnimComponents();
  eng::Localization::Current().Load();

  LoadScene("Splash");
  Frame(0);  // builds the splash scene
  return true;
}

void GameHost::Frame(float dt) {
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
  if (!sm || !sm->IsInitialized()) return;
  auto [stage, level] = *_opt.startLevel;
  _opt.startLevel.reset();
  if (Title::Instance) Title::Instance->StopInvoke();
  if (LevelMenu::Instance) LevelMenu::Instance->stage = stage;
  if (auto* sa = SolvingArea::Existing()) sa->SetStageAndLevel(StageLevel(stage, level));
  eng::Log("[QZ] opening stage " + std::to_string(stage) + " level " + std::to_string(level));
  sm->ChangeScene(SCENE_KIND::INGAME);
}

void GameHost::Advance(double seconds) {
  long frames = std::lround(seconds * 60.0);
  for (long i = 0; i < frames && !_engine->quitRequested; ++i) Frame(1.0f / 60.0f);
}

eng::Vec2 GameHost::CanvasToPx(eng::Vec2 p) const {
  auto canvases = eng::Canvas::AllSorted();
  float scale = canvases.empty() ? 1.0f : canvases.front()->Scale();
  return {p.x * scale, p.y * scale};
}

std::string GameHost::Dump() {
  nlohmann::ordered_json j;
  auto* sm = SceneManager::Existing();
  if (sm && sm->IsInitialized())
    j["scene"] = SceneKindName(sm->CurrentSceneKind());
  else
    j["scene"] = nullptr;
  auto* pm = PopupManager::Existing();
  j["popups"] = pm ? pm->StackNames() : std::vector<std::string>{};
  j["queue"] = pm ? pm->QueueNames() : std::vector<std::string>{};
  if (GameDataManager::Instance().isInit)
    j["record"] = nlohmann::ordered_json::parse(GameDataManager::userInfoCache.ToJsonText());
  else
    j["record"] = nullptr;
  std::vector<std::string> texts;
  eng::DrawUI(nullptr, &texts);
  j["texts"] = texts;
  j["coin"] = CoinManager::Instance ? CoinManager::Instance->ShownCoin() : 0;
  for (auto& h : DumpMembers()) h(&j);
  return j.dump();
}

bool GameHost::Screenshot(const std::string& path) {
  int w = static_cast<int>(_screen.x), h = static_cast<int>(_screen.y);
  if (!_shotRenderer || _shotRenderer->Width() != w || _shotRenderer->Height() != h)
    _shotRenderer = eng::CreateOffscreenRenderer(w, h);
  if (!_shotRenderer) return false;
  _shotRenderer->Begin(eng::Color(0, 0, 0, 1));
  eng::DrawUI(_shotRenderer.get());
  _shotRenderer->End();
  return _shotRenderer->SavePng(path);
}

bool GameHost::RunCommand(const std::string& raw, std::ostream& out) {
  std::string line = raw.substr(0, raw.find('#'));
  auto words = Split(line);
  if (words.empty()) return true;
  const std::string cmd = words[0];
  std::vector<std::string> args(words.begin() + 1, words.end());
  auto bad = [&](const std::string& why) {
    ++errors;
    eng::LogError("bad command '" + line + "': " + why);
    return true;
  };
  auto& ptr = _engine->pointer;
  float x = 0, y = 0;
  if (cmd == "quit") return false;
  if (cmd == "advance") {
    float s;
    if (args.size() != 1 || !ParseFloat(args[0], s) || s < 0) return bad("advance SECONDS");
    Advance(s);
  } else if (cmd == "press" || cmd == "move" || cmd == "tap") {
    if (args.size() != 2 || !ParseFloat(args[0], x) || !ParseFloat(args[1], y)) return bad(cmd + " X Y");
    eng::Vec2 px = CanvasToPx({x, y});
    if (cmd == "press") ptr.Down(px);
    if (cmd == "move") ptr.Move(px);
    if (cmd == "tap") {
      ptr.Down(px);
      Frame(1.0f / 60.0f);
      ptr.Up(px);
    }
    Frame(1.0f / 60.0f);
  } else if (cmd == "release") {
    ptr.Up(ptr.Position());
    Frame(1.0f / 60.0f);
  } else if (cmd == "tap-node") {
    if (args.size() != 1) return bad("tap-node NAME");
    eng::Node* n = FindVisibleNode(args[0]);
    if (!n) return bad("no active, visible node named " + args[0]);
    eng::Vec2 c = eng::ScreenBounds(n).Center();
    ptr.Down(c);
    Frame(1.0f / 60.0f);
    ptr.Up(c);
    Frame(1.0f / 60.0f);
  } else if (cmd == "drag") {
    float x2, y2, secs;
    if (args.size() != 5 || !ParseFloat(args[0], x) || !ParseFloat(args[1], y) || !ParseFloat(args[2], x2) ||
        !ParseFloat(args[3], y2) || !ParseFloat(args[4], secs) || secs < 0)
      return bad("drag X1 Y1 X2 Y2 SECONDS");
    eng::Vec2 a = CanvasToPx({x, y}), b = CanvasToPx({x2, y2});
    int steps = std::max(1, static_cast<int>(std::lround(secs * 60)));
    ptr.Down(a);
    Frame(1.0f / 60.0f);
    for (int i = 1; i <= steps; ++i) {
      ptr.Move(eng::Lerp(a, b, static_cast<float>(i) / steps));
      Frame(1.0f / 60.0f);
    }
    ptr.Up(b);
    Frame(1.0f / 60.0f);
  } else if (cmd == "back") {
    // The key is read in a fixed step: run frames until one has taken it.
    _engine->input.PressBack();
    for (int i = 0; i < 4 && _engine->input.BackPending() && !_engine->quitRequested; ++i) Frame(1.0f / 60.0f);
  } else if (cmd == "clock") {
    eng::LocalDateTime t;
    if (args.size() != 2 || !eng::LocalDateTime::Parse(args[0] + " " + args[1], t))
      return bad("clock YYYY-MM-DD HH:MM:SS");
    eng::Device::SetLocalTime(t);
  } else if (cmd == "screenshot") {
    if (args.size() != 1) return bad("screenshot FILE.png");
    if (!Screenshot(args[0])) return bad("could not save " + args[0]);
  } else if (cmd == "dump") {
    out << Dump() << std::endl;
  } else {
    for (auto& h : Commands())
      if (h(cmd, args, out, *this)) return !_engine->quitRequested;
    return bad("unknown command " + cmd);
  }
  return !_engine->quitRequested;
}

int GameHost::RunScript(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line))
    if (!RunCommand(line, out)) break;
  return 0;
}

int GameHost::RunWindow() {
  std::ifstream script;
  if (!_opt.scriptFile.empty()) {
    script.open(_opt.scriptFile);
    if (!script) eng::LogError("cannot open script " + _opt.scriptFile);
  }
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  std::vector<eng::InputEvent> events;
  double scriptWait = 0;  // a visible script waits in real time for its advances
  while (!_engine->quitRequested) {
    events.clear();
    if (!_window->PollEvents(events)) break;
    eng::Vec2 size = _window->SizePx();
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
        case eng::InputEvent::Quit: _engine->quitRequested = true; break;
        default: break;
      }
    }
    auto now = clock::now();
    float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
    last = now;
    if (script.is_open()) {
      scriptWait -= dt;
      std::string line;
      while (scriptWait <= 0 && std::getline(script, line)) {
        auto words = Split(line.substr(0, line.find('#')));
        if (!words.empty() && words[0] == "advance" && words.size() == 2) {
          float s = 0;
          if (ParseFloat(words[1], s)) scriptWait = s;
          continue;
        }
        if (!RunCommand(line, std::cout)) _engine->quitRequested = true;
      }
      if (!script) script.close();
    }
    Frame(dt);
  }
  return 0;
}
