#include "popups/popup_manager.h"

void PopupManager::PreInit() { _isInit = true; }
void PopupManager::OnPressedBackKey() {}
