/*
 * Explains the hint with its price while shown and, once released, passes the press on to the
 * puzzle, so the hint is used only after the explanation has gone.
 */
#include "popups/hint_popup.h"

#include "app/ui_util.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "game/solving_area.h"

void HintPopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("ment")) ment = n->GetComponent<eng::Text>();
}

void HintPopup::PreInit() { PopupBase::PreInit(); }

void HintPopup::Init() {
  PopupBase::Init();
  const auto* setting = SdbManager::GetSdbOrNull<CommonSetting>();
  // Without the settings table the text names a price of 0.
  if (ment) ment->text = GameUtil::ReplaceXX(eng::Localize("useHintDesc"), setting ? setting->hintCost : 0);
}

void HintPopup::Release() {
  PopupBase::Release();
  // Looked up, not made: without a puzzle on screen there is no hint to give.
  SolvingArea* area = SolvingArea::Existing();
  if (!area) {
    eng::LogError("[DB] hint popup closed without a puzzle");
    return;
  }
  area->OnPressedHintBtn();
}
