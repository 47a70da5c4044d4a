#pragma once
// The word dictionary: the player's own word list per language, newest first, shown by a popup on a recycling
// grid with a scroll bar of its own. Pressing a listed word shows what it means.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/object_pool.h"
#include "engine/core/live_ref.h"
#include "engine/core/node.h"
#include "popups/popup_base.h"

namespace eng {
class RecyclingGridView;
}
class ContentSizeFitter;
class EncyclopediaSearch;

struct DictionaryCellModel {
  int32_t dicIdx = 0;
};

// The label of one grid cell; the cell's node is named after the word it shows.
class DictionaryText : public UIObject, public IManagedObject {
public:
  const char* TypeName() const override { return "DictionaryText"; }
  void Awake() override;
  void PreInit() override {}
  void Init() override { UIObject::Init(); }
  void Release() override { UIObject::Release(); }
  void Init(int idx, std::function<void(const std::string&)> action);
  void OnPressedText();

  int cellIdx = -1;
  std::string myTxt;
  std::function<void(const std::string&)> onPressed;
  eng::Text* text = nullptr;
  ContentSizeFitter* fitter = nullptr;
  eng::Node* pill = nullptr;  // the label's background, as wide as the word
};

struct DictionaryViewsHolder {
  eng::Node* root = nullptr;
  int itemIndex = -1;
  DictionaryText* dicCell = nullptr;
  void CollectViews(eng::Node* cellRoot);
};

class DictionaryScrollView : public eng::Component {
public:
  static inline eng::LiveRef<DictionaryScrollView> Instance;
  const char* TypeName() const override { return "DictionaryScrollView"; }
  void Awake() override;
  void OnDestroy() override;

  void RefreshLevelScrollView();
  // Moves the scroll bar handle with the content.
  void DicUpdate();
  void UpdateCellViewsHolder(DictionaryViewsHolder& viewsHolder);
  // The word-press hook: a press in the shown list opens the word's meaning; elsewhere (a solved row, a bonus
  // label) it does nothing more.
  void OnPressedDicText(const std::string& _txt);
  void DicScrollPreInit() { Instance = this; }
  void DicScrollInit() { isInit = true; }
  void DicScrollRelease() { isInit = false; }

  std::vector<DictionaryCellModel> dicCellData;
  eng::RecyclingGridView* grid = nullptr;
  eng::Node* contentTrs = nullptr;
  eng::Node* handle = nullptr;
  eng::Node* text = nullptr;  // the empty-list message
  bool isInit = false;

  static DictionaryScrollView* EnsureInstance();

private:
  std::map<const eng::Node*, std::unique_ptr<DictionaryViewsHolder>> _holders;
};

class DictionaryPopup : public PopupBase {
public:
  static inline eng::LiveRef<DictionaryPopup> Instance;
  DictionaryPopup();
  ~DictionaryPopup() override;
  const char* TypeName() const override { return "DictionaryPopup"; }
  void Awake() override;
  void OnDestroy() override;
  void Update(float dt) override;

  void PreInit() override;
  void Init() override;
  void Release() override;
  // With a meaning open, the back key closes the meaning first.
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }
  // Puts a new word at the front of the current language's list and saves; a word already listed keeps its place.
  void AddDictionaryTxt(const std::string& dicString);

  // The meaning panel for a word of the list (the lookup may answer later, for the encyclopedia).
  void ShowMeaning(const std::string& word);
  void OnPressedMeaningClose();
  // The text the panel shows, or none while it is closed.
  const std::string* ShownMeaning() const { return _meaningOpen ? &_meaning : nullptr; }

  DictionaryScrollView* scrollView = nullptr;
  eng::CanvasGroup* meaningPanel = nullptr;
  eng::Text* meaningWordTxt = nullptr;
  eng::Text* meaningTxt = nullptr;

  static DictionaryPopup* EnsureInstance();

private:
  void SetMeaning(const std::string& word, const std::string& text);
  bool _meaningOpen = false;
  std::string _meaningWord, _meaning;
  int _lookupSerial = 0;
  std::unique_ptr<EncyclopediaSearch> _encyclopedia;
};
