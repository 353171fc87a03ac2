/*
 * Checks two functions: ChooseUiLanguage, which picks Japanese or English from a setting and a
 * list of UI language tags, and FillIn, which puts values into the numbered placeholders of a
 * pattern. Each test slot is paired with a _data slot. QTest runs the slot once per row of that
 * table, and QFETCH reads the row's columns by name. The rows show three things: a known setting
 * beats the locale list, the list is searched in order, and English is the fallback.
 */
#include "framework/translated_text.h"
#include "framework/ui_language.h"
#include "support/test_registry.h"

#include <QObject>

// Registering TUiLanguage lets it serve as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(TUiLanguage)

class UiLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void choosesOneLanguage_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<TUiLanguage>("language");
        const auto ja = TUiLanguage::Japanese;
        const auto en = TUiLanguage::English;
        // An empty setting counts as no setting, so the uiLanguages list decides.
        QTest::newRow("a Japanese locale") << QByteArray() << QStringList{"ja-JP", "ja"} << ja;
        QTest::newRow("an English locale") << QByteArray() << QStringList{"en-US", "en"} << en;
        QTest::newRow("any other locale") << QByteArray() << QStringList{"de-DE", "de"} << en;
        QTest::newRow("the C locale") << QByteArray() << QStringList{"C"} << en;
        QTest::newRow("no language at all") << QByteArray() << QStringList{} << en;
        // "fr-FR" is skipped and "ja" is the first known entry, so Japanese wins even though "en"
        // comes later.
        QTest::newRow("the first known one of LANGUAGE's list")
            << QByteArray() << QStringList{"fr-FR", "ja", "en"} << ja;
        QTest::newRow("English before Japanese")
            << QByteArray() << QStringList{"en-GB", "ja"} << en;
        QTest::newRow("an underscore tag") << QByteArray() << QStringList{"ja_JP"} << ja;
        // "jam" must not count as Japanese just because it starts with "ja"; the following "ja"
        // decides.
        QTest::newRow("not a prefix of another language")
            << QByteArray() << QStringList{"jam", "ja"} << ja;
        QTest::newRow("the setting over the locale")
            << QByteArray("en") << QStringList{"ja-JP"} << en;
        QTest::newRow("the setting, either way") << QByteArray("ja") << QStringList{"en-US"} << ja;
        // The setting is trimmed and compared without regard to case, so " JA " counts as "ja".
        QTest::newRow("the setting in any case, with blanks")
            << QByteArray(" JA ") << QStringList{"en-US"} << ja;
        // "de" is no known setting, so the locale list and its "ja-JP" decide.
        QTest::newRow("an unknown setting leaves it to the locale")
            << QByteArray("de") << QStringList{"ja-JP"} << ja;
        // The setting must be the whole name; "japanese" is not taken as "ja".
        QTest::newRow("a setting is a whole name")
            << QByteArray("japanese") << QStringList{"en-US"} << en;
    }
    void choosesOneLanguage() {
        QFETCH(QByteArray, setting);
        QFETCH(QStringList, uiLanguages);
        QFETCH(TUiLanguage, language);
        QCOMPARE(ChooseUiLanguage(setting.toStdString(), uiLanguages), language);
    }

    void fillsInValuesOnce_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("filled");
        QTest::newRow("in order") << QByteArray("%1 to %2") << QByteArray("a to b");
        QTest::newRow("where the language puts them")
            << QByteArray("%2 から %1") << QByteArray("b から a");
        // With the values {"a", "b", "%2"}, %3 becomes "%2" and %2 becomes "b". The inserted "%2"
        // is not scanned again, giving "%2 and b".
        QTest::newRow("a value holding a placeholder stays as it is")
            << QByteArray("%3 and %2") << QByteArray("%2 and b");
        // There are only three values, so %4 has nothing to take and stays as written.
        QTest::newRow("a placeholder without a value stays")
            << QByteArray("%4 left") << QByteArray("%4 left");
        // A percent sign followed by a space, another percent sign, or nothing at all is left
        // unchanged.
        QTest::newRow("other percent signs stay")
            << QByteArray("100% of %% at the end %") << QByteArray("100% of %% at the end %");
    }
    void fillsInValuesOnce() {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, filled);
        // Every row uses the same three values; %1 takes the first.
        QCOMPARE(QByteArray::fromStdString(FillIn(pattern.toStdString(), {"a", "b", "%2"})),
                 filled);
    }
};

ORVANE_TEST(UiLanguageTest)
#include "ui_language_test.moc"
