#include "app/command_line.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<TPublishedPage>)

// The rule by which the window and the run without a display read a connection script's
// first argument.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void firstArgumentNamesThePage_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<std::optional<TPublishedPage>>("page");
        const std::optional<TPublishedPage> none;
        const auto open = std::optional<TPublishedPage>(TPublishedPage::Open);
        const auto close = std::optional<TPublishedPage>(TPublishedPage::Close);
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("other letters") << QByteArray("xyz") << none;
        QTest::newRow("o") << QByteArray("o") << open;
        QTest::newRow("slash O") << QByteArray("/O") << open;
        QTest::newRow("c") << QByteArray("c") << close;
        QTest::newRow("dash C") << QByteArray("-C") << close;
        QTest::newRow("O wins over C") << QByteArray("close") << open;
        QTest::newRow("full-width letters are no ASCII")
            << QByteArray("\xef\xbc\xaf\xef\xbc\xa3") << none;
    }
    void firstArgumentNamesThePage() {
        QFETCH(QByteArray, argument);
        QFETCH(std::optional<TPublishedPage>, page);
        QCOMPARE(UnattendedPage(argument.toStdString()), page);
    }
};

ORVANE_TEST(CommandLineTest)
#include "command_line_test.moc"
