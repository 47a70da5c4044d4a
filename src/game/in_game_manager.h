#pragma once
// The in-game screen: prepares and starts the puzzle controller and the country background, and carries the
// back button, the bonus words button and the free coins video button.
#include <array>
#include <optional>
#include <vector>

#include "app/managed_object.h"
#include "app/scene_manager.h"
#include "data/content_tables.h"
#include "engine/core/live_ref.h"

class SolvingArea;
class BgImageParent;

class InGameManager : public SceneBase {
public:
  static inline eng::LiveRef<InGameManager> Instance;
  // A level to open once start-up is done (the --level option); the title then hands over to it.
  static inline std::optional<StageLevel> pendingStartLevel;

  const char* TypeName() const override { return "InGameManager"; }
  void Awake() override;
  void OnDestroy() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;
  void OnPressedBonusBtn();
  void OnPressedAdsBtn();
  void GetAdReward();
  void AdsBtnChange(bool _isOn);

  SolvingArea* solvingArea = nullptr;
  eng::Node* adsBtn = nullptr;
  std::array<eng::Node*, 2> adsBtns{};
  BgImageParent* imageParent = nullptr;

private:
  void StartPendingLevel();
};

// The country picture behind the answer grid.
class BgImageParent : public UIObject {
public:
  const char* TypeName() const override { return "BgImageParent"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;

  eng::Image* bg = nullptr;
  eng::Image* gradient = nullptr;
  eng::Image* bgColor = nullptr;
  eng::Node* currBgObj = nullptr;
  const std::vector<CountryClass>* countries = nullptr;

  // Draws the gradient and the decoration into a copy of the picture and hides them; nothing when it cannot.
  void BakeBackground();

  // The template of the decoration copied for each visit (the country's picture goes on its "decoImg").
  static constexpr const char* kDecoTemplate = "UI/Templates/BgDeco";
};

// Scales background decorations to the screen, once, when first shown.
class StageObj : public UIObject {
public:
  const char* TypeName() const override { return "StageObj"; }
  // {"objs": ["<node name>", ...]}: rectangles below this node; none: this node itself.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnEnable() override;
  // Applies a matching screen entry of CommonSetting.screenVectorList; false when none matches.
  bool ContainScreen();
  // The factor used when no entry matches.
  static float FallbackFactor(eng::Vec2 screenPx, float scaleMatch);

  std::vector<eng::Node*> objs;

private:
  void Scale(float k);
  std::vector<std::string> _objNames;
  bool _fitted = false;
};

// Whether a screen size falls under a reference entry: both size quotients, rounded half to even, are equal.
bool EqualResolution(const ScreenVector& v, eng::Vec2 _resolution);
