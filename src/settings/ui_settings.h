#pragma once

#include <string>

// The section [UI] of Orvane.INI: Language=ja|en chooses the run's language over the
// locale's (framework/ui_language.h); absent or empty, the locale decides.
std::string ReadUiLanguageSetting(const std::string& settingsFile);
