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
#include <QTemporaryDir>
#include <QVariantMap>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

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
    QStringList Received;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(appName);
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(expireTimeout);
        Received << summary + QStringLiteral(" / ") + body;
        return static_cast<uint>(Received.size());
    }
};

class UnattendedAftermathTest : public QObject {
    Q_OBJECT

    TRealFtpServer server_{TRealServerKind::PyFtpdlib};
    TFakeNotificationService notifications_;
    QTemporaryDir dir_;

    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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

    // Runs the program without a display, with the test's session bus unless `withBus` is
    // false, and keeps the event loop turning so that the fake service can answer.
    int Run(const QString& page, bool withBus = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (!withBus) {
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            environment.remove("XDG_RUNTIME_DIR");
        }
        environment.insert("ORVANE_DIR", dir_.path());
        environment.insert("HOME", dir_.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("home/config"));
        environment.insert("ORVANE_TEST_ADDRESSES", dir_.filePath("addresses.txt"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(ORVANE_EXECUTABLE, {page});
        if (!process.waitForStarted(10000))
            return -1;
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QList<QByteArray> Runs() const {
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
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &notifications_,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(NotificationService));
        WriteFile("record.sh", RecordingScript);
        QFile::setPermissions(dir_.filePath("record.sh"), QFile::ReadOwner | QFile::ExeOwner);
        WriteFile("open.html", "<p>open %I</p>\r\n");
        WriteFile("close.html", "<p>closed</p>\r\n");
        WriteFile("addresses.txt", "192.0.2.5\n");
    }
    void init() {
        notifications_.Received.clear();
        QFile::remove(dir_.filePath("runs.txt"));
    }

    void aPublishRunsTheCommandAndNotifiesNobody() {
        WriteSettings(server_.Port());
        QCOMPARE(Run("o"), 0);
        QCOMPARE(Runs(), QList<QByteArray>{"published|192.0.2.5|open|"});
        QVERIFY(notifications_.Received.isEmpty());
    }

    void aFailureRunsTheCommandAndNotifiesTheSession() {
        WriteSettings(orvane_test::FreeLoopbackPort()); // nobody listens
        QCOMPARE(Run("/c"), 1);
        QCOMPARE(Runs().size(), 1);
        const QList<QByteArray> fields = Runs().at(0).split('|');
        QCOMPARE(fields.mid(0, 3), (QList<QByteArray>{"failed", "192.0.2.5", "close"}));
        QVERIFY2(!fields.at(3).isEmpty(), Runs().at(0).constData());
        QCOMPARE(notifications_.Received.size(), 1);
        QCOMPARE(notifications_.Received.at(0),
                 QStringLiteral("The close page was not published / ") +
                     QString::fromUtf8(fields.at(3)));
        QVERIFY(ReadFile("LastPublish.txt").contains("Result=failed\n"));
    }

    // A page that went out but is served differently is a failure to the command (visitors
    // do not get it), and the session hears of it.
    void aPageNotServedAsSentNotifiesTheSession() {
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
                                "expect SIZE ip.html\nreply 550 Gone\n"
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

    // A boot-time script has no session bus: no notification is tried, the command runs.
    void withoutASessionBusNothingIsNotified() {
        WriteSettings(orvane_test::FreeLoopbackPort());
        QCOMPARE(Run("o", false), 1);
        QCOMPARE(Runs().size(), 1);
        QVERIFY(Runs().at(0).startsWith("failed|192.0.2.5|open|"));
        QVERIFY(notifications_.Received.isEmpty());
    }
};

ORVANE_TEST(UnattendedAftermathTest)
#include "unattended_aftermath_test.moc"
