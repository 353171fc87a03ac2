#pragma once

#include "framework/ui_language.h"

#include <string>

// Chooses the run's language from Orvane.INI's [UI] Language and the locale, and loads its
// translation into the running Qt application. Both programs call it once, right after
// creating their application object and before any text is shown or written.
TUiLanguage InstallRunLanguage(const std::string& settingsFile);

// The same from the locale alone, for what is answered before any file may be read.
TUiLanguage InstallLocaleLanguage();
