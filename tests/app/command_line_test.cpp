/*
 * Table-driven checks of two command-line rules. command_line::PageRequestedBy maps a first
 * argument to an open page, a close page or none. command_line::UsageErrorIn returns an error text
 * for an unknown option or command word, and nothing when the arguments are accepted. Each _data
 * slot lists rows that QTest feeds one at a time into the slot of the same name, which compares
 * the function's result with the row.
 */
#include "app/cli/command_line.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>
#include <vector>

// Lets TPageRequest be used as a QTest column type.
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
        // Arguments holding neither letter request no page.
        QTest::newRow("other letters") << QByteArray("xyz") << TPageRequest::None;
        QTest::newRow("o") << QByteArray("o") << TPageRequest::OpenPage;
        QTest::newRow("slash O") << QByteArray("/O") << TPageRequest::OpenPage;
        QTest::newRow("c") << QByteArray("c") << TPageRequest::ClosePage;
        QTest::newRow("dash C") << QByteArray("-C") << TPageRequest::ClosePage;
        // "close" holds both a c and an o. The result is OpenPage even though the c comes first,
        // so O takes precedence rather than the first letter found.
        QTest::newRow("O wins over C") << QByteArray("close") << TPageRequest::OpenPage;
        QTest::newRow("full-width letters are no ASCII")
            << QByteArray("\xef\xbc\xaf\xef\xbc\xa3") << TPageRequest::None;
    }
    void firstArgumentNamesThePage() {
        QFETCH(QByteArray, argument);
        QFETCH(TPageRequest, page);
        QCOMPARE(command_line::PageRequestedBy(argument.toStdString()), page);
    }

    // Options and command words that the O/C rule would otherwise turn into a publish.
    void usageErrors_data() {
        QTest::addColumn<QByteArrayList>("arguments");
        // An empty error means UsageErrorIn must return nothing.
        QTest::addColumn<QByteArray>("error"); // empty: the arguments keep the rule
        QTest::newRow("none") << QByteArrayList{} << QByteArray();
        QTest::newRow("o") << QByteArrayList{"o"} << QByteArray();
        QTest::newRow("slash o") << QByteArrayList{"/o"} << QByteArray();
        QTest::newRow("word open") << QByteArrayList{"open"} << QByteArray();
        QTest::newRow("C") << QByteArrayList{"C"} << QByteArray();
        QTest::newRow("close") << QByteArrayList{"close"} << QByteArray();
        QTest::newRow("watch") << QByteArrayList{"watch"} << QByteArray();
        QTest::newRow("window word") << QByteArrayList{"x"} << QByteArray();
        // "-o", "-C", "-open" and "-OPEN" are accepted, while "-close" and "--open" are refused
        // further down.
        QTest::newRow("dash o") << QByteArrayList{"-o"} << QByteArray();
        QTest::newRow("dash C") << QByteArrayList{"-C"} << QByteArray();
        QTest::newRow("dash open") << QByteArrayList{"-open"} << QByteArray();
        QTest::newRow("dash OPEN") << QByteArrayList{"-OPEN"} << QByteArray();
        QTest::newRow("help") << QByteArrayList{"--help"} << QByteArray();
        QTest::newRow("-V") << QByteArrayList{"-V"} << QByteArray();
        QTest::newRow("set-password") << QByteArrayList{"--set-password"} << QByteArray();
        // Only the first word is checked as a command word, so "watchx" after "c" passes. Options
        // in later places are still checked, as the "--verbose" row below shows.
        QTest::newRow("later words ignored") << QByteArrayList{"c", "watchx"} << QByteArray();
        QTest::newRow("--config") << QByteArrayList{"--config"}
                                  << QByteArray("unknown option '--config'");
        QTest::newRow("-x") << QByteArrayList{"-x"} << QByteArray("unknown option '-x'");
        QTest::newRow("dash close")
            << QByteArrayList{"-close"} << QByteArray("unknown option '-close'");
        QTest::newRow("--open") << QByteArrayList{"--open"}
                                << QByteArray("unknown option '--open'");
        QTest::newRow("lone dash") << QByteArrayList{"-"} << QByteArray("unknown option '-'");
        QTest::newRow("unknown option after a page")
            << QByteArrayList{"o", "--verbose"} << QByteArray("unknown option '--verbose'");
        // Command words are matched exactly and by case: "watch" passes, but "watchx" and "WATCH"
        // do not.
        QTest::newRow("watchx") << QByteArrayList{"watchx"}
                                << QByteArray("unknown command 'watchx'");
        QTest::newRow("WATCH") << QByteArrayList{"WATCH"} << QByteArray("unknown command 'WATCH'");
        QTest::newRow("Watch-open")
            << QByteArrayList{"Watch-open"} << QByteArray("unknown command 'Watch-open'");
    }
    void usageErrors() {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, error);
        // Built like main's argv, with the program name at index 0. The pointers come from the
        // row's QByteArrays, which stay alive for the call.
        std::vector<char*> argv{const_cast<char*>("orvane")};
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        const std::optional<std::string> found =
            command_line::UsageErrorIn(static_cast<int>(argv.size()), argv.data());
        if (error.isEmpty())
            QVERIFY2(!found, found ? found->c_str() : "");
        else
            QVERIFY2(found && found->starts_with(error.toStdString()),
                     found ? found->c_str() : "none");
    }
};

// Registers the class with the test runner. The .moc include after it supplies the meta-object
// code for the Q_OBJECT class in this .cpp file.
ORVANE_TEST(CommandLineTest)
#include "command_line_test.moc"
