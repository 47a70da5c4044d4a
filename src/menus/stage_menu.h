#pragma once
// The stage menu, the home screen: a carousel of country cards (one per stage of the current language and a
// last coming-soon card) that the player drags or steps with arrows, the play button that enters the selected
// stage, and the buttons to the world map, the found-words list and the settings.
//
// The carousel owns only three card objects; as it moves they are released and set up again for the slots
// around the card it is heading for.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/managed_object.h"
#include "app/scene_manager.h"
#include "data/content_tables.h"
#include "engine/core/device.h"
#include "engine/core/live_ref.h"

namespace eng {
class Animator;
class Button;
class CanvasGroup;
class Image;
class InvisibleGraphic;
class ScrollRect;
class Text;
}  // namespace eng

class PopupTermText;
class ProtectedPromplems;
class StageScrollView;

// Which of the approached card's colours a menu part takes.
enum class COLOR_KIND : int { BTN_1 = 0, BTN_2 = 1, TEXT = 2, PLAY_BTN = 3, TEXT_2 = 4 };

// One card of the carousel.
struct StageCellModel {
  CountryClass countryData;
  int stageCnt = 0;  // the card index
  bool isLocked = false;
  bool isComingsoon = false;
  bool isPlaying = false;  // the stage in progress
};

class StageCell;
struct StageCellInfo {
  StageCell* stageCell = nullptr;
  int cellIdx = 0;
};

// (card index, seconds, locked)
using ColorChangeDel = std::function<void(int, float, bool)>;

// A menu part that takes the colours of the approached card.
class ColorChangeObject : public eng::Component {
public:
  const char* TypeName() const override { return "ColorChangeObject"; }
  // {"myColorKind": "BTN_1" | "BTN_2" | "TEXT" | "PLAY_BTN" | "TEXT_2"}
  void Deserialize(const nlohmann::json& d) override;
  void PreInit();
  void ChangeColor(int _idx, float time, bool isLocked);
  // The colour of a kind for a country, open or locked.
  static eng::Color ColorFor(COLOR_KIND kind, const CountryClass& country, const CountryData& data, bool isLocked);

  COLOR_KIND myColorKind = COLOR_KIND::BTN_1;
  eng::Text* text = nullptr;
  eng::Image* image = nullptr;
  CountryData* countryData = nullptr;
  ProtectedPromplems* stageData = nullptr;
};

class StageCell : public CanvasRootObject {
public:
  const char* TypeName() const override { return "StageCell"; }
  void Awake() override;
  using CanvasRootObject::PreInit;
  void PreInit(StageScrollView* scrollView);
  // `cellIdx` is not used; the model carries the card index.
  void InitStageCell(int cellIdx, const StageCellModel& model, eng::Vec2 spawnLocalPos);
  void Release() override;
  // A press on the card plays like the play button.
  void OnPressedCellButton();

  StageScrollView* stageScrollView = nullptr;
  eng::InvisibleGraphic* buttonImg = nullptr;
  eng::Image* cardImg = nullptr;
  eng::Text* countryTxt = nullptr;
  eng::Text* randmarkTxt = nullptr;
  eng::Text* comingsoonTxt = nullptr;
  eng::Text* comingsoonDesc = nullptr;
  eng::CanvasGroup* cardGrop = nullptr;
  eng::CanvasGroup* comingsoonGroup = nullptr;
  eng::CanvasGroup* lockGrop = nullptr;
  int stageCnt = -1;  // the card index it shows, -1 while free
};

class StageScrollView : public QelObject {
public:
  StageScrollView() { wantFixedUpdate = true; }
  const char* TypeName() const override { return "StageScrollView"; }
  // {"snappingTime": s, "toNextDistance": d, "scrollRect": "<node>", "template": "<card node>",
  //  "arrowBtn": ["<prev>", "<next>"], "arrowGroup": ["<prev>", "<next>"], "playTxts": ["<plain>", "<in progress>"],
  //  "colorObjs": "<node whose subtree holds the coloured parts>", "stageNameTxt", "playBtn", "playBtnInLevelTxt"}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void FixedUpdate() override;

  void PreInit() override;
  void RefreshData();
  void InitStageScrollView(int startIdx = 0);
  void OnChangedScrollView(eng::Vec2 val);
  void OnBeginDrag();
  void OnEndDrag();
  void OnPressedArrowButton(bool isNext);
  void PressOnPlayBtn();

  void SetContentPos(int pivotIdx, bool isFirst);
  void ApplyOtherObjects(int stageNum, float time);
  void StartScrollLerping(bool isButton);
  void StopScrollLerping();
  void UpdateArrowEnable();
  void SetVisibleArrows(bool visible);

  // The card a released drag snaps to: `currIdx` unless the release is more than `toNextDistance` from its way
  // point, then the nearest other card (ties to the lower index). A release past either end counts as at that end.
  static int ChooseSnapTarget(const std::vector<float>& wayXPoints, int currIdx, float currVal, float toNextDistance);

  int StageCount() const { return _stageCount; }
  const StageCellModel* ModelAt(int idx) const;
  const std::vector<StageCellInfo>& UsingCells() const { return usingStageCellList; }

  float snappingTime = 0.25f;
  float toNextDistance = 0.0025f;
  eng::ScrollRect* scrollRect = nullptr;
  eng::Node* content = nullptr;
  std::array<eng::Button*, 2> arrowBtn{};
  std::array<eng::CanvasGroup*, 2> arrowGroup{};
  eng::Text* stageNameTxt = nullptr;
  StageCell* stageCellTemplate = nullptr;
  eng::Button* playBtn = nullptr;
  std::array<eng::CanvasGroup*, 2> playTxts{};
  eng::Text* playBtnInLevelTxt = nullptr;
  std::vector<ColorChangeObject*> colorObjs;
  eng::Animator* menuAnim = nullptr;  // the play button's idle pulse, on the menu's node

  std::vector<StageCell*> stageCellStack;  // free cards; the back is the top
  std::vector<StageCellInfo> usingStageCellList;
  std::vector<StageCellModel> stageCellDataList;
  int currIdx = 0;
  int nextIdx = 0;
  int objectSpace = 1080;
  float anchoredMaxPosX = 0;
  std::vector<float> wayXPoints;
  float currVal = 0;
  bool isLerping = false;
  float lerpCurrTime = 0, lerpStartPosX = 0, lerpEndPosX = 0;
  std::vector<eng::Vec2> cellLocalPosList;
  std::vector<ColorChangeDel> ChangeUIColor;

private:
  std::string _scrollName = "scrollView", _templateName = "stageCell", _stageNameName = "stageNameTxt",
              _playBtnName = "playBtn", _inLevelName = "playBtnInLevelTxt", _colorRootName;
  std::array<std::string, 2> _arrowBtnNames{"prevArrowBtn", "nextArrowBtn"};
  std::array<std::string, 2> _arrowGroupNames{"prevArrow", "nextArrow"};
  std::array<std::string, 2> _playTxtNames{"playTxt", "playInLevelTxt"};
  int _stageCount = 0;
  int _scrollMovement = 0;  // the scroll view's own edge rule, put back after a snap
  bool _preInitDone = false;
};

class StageMenu : public SceneBase {
public:
  static inline eng::LiveRef<StageMenu> Instance;
  ~StageMenu() override;
  const char* TypeName() const override { return "StageMenu"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackKey() override;

  void OnPressedWordMapBtn();
  void OnPressedBonusPopup();
  void OnPressedSettingPopup();

  // Whether local date `today` is a later calendar day than the date part of `last`.
  static bool IsLaterDate(const eng::LocalDateTime& today, const eng::LocalDateTime& last);

  StageScrollView* scrollView = nullptr;
  std::vector<PopupTermText*> terms;
  bool isShowInter = false;
  bool isShowVideo = false;
};

// The stage menu's component types and its "carousel" dump member.
void RegisterStageMenuComponents();
