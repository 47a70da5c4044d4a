// The board reads in every colour theme: each letter against what is drawn behind it (the wheel's discs, a
// picked disc, a found cell) at 7:1 or better, and each empty answer cell against the picture around it at 3:1 or
// better. Both are read from drawn pixels: the frame with the letters (or cells) and the same frame without them,
// compared pixel by pixel, so whatever sits behind them counts as it is drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/backend/factory.h"
#include "engine/ui/ui.h"
#include "game/answer_cell.h"
#include "screen_cases.h"

namespace {

constexpr int kW = 540, kH = 960;

struct Shot {
  SDL_Surface* s = nullptr;
  Shot() = default;
  Shot(const Shot&) = delete;
  Shot(Shot&& o) noexcept : s(o.s) { o.s = nullptr; }
  ~Shot() {
    if (s) SDL_FreeSurface(s);
  }
  // Red, green, blue of a pixel (clamped to the picture).
  std::array<int, 3> At(int x, int y) const {
    x = std::clamp(x, 0, s->w - 1);
    y = std::clamp(y, 0, s->h - 1);
    auto* p = reinterpret_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return {p[2], p[1], p[0]};  // ARGB8888 in memory: B G R A
  }
};

double Luminance(const std::array<int, 3>& c) {
  auto lin = [](int v) {
    double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

double Contrast(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Draws a few frames as the running game does and reads the last one back.
Shot Draw(eng::IRenderer* r, int frames = 4) {
  for (int i = 0; i < frames; ++i) {
    eng::Engine::Get().Frame(1.0f / 60.0f);
    r->Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(r);
    r->End();
  }
  auto path = std::filesystem::temp_directory_path() / ("kes-contrast-" + std::to_string(::getpid()) + ".png");
  EXPECT_TRUE(r->SavePng(path.string()));
  Shot shot;
  if (SDL_Surface* raw = IMG_Load(path.string().c_str())) {
    shot.s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
  }
  std::filesystem::remove(path);
  return shot;
}

// The letter's own colour against what is behind it: the largest contrast between the two frames inside the
// text's bounds (the glyph's inner pixels; its antialiased edge only blends the two).
double LetterContrast(const Shot& with, const Shot& without, const eng::Node* text) {
  eng::Rect b = eng::ScreenBounds(text);
  double best = 1;
  for (int y = static_cast<int>(b.y); y < static_cast<int>(b.y + b.h); ++y)
    for (int x = static_cast<int>(b.x); x < static_cast<int>(b.x + b.w); ++x)
      best = std::max(best, Contrast(with.At(x, y), without.At(x, y)));
  return best;
}

// An empty cell against the picture behind it: the lowest contrast over a few points inside the cell.
double CellContrast(const Shot& with, const Shot& without, const eng::Node* cell) {
  eng::Rect b = eng::ScreenBounds(cell);
  double worst = 100;
  for (float fy : {0.3f, 0.5f, 0.7f})
    for (float fx : {0.3f, 0.5f, 0.7f}) {
      int x = static_cast<int>(b.x + b.w * fx), y = static_cast<int>(b.y + b.h * fy);
      worst = std::min(worst, Contrast(with.At(x, y), without.At(x, y)));
    }
  return worst;
}

// The first stage of each colour theme.
std::vector<int> StagePerTheme() {
  std::vector<int> stages;
  auto* data = SdbManager::GetSdbOrNull<CountryData>();
  if (!data) return stages;
  std::vector<bool> seen(7, false);
  for (size_t i = 0; i < data->countryData.size(); ++i) {
    int t = static_cast<int>(data->countryData[i].myColor);
    if (t >= 0 && t < 7 && !seen[static_cast<size_t>(t)]) {
      seen[static_cast<size_t>(t)] = true;
      stages.push_back(static_cast<int>(i) + 1);
    }
  }
  return stages;
}

void SetActive(const std::vector<eng::Node*>& nodes, bool on) {
  for (eng::Node* n : nodes) n->SetActive(on);
}

}  // namespace

TEST(BoardContrast, LettersAndEmptyCellsReadInEveryTheme) {
  auto r = eng::CreateOffscreenRenderer(kW, kH);
  ASSERT_NE(r, nullptr);
  std::vector<int> stages;
  {
    screens::Game probe = screens::Boot(kW, kH);
    stages = StagePerTheme();
  }
  ASSERT_EQ(stages.size(), 7u) << "every colour theme has a stage";
  for (int stage : stages) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    screens::Game g = screens::Boot(kW, kH, std::make_pair(stage, 9));
    g.Cmd("advance 6");
    g.ClearPopups();
    SolvingArea* area = InGameManager::Instance ? InGameManager::Instance->solvingArea : nullptr;
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->blockPool, nullptr);
    ASSERT_NE(area->cellParentPool, nullptr);
    const auto& tiles = area->blockPool->PopList();
    ASSERT_GE(tiles.size(), 3u);

    // Find the first answer, so found cells are on the board too.
    g.Cmd("trace " + area->answers.at(0));
    g.Cmd("advance 2.5");
    g.ClearPopups();

    std::vector<eng::Node*> letters, emptyCells, foundLetters;
    for (WordBlock* t : tiles) letters.push_back(t->showText->node);
    for (AnswerCellParent* row : area->cellParentPool->PopList())
      for (AnswerCell* c : row->cellPool->PopList()) {
        if (c->IsOpen) foundLetters.push_back(c->textObj[1]->node);
        else if (c->emptyBg) emptyCells.push_back(c->emptyBg->node);
      }
    ASSERT_FALSE(emptyCells.empty());
    ASSERT_FALSE(foundLetters.empty());

    // Picked: the finger rests on the first tile.
    eng::Engine::Get().pointer.Down(screens::TilePx(tiles[0]));
    for (int i = 0; i < 30; ++i) eng::Engine::Get().Frame(1.0f / 60.0f);

    Shot all = Draw(r.get());
    SetActive(letters, false);
    SetActive(foundLetters, false);
    Shot noLetters = Draw(r.get());
    SetActive(letters, true);
    SetActive(foundLetters, true);
    SetActive(emptyCells, false);
    Shot noCells = Draw(r.get());
    SetActive(emptyCells, true);
    eng::Engine::Get().pointer.Up(screens::TilePx(tiles[0]));
    ASSERT_TRUE(all.s && noLetters.s && noCells.s);

    double minPicked = LetterContrast(all, noLetters, letters[0]), minWheel = 100, minFound = 100, minCell = 100;
    for (size_t i = 1; i < letters.size(); ++i)
      minWheel = std::min(minWheel, LetterContrast(all, noLetters, letters[i]));
    for (eng::Node* n : foundLetters) minFound = std::min(minFound, LetterContrast(all, noLetters, n));
    for (eng::Node* n : emptyCells) minCell = std::min(minCell, CellContrast(all, noCells, n));
    std::printf("stage %d: wheel letters %.2f, picked %.2f, found cells %.2f, empty cells %.2f (lowest)\n", stage,
                minWheel, minPicked, minFound, minCell);
    EXPECT_GE(minWheel, 7.0) << "a wheel letter";
    EXPECT_GE(minPicked, 7.0) << "the picked tile's letter";
    EXPECT_GE(minFound, 7.0) << "a found cell's letter";
    EXPECT_GE(minCell, 3.0) << "an empty cell";
  }
}
