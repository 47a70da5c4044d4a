#pragma once
// UI components: canvas and scaler, graphics (images, texts, invisible hit
// areas), canvas groups, masks and buttons. Drawing and hit-testing walk the
// tree in the same order, so what is on top takes the touch.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/render/renderer.h"

namespace eng {

struct Font {
  std::string name;  // resource path, e.g. "Fonts/Kestrova-en-Bold"
  std::string path;  // file path
  int face = 0;
};
// Fonts by resource path; loaded once.
std::shared_ptr<Font> LoadFont(const std::string& resPath);
// Sprites by name from the sprite table (Sprites/sprites.json) or by resource path of a picture.
std::shared_ptr<Sprite> LoadSprite(const std::string& nameOrPath);
// How pictures are read from files (the back-end supplies it; tests may leave it unset).
void SetImageLoader(std::function<std::shared_ptr<ImageData>(const std::string& filePath)> loader);

Color ParseColor(const nlohmann::json& j, Color def = Color::White());

// ---- canvas ----------------------------------------------------------------

struct UiContext;

// Sits on a root node. Its rect is the screen in canvas units.
class Canvas : public Component {
public:
  Canvas();
  ~Canvas() override;
  const char* TypeName() const override { return "Canvas"; }
  void Deserialize(const nlohmann::json& d) override;
  int sortingOrder = 0;
  // Screen in pixels; the scaler sets the canvas size from it.
  void SetScreen(Vec2 screenPx);
  float Scale() const { return scale_; }
  Vec2 ScreenPx() const { return screen_; }
  // Canvas (root local, y up, origin at centre) <-> window pixels (y down, origin top-left).
  Vec2 CanvasToScreen(Vec2 p) const;
  Vec2 ScreenToCanvas(Vec2 px) const;
  static std::vector<Canvas*> AllSorted();  // by sortingOrder, then creation order

  // Scaler
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;  // 0 width, 1 height
  void Refresh();

private:
  friend struct UiContext;
  UiContext* ctx_;  // of the world it was made in
  Vec2 screen_{1080, 1920};
  float scale_ = 1;
};

// Canvas scale factor for a screen: the log-space blend between width and height matching.
float CanvasScaleFor(Vec2 screenPx, Vec2 reference, float match);

// ---- groups and masks ------------------------------------------------------

class CanvasGroup : public Component {
public:
  CanvasGroup() { kinds_ = kGroup; }
  const char* TypeName() const override { return "CanvasGroup"; }
  void Deserialize(const nlohmann::json& d) override;
  float alpha = 1;
  bool interactable = true;
  Flag blocksRaycasts{this, Flag::Watched, true};
  bool ignoreParentGroups = false;
};

// Clips children to this node's rect (axis-aligned).
class RectMask : public Component {
public:
  RectMask() { kinds_ = kMask; }
  const char* TypeName() const override { return "RectMask"; }
};

// ---- graphics --------------------------------------------------------------

struct DrawContext;

class Graphic : public Component {
public:
  Graphic() { kinds_ = kGraphic; }
  void Deserialize(const nlohmann::json& d) override;
  Color color = Color::White();
  Flag raycastTarget{this, Flag::Watched, true};
  virtual void Draw(DrawContext& ctx, const Affine& toScreen, float alpha) {}
  // Whether a point in this node's local space hits this graphic.
  virtual bool HitTest(Vec2 local) const;
};

class Image : public Graphic {
public:
  const char* TypeName() const override { return "Image"; }
  void Deserialize(const nlohmann::json& d) override;
  void Draw(DrawContext& ctx, const Affine& toScreen, float alpha) override;
  bool HitTest(Vec2 local) const override;
  void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
  void SetSprite(const std::string& name);
  std::shared_ptr<Sprite> sprite;
  ShapeKind shape = ShapeKind::Rect;  // drawn when there is no sprite
  float radius = 0;                   // canvas units, rounded rect
  float outline = 0;                  // canvas units, 0 = filled
  bool preserveAspect = false;
  // Fills the rect with the picture at its own proportions, cropping the overflow (centred) instead of stretching.
  bool cover = false;
  float fillAmount = 1;  // horizontal fill from the left (gauges)
  float alphaHitTestMinimumThreshold = 0;

private:
  // The sprite cut to the rect's proportions for `cover`; made again only when the proportions change.
  std::shared_ptr<Sprite> _cropped;
  std::shared_ptr<Sprite> _croppedFrom;
  float _croppedAspect = 0;
};

// Draws nothing; only takes touches.
class InvisibleGraphic : public Graphic {
public:
  const char* TypeName() const override { return "InvisibleGraphic"; }
};

class Text : public Graphic {
public:
  Text() { raycastTarget = false; }
  const char* TypeName() const override { return "Text"; }
  void Deserialize(const nlohmann::json& d) override;
  void Draw(DrawContext& ctx, const Affine& toScreen, float alpha) override;
  // The style it is drawn with at this scale in a box of that many pixels (best fit shrinks the size until
  // the text fits the box: its width, or wrapped, its height; measured by `r`).
  TextStyle StyleFor(IRenderer* r, float pxPerUnit, Vec2 boxPx, float alpha = 1) const;
  std::string text;
  std::shared_ptr<Font> font;
  float fontSize = 48;  // canvas units
  HAlign hAlign = HAlign::Center;
  VAlign vAlign = VAlign::Middle;
  bool wrap = false;
  bool bestFit = false;  // shrink to fit the rect (its width; wrapped, its height)
  float minFontSize = 16;
  float lineSpacing = 1;
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 0;       // canvas units
  bool followLanguage = false;  // its font is switched with the content language
};

// ---- buttons and pointer events -----------------------------------------------

struct PointerEvent {
  Vec2 screenPos;  // window pixels
  Vec2 canvasPos;  // of the canvas that was hit (y up, centre origin)
  Vec2 pressPos;
  Vec2 delta;
  bool dragging = false;
  Node* pointerPress = nullptr;
};

struct IPointerDownHandler {
  virtual void OnPointerDown(PointerEvent& e) = 0;
  virtual ~IPointerDownHandler() = default;
};
struct IPointerUpHandler {
  virtual void OnPointerUp(PointerEvent& e) = 0;
  virtual ~IPointerUpHandler() = default;
};
struct IPointerEnterHandler {
  virtual void OnPointerEnter(PointerEvent& e) = 0;
  virtual ~IPointerEnterHandler() = default;
};
struct IPointerExitHandler {
  virtual void OnPointerExit(PointerEvent& e) = 0;
  virtual ~IPointerExitHandler() = default;
};
struct IPointerClickHandler {
  virtual void OnPointerClick(PointerEvent& e) = 0;
  virtual ~IPointerClickHandler() = default;
};
struct IDragHandler {
  virtual void OnBeginDrag(PointerEvent& e) {}
  virtual void OnDrag(PointerEvent& e) = 0;
  virtual void OnEndDrag(PointerEvent& e) {}
  virtual ~IDragHandler() = default;
};

// Whether the groups above a node let it be used.
bool GroupsInteractable(const Node* n);

class Button : public Component, public IPointerClickHandler {
public:
  const char* TypeName() const override { return "Button"; }
  void Deserialize(const nlohmann::json& d) override;
  void OnPointerClick(PointerEvent& e) override;
  bool IsInteractable() const;
  bool interactable = true;
  // Handlers; the layout may name one ("onClick": "OnPressedCloseButton") that
  // resolves to a named operation of a component above the button.
  std::vector<std::function<void()>> onClick;
  std::string onClickOp;
  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  void RemoveAllListeners() { onClick.clear(); }
};

// Routes the one pointer to the components of the node it hits.
class PointerSystem {
public:
  void Down(Vec2 screenPx);
  void Move(Vec2 screenPx);
  void Up(Vec2 screenPx);
  bool IsPressed() const { return pressed_; }
  Vec2 Position() const { return pos_; }
  // The top graphic's node under a window point, honouring groups and masks. With `honourBlocks` false,
  // groups that block touches are looked through (to tell what such a group hides). It looks through what the
  // last walk recorded, from the top: touches reach what the frame showed. A change of the tree, a new frame or
  // a delivered pointer event has it walk again.
  static Node* Raycast(Vec2 screenPx, Vec2* canvasPos = nullptr, bool honourBlocks = true);
  float dragThresholdPx = 10;
  void Reset();

private:
  // Whether an enter or exit handler ran.
  bool UpdateHover(Node* hit, PointerEvent& e);
  bool pressed_ = false;
  Vec2 pos_, pressPos_;
  OwnerRef press_, clickTarget_, drag_;
  std::vector<OwnerRef> hovered_;  // the chain under the pointer, leaf first
  bool dragging_ = false;
};

// ---- drawing ---------------------------------------------------------------

struct DrawContext {
  IRenderer* renderer = nullptr;  // none: only collect
  const Canvas* canvas = nullptr;
  std::vector<std::string>* texts = nullptr;  // visible texts in draw order, when collecting
  int language = 0;
};

// Draws every canvas in order. `texts` collects the visible texts.
void DrawUI(IRenderer* r, std::vector<std::string>* texts = nullptr);
class DrawList;
// The calls of the last frame DrawUI drew on `r` (tests, benchmarks).
const DrawList* LastDrawList(IRenderer* r);
// Window-pixel rectangle (axis-aligned bounds) of a node on screen.
Rect ScreenBounds(const Node* n);
// Whether a node is active and drawn with visible alpha (groups included).
bool IsVisible(const Node* n);
// Makes the next raycast walk the tree again (after something moved that the pointer must see at once).
void InvalidateHits();

}  // namespace eng
