// Every label of every screen and popup (tools/shots/screens.txt, the same screens the screenshot script takes)
// reads: its letters against what is drawn behind them at 4.5:1 or better, its lines inside its box, and no
// button of another control under its letters. Read from drawn pixels: each screen is drawn with the labels' fill
// clear, white and black (outlines kept), which gives each pixel's glyph coverage and the picture behind it.
//
// The default run takes every screen in the three languages at 540 x 960 and one language at each other shape
// (at two thirds of the real sizes: the canvas scales, so the layout is the same, and the letters are still
// large enough to read as they do at full size); KES_LABEL_SIZES=1080x1920,... takes those sizes in every
// language (the `long` run does the four real sizes).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "engine/backend/factory.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "popups/popup_manager.h"

namespace {

struct Screen {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> lines;  // language ("" for all), command
};

std::vector<Screen> ReadScreens() {
  std::ifstream in(std::filesystem::path(KES_SOURCE_DIR) / "tools/shots/screens.txt");
  std::vector<Screen> screens;
  for (std::string line; std::getline(in, line);) {
    std::string lang;
    size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    line = line.substr(b);
    if (line.size() > 3 && line[2] == ':' &&
        (line.rfind("ko", 0) == 0 || line.rfind("en", 0) == 0 || line.rfind("ja", 0) == 0)) {
      lang = line.substr(0, 2);
      line = line.substr(3);
    } else {
      line = line.substr(0, line.find('#'));
    }
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "==") {
      Screen s;
      words >> s.name;
      for (std::string w; words >> w;) s.args.push_back(w);
      screens.push_back(s);
    } else if (!screens.empty()) {
      screens.back().lines.emplace_back(lang, line);
    }
  }
  return screens;
}

using Rgb = std::array<double, 3>;

double Luminance(const Rgb& c) {
  auto lin = [](double v) {
    double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

double Contrast(const Rgb& a, const Rgb& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // R G B per pixel
  Rgb At(int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
};

Picture Draw(eng::IRenderer* r) {
  r->Begin(eng::Color(0, 0, 0, 1));
  eng::DrawUI(r);
  r->End();
  Picture pic;
  auto path = std::filesystem::temp_directory_path() / ("kes-labels-" + std::to_string(::getpid()) + ".png");
  if (!r->SavePng(path.string())) return pic;
  if (SDL_Surface* raw = IMG_Load(path.string().c_str())) {
    if (SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB24, 0)) {
      pic.w = s->w;
      pic.h = s->h;
      pic.px.resize(static_cast<size_t>(s->w) * s->h * 3);
      for (int y = 0; y < s->h; ++y)
        std::copy_n(static_cast<const uint8_t*>(s->pixels) + y * s->pitch, s->w * 3,
                    &pic.px[static_cast<size_t>(y) * s->w * 3]);
      SDL_FreeSurface(s);
    }
    SDL_FreeSurface(raw);
  }
  std::filesystem::remove(path);
  return pic;
}

bool Within(const eng::Node* n, const eng::Node* root) {
  for (; n; n = n->Parent())
    if (n == root) return true;
  return false;
}

bool Intersects(const eng::Rect& a, const eng::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Contains(const eng::Rect& outer, const eng::Rect& in, float slack) {
  return in.x >= outer.x - slack && in.y >= outer.y - slack && in.x + in.w <= outer.x + outer.w + slack &&
         in.y + in.h <= outer.y + outer.h + slack;
}

float GroupAlpha(const eng::Node* n) {
  float a = 1;
  for (const eng::Node* p = n; p; p = p->Parent())
    if (auto* g = p->GetComponent<eng::CanvasGroup>()) {
      a *= g->alpha;
      if (g->ignoreParentGroups) break;
    }
  return a;
}

struct Label {
  eng::Text* text;
  eng::Rect box;  // its rect on screen
  eng::Rect ink;  // where its lines sit, as laid out
  float sizePx;
  bool turned;
};

// What a player sees on top: the labels and buttons drawn after the last picture that covers the whole screen
// (a screen's background, the dimming under a popup, the loading overlay, a video): what lies under a cover is
// meant to be dimmed or hidden.
void OnTop(std::vector<eng::Text*>& texts, std::vector<eng::Node*>& buttons, eng::Rect screen) {
  std::vector<eng::Node*> order;
  size_t cover = 0;
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (!n->ActiveSelf() || n->IsDestroyed()) return;
    if (auto* img = n->GetComponent<eng::Image>();
        img && eng::IsVisible(n) && img->color.a * GroupAlpha(n) >= 0.3f && Contains(eng::ScreenBounds(n), screen, 2))
      cover = order.size();
    order.push_back(n);
    for (int i = 0; i < n->ChildCount(); ++i) walk(n->Child(i));
  };
  for (eng::Canvas* c : eng::Canvas::AllSorted())
    if (c->node->ActiveInHierarchy()) walk(c->node);
  for (size_t i = cover; i < order.size(); ++i) {
    eng::Node* n = order[i];
    if (!eng::IsVisible(n)) continue;
    if (auto* t = n->GetComponent<eng::Text>();
        t && t->text.find_first_not_of(" \n") != std::string::npos && t->color.a * GroupAlpha(n) >= 0.5f)
      texts.push_back(t);
    if (auto* b = n->GetComponent<eng::Button>(); b && b->enabled) buttons.push_back(n);
  }
}

struct Fault {
  std::string node, kind, what;  // kind: contrast, width, height, or the button run into
};

std::vector<Fault> CheckScreen(eng::IRenderer* r, int w, int h) {
  std::vector<Fault> faults;
  std::vector<eng::Text*> texts;
  std::vector<eng::Node*> buttons;
  eng::Rect screen{0, 0, float(w), float(h)};
  OnTop(texts, buttons, screen);
  std::vector<Label> labels;
  for (eng::Text* t : texts) {
    eng::Rect box = eng::ScreenBounds(t->node);
    eng::Rect local = t->node->LocalRect();
    // Off screen, or scaled to nothing on its way in.
    if (!Intersects(box, screen) || local.h <= 0 || local.w <= 0 || box.w < 2 || box.h < 2) continue;
    // Turned with its parents (the lucky wheel's amounts): its screen bounds are not its box, so only its
    // contrast is read, over those bounds.
    eng::Affine m = t->node->LocalToWorld();
    if (std::fabs(m.b) > 1e-3f || std::fabs(m.c) > 1e-3f) {
      labels.push_back({t, box, box, t->fontSize * box.h / local.h, true});
      continue;
    }
    float pxPerUnit = box.h / local.h;
    eng::TextStyle st = t->StyleFor(r, pxPerUnit, {box.w, box.h});
    eng::Vec2 size = r->MeasureText(t->text, st, st.wrap ? box.w : 0);
    float ox = st.hAlign == eng::HAlign::Left    ? 0
               : st.hAlign == eng::HAlign::Right ? box.w - size.x
                                                 : (box.w - size.x) / 2;
    float oy = st.vAlign == eng::VAlign::Top      ? 0
               : st.vAlign == eng::VAlign::Bottom ? box.h - size.y
                                                  : (box.h - size.y) / 2;
    labels.push_back({t, box, {box.x + ox, box.y + oy, size.x, size.y}, st.sizePx, false});
  }
  auto describe = [](const Label& l) {
    std::string s = l.text->text;
    for (char& c : s)
      if (c == '\n') c = ' ';
    return "'" + l.text->node->name + "' (\"" + s + "\")";
  };
  // Lines inside the box: a font's line holds some leading above and below the letters.
  for (const Label& l : labels) {
    if (l.turned) continue;
    if (l.ink.w > l.box.w + 2)
      faults.push_back({l.text->node->name, "width",
                        describe(l) + " is " + std::to_string(int(l.ink.w)) + " px wide in a box of " +
                            std::to_string(int(l.box.w))});
    else if (l.ink.h > l.box.h + 0.45f * l.sizePx + 2)
      faults.push_back({l.text->node->name, "height",
                        describe(l) + " is " + std::to_string(int(l.ink.h)) + " px tall in a box of " +
                            std::to_string(int(l.box.h))});
  }
  // No other control under the letters (a button that holds the label, or is larger than it and so its
  // background, is its own).
  for (const Label& l : labels) {
    if (l.turned) continue;
    eng::Rect letters{l.ink.x, l.ink.y + 0.2f * l.sizePx, l.ink.w, std::max(1.0f, l.ink.h - 0.4f * l.sizePx)};
    for (eng::Node* b : buttons) {
      if (Within(l.text->node, b)) continue;
      eng::Rect bb = eng::ScreenBounds(b);
      if (bb.w * bb.h >= l.box.w * l.box.h || !Intersects(letters, bb)) continue;
      faults.push_back({l.text->node->name, b->name, describe(l) + " runs into button '" + b->name + "'"});
    }
  }
  // Contrast: each glyph's full-coverage pixels against the picture behind them.
  // An outline a pixel or more wide is what the letters stand against: the picture behind counts through it.
  std::vector<eng::Color> keep, keepOutline;
  for (const Label& l : labels) {
    keep.push_back(l.text->color);
    keepOutline.push_back(l.text->outlineColor);
  }
  auto fill = [&](int mode) {  // 0 clear (outline too), 1 white, 2 black
    for (size_t i = 0; i < labels.size(); ++i) {
      eng::Color c = keep[i], o = keepOutline[i];
      if (mode == 0) c.a = o.a = 0;
      if (mode == 1) c = eng::Color(1, 1, 1, keep[i].a);
      if (mode == 2) c = eng::Color(0, 0, 0, keep[i].a);
      labels[i].text->color = c;
      labels[i].text->outlineColor = o;
    }
  };
  fill(0);
  Picture behind = Draw(r);
  fill(1);
  Picture white = Draw(r);
  fill(2);
  Picture black = Draw(r);
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i].text->color = keep[i];
    labels[i].text->outlineColor = keepOutline[i];
  }
  if (behind.px.empty() || white.px.empty() || black.px.empty()) {
    faults.push_back({"", "draw", "the screen could not be drawn"});
    return faults;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    const Label& l = labels[i];
    Rgb f{keep[i].r * 255.0, keep[i].g * 255.0, keep[i].b * 255.0};
    int x0 = std::max(0, int(l.ink.x) - 2), x1 = std::min(w, int(l.ink.x + l.ink.w) + 2);
    int y0 = std::max(0, int(l.ink.y) - 2), y1 = std::min(h, int(l.ink.y + l.ink.h) + 2);
    std::vector<std::pair<double, std::pair<int, int>>> cov;
    double most = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb a = white.At(x, y), b = black.At(x, y);
        double c = ((a[0] - b[0]) + (a[1] - b[1]) + (a[2] - b[2])) / (3 * 255.0);
        if (c > 0.05) cov.push_back({c, {x, y}});
        most = std::max(most, c);
      }
    if (most < 0.3) continue;  // not drawn here (masked, off screen)
    const eng::Color& o = keepOutline[i];
    float outlinePx = l.text->outlineWidth * l.sizePx / std::max(1.0f, l.text->fontSize);
    double oa = outlinePx >= 1 ? o.a * GroupAlpha(l.text->node) : 0;
    std::vector<std::pair<double, Rgb>> ratios;
    for (auto& [c, p] : cov) {
      if (c < 0.8 * most) continue;
      Rgb bg = behind.At(p.first, p.second), fg;
      for (int k = 0; k < 3; ++k) bg[k] = (k == 0 ? o.r : k == 1 ? o.g : o.b) * 255.0 * oa + bg[k] * (1 - oa);
      for (int k = 0; k < 3; ++k) fg[k] = f[k] * c + bg[k] * (1 - c);
      ratios.push_back({Contrast(fg, bg), bg});
    }
    if (ratios.empty()) continue;
    std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& [low, bg] = ratios[ratios.size() / 10];  // a few pixels over a sharp edge behind do not decide it
    if (low < 4.5) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " reads at %.2f:1 (#%02X%02X%02X on #%02X%02X%02X)", low, int(f[0] + 0.5),
                    int(f[1] + 0.5), int(f[2] + 0.5), int(bg[0] + 0.5), int(bg[1] + 0.5), int(bg[2] + 0.5));
      faults.push_back({l.text->node->name, "contrast", describe(l) + buf});
    }
  }
  return faults;
}

// Faults known and not mended yet (tools/shots/known_faults.txt: "SCREEN NODE KIND" a line): said, not failed.
std::vector<std::string> KnownFaults() {
  std::ifstream in(std::filesystem::path(KES_SOURCE_DIR) / "tools/shots/known_faults.txt");
  std::vector<std::string> known;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string a, b, c;
    if (words >> a >> b >> c) known.push_back(a + " " + b + " " + c);
  }
  return known;
}

struct Shape {
  std::string lang;
  int w, h;
};

std::vector<Shape> Shapes() {
  std::vector<Shape> out;
  if (const char* env = std::getenv("KES_LABEL_SIZES")) {
    std::istringstream in(env);
    for (std::string s; std::getline(in, s, ',');) {
      int w = 0, h = 0;
      if (std::sscanf(s.c_str(), "%dx%d", &w, &h) == 2)
        for (const char* l : {"ko", "en", "ja"}) out.push_back({l, w, h});
    }
    return out;
  }
#if defined(__SANITIZE_ADDRESS__)
#define KES_LABELS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KES_LABELS_SANITIZED 1
#endif
#endif
#ifdef KES_LABELS_SANITIZED
  // Under the sanitizers one shape walks every code path of the check; the looks are the plain build's to judge.
  out.push_back({"en", 540, 960});
  return out;
#endif
  for (const char* l : {"ko", "en", "ja"}) out.push_back({l, 540, 960});
  out.push_back({"ko", 720, 1560});
  out.push_back({"en", 800, 1066});
  out.push_back({"ja", 1280, 720});
  return out;
}

}  // namespace

class LabelCheck : public testing::TestWithParam<Shape> {};

TEST_P(LabelCheck, EveryLabelReadsAndFitsItsBox) {
  const Shape shape = GetParam();
  std::vector<Screen> screens = ReadScreens();
  ASSERT_GT(screens.size(), 10u) << "tools/shots/screens.txt";
  auto r = eng::CreateOffscreenRenderer(shape.w, shape.h);
  ASSERT_NE(r, nullptr);
  eng::SetLogQuiet(true);
  const std::vector<std::string> known = KnownFaults();
  const std::string only = std::getenv("KES_LABEL_SCREENS") ? std::getenv("KES_LABEL_SCREENS") : "";
  for (const Screen& s : screens) {
    if (!only.empty() && ("," + only + ",").find("," + s.name + ",") == std::string::npos) continue;
    SCOPED_TRACE(s.name + " " + shape.lang + " " + std::to_string(shape.w) + "x" + std::to_string(shape.h));
    auto dir = std::filesystem::temp_directory_path() /
               ("kes-labels-" + std::to_string(::getpid()) + "-" + shape.lang + "-" + s.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
      std::vector<std::string> args = {
          "--headless",        "--size",   std::to_string(shape.w) + "x" + std::to_string(shape.h),
          "--system-language", shape.lang, "--data-dir",
          dir.string(),        "--seed",   "7"};
      args.insert(args.end(), s.args.begin(), s.args.end());
      GameOptions o;
      std::string error;
      ASSERT_TRUE(GameOptions::Parse(args, o, error)) << error;
      GameHost host(o);
      ASSERT_TRUE(host.Boot());
      std::ostringstream out;
      for (const auto& [lang, line] : s.lines)
        if (lang.empty() || lang == shape.lang) host.RunCommand(line, out);
      EXPECT_EQ(host.errors, 0) << "a command of the screen's script failed";
      for (const Fault& f : CheckScreen(r.get(), shape.w, shape.h)) {
        std::string key = s.name + " " + f.node + " " + f.kind;
        if (std::find(known.begin(), known.end(), key) != known.end())
          std::printf("known: %s %s %dx%d: %s\n", s.name.c_str(), shape.lang.c_str(), shape.w, shape.h, f.what.c_str());
        else ADD_FAILURE() << s.name << ": " << f.what << " [" << key << "]";
      }
    }
    std::filesystem::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LabelCheck, testing::ValuesIn(Shapes()), [](const auto& shape) {
  return shape.param.lang + "_" + std::to_string(shape.param.w) + "x" + std::to_string(shape.param.h);
});
