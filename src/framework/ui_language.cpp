/*
 * Picks the run's language from a setting or from the locale's UI language tags, falling back to
 * English, and loads the matching Qt translation file. UiLanguageNamed parses both the setting and
 * each tag's primary subtag. InstallUiTranslator builds the file name from UiLanguageCode and
 * searches TranslationFolders in order.
 */
#include "framework/ui_language.h"

#include "framework/application_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <memory>

std::optional<TUiLanguage> UiLanguageNamed(std::string_view setting) {
    const QString name = QString::fromUtf8(setting.data(), qsizetype(setting.size())).trimmed();
    if (name.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0)
        return TUiLanguage::Japanese;
    if (name.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return TUiLanguage::English;
    return std::nullopt;
}

namespace {

// A locale tag's language ("ja-JP", "en_GB"): its primary subtag, named as in the setting.
std::optional<TUiLanguage> LanguageOfTag(const QString& tag) {
    // Cuts at the first hyphen, then at the first underscore: "ja-JP" and "ja_JP" both give "ja",
    // which is then matched like a setting.
    const QString primary = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    return UiLanguageNamed(primary.toStdString());
}

} // namespace

TUiLanguage ChooseUiLanguage(std::string_view setting, const QStringList& uiLanguages) {
    if (const std::optional<TUiLanguage> named = UiLanguageNamed(setting))
        return *named;
    // Tags are tried in their listed order, and the first one naming Japanese or English wins.
    for (const QString& tag : uiLanguages)
        if (const std::optional<TUiLanguage> language = LanguageOfTag(tag))
            return *language;
    return TUiLanguage::English;
}

const char* UiLanguageCode(TUiLanguage language) {
    return language == TUiLanguage::Japanese ? "ja" : "en";
}

QStringList TranslationFolders() {
    const QString executable = QString::fromStdString(ExecutableDirectory());
    return {QDir::cleanPath(executable + QLatin1String("../share/orvane/translations")),
            QDir::cleanPath(executable + QLatin1String("../../share/orvane/translations"))};
}

bool InstallUiTranslator(TUiLanguage language) {
    auto translator = std::make_unique<QTranslator>();
    const QString file = QLatin1String("orvane_") + QLatin1String(UiLanguageCode(language));
    // The name carries no suffix; QTranslator::load also tries it with ".qm" appended, so
    // "orvane_ja" finds orvane_ja.qm.
    for (const QString& folder : TranslationFolders()) {
        if (translator->load(file, folder)) {
            // One translator for the whole run, owned by the application object.
            translator->setParent(QCoreApplication::instance());
            // release hands ownership to the parent. When no folder loads, the unique_ptr deletes
            // the unused translator on return.
            return QCoreApplication::installTranslator(translator.release());
        }
    }
    return false;
}
