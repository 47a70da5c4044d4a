// A scripted minute of play with software drawing at 1080 x 1920, as its own fresh process (run it alone: its peak
// RSS is the game's): the puzzle from a first launch, answers traced in turn with a miss now and then, and every
// popup the game has shown once in turn for a second over the puzzle (the level clear popup also comes by itself
// on a cleared level and leaves by its way to the next level). Every frame counts, first touches and first
// showings included. Prints `frame minute ...` with the full-frame copy floor, the puzzle and popup frames apart,
// the frames over 16.7 ms (each with its update and drawing parts and the popups up) and the peak RSS.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "bench_util.h"
#include "data/game_data_manager.h"
#include "engine/backend/factory.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"

namespace {
eng::Vec2 TilePx(const WordBlock* t) {
  const eng::Node* root = t->node;
  while (root->Parent()) root = root->Parent();
  auto* c = root->GetComponent<eng::Canvas>();
  return c ? c->CanvasToScreen(t->BGPos()) : t->BGPos();
}
SolvingArea* Area() { return InGameManager::Instance ? InGameManager::Instance->solvingArea : nullptr; }
}  // namespace

int main() {
  eng::SetLogQuiet(true);
  GameOptions o;
  o.headless = true;
  o.dataDir = kbench::FreshDir("minute");
  o.systemLanguage = "en";
  o.startLevel = std::make_pair(17, 9);
  auto r = eng::CreateOffscreenRenderer(1080, 1920);
  GameHost host(o);
  if (!r || !host.Boot()) return 1;
  // What the game holds before its first frame: shared libraries, content, the screens' trees.
  const long bootRssKb = kbench::StatusKb("VmRSS");
  std::ostringstream sink;
  std::vector<double> all, puzzle, popup;
  const StageLevel home(17, 9);
  int popupFrames = 0;
  size_t nextPopup = 0;
  std::vector<std::string> shown;
  std::vector<std::string> slow;  // what each frame over 16.7 ms was
  auto& engine = eng::Engine::Get();
  auto frame = [&] {
    PopupManager* pm = PopupManager::Existing();
    bool up = pm && !pm->IsStackEmpty();
    auto t0 = kbench::Clock::now();
    engine.Frame(1.0f / 60.0f);
    double updateMs = kbench::MsSince(t0);
    r->Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(r.get());
    r->End();
    double ms = kbench::MsSince(t0);
    if (ms > 16.7) {
      std::string stack;
      if (PopupManager* now = PopupManager::Existing())
        for (auto& n : now->StackNames()) stack += (stack.empty() ? "" : ",") + n;
      slow.push_back("  slow frame=" + std::to_string(all.size()) + " ms=" + std::to_string(ms) +
                     " update_ms=" + std::to_string(updateMs) + " draw_ms=" + std::to_string(ms - updateMs) +
                     " popups=[" + stack + "]");
    }
    all.push_back(ms);
    (up ? popup : puzzle).push_back(ms);
    popupFrames = up ? popupFrames + 1 : 0;
    if (popupFrames > 60) {
      bool levelClear = pm->PopupStack().back() == PopupType::LEVEL_CLEAR;
      pm->PopHidePopup(true);
      if (levelClear && Area()) Area()->GoNextLevel();
      popupFrames = 0;
    }
  };
  // Back to the puzzle when a popup's way on left it.
  auto backToPuzzle = [&] {
    auto* sm = SceneManager::Existing();
    if (!sm || !sm->IsInitialized() || sm->CurrentSceneKind() == SCENE_KIND::INGAME) return;
    if (auto* sa = SolvingArea::Existing()) sa->SetStageAndLevel(home);
    sm->ChangeScene(SCENE_KIND::INGAME);
  };
  // Every fourth second or so, the next popup type the game has, over the puzzle.
  auto maybeShowPopup = [&] {
    PopupManager* pm = PopupManager::Existing();
    if (!pm || !pm->IsStackEmpty() || all.size() < 240 || all.size() % 240 > 30) return;
    for (; nextPopup <= static_cast<size_t>(PopupType::VIP_DAILY); ++nextPopup) {
      auto type = static_cast<PopupType>(nextPopup);
      if (!pm->HasPopup(type)) continue;
      if (type == PopupType::LEVEL_CLEAR && LevelClearPopup::Instance) {
        GameDataManager::userInfoCache.gauges[1] = 40;
        LevelClearPopup::Instance->SetIsUpdateGauge(true);
      }
      pm->ShowPopup(type);
      shown.push_back(PopupTypeName(type));
      ++nextPopup;
      return;
    }
  };
  auto& ptr = engine.pointer;
  size_t word = 0;
  while (all.size() < 3600) {
    backToPuzzle();
    maybeShowPopup();
    SolvingArea* area = Area();
    PopupManager* pm = PopupManager::Existing();
    if (!area || !area->isInit || !InGameManager::Instance->Group()->blocksRaycasts || area->answers.empty() ||
        (pm && !pm->IsStackEmpty())) {
      frame();
      continue;
    }
    std::string w = area->answers[word++ % area->answers.size()];
    auto letters = SolvingArea::Letters(area->currStage.map);
    if (word % 5 == 0 && letters.size() > 1) w = letters[1] + letters[0];
    std::vector<WordBlock*> free = area->blockPool->PopList(), path;
    for (auto& l : SolvingArea::Letters(SolvingArea::ToUpper(w))) {
      auto it = std::find_if(free.begin(), free.end(), [&](WordBlock* t) { return t && t->myText == l; });
      if (it == free.end()) break;
      path.push_back(*it);
      *it = nullptr;
    }
    if (path.empty()) {
      frame();
      continue;
    }
    ptr.Down(TilePx(path[0]));
    frame();
    for (size_t i = 1; i < path.size(); ++i)
      for (int s = 1; s <= 8; ++s) {
        ptr.Move(eng::Lerp(TilePx(path[i - 1]), TilePx(path[i]), s / 8.0f));
        frame();
      }
    ptr.Up(ptr.Position());
    for (int i = 0; i < 20; ++i) frame();
  }
  double floor = kbench::FullFrameCopyFloorMs(1080, 1920);
  auto A = kbench::Of(all);
  kbench::PrintFrameLine("minute", A, floor);
  kbench::PrintPartLine("minute", "all", A);
  kbench::PrintPartLine("minute", "puzzle", kbench::Of(puzzle));
  kbench::PrintPartLine("minute", "popups", kbench::Of(popup));
  auto over = std::count_if(all.begin(), all.end(), [](double x) { return x > 16.7; });
  std::string names;
  for (auto& n : shown) names += (names.empty() ? "" : ",") + n;
  std::printf("  minute frames=%zu popup_frames=%zu over_16_7ms=%ld popups_shown=%s\n", all.size(), popup.size(),
              static_cast<long>(over), names.c_str());
  for (auto& l : slow) std::printf("%s\n", l.c_str());
  std::printf("memory minute peak_rss_mib=%.1f\n", kbench::PeakRssKb() / 1024.0);
  // Beside it: what the process held once booted, and at the end what is mapped files (shared libraries, fonts)
  // and what is its own memory.
  std::printf("  memory minute boot_rss_mib=%.1f end_rss_file_mib=%.1f end_rss_anon_mib=%.1f\n", bootRssKb / 1024.0,
              kbench::StatusKb("RssFile") / 1024.0, kbench::StatusKb("RssAnon") / 1024.0);
  std::filesystem::remove_all(o.dataDir);
  return 0;
}
