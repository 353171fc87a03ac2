// What follows an unattended run of the built program: the AfterPublish command with the
// outcome in its environment, and on failure a desktop notification, received here by a
// fake notification service on the private session bus that the test runs in
// (dbus-run-session). The FTP server is pyftpdlib on 127.0.0.1.
#include "support/fake_ftp_peer.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVariantMap>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

// The well-known name the program sends desktop notifications to; initTestCase claims it on the
// test's session bus, so each Notify lands in the fake object below.
const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");

// Appends one line per run: result, address, page, message.
const QByteArray RecordingScript = R"(#!/bin/sh
printf '%s|%s|%s|%s\n' "$ORVANE_RESULT" "$ORVANE_ADDRESS" "$ORVANE_PAGE" "$ORVANE_MESSAGE" >>"$1"
)";

} // namespace

// Takes every notification and keeps its summary and body.
class TFakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One record per Notify call, so a test can check how later notifications replace the first:
    // id is what the fake answered, replacesId is what the program asked for.
    struct TCall {
        uint replacesId;
        uint id;
        QString summary;
        int urgency;
        int expireTimeout;
    };
    // Received and Calls grow by one entry per Notify and are cleared in init, so each test sees
    // only the notifications of its own runs.
    QStringList Received; // "summary / body"
    QList<TCall> Calls;

public slots:
    // As a notification server answers: a notification that replaces one keeps its id.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(appName);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Received << summary + QStringLiteral(" / ") + body;
        // A fresh notification gets the next number, and one that replaces keeps the id it names.
        // For example, calls with replacesId 0, 1 and 1 all answer 1, while a later call with 0
        // answers 2.
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        // A call without an "urgency" hint is recorded as -1, which fails the checks that expect
        // 1.
        Calls << TCall{replacesId, id, summary, hints.value("urgency", -1).toInt(), expireTimeout};
        return id;
    }

private:
    // Starts at 0, so the first fresh id is 1. Unlike the lists, it is not reset between tests, so
    // ids keep counting up over the whole run.
    uint lastId_ = 0;
};

// All tests share one pyftpdlib server, one fake notification service and one application
// directory. initTestCase writes the script, templates and address list once, and each test writes
// Orvane.INI again before it runs the program.
class UnattendedAftermathTest : public QObject {
    Q_OBJECT

    TRealFtpServer server_{TRealServerKind::PyFtpdlib};
    TFakeNotificationService notifications_;
    // Serves as ORVANE_DIR and also holds the run's home, record.sh and runs.txt.
    QTemporaryDir dir_;

    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file reads as empty, so Runs() is an empty list when the AfterPublish command
    // never ran.
    QByteArray ReadFile(const QString& name) const {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Once the value's outer double quotes are dropped, AfterPublish reads 'record.sh' 'runs.txt',
    // with single quotes around both paths. The script therefore gets runs.txt as $1 and appends
    // one line per run.
    void WriteSettings(uint16_t port) {
        WriteFile("Orvane.INI",
                  QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n[FTP]\r\nPort=%3\r\n"
                                 "HostName=127.0.0.1\r\n[File]\r\nDirectory=upload\r\n"
                                 "RemoteFile=ip.html\r\n[Unattended]\r\n"
                                 // The outer quotes go, as from every value of the file.
                                 "AfterPublish=\"'%4' '%5'\"\r\n")
                      .arg(QString::fromStdString(server_.Username()),
                           QString::fromStdString(server_.Password()))
                      .arg(port)
                      .arg(dir_.filePath("record.sh"), dir_.filePath("runs.txt"))
                      .toUtf8());
    }

    // A run's environment: no display, the test's session bus unless `withBus` is false.
    QProcessEnvironment RunEnvironment(bool withBus) const {
        // Starting from the test's own environment keeps DBUS_SESSION_BUS_ADDRESS, so the child
        // reaches the bus where the fake service is registered.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With no display variables the program runs unattended instead of starting the window
        // program.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (!withBus) {
            // Dropping both the bus address and the runtime directory leaves the run no session
            // bus to find.
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            environment.remove("XDG_RUNTIME_DIR");
        }
        environment.insert("ORVANE_DIR", dir_.path());
        // Home and config under the temporary directory keep the run away from the real user's
        // files.
        environment.insert("HOME", dir_.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("home/config"));
        environment.insert("ORVANE_TEST_ADDRESSES", dir_.filePath("addresses.txt"));
        return environment;
    }

    // Runs the program and keeps the event loop turning so that the fake service can answer.
    int Run(const QString& page, bool withBus = true) {
        // -1 stands for "did not start", "killed after 60 s" or "did not exit normally", so it
        // never equals an expected status.
        QProcess process;
        process.setProcessEnvironment(RunEnvironment(withBus));
        process.start(ORVANE_EXECUTABLE, {page});
        if (!process.waitForStarted(10000))
            return -1;
        // qWaitFor keeps the event loop turning while it waits. A blocking wait would leave the
        // child's Notify call unanswered.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QList<QByteArray> Runs() const {
        // The trailing newline leaves an empty last element after the split; removing it makes one
        // run give exactly one entry.
        QList<QByteArray> lines = ReadFile("runs.txt").split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(server_.Start(&error), qPrintable(error));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "the test runs in a session of its own (dbus-run-session)");
        // The object is exported before the name is claimed, so the name never points at a path
        // without the Notify slot.
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &notifications_,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(NotificationService));
        WriteFile("record.sh", RecordingScript);
        // Owner read and execute only; the program runs this file directly as the AfterPublish
        // command.
        QFile::setPermissions(dir_.filePath("record.sh"), QFile::ReadOwner | QFile::ExeOwner);
        WriteFile("open.html", "<p>open %I</p>\r\n");
        WriteFile("close.html", "<p>closed</p>\r\n");
        WriteFile("addresses.txt", "192.0.2.5\n");
    }
    void init() {
        // runs.txt is removed, not emptied, so a test that sees an empty Runs() knows the command
        // did not run during it.
        notifications_.Received.clear();
        notifications_.Calls.clear();
        QFile::remove(dir_.filePath("runs.txt"));
    }

    void aPublishRunsTheCommandAndNotifiesNobody() {
        WriteSettings(server_.Port());
        QCOMPARE(Run("o"), 0);
        QCOMPARE(Runs(), QList<QByteArray>{"published|192.0.2.5|open|"});
        QVERIFY(notifications_.Received.isEmpty());
    }

    void aFailureRunsTheCommandAndNotifiesTheSession() {
        // Nothing listens on a free loopback port, so the connection is refused and the run ends
        // with status 1.
        WriteSettings(orvane_test::FreeLoopbackPort()); // nobody listens
        QCOMPARE(Run("/c"), 1);
        QCOMPARE(Runs().size(), 1);
        const QList<QByteArray> fields = Runs().at(0).split('|');
        QCOMPARE(fields.mid(0, 3), (QList<QByteArray>{"failed", "192.0.2.5", "close"}));
        QVERIFY2(!fields.at(3).isEmpty(), Runs().at(0).constData());
        QCOMPARE(notifications_.Received.size(), 1);
        // The body is the same message the command received in ORVANE_MESSAGE, and the summary
        // names the page asked for ("/c" gives "close").
        QCOMPARE(notifications_.Received.at(0),
                 QStringLiteral("The close page was not published / ") +
                     QString::fromUtf8(fields.at(3)));
        QVERIFY(ReadFile("LastPublish.txt").contains("Result=failed\n"));
    }

    // A page that went out but is served differently is a failure to the command (visitors
    // do not get it), and the session hears of it.
    void aPageNotServedAsSentNotifiesTheSession() {
        // In the peer's script, AUTH TLS is refused and the page is stored under a temporary name
        // and renamed. The RETR that reads it back then gets 550, so the page went out but its
        // check failed.
        orvane_test::TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start("reply 220 Fake server ready\nexpect AUTH TLS\n"
                            "reply 500 Unknown command\nexpect USER " +
                                QString::fromStdString(server_.Username()) +
                                "\nreply 331 Password\nexpect-prefix PASS \nreply 230 In\n"
                                "expect TYPE I\nreply 200 Binary\nexpect CWD upload\n"
                                "reply 250 OK\nrefuse-epsv\nexpect PASV\npasv\n"
                                "expect-prefix STOR .ip.html.orvane-\nreply 150 Go ahead\n"
                                "accept\nrecv-data\nreply 226 Stored\n"
                                "expect-prefix RNFR .ip.html.orvane-\nreply 350 Ready\n"
                                "expect RNTO ip.html\nreply 250 Renamed\n"
                                "expect FEAT\nreply 500 Unknown command\n"
                                "expect PASV\npasv\nexpect RETR ip.html\n"
                                "reply 550 Gone\n"
                                "expect QUIT\nreply 221 Bye\nwait-close\n",
                            &error),
                 qPrintable(error));
        WriteSettings(peer.Port());
        QCOMPARE(Run("o"), 4);
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        QCOMPARE(Runs(), QList<QByteArray>{"failed|192.0.2.5|open|The page on the server "
                                           "could not be read back (Gone)"});
        QCOMPARE(notifications_.Received,
                 QStringList{"The open page went out, but the server does not serve it as sent / "
                             "The page on the server could not be read back (Gone)"});
    }

    // Notifications expire and are of normal urgency: a critical one would stay for ever.
    void notificationsExpire() {
        WriteSettings(orvane_test::FreeLoopbackPort());
        QCOMPARE(Run("o"), 1);
        QCOMPARE(notifications_.Calls.size(), 1);
        QCOMPARE(notifications_.Calls.at(0).urgency, 1);
        QVERIFY(notifications_.Calls.at(0).expireTimeout > 0);
        QCOMPARE(notifications_.Calls.at(0).replacesId, 0u);
    }

    // The watch through an outage: its child runs notify nobody themselves; the watch sends
    // one notification that each failed try replaces, then "published again" in its place,
    // and at a refused log-in that it has stopped.
    void theWatchNotifiesOncePerOutage() {
        QFile::remove(dir_.filePath("LastPublish.txt"));
        WriteFile("addresses.txt", "192.0.2.6\n");
        // IntervalSeconds=1 makes the watch try again every second; each try reads the file again,
        // so rewriting it changes the next try.
        const auto writeWatchSettings = [this](uint16_t port, const QString& password) {
            WriteFile("Orvane.INI",
                      QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n[FTP]\r\nPort=%3\r\n"
                                     "HostName=127.0.0.1\r\n[File]\r\nDirectory=upload\r\n"
                                     "RemoteFile=ip.html\r\n[Watch]\r\nIntervalSeconds=1\r\n")
                          .arg(QString::fromStdString(server_.Username()), password)
                          .arg(port)
                          .toUtf8());
        };
        const QString password = QString::fromStdString(server_.Password());
        writeWatchSettings(orvane_test::FreeLoopbackPort(), password); // nobody listens

        QProcess watch;
        watch.setProcessEnvironment(RunEnvironment(true));
        watch.start(ORVANE_EXECUTABLE, {"watch"});
        QVERIFY(watch.waitForStarted(10000));
        // Ends the watch process even when a check returns early.
        const auto stopWatch = qScopeGuard([&] {
            watch.kill();
            watch.waitForFinished(5000);
        });
        const auto callsReach = [this](qsizetype n) {
            return QTest::qWaitFor([&] { return notifications_.Calls.size() >= n; }, 30000);
        };
        // Three calls mean at least three failed tries of one outage before the server is made
        // reachable.
        QVERIFY(callsReach(3));
        writeWatchSettings(server_.Port(), password);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !notifications_.Calls.isEmpty() &&
                       notifications_.Calls.back().summary.contains("published again");
            },
            30000));
        // A snapshot of the outage: every call shares the first id and every later call replaces
        // it. All but the last say "not published", and the last says "published again".
        const QList<TFakeNotificationService::TCall> outage = notifications_.Calls;
        QCOMPARE(outage.at(0).replacesId, 0u);
        for (qsizetype i = 0; i < outage.size(); ++i) {
            QCOMPARE(outage.at(i).id, outage.at(0).id);
            QCOMPARE(outage.at(i).urgency, 1);
            if (i > 0)
                QCOMPARE(outage.at(i).replacesId, outage.at(0).id);
            if (i + 1 < outage.size())
                QCOMPARE(outage.at(i).summary, QStringLiteral("The open page was not published"));
        }
        QVERIFY2(notifications_.Received.back().startsWith(
                     "The open page is published again / 192.0.2.6 is published, after "),
                 qPrintable(notifications_.Received.back()));

        // With a wrong password the next try's log-in is refused, and the watch then exits with
        // status 77.
        writeWatchSettings(server_.Port(), "not-the-password");
        WriteFile("addresses.txt", "192.0.2.7\n");
        QVERIFY(QTest::qWaitFor([&] { return watch.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(watch.exitCode(), 77);
        // Exactly one notification follows the outage. Its replacesId is 0 because "published
        // again" already closed the earlier one.
        QCOMPARE(notifications_.Calls.size(), outage.size() + 1);
        QCOMPARE(
            notifications_.Calls.back().summary,
            QStringLiteral("The watch has stopped: check the user name and password in Settings"));
        QCOMPARE(notifications_.Calls.back().replacesId, 0u); // no outage was shown
        // Restores the address that the other tests expect in runs.txt.
        WriteFile("addresses.txt", "192.0.2.5\n");
    }

    // A boot-time script has no session bus: no notification is tried, the command runs.
    void withoutASessionBusNothingIsNotified() {
        WriteSettings(orvane_test::FreeLoopbackPort());
        // Without a bus the command still runs and writes its line, but the fake service receives
        // nothing.
        QCOMPARE(Run("o", false), 1);
        QCOMPARE(Runs().size(), 1);
        QVERIFY(Runs().at(0).startsWith("failed|192.0.2.5|open|"));
        QVERIFY(notifications_.Received.isEmpty());
    }
};

ORVANE_TEST(UnattendedAftermathTest)
#include "unattended_aftermath_test.moc"
