#include "app/core/run_language.h"

#include "settings/ui_settings.h"

#include <QLocale>

TUiLanguage InstallRunLanguage(const std::string& settingsFile) {
    const TUiLanguage language =
        ChooseUiLanguage(ReadUiLanguageSetting(settingsFile), QLocale::system().uiLanguages());
    InstallUiTranslator(language);
    return language;
}
