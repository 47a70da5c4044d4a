#pragma once
// The bonus words, dictionary and settings popups' component types and their members of the runner's dump.
void RegisterWordsPopupComponents();
