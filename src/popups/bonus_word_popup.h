#pragma once
// The bonus words popup: the index of every bonus word ever found, by language, stage and level (the puzzle asks
// it whether a traced bonus word is new for the level), and the page of the words found lately, newest first, as
// wrapped labels, beside a guide page that explains bonus words.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/object_pool.h"
#include "data/content_tables.h"
#include "engine/core/live_ref.h"
#include "engine/core/node.h"
#include "popups/popup_base.h"

class ContentSizeFitter;

struct BonusObject {
  std::vector<std::string> bonusWords;  // in the order added
};

using BOLevelDic = std::map<int32_t, BonusObject>;

class BOStageDic : public std::map<int32_t, BOLevelDic> {
public:
  // Adds `obj` under the level; false (and nothing changed) when the level already holds that exact word.
  bool AddValue(StageLevel sl, const std::string& obj);
};

// One word label of the popup's list; a press puts the word into the player's dictionary.
class BonusText : public UIObject, public IManagedObject {
public:
  const char* TypeName() const override { return "BonusText"; }
  void Awake() override;
  void PreInit() override {}
  void Init() override { UIObject::Init(); }
  void Release() override { UIObject::Release(); }
  // Shows `word`; the label is as wide as its fitted text.
  void Init(const std::string& word);
  void OnPressedText();

  eng::Text* text = nullptr;
  ContentSizeFitter* fitter = nullptr;
  std::string myWord;
};

class BonusWordPopup : public PopupBase {
public:
  static inline eng::LiveRef<BonusWordPopup> Instance;
  const char* TypeName() const override { return "BonusWordPopup"; }
  // {"guideBtnSprs": ["<guide off>", "<guide on>"]}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnDestroy() override;

  void PreInit() override;
  // Each show starts on the word list.
  void Init() override;
  void Release() override;
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }
  void OnPressedGuideButton() { SetIsGuideOn(!isGuideOn); }
  bool IsGuideOn() const { return isGuideOn; }
  void SetIsGuideOn(bool v);

  // Rebuilds the index from the player record's history of found bonus words.
  void UpdateDic();
  // Records a bonus word found in level `sl` and saves; true when the word is new for that level.
  bool AddBonusWord(StageLevel sl, const std::string& _obj);
  void AddBonusText(const std::string& _text, bool isFind);
  // After a level clear: empties the shown list once the last refresh laid out 10 words or more.
  void CheckOverBonusDictionary();
  // Lays the list out again from the record (newest first), wrapping at the width of `content`.
  void UpdateScroll();

  // The words the last refresh laid out, newest first.
  const std::vector<std::string>& ShownWords() const { return _shown; }
  // Widths and positions of the labels, in the order laid out.
  const std::vector<BonusText*>& Labels() const;

  std::vector<BOStageDic> bonusObjDic;
  eng::Node* content = nullptr;
  BonusText* labelTemplate = nullptr;
  std::array<eng::CanvasGroup*, 2> groups{};
  eng::Image* guideBtnImg = nullptr;
  eng::Node* emptyTxt = nullptr;  // shown while the list is empty
  std::array<std::string, 2> guideBtnSprs{"book", "arrow_left"};
  std::unique_ptr<ObjectPool<BonusText>> textPool;
  bool isGuideOn = false;

  // The popup is prepared with the other popups; until then (and in tests without the popup layer) the puzzle
  // makes a bare record keeper. A run that ended (its world gone) leaves no instance behind.
  static BonusWordPopup* EnsureInstance();

  // The layout rule on its own: label widths in, positions and the content height out.
  struct Placement {
    std::vector<eng::Vec2> positions;
    float contentHeight = 120;
  };
  static Placement LayOut(const std::vector<float>& widths, float contentWidth);

private:
  std::vector<std::string> _shown;
};
