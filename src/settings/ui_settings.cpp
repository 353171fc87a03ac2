/*
 * Reads Language from section [UI] of the given file, giving empty when it is absent.
 */
#include "settings/ui_settings.h"

#include "settings/ini_file.h"

std::string ReadUiLanguageSetting(const std::string& settingsFile) {
    return TIniFile(settingsFile).ReadString("UI", "Language", "");
}
