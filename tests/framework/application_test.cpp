/*
 * Checks three application helpers: ApplicationTitle, which makes a title from a program's file
 * name; ErrorBoxText, which may end an error message with a full stop; and RunHandler, which runs
 * a handler and sends the text of any error it throws to the error box hook.
 */
#include "framework/application.h"
#include "framework/exception.h"
#include "support/test_registry.h"

#include <QObject>

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    // The part before the first dot keeps its first letter in upper case and puts the rest in
    // lower case, so "OrVaNe.bin.old" gives "Orvane". A leading dot leaves an empty part.
    void titleIsTheFileNameUpToItsFirstDot_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "orvane"
                               << "Orvane";
        QTest::newRow("upper") << "ORVANE.EXE"
                               << "Orvane";
        QTest::newRow("mixed") << "OrVaNe.bin.old"
                               << "Orvane";
        QTest::newRow("leading dot") << ".orvane"
                                     << "";
    }
    void titleIsTheFileNameUpToItsFirstDot() {
        QFETCH(QString, program);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(ApplicationTitle(program.toStdString())), title);
    }

    // A full stop is added only when the last character sorts above '.', so '/', digits, letters
    // and the Japanese bytes get one. A '.', a ',' or a blank does not, and an empty message stays
    // empty.
    void errorTextGetsAFullStopAfterCharactersAboveIt_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "Protocol busy"
                                << "Protocol busy.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("blank") << "Couldn't resolve hostname "
                               << "Couldn't resolve hostname ";
        QTest::newRow("slash") << "path/"
                               << "path/.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("japanese") << "ﾌｧｲﾙ /x は開けません"
                                  << "ﾌｧｲﾙ /x は開けません.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorTextGetsAFullStopAfterCharactersAboveIt() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ErrorBoxText(message.toStdString())), text);
    }

    void handlerBoundaryShowsAndSwallows() {
        std::vector<std::string> shown;
        // The hook captures the local vector by reference, so it is cleared before the function
        // returns.
        SetErrorBoxHook(
            [&](const std::string&, const std::string& text) { shown.push_back(text); });
        QVERIFY(RunHandler([] {}));
        // RunHandler swallows the throw and reports it as false. The message reaches the hook
        // through ErrorBoxText, which adds the full stop.
        QVERIFY(!RunHandler([] { throw EFOpenError("/tmp/open.html"); }));
        SetErrorBoxHook(nullptr);
        QCOMPARE(shown, std::vector<std::string>{"ﾌｧｲﾙ /tmp/open.html は開けません."});
    }
};

ORVANE_TEST(ApplicationTest)
#include "application_test.moc"
