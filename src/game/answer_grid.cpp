// The answer grid half of SolvingArea: rows in one, two or three columns, scaled to fit the grid area, and the
// success particles over a found row.
#include <algorithm>

#include "app/ui_util.h"
#include "engine/fx/particles.h"
#include "game/answer_cell.h"
#include "game/solving_area.h"

namespace {
constexpr float kLineStep = 130;
constexpr float kColumnGap = 60;

// Anchored y of line j of R lines, top line first.
float LineY(int lineCount, int j) {
  // NOLINTNEXTLINE(bugprone-integer-division): whole lines above the centre, rounded down on purpose
  float top = kLineStep * static_cast<float>(lineCount / 2) - (lineCount % 2 == 0 ? 60.0f : 0.0f);
  return top - kLineStep * static_cast<float>(j);
}

int LetterCount(const std::string& word) { return static_cast<int>(SplitLetters(word).size()); }
}  // namespace

void SolvingArea::SetAnswerCellParent() {
  if (!cellParentPool || !cellParentList) {
    eng::LogError("[QZ] the answer grid has no row pool or container");
    return;
  }
  // Takes a row for `word`, makes it the top-most row and records its word in row order.
  auto makeRow = [this](const std::string& word) {
    AnswerCellParent* row = cellParentPool->Pop();
    if (!row) return row;
    row->Init(word);
    row->node->SetAsLastSibling();
    return row;
  };
  // Places a row by its left edge at (x, y); returns its width.
  auto placeLeft = [](AnswerCellParent* row, float x, float y) {
    if (!row) return 0.0f;
    row->recTr->pivot = row->recTr->anchorMin = row->recTr->anchorMax = {0, 0.5f};
    row->recTr->anchoredPosition = {x, y};
    return row->recTr->sizeDelta.x;
  };
  auto setScale = [this](float s) { cellParentList->rect.localScale = {s, s, 1}; };

  const int n = static_cast<int>(answers.size());
  if (n <= 4) {
    for (int i = 0; i < n; ++i)
      if (AnswerCellParent* row = makeRow(answers[static_cast<size_t>(i)]))
        row->recTr->anchoredPosition = {0, LineY(n, i)};
    float widest = 0;
    for (AnswerCellParent* row : cellParentPool->PopList()) widest = std::max(widest, row->recTr->sizeDelta.x);
    FitGridPanel(widest, LineY(n, 0), LineY(n, n - 1));
    bool heightMatched = DeviceUtil::GetScaleMatch() == 1.0f;
    if (n == 4) setScale(heightMatched ? 1.0f : 1.1f);
    else setScale(heightMatched ? 1.15f : 1.3f);
    return;
  }

  std::vector<std::string> words = answers;
  answers.clear();
  auto add = [&](const std::string& w, float x, float y) {
    AnswerCellParent* row = makeRow(w);
    answers.push_back(w);
    return placeLeft(row, x, y);
  };
  float maxWidth = 0;
  int lineCount = 0;

  if (n <= 10) {
    std::vector<std::string> S = words, G, K;
    // Every word from the first long one on stands alone in the left column.
    auto firstLong =
        std::find_if(S.begin(), S.end(), [this](const std::string& w) { return LetterCount(w) > possibleTwoLineCnt; });
    G.assign(firstLong, S.end());
    S.erase(firstLong, S.end());
    std::reverse(G.begin(), G.end());
    size_t half = S.size() / 2;
    K.assign(S.end() - static_cast<std::ptrdiff_t>(half), S.end());
    S.resize(S.size() - half);
    if (G.size() + S.size() <= 3) {
      size_t take = std::min(K.size(), 4 - (G.size() + S.size()));
      S.insert(S.end(), K.begin(), K.begin() + static_cast<std::ptrdiff_t>(take));
      K.erase(K.begin(), K.begin() + static_cast<std::ptrdiff_t>(take));
    }
    while (S.size() > K.size()) {
      G.push_back(S.back());
      S.pop_back();
    }
    std::vector<std::string> L(S.rbegin(), S.rend());
    L.insert(L.end(), G.begin(), G.end());
    std::reverse(K.begin(), K.end());

    lineCount = static_cast<int>(L.size());
    for (int j = 0; j < lineCount; ++j) {
      float y = LineY(lineCount, j);
      float x = add(L[static_cast<size_t>(j)], 0, y) + kColumnGap;
      if (j < static_cast<int>(K.size())) x += add(K[static_cast<size_t>(j)], x, y);
      maxWidth = std::max(maxWidth, x);
    }
  } else {
    const int q = n / 3, r = n % 3;
    std::vector<std::string> cols[3];
    size_t at = 0;
    for (int c = 0; c < 3; ++c) {
      int take = q + ((c == 0 && r >= 1) || (c == 1 && r == 2) ? 1 : 0);
      cols[c].assign(words.begin() + static_cast<std::ptrdiff_t>(at),
                     words.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(take)));
      at += static_cast<size_t>(take);
      std::reverse(cols[c].begin(), cols[c].end());
    }
    lineCount = q + (r > 0 ? 1 : 0);
    auto placeLine = [&](int j, int rowsInLine) {
      float y = LineY(lineCount, j), x = 0;
      for (int c = 0; c < rowsInLine; ++c) {
        x += add(cols[c][static_cast<size_t>(j)], x, y);
        if (c < 2) x += kColumnGap;
      }
      return x;
    };
    for (int j = 0; j < q; ++j) maxWidth = std::max(maxWidth, placeLine(j, 3));
    // The short last line is left out of the width used for fitting.
    if (r > 0) placeLine(q, r);
  }

  cellParentList->rect.sizeDelta = {maxWidth, 0};
  FitGridPanel(maxWidth, LineY(lineCount, 0), LineY(lineCount, lineCount - 1));
  float height = kLineStep * static_cast<float>(lineCount - 1) + 110;
  setScale(std::min(900.0f / maxWidth, 500.0f / height));
}

// A light panel behind the rows, so the empty cells read against it rather than against the picture.
void SolvingArea::FitGridPanel(float width, float topY, float bottomY) {
  if (!gridPanel) return;
  constexpr float kPad = 36, kHalfRow = 45;
  eng::Node* n = gridPanel->node;
  n->rect.sizeDelta = {width + 2 * kPad, topY - bottomY + 2 * (kHalfRow + kPad)};
  n->rect.anchoredPosition = {0, (topY + bottomY) / 2};
  n->SetAsFirstSibling();
}

void SolvingArea::PlaySuccesParticle(const std::string& word, eng::Vec2 pos) {
  for (eng::ParticleSystem* ps : succesParticles) {
    if (!ps || ps->node->ActiveSelf()) continue;
    ps->shape.scale = {0.8f * static_cast<float>(LetterCount(word)), 0.8f, 1};
    ps->node->SetWorldPosition({pos.x, pos.y, 0});
    ps->node->SetActive(true);
    ps->node->SetAsLastSibling();
    ps->Play();
    return;
  }
}
