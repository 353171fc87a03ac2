/*
 * Picks the run's UI language from a language setting and the system locale's UI languages,
 * installs that language's translator, and returns the language chosen.
 */
#include "app/core/run_language.h"

#include "settings/ui_settings.h"

#include <QLocale>

namespace {

TUiLanguage InstallLanguage(const std::string& setting) {
    const TUiLanguage language = ChooseUiLanguage(setting, QLocale::system().uiLanguages());
    InstallUiTranslator(language);
    return language;
}

} // namespace

TUiLanguage InstallRunLanguage(const std::string& settingsFile) {
    return InstallLanguage(ReadUiLanguageSetting(settingsFile));
}

TUiLanguage InstallLocaleLanguage() {
    // Passes an empty setting, so no settings file is read.
    return InstallLanguage({});
}
