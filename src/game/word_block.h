#pragma once
// One letter tile of the wheel, and the touch areas that feed it pointer events.
#include <array>
#include <memory>
#include <string>

#include "app/managed_object.h"
#include "engine/ui/ui.h"

class SolvingArea;
struct CountryData;

class WordBlock : public UIObject, public IManagedObject {
public:
  WordBlock() { wantUpdate = true; }
  const char* TypeName() const override { return "WordBlock"; }
  // {"fonts": ["Fonts/...ko", "Fonts/...en", "Fonts/...ja"]}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void Update(float dt) override;

  void PreInit() override;
  void Init() override;
  void Release() override;
  // Letter and angle (degrees, counter-clockwise on screen) of the tile.
  void Init(const std::string& setText, float angle);

  void OnPointerDown();
  void OnPointerEnter();
  void OnPointerEnter2();
  void OnPointerExit();
  void OnPointerStay();
  void SelectBlock();
  void ReleaseWordBlock();
  void SetBlockBtnSize();
  void SetBlockSize(float size);
  void SetDitance(float dis);
  // The letter pops in after `delay` seconds (visit start).
  void PlayAppear(float delay);
  // A small hop of the letter after `delay` seconds: the idle wave that runs round the wheel.
  void PlayIdleHop(float delay);

  static constexpr float kIdleHop = 14;  // canvas units
  static constexpr float kIdleHopTime = 0.45f;

  bool isPressed() const { return _isPressed; }
  // Where the tile sits on the trace line: the world position of its highlight circle.
  eng::Vec2 BGPos() const;

  eng::Text* showText = nullptr;
  eng::Image* backGround = nullptr;
  eng::Image* tileDisc = nullptr;  // the tile's own disc, always shown under its letter
  eng::Node* rotateObj = nullptr;
  eng::Node* sizeObj = nullptr;
  eng::Node* btn1 = nullptr;
  eng::Node* btn2 = nullptr;
  std::array<std::shared_ptr<eng::Font>, 3> fonts;
  SolvingArea* solvingArea = nullptr;
  const CountryData* countryData = nullptr;
  std::string myText;
  bool isTouched = false;
  // Number of letters of the level's wheel, for the letter scale table (set before Init by the controller).
  int letterCount = 0;

  // Letter placement by language and wheel size: anchored position and scale of the letter.
  static eng::Vec2 LetterPosition(int lan);
  static float LetterScale(int lan, int letterCount);

private:
  // Marks the tile as part of the trace and hands it to the controller.
  void Select();
  bool _isPressed = false;
  std::array<std::string, 3> _fontNames;
  eng::Color _idleColor{1, 1, 1, 1};
  eng::Color _pressedColor{0.23f, 0.16f, 0.1f, 1};
};

// A touch area of a tile: passes the pointer's press, enter and leave on to the tile above it.
class WordBlockTouch : public eng::Component,
                       public eng::IPointerDownHandler,
                       public eng::IPointerEnterHandler,
                       public eng::IPointerExitHandler {
public:
  const char* TypeName() const override { return "WordBlockTouch"; }
  void Awake() override;
  void OnPointerDown(eng::PointerEvent& e) override;
  void OnPointerEnter(eng::PointerEvent& e) override;
  void OnPointerExit(eng::PointerEvent& e) override;

private:
  WordBlock* _block = nullptr;
};

// A touch area shaped as the ellipse inside its rectangle; draws nothing.
class CircleTouchArea : public eng::InvisibleGraphic {
public:
  const char* TypeName() const override { return "CircleTouchArea"; }
  bool HitTest(eng::Vec2 local) const override;
};
