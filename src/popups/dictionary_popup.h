#pragma once
// The word dictionary's record side: the player's own word list per language, newest first. The popup's grid
// view comes with the popup itself.
#include <string>

#include "engine/core/live_ref.h"
#include "engine/core/live_ref.h"
#include "engine/core/node.h"

class DictionaryPopup : public eng::Component {
public:
  static inline eng::LiveRef<DictionaryPopup> Instance;
  const char* TypeName() const override { return "DictionaryPopup"; }
  void OnDestroy() override;
  void PreInit();
  // Puts a new word at the front of the current language's list and saves; a word already listed keeps its place.
  void AddDictionaryTxt(const std::string& dicString);

  static DictionaryPopup* EnsureInstance();

};

class DictionaryScrollView : public eng::Component {
public:
  static inline eng::LiveRef<DictionaryScrollView> Instance;
  const char* TypeName() const override { return "DictionaryScrollView"; }
  void OnDestroy() override;
  // The word-press hook of the list: no action.
  void OnPressedDicText(const std::string& _txt) {}

  static DictionaryScrollView* EnsureInstance();

};
