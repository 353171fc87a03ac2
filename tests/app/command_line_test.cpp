#include "app/cli/command_line.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>


Q_DECLARE_METATYPE(TPageRequest)

// The rule by which the window and the run without a display read a connection script's
// first argument.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void firstArgumentNamesThePage_data() {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<TPageRequest>("page");
        QTest::newRow("empty") << QByteArray() << TPageRequest::None;
        QTest::newRow("other letters") << QByteArray("xyz") << TPageRequest::None;
        QTest::newRow("o") << QByteArray("o") << TPageRequest::OpenPage;
        QTest::newRow("slash O") << QByteArray("/O") << TPageRequest::OpenPage;
        QTest::newRow("c") << QByteArray("c") << TPageRequest::ClosePage;
        QTest::newRow("dash C") << QByteArray("-C") << TPageRequest::ClosePage;
        QTest::newRow("O wins over C") << QByteArray("close") << TPageRequest::OpenPage;
        QTest::newRow("full-width letters are no ASCII")
            << QByteArray("\xef\xbc\xaf\xef\xbc\xa3") << TPageRequest::None;
    }
    void firstArgumentNamesThePage() {
        QFETCH(QByteArray, argument);
        QFETCH(TPageRequest, page);
        QCOMPARE(command_line::PageRequestedBy(argument.toStdString()), page);
    }
};

ORVANE_TEST(CommandLineTest)
#include "command_line_test.moc"
