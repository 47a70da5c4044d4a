#pragma once
// The bonus words popup's record side: the index of every bonus word ever found, by language, stage and level,
// and the list the popup shows. The popup's page (labels, guide) comes with the popup itself.
#include <map>
#include <string>
#include <vector>

#include "data/content_tables.h"
#include "engine/core/live_ref.h"
#include "engine/core/live_ref.h"
#include "engine/core/node.h"

struct BonusObject {
  std::vector<std::string> bonusWords;  // in the order added
};

using BOLevelDic = std::map<int32_t, BonusObject>;

class BOStageDic : public std::map<int32_t, BOLevelDic> {
public:
  // Adds `obj` under the level; false (and nothing changed) when the level already holds that exact word.
  bool AddValue(StageLevel sl, const std::string& obj);
};

class BonusWordPopup : public eng::Component {
public:
  static inline eng::LiveRef<BonusWordPopup> Instance;
  const char* TypeName() const override { return "BonusWordPopup"; }
  void OnDestroy() override;

  void PreInit();
  // Rebuilds the index from the player record's history of found bonus words.
  void UpdateDic();
  // Records a bonus word found in level `sl` and saves; true when the word is new for that level.
  bool AddBonusWord(StageLevel sl, const std::string& _obj);
  // After a level clear: empties the shown list once the last refresh laid out 10 words or more.
  void CheckOverBonusDictionary();
  // Refreshes what the popup lists (newest first).
  void UpdateScroll();

  // The words the last refresh laid out, newest first.
  const std::vector<std::string>& ShownWords() const { return _shown; }

  std::vector<BOStageDic> bonusObjDic;

  // The popup is prepared with the other popups; until then the in-game screen makes this record keeper.
  // A run that ended (its world gone) leaves no instance behind.
  static BonusWordPopup* EnsureInstance();

private:
  std::vector<std::string> _shown;
};
