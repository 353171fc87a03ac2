#include "app/regional_format.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

// %D and %T follow the regional formats; the time shows no time zone.
class RegionalFormatTest : public QObject {
    Q_OBJECT

private slots:
    void dropsTimeZone_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zone last") << "HH:mm:ss t"
                                   << "HH:mm:ss";
        QTest::newRow("12-hour") << "h:mm:ss AP t"
                                 << "h:mm:ss AP";
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        QTest::newRow("long zone") << "HH:mm:ss tttt"
                                   << "HH:mm:ss";
        QTest::newRow("Japanese") << QString::fromUtf8("H時mm分ss秒 t")
                                  << QString::fromUtf8("H時mm分ss秒");
        QTest::newRow("quoted t stays") << "HH'ht'mm t"
                                        << "HH'ht'mm";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
    }

    void dropsTimeZone() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(WithoutTimeZone(format), expected);
    }

    void formatsByLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("Japan") << "ja_JP"
                               << "2024/05/03" << QString::fromUtf8("7時08分09秒");
        QTest::newRow("United States") << "en_US"
                                       << "5/3/24"
                                       << "7:08:09 AM";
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
