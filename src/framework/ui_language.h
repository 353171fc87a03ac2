#pragma once

#include <QStringList>
#include <optional>
#include <string_view>

// The one language a run speaks. The window's and the messages' source texts are
// Japanese where the window has always been Japanese and English elsewhere; each language's
// translation file (orvane_ja.qm, orvane_en.qm) gives every one of them in that language.
// The FTP trace is no translated text: it reads the same in every run.
enum class TUiLanguage { Japanese, English };

// The language that "[UI] Language" names: "ja" or "en" in either case (blanks around it
// ignored); nothing for any other value, and for an empty one.
std::optional<TUiLanguage> UiLanguageNamed(std::string_view setting);

// The run's language: the one the setting names, when it names one; else the first of the
// locale's UI languages (QLocale::system().uiLanguages(), which honours LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG in that order) that is Japanese or English ("ja", "ja-JP", "en-US",
// ...); English when none is.
TUiLanguage ChooseUiLanguage(std::string_view setting, const QStringList& uiLanguages);

// "ja" or "en": the suffix of the language's translation file.
const char* UiLanguageCode(TUiLanguage language);

// The folders searched for orvane_<code>.qm, first match wins: share/orvane/translations
// above the executable's folder, as bin/orvane and libexec/orvane/orvane find it once
// installed and in the build tree.
QStringList TranslationFolders();

// Loads the language's translation file into the running Qt application (which must exist)
// and makes it the run's language. False when no folder holds the file: the run then shows
// the source texts.
bool InstallUiTranslator(TUiLanguage language);
