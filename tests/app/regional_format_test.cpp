/*
 * Checks the regional date and time texts. ClockTimeFormat turns a locale's short time format into
 * one with seconds: each separator becomes a quoted literal, seconds follow the same separator, a
 * day period becomes AP, and a zone field is dropped. RegionalLongTime and RegionalShortDate are
 * checked for chosen locales, for the Taiwan designator and, across every locale Qt lists, for
 * leftover brackets or punctuation.
 */
#include "app/core/regional_format.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

// %D and %T follow the regional formats; the time shows no time zone.
class RegionalFormatTest : public QObject {
    Q_OBJECT

private slots:
    void clockTimeFormatFromTheShortFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // The colon between hours and minutes is repeated before the seconds, and both colons are
        // quoted.
        QTest::newRow("24-hour") << "HH:mm"
                                 << "HH':'mm':'ss";
        QTest::newRow("12-hour") << "h:mm AP"
                                 << "h':'mm':'ss' 'AP";
        QTest::newRow("designator first") << "APh:mm"
                                          << "AP"
                                             "h':'mm':'ss";
        // The CLDR day-period letter B comes out as Qt's AP designator, keeping its place before
        // the hour.
        QTest::newRow("CLDR day period") << "Bh:mm"
                                         << "AP"
                                            "h':'mm':'ss";
        QTest::newRow("dot separator") << "H.mm"
                                       << "H'.'mm'.'ss";
        // The zone letter t is removed together with the space before it, so nothing trails the
        // seconds.
        QTest::newRow("zone dropped") << "HH:mm t"
                                      << "HH':'mm':'ss";
        // A format without a separator still yields colons.
        QTest::newRow("no separator") << "HHmm"
                                      << "HH':'mm':'ss";
    }
    void clockTimeFormatFromTheShortFormat() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(ClockTimeFormat(format), expected);
    }

    // Hours, minutes and seconds with the region's separator, and the AM/PM designator where
    // the region has one: never a fragment of the time-zone field.
    void timeHasNoZoneFragments_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // The time is 20:23:59. en_US gives a 12-hour time without a leading zero; the other
        // locales give the 24-hour time.
        QTest::newRow("en_US") << "en_US"
                               << "8:23:59 PM";
        QTest::newRow("de_DE") << "de_DE"
                               << "20:23:59";
        QTest::newRow("es_ES") << "es_ES"
                               << "20:23:59";
        QTest::newRow("ca_ES") << "ca_ES"
                               << "20:23:59";
        QTest::newRow("be_BY") << "be_BY"
                               << "20:23:59";
        QTest::newRow("ja_JP") << "ja_JP"
                               << "20:23:59";
    }
    void timeHasNoZoneFragments() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(RegionalLongTime(QTime(20, 23, 59), QLocale(locale)), expected);
    }

    void taiwanShowsItsDesignatorOnce() {
        const QLocale taiwan("zh_TW");
        const QString text = RegionalLongTime(QTime(8, 24, 0), taiwan);
        // The text must hold the AM designator exactly once, with no day-period letter B and no
        // bracket or parenthesis left over.
        QVERIFY2(text.contains("8:24:00") && text.count(taiwan.amText()) == 1 &&
                     !text.contains(u'B') && !text.contains(u'[') && !text.contains(u'('),
                 qPrintable(text));
    }

    // Across every locale Qt knows: no brackets and no trailing punctuation are left.
    void noLocaleLeavesBracketsOrPunctuation() {
        // The AnyLanguage, AnyScript and AnyTerritory filters list every locale Qt knows, and each
        // failure message names the locale and its text.
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : locales) {
            const QString text = RegionalLongTime(QTime(8, 24, 1), locale);
            QVERIFY2(!text.isEmpty() && !text.contains(u'(') && !text.contains(u'[') &&
                         !text.endsWith(u',') && !text.endsWith(u' '),
                     qPrintable(locale.name() + ": " + text));
        }
    }

    void formatsByLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("Japan") << "ja_JP"
                               << "2024/05/03"
                               << "7:08:09";
        // For 3 May 2024, en_US drops leading zeros and shortens the year to 24, while its time
        // keeps the zeros in 7:08:09.
        QTest::newRow("United States") << "en_US"
                                       << "5/3/24"
                                       << "7:08:09 AM";
        // Germany pads both the date and the hour: 03.05.24 and 07:08:09.
        QTest::newRow("Germany") << "de_DE"
                                 << "03.05.24"
                                 << "07:08:09";
    }

    void formatsByLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const QLocale region(locale);
        QCOMPARE(RegionalShortDate(QDate(2024, 5, 3), region), date);
        QCOMPARE(RegionalLongTime(QTime(7, 8, 9), region), time);
    }
};

ORVANE_TEST(RegionalFormatTest)
#include "regional_format_test.moc"
