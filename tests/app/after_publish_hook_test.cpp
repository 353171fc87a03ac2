// The AfterPublish command: how its words are split, and a recording script that shows what
// it receives (arguments untouched by any shell, the outcome in its environment), how its
// failures are reported and that a hanging one is stopped.
#include "app/cli/after_publish_hook.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using after_publish::RunHook;
using after_publish::SplitCommand;

namespace {

// Gone, or a zombie that no one has reaped yet.
bool ProcessEnded(pid_t pid) {
    // Failing to open /proc/<pid>/stat means no such process exists any longer, so it counts as
    // ended.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself hold ')', so the last one is taken and
    // the state letter is two characters on. For example, in "1234 (sleep) Z ..." the ')' is at
    // index 11 and mid(13, 1) is "Z".
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Returns the target of a symbolic link, or an empty string when readlink fails. readlink does not
// end the buffer with a NUL, so only the n bytes it reports are converted.
QString LinkText(const QString& path) {
    char text[4096];
    const ssize_t n = ::readlink(path.toLocal8Bit().constData(), text, sizeof text);
    return n > 0 ? QString::fromLocal8Bit(text, n) : QString();
}

using TWords = std::vector<std::string>;

// A script that writes its arguments after the first, one per line, and the four
// variables into the file its first argument names.
const QByteArray RecordingScript = R"(#!/bin/sh
out=$1
shift
{
  for word in "$@"; do printf 'arg=%s\n' "$word"; done
  printf 'result=%s\naddress=%s\npage=%s\nmessage=%s\n' \
    "$ORVANE_RESULT" "$ORVANE_ADDRESS" "$ORVANE_PAGE" "$ORVANE_MESSAGE"
} >"$out"
)";

// A temporary folder that exists for the object's lifetime, holding the scripts of one test and
// the files those scripts write.
class TScriptFolder {
public:
    // Returns an empty path when the file cannot be opened. Otherwise it returns the full path,
    // which the tests place between single quotes in the command.
    QString Write(const QString& name, const QByteArray& text) const {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(text);
        // Owner read, write and execute (0700), so the script can run and is not one that others
        // could change.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    // A file the command never wrote reads as empty, so a run that did nothing fails the byte
    // comparison instead of erroring.
    QByteArray Read(const QString& name) const {
        QFile file(FilePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

// Leaves Published unset. The recording script sees this record as result=failed and page=close.
TPublishRecord FailedClosePage() {
    TPublishRecord record;
    record.Address = "192.0.2.1";
    record.Page = TPublishedPage::Close;
    record.Message = "Authentication failed.";
    return record;
}

} // namespace

// Lets a QTest column hold std::optional<TWords>. An empty optional marks a command that
// SplitCommand must refuse.
Q_DECLARE_METATYPE(std::optional<TWords>)

class AfterPublishHookTest : public QObject {
    Q_OBJECT
private slots:
    void splitsWordsAsAShellWouldWithoutRunningOne_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::optional<TWords>>("words");
        using W = std::optional<TWords>;
        QTest::newRow("blanks and tabs") << " a  b\tc " << W(TWords{"a", "b", "c"});
        QTest::newRow("empty") << "" << W(TWords{});
        QTest::newRow("single quotes keep all")
            << "'a b' '$X \\\"' ''" << W(TWords{"a b", "$X \\\"", ""});
        QTest::newRow("double quotes: \\\" and \\\\")
            << "\"a \\\"b\\\" \\\\ \\n\"" << W(TWords{"a \"b\" \\ \\n"});
        QTest::newRow("quotes join their neighbours") << "a\"b c\"d'e f'" << W(TWords{"ab cde f"});
        QTest::newRow("backslash outside quotes") << "a\\ b \\'c" << W(TWords{"a b", "'c"});
        QTest::newRow("no interpolation")
            << "notify $ORVANE_ADDRESS `id` $(id) ; x"
            << W(TWords{"notify", "$ORVANE_ADDRESS", "`id`", "$(id)", ";", "x"});
        QTest::newRow("open single quote") << "a 'b" << W();
        // The final \" is escaped, so the double quote opened before b is never closed.
        QTest::newRow("open double quote") << "a \"b\\\"" << W();
        QTest::newRow("trailing backslash") << "a \\" << W();
    }
    void splitsWordsAsAShellWouldWithoutRunningOne() {
        QFETCH(QString, command);
        QFETCH(std::optional<TWords>, words);
        QCOMPARE(SplitCommand(command.toStdString()), words);
    }

    void theCommandGetsItsWordsAndTheOutcome() {
        TScriptFolder folder;
        const QString script = folder.Write("record.sh", RecordingScript);
        // Every word is single-quoted. The script's first argument is where it writes, and the
        // next three test that spaces, '$' and '$(...)' reach the script literally.
        const QString command = QStringLiteral("'%1' '%2' 'two words' '$ORVANE_ADDRESS' '$(id)'")
                                    .arg(script, folder.FilePath("out"));
        qputenv("ORVANE_RESULT", "stale"); // the caller's own value never leaks through
        const std::optional<std::string> problem =
            RunHook(command.toStdString(), FailedClosePage());
        // Unset before any check can return early, so the stale value cannot reach later tests.
        qunsetenv("ORVANE_RESULT");
        QVERIFY2(!problem, problem ? problem->c_str() : "");
        // No line for the output path appears, because the script shifts it away before printing
        // the rest.
        QCOMPARE(folder.Read("out"), QByteArray("arg=two words\narg=$ORVANE_ADDRESS\narg=$(id)\n"
                                                "result=failed\naddress=192.0.2.1\npage=close\n"
                                                "message=Authentication failed.\n"));

        // Page is left unset, and the command sees page=open. An empty Message still arrives as an
        // empty variable.
        TPublishRecord published;
        published.Address = "198.51.100.7";
        published.Published = true;
        QVERIFY(
            !RunHook(QStringLiteral("'%1' '%2'").arg(script, folder.FilePath("out2")).toStdString(),
                     published));
        QCOMPARE(folder.Read("out2"),
                 QByteArray("result=published\naddress=198.51.100.7\npage=open\nmessage=\n"));

        // The page went out, but the server does not serve it as sent: no publish to a script.
        TPublishRecord unserved = published;
        // CheckFailed turns an otherwise published record into result=failed. The message is
        // passed through.
        unserved.CheckFailed = true;
        unserved.Message = "The page read back differs";
        QVERIFY(
            !RunHook(QStringLiteral("'%1' '%2'").arg(script, folder.FilePath("out3")).toStdString(),
                     unserved));
        QCOMPARE(folder.Read("out3"), QByteArray("result=failed\naddress=198.51.100.7\npage=open\n"
                                                 "message=The page read back differs\n"));
    }

    // What the watch hands to the run it starts stays with that run: an `orvane o` in the
    // command looks the address up itself and notifies of its own failures.
    void theWatchsHandOverDoesNotReachTheCommand() {
        TScriptFolder folder;
        // The script dumps its whole environment into the file named by its argument.
        const QString script = folder.Write("env.sh", "#!/bin/sh\nenv >\"$1\"\n");
        qputenv("ORVANE_WATCH_ADDRESS", "203.0.113.7 NAT-PMP");
        qputenv("ORVANE_NOTIFIED_BY_WATCH", "1");
        const std::optional<std::string> problem =
            RunHook(QStringLiteral("'%1' '%2'").arg(script, folder.FilePath("env")).toStdString(),
                    FailedClosePage());
        // Both variables are removed before any check, so a failing check cannot leave them set
        // for other tests.
        qunsetenv("ORVANE_WATCH_ADDRESS");
        qunsetenv("ORVANE_NOTIFIED_BY_WATCH");
        QVERIFY2(!problem, problem ? problem->c_str() : "");
        const QByteArray environment = folder.Read("env");
        // Proves the dump is real and that the hook's own ORVANE_ variables do arrive.
        QVERIFY(environment.contains("ORVANE_PAGE=close\n"));
        QVERIFY2(!environment.contains("ORVANE_WATCH_ADDRESS"), environment.constData());
        QVERIFY2(!environment.contains("ORVANE_NOTIFIED_BY_WATCH"), environment.constData());
    }

    // A server's text reaches the command with its control characters made visible.
    void theMessageReachesTheCommandWithoutControlCharacters() {
        TScriptFolder folder;
        const QString script = folder.Write("record.sh", RecordingScript);
        TPublishRecord record = FailedClosePage();
        record.Message = "530 \x1b]0;owned\x07 denied";
        QVERIFY(!RunHook(
            QStringLiteral("'%1' '%2'").arg(script, folder.FilePath("out")).toStdString(), record));
        // Each control byte becomes \x and two uppercase hex digits, and the surrounding text is
        // kept.
        QVERIFY2(folder.Read("out").contains("message=530 \\x1B]0;owned\\x07 denied\n"),
                 folder.Read("out").constData());
    }

    // A program that depends on the folder Orvane started in, or that others may change, is
    // not run.
    void programsThatCouldBeSwappedAreRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("fileMode");   // of hook.sh
        QTest::addColumn<int>("folderMode"); // of its folder
        QTest::addColumn<QString>("told");   // empty: it runs
        // SCRIPT is replaced by the script's absolute path. An empty "told" means RunHook must
        // report no problem.
        QTest::newRow("absolute, the owner's alone") << "SCRIPT" << 0700 << 0700 << "";
        // A bare name is accepted, and hook.sh is not involved in this row.
        QTest::newRow("a bare name from PATH") << "true" << 0700 << 0700 << "";
        QTest::newRow("relative path") << "./hook.sh" << 0700 << 0700 << "relative path";
        QTest::newRow("relative path in a folder")
            << "hooks/hook.sh" << 0700 << 0700 << "relative path";
        QTest::newRow("group-writable")
            << "SCRIPT" << 0770 << 0700 << "can be changed by others than its owner and root";
        QTest::newRow("world-writable")
            << "SCRIPT" << 0707 << 0700 << "can be changed by others than its owner and root";
        QTest::newRow("in a world-writable folder")
            << "SCRIPT" << 0700 << 0777 << "lies in a folder that others";
        // The sticky bit keeps others from removing or renaming files they do not own, so this
        // folder is accepted.
        QTest::newRow("in a sticky world-writable folder") << "SCRIPT" << 0700 << 01777 << "";
    }
    void programsThatCouldBeSwappedAreRefused() {
        QFETCH(QString, command);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(QString, told);
        TScriptFolder folder;
        // The script leaves "<its path>.ran" behind, which is how a refused run is shown not to
        // have started.
        const QString script = folder.Write("hook.sh", "#!/bin/sh\ntouch \"$0.ran\"\n");
        QVERIFY(::chmod(script.toLocal8Bit().constData(), static_cast<mode_t>(fileMode)) == 0);
        const QByteArray folderPath = folder.FilePath("").toLocal8Bit();
        // The folder path comes from FilePath(""), the temporary folder itself.
        QVERIFY(::chmod(folderPath.constData(), static_cast<mode_t>(folderMode)) == 0);
        command.replace("SCRIPT", script);
        const std::optional<std::string> problem =
            RunHook(command.toStdString(), FailedClosePage());
        ::chmod(folderPath.constData(), 0700);
        // The next line restores 0700 on the folder before any check can return early.
        if (told.isEmpty()) {
            QVERIFY2(!problem, problem ? problem->c_str() : "");
            return;
        }
        QVERIFY(problem);
        QVERIFY2(QString::fromStdString(*problem).contains(told), problem->c_str());
        // The refusal must come before the program starts: no ".ran" file may exist.
        QVERIFY(!QFile::exists(script + ".ran"));
    }

    void failuresOfTheCommandAreTold_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told");
        QTest::newRow("missing program") << QByteArray() << "/nonexistent/orvane-hook x"
                                         << "could not be started";
        QTest::newRow("non-zero status") << QByteArray("#!/bin/sh\nexit 3\n") << "SCRIPT"
                                         << "ended with status 3";
        // The script sends SIGTERM to itself, which is signal 15.
        QTest::newRow("killed by a signal") << QByteArray("#!/bin/sh\nkill -TERM $$\n") << "SCRIPT"
                                            << "ended by signal 15";
        // No script is written for this row, so the literal 'SCRIPT keeps its unclosed quote and
        // splitting fails.
        QTest::newRow("open quote") << QByteArray() << "'SCRIPT"
                                    << "open quote";
    }
    void failuresOfTheCommandAreTold() {
        QFETCH(QByteArray, script);
        QFETCH(QString, command);
        QFETCH(QString, told);
        TScriptFolder folder;
        // Rows without a script keep their command as given.
        if (!script.isEmpty())
            command.replace("SCRIPT", folder.Write("hook.sh", script));
        const std::optional<std::string> problem =
            RunHook(command.toStdString(), FailedClosePage());
        QVERIFY(problem);
        QVERIFY2(QString::fromStdString(*problem).contains(told), problem->c_str());
    }

    void aHangingCommandIsStoppedAtItsTimeLimit() {
        TScriptFolder folder;
        // exec replaces the shell with sleep, so the process being stopped is the sleeping one.
        const QString script = folder.Write("hang.sh", "#!/bin/sh\nexec sleep 30\n");
        QElapsedTimer timer;
        timer.start();
        const std::optional<std::string> problem =
            RunHook(script.toStdString(), FailedClosePage(), std::chrono::milliseconds(300));
        // Ten seconds is far below sleep's thirty, so passing shows the run was cut short near its
        // 300 ms limit.
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(problem);
        QVERIFY2(problem->find("did not finish") != std::string::npos, problem->c_str());
    }

    // At its time limit the command goes with everything it started: its process group is
    // killed whole.
    void whatAHangingCommandStartedIsStoppedWithIt() {
        TScriptFolder folder;
        // The shell backgrounds one sleep, writes that child's pid to "hang.sh.child", then
        // becomes another sleep.
        const QString script = folder.Write(
            "hang.sh", "#!/bin/sh\nsleep 30 &\necho $! > \"$0.child\"\nexec sleep 30\n");
        const std::optional<std::string> problem =
            RunHook(script.toStdString(), FailedClosePage(), std::chrono::milliseconds(500));
        QVERIFY(problem);
        // A missing or empty pid file gives 0, which the next check rejects.
        const pid_t child = folder.Read("hang.sh.child").trimmed().toInt();
        QVERIFY(child > 0);
        QElapsedTimer timer;
        timer.start();
        // The kill takes effect asynchronously, so the child is polled every 20 ms for up to 5 s.
        // A zombie counts as ended because its reaping is not up to this test.
        while (!ProcessEnded(child) && timer.elapsed() < 5000)
            QThread::msleep(20);
        QVERIFY2(ProcessEnded(child), "the command's child outlived its time limit");
    }

    // The command's output goes through a pipe of Orvane's: a child it leaves running does
    // not hold Orvane's own stderr (a pipe into logger, say) open.
    void aChildLeftRunningDoesNotHoldOrvanesStandardError() {
        TScriptFolder folder;
        // The script writes a line of output, leaves a 30-second sleep running and exits 0.
        const QString script = folder.Write(
            "leave.sh", "#!/bin/sh\necho told\nsleep 30 &\necho $! > \"$0.child\"\nexit 0\n");
        // The call returns even though the background sleep still holds whatever output the script
        // had.
        QCOMPARE(RunHook(script.toStdString(), FailedClosePage()), std::nullopt);
        const pid_t child = folder.Read("leave.sh.child").trimmed().toInt();
        QVERIFY(child > 0);
        // The target of the child's descriptor 2 names what its stderr points at.
        const QString held = LinkText(QString("/proc/%1/fd/2").arg(child));
        const QString ours = LinkText("/proc/self/fd/2");
        ::kill(child, SIGKILL);
        // The child is killed just before this, so it cannot outlive a failing check.
        QVERIFY(!held.isEmpty());
        // Different targets show the child's stderr is not this test process's own.
        QVERIFY2(held != ours, qPrintable(held + " " + ours));
    }
};

// Registers the class with the test runner. The .moc include after it supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp file.
ORVANE_TEST(AfterPublishHookTest)
#include "after_publish_hook_test.moc"
