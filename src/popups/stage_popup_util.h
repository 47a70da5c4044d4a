#pragma once
// Small look-ups shared by the stage clear, new stage and world-map popups, and their dump members. Their texts follow
// the language's font by their layout flag (localizeFont).
#include <string>
#include <vector>

#include "data/content_tables.h"

// The content language of the record (0 Korean, 1 English, 2 Japanese).
size_t StagePopupLanguage();
// The text of the current language, or empty.
std::string InStagePopupLanguage(const std::vector<std::string>& texts);
// Country index of the country list, or none (logged) when the list has no such entry.
const CountryClass* StagePopupCountry(int index, const char* who);
// The runner's dump members of these popups.
void RegisterStagePopupDumps();
