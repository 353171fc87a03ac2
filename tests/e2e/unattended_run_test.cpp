// Unattended runs of the real program, as a connection-up or -down script starts it: no
// display, no session bus, settings and templates in a temporary application directory,
// and a real FTP server on 127.0.0.1 (or ::1).
#include "e2e/app_directory.h"
#include "framework/file_io.h"
#include "framework/folder_lock.h"
#include "settings/encrypted_file_store.h"
#include "support/fake_ftp_peer.h"
#include "support/ftp_test_servers.h"
#include "support/http_test_server.h"
#include "support/test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using orvane_test::TLoopback;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TSilentListener;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TLoopback)

namespace {

using orvane_test::LoadedFiles;
using orvane_test::TAppDirectory;
using orvane_test::TraceLoadedFiles;
using orvane_test::TRunResult;

const QByteArray OpenTemplate = "<p>open %I</p>\r\n<p>%D %T</p>\n<p>100%</p>";
const QByteArray CloseTemplate = "<p>closed</p>\r\n";

// The scripted peer's side of a publish to upload/ip.html by the user ftp (password
// secret), up to the read-back's RETR, as a server that knows neither EPSV nor FEAT
// (Encryption=None):
// the page under a temporary name, then renamed.
const QString ScriptedPublishUpToRetr =
    QStringLiteral("reply 220 Fake server ready\nexpect USER ftp\nreply 331 Password\n"
                   "expect PASS secret\nreply 230 Logged in\nexpect TYPE I\n"
                   "reply 200 Binary\nexpect CWD upload\nreply 250 OK\n"
                   "refuse-epsv\nexpect PASV\npasv\nexpect-prefix STOR .ip.html.orvane-\n"
                   "reply 150 Go ahead\naccept\nrecv-data\nreply 226 Stored\n"
                   "expect-prefix RNFR .ip.html.orvane-\nreply 350 Ready\n"
                   "expect RNTO ip.html\nreply 250 Renamed\n"
                   "expect FEAT\nreply 500 Unknown command\n"
                   "expect PASV\npasv\nexpect RETR ip.html\nreply 150 Sending\naccept\n");

// The environment of a display, or none when the name is empty.
QProcessEnvironment DisplayNamed(const QString& display) {
    QProcessEnvironment environment;
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    return environment;
}

void StartServer(TRealFtpServer& server) {
    QString error;
    QVERIFY2(server.Start(&error), qPrintable(error));
}

// A pyftpdlib server and an application directory whose settings and both templates
// publish to it.
struct TPublishingSetup {
    TRealFtpServer server{TRealServerKind::PyFtpdlib};
    TAppDirectory app;

    bool Prepare() {
        QString error;
        if (!server.Start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("close.html", CloseTemplate);
        return !QTest::currentTestFailed();
    }
};

} // namespace

class UnattendedRunTest : public QObject {
    Q_OBJECT
private slots:
    // The settings name the server by its address: 127.0.0.1, or ::1 for a server on IPv6.
    void publishesTheOpenAndTheClosePage_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<TLoopback>("loopback");
        QTest::newRow("pyftpdlib") << TRealServerKind::PyFtpdlib << TLoopback::Ipv4;
        QTest::newRow("vsftpd") << TRealServerKind::Vsftpd << TLoopback::Ipv4;
        QTest::newRow("pyftpdlib on ::1") << TRealServerKind::PyFtpdlib << TLoopback::Ipv6;
        QTest::newRow("vsftpd on ::1") << TRealServerKind::Vsftpd << TLoopback::Ipv6;
    }
    void publishesTheOpenAndTheClosePage() {
        QFETCH(TRealServerKind, kind);
        QFETCH(TLoopback, loopback);
        TRealFtpServer server(kind, {}, loopback);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("close.html", CloseTemplate);

        const TRunResult open = app.Run({"o"});
        QVERIFY(open.finished);
        QCOMPARE(open.exitCode, 0);
        const QByteArray page = app.ReadFile("ip.html");
        QVERIFY(page.startsWith("<p>open ")); // the address list may be empty: "???" or an address
        // One line says what went where, for the log of the script that started the run.
        const QString host = QString::fromStdString(server.Host());
        const QString destination = QStringLiteral("ftp://%1:%2/upload/ip.html")
                                        .arg(host.contains(':') ? "[" + host + "]" : host)
                                        .arg(server.Port());
        const QString address = QString::fromUtf8(page.mid(8, page.indexOf("</p>") - 8));
        QCOMPARE(open.standardError,
                 "orvane: published the open page (" + address + ") to " + destination + "\n");
        QVERIFY(page.endsWith("<p>100</p>\r\n"));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")), page);
        // The close of the window saved the open template: line ends made CR LF, nothing else.
        QCOMPARE(app.ReadFile("open.html"),
                 QByteArray("<p>open %I</p>\r\n<p>%D %T</p>\r\n<p>100%</p>"));

        // Templates that hold the bytes a save would write are left as they are (no flush).
        const auto inodeOf = [&app](const char* name) {
            struct stat info {};
            ::stat(app.FilePath(name).toLocal8Bit().constData(), &info);
            return info.st_ino;
        };
        const ino_t openInode = inodeOf("open.html");
        const ino_t closeInode = inodeOf("close.html");
        const TRunResult close = app.Run({"/C"});
        QVERIFY(close.finished);
        QVERIFY2(close.standardError.startsWith("orvane: published the close page (") &&
                     close.standardError.endsWith(") to " + destination + "\n") &&
                     close.standardError.count('\n') == 1,
                 qPrintable(close.standardError));
        QCOMPARE(close.exitCode, 0);
        QCOMPARE(inodeOf("open.html"), openInode);
        QCOMPARE(inodeOf("close.html"), closeInode);
        QCOMPARE(app.ReadFile("ip.html"), QByteArray("<p>closed</p>\r\n"));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")),
                 QByteArray("<p>closed</p>\r\n"));
        QCOMPARE(app.ReadFile("close.html"), CloseTemplate);
        QCOMPARE(app.ReadFile("open.html"),
                 QByteArray("<p>open %I</p>\r\n<p>%D %T</p>\r\n<p>100%</p>"));
    }

    void failuresGoToStandardErrorWithANonZeroStatus_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QStringList>("expectedError");
        QTest::addColumn<int>("exitStatus");
        // A refused log-in has a status of its own (77): retrying it only locks the account.
        QTest::newRow("wrong password") << "127.0.0.1" << true << false << "upload"
                                        << QStringList{"Authentication failed."} << 77;
        QTest::newRow("missing directory") << "127.0.0.1" << false << false << "no-such-folder"
                                           << QStringList{"No such file or directory."} << 1;
        QTest::newRow("unreachable port")
            << "127.0.0.1" << false << true << "upload"
            << QStringList{"orvane: Error creating socket (connecting to 127.0.0.1 port ",
                           ": Connection refused)\n"}
            << 1;
        QTest::newRow("unresolvable host")
            << "orvane-test.invalid" << false << false << "upload"
            << QStringList{"orvane: Couldn't resolve hostname orvane-test.invalid."} << 1;
    }
    void failuresGoToStandardErrorWithANonZeroStatus() {
        QFETCH(QString, host);
        QFETCH(bool, wrongPassword);
        QFETCH(bool, closedPort);
        QFETCH(QString, directory);
        QFETCH(QStringList, expectedError);
        QFETCH(int, exitStatus);
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        const uint16_t port = closedPort ? orvane_test::FreeLoopbackPort() : server.Port();
        TAppDirectory app;
        app.WriteSettings(host, port, server.Username(),
                          wrongPassword ? std::string("not-the-password") : server.Password(),
                          directory, "ip.html");
        app.WriteFile("open.html", OpenTemplate);

        const TRunResult run = app.Run({"open"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitStatus);
        for (const QString& part : expectedError)
            QVERIFY2(run.standardError.contains(part), qPrintable(run.standardError));
        QVERIFY(!server.FileExists("upload/ip.html"));
    }

    // A peer that takes the connection and closes it without a word: the error says so
    // instead of ending after "orvane: ".
    // Escape sequences in a server's reply reach neither the terminal nor the record raw.
    void controlCharactersOfARefusalAreShownEscaped() {
        orvane_test::TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start("reply 220 Fake server ready\nexpect USER ftp\n"
                            "raw '530 \\x1b]0;owned\\x07\\x1b[2Jdenied\\r\\n'\nwait-close\n",
                            &error),
                 qPrintable(error));
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", peer.Port(), "ftp", "secret", "upload", "ip.html");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 77);
        QVERIFY2(run.standardError.contains("\\x1B]0;owned\\x07\\x1B[2Jdenied"),
                 qPrintable(run.standardError));
        QVERIFY(!run.standardError.contains(QChar(0x1b)));
        const QByteArray record = app.ReadFile("LastPublish.txt");
        QVERIFY2(record.contains("\\x1B]0;owned\\x07\\x1B[2Jdenied") && !record.contains('\x1b'),
                 record.constData());
        peer.Finish(&error);
    }

    void serverThatClosesTheConnectionIsNamedAsTheReason() {
        TSilentListener listener;
        QVERIFY(listener.Port() != 0);
        std::thread closer([&] { listener.AcceptAndClose(20000); });
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", listener.Port(), "user", "password", "upload", "ip.html");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"});
        closer.join();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            run.standardError,
            QStringLiteral("orvane: The server closed the connection (before its greeting)\n"));
    }

    void emptyRemoteFileNameSendsNothingAndSucceeds() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server, "");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.standardError,
                 QStringLiteral("orvane: nothing was sent (the remote file name is empty)\n"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(app.FilePath("ip.html")));
        QCOMPARE(QDir(QString::fromStdString(server.Root() + "/upload")).entryList(QDir::Files),
                 QStringList{});
    }

    // A first start has no templates yet; that is no error.
    void firstStartWithoutTemplatePublishesTheBuiltInOne() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(orvane_test::WithoutPublishedLine(run.standardError), QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(
            QByteArray::fromStdString(server.FileBytes("upload/ip.html")).contains("telnet://"));
        QVERIFY(app.ReadFile("open.html").contains("telnet://%I/"));
    }

    // A template that exists but cannot be loaded publishes nothing, fails the run, and is
    // not written over by the close.
    void unloadableTemplatePublishesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the editor's limit (1 GiB)") << "huge";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("unreadable (mode 0200)") << "unreadable";
    }
    void unloadableTemplatePublishesNothing() {
        QFETCH(QString, kind);
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        const QByteArray path = app.FilePath("open.html").toLocal8Bit();
        if (kind == "fifo") {
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        } else {
            app.WriteFile("open.html", "<p>mine %I</p>");
            if (kind == "huge")
                QVERIFY(::truncate(path.constData(), 1024L * 1024 * 1024) == 0);
            else if (::geteuid() == 0)
                QSKIP("root reads a file of mode 0200");
            else
                QVERIFY(::chmod(path.constData(), 0200) == 0);
        }
        struct stat before {};
        QVERIFY(::lstat(path.constData(), &before) == 0);

        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(app.FilePath("open.html")) &&
                     run.standardError.contains("nothing was published"),
                 qPrintable(run.standardError));
        QVERIFY(!server.FileExists("upload/ip.html"));
        struct stat after {};
        QVERIFY(::lstat(path.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
    }

    // On a full disk the page went out and only the template's save failed: the status and
    // the message say both. (A file size limit stands in for the full disk: the page, whose
    // "%%" give one "%", fits; the template does not.)
    void publishedPageWhoseTemplateSaveFailsEndsWithStatusThree() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        const QByteArray percents(8000, '%');
        app.WriteFile("open.html", "<p>" + percents + "</p>\n"); // the LF becomes CR LF
        const TRunResult run = app.Run({"o"}, 60000, {}, 6000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.standardError.contains(app.FilePath("open.html")) &&
                     run.standardError.contains("The page was published"),
                 qPrintable(run.standardError));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")),
                 "<p>" + QByteArray(4000, '%') + "</p>\r\n");
        QCOMPARE(app.ReadFile("open.html"), "<p>" + percents + "</p>\n");
    }

    // A page that went out through the scripted peer, and what then went wrong:
    // - the server takes the page but serves something else: no visitor sees it; status 4,
    //   the record says both that the page went out and that the check failed;
    // - the page is read back as sent, then the server hangs up instead of answering QUIT:
    //   published, but what followed failed; status 3, not 0.
    void scriptedPublishEndsWithItsStatus_data() {
        QTest::addColumn<QString>("afterRetr"); // the peer's script once RETR is answered
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("served differently")
            << "send-text '<p>old</p>'\nclose-data\nreply 226 Sent\n"
               "expect QUIT\nreply 221 Bye\nwait-close\n"
            << 4
            << "The page on the server differs from ip.html (13 bytes published, 10 bytes read "
               "back)";
        QTest::newRow("log-out fails")
            << "send-text '<p>open</p>\\r\\n'\nclose-data\nreply 226 Sent\n"
               "expect QUIT\nclose\n"
            << 3 << "The server closed the connection (no reply to QUIT)";
    }
    void scriptedPublishEndsWithItsStatus() {
        QFETCH(QString, afterRetr);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        orvane_test::TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(ScriptedPublishUpToRetr + afterRetr, &error), qPrintable(error));
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", peer.Port(), "ftp", "secret", "upload", "ip.html");
        app.WriteFile("open.html", "<p>open</p>");
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains(message), qPrintable(run.standardError));
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        const QByteArray record = app.ReadFile("LastPublish.txt");
        QVERIFY2(record.contains("Result=published\n"), record.constData());
        QCOMPARE(record.contains("Check=failed\n"), exitCode == 4);
        if (exitCode == 4)
            QVERIFY2(record.contains("Message=" + message.toUtf8()), record.constData());
    }

    // Encryption=IfOffered against a server that refuses AUTH TLS: the refusal goes into the
    // record with its server, and runs within the day leave AUTH TLS out (a round trip
    // less); a day later it is asked again.
    void aRefusedTlsOfferIsLeftOutForADay_data() {
        QTest::addColumn<int>("refusedHoursAgo"); // -1: no record
        QTest::addColumn<bool>("asked");
        QTest::newRow("no record") << -1 << true;
        QTest::newRow("refused an hour ago") << 1 << false;
        QTest::newRow("refused a day ago") << 25 << true;
    }
    void aRefusedTlsOfferIsLeftOutForADay() {
        QFETCH(int, refusedHoursAgo);
        QFETCH(bool, asked);
        QString script = ScriptedPublishUpToRetr +
                         "send-text '<p>open</p>\\r\\n'\nclose-data\nreply 226 Sent\n"
                         "expect QUIT\nreply 221 Bye\nwait-close\n";
        if (asked)
            script.replace("reply 220 Fake server ready\n",
                           "reply 220 Fake server ready\nexpect AUTH TLS\n"
                           "reply 500 Unknown command\n");
        orvane_test::TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(script, &error), qPrintable(error));
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", peer.Port(), "ftp", "secret", "upload", "ip.html");
        app.WriteFile(
            "Orvane.INI",
            app.ReadFile("Orvane.INI").replace("Encryption=None", "Encryption=IfOffered"));
        app.WriteFile("open.html", "<p>open</p>");
        const QByteArray server = "127.0.0.1:" + QByteArray::number(peer.Port());
        const QDateTime refusedAt =
            QDateTime::currentDateTimeUtc().addSecs(-3600 * refusedHoursAgo).toOffsetFromUtc(0);
        const QByteArray refusedAtText = refusedAt.toString(Qt::ISODate).toUtf8();
        if (refusedHoursAgo >= 0)
            app.WriteFile("LastPublish.txt", "Time=" + refusedAtText +
                                                 "\nResult=published\nTlsRefusedBy=" + server +
                                                 "\nTlsRefusedAt=" + refusedAtText + "\n");
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(),
                 qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));
        QCOMPARE(peer.Commands.contains("AUTH TLS"), asked);
        // In clear text either way, and said so.
        QVERIFY2(run.standardError.contains("went in clear text"), qPrintable(run.standardError));
        const QByteArray record = app.ReadFile("LastPublish.txt");
        QVERIFY2(record.contains("TlsRefusedBy=" + server + "\n"), record.constData());
        // A run that asked has a refusal of its own; one that did not keeps the old one.
        QCOMPARE(record.contains("TlsRefusedAt=" + refusedAtText + "\n"), !asked);
    }

    // A server that refuses EPSV: the refusal goes into the record with its server, and runs
    // within the day send PASV directly (a round trip less per data connection); a day
    // later EPSV is asked again. What FEAT told (no hash command) is kept the same way, so
    // the run after the first asks neither.
    void aRefusedEpsvIsLeftOutForADay_data() {
        QTest::addColumn<int>("refusedHoursAgo"); // -1: no record
        QTest::addColumn<bool>("asked");
        QTest::newRow("no record, then a second run") << -1 << true;
        QTest::newRow("refused an hour ago") << 1 << false;
        QTest::newRow("refused a day ago") << 25 << true;
    }
    void aRefusedEpsvIsLeftOutForADay() {
        QFETCH(int, refusedHoursAgo);
        QFETCH(bool, asked);
        const QString ending = "send-text '<p>open</p>\\r\\n'\nclose-data\nreply 226 Sent\n"
                               "expect QUIT\nreply 221 Bye\nwait-close\n";
        QString remembered = ScriptedPublishUpToRetr + ending;
        remembered.remove("refuse-epsv\n");
        TAppDirectory app;
        const QDateTime refusedAt =
            QDateTime::currentDateTimeUtc().addSecs(-3600 * refusedHoursAgo).toOffsetFromUtc(0);
        const QByteArray refusedAtText = refusedAt.toString(Qt::ISODate).toUtf8();
        QByteArray firstServer;
        for (int round = 0; round < (refusedHoursAgo < 0 ? 2 : 1); ++round) {
            const bool asks = asked && round == 0;
            orvane_test::TFakeFtpPeer peer;
            QString error;
            QString script = asks ? ScriptedPublishUpToRetr + ending : remembered;
            if (round == 1)
                script.remove("expect FEAT\nreply 500 Unknown command\n");
            QVERIFY2(peer.Start(script, &error), qPrintable(error));
            const QByteArray server = "127.0.0.1:" + QByteArray::number(peer.Port());
            app.WriteSettings("127.0.0.1", peer.Port(), "ftp", "secret", "upload", "ip.html");
            app.WriteFile("open.html", "<p>open</p>");
            if (refusedHoursAgo >= 0)
                app.WriteFile("LastPublish.txt", "Time=" + refusedAtText +
                                                     "\nResult=published\nEpsvRefusedBy=" + server +
                                                     "\nEpsvRefusedAt=" + refusedAtText + "\n");
            else if (round == 1) // the second peer stands in for the first one's server
                app.WriteFile("LastPublish.txt",
                              app.ReadFile("LastPublish.txt").replace(firstServer, server));
            firstServer = server;
            const TRunResult run = app.Run({"o"});
            QVERIFY(run.finished);
            QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
            QVERIFY2(peer.Finish(&error), qPrintable(error));
            QVERIFY2(peer.Errors.isEmpty(),
                     qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));
            QCOMPARE(peer.Commands.contains("EPSV"), asks);
            QCOMPARE(peer.Commands.contains("FEAT"), refusedHoursAgo != -1 || round == 0);
            const QByteArray record = app.ReadFile("LastPublish.txt");
            QVERIFY2(record.contains("EpsvRefusedBy=" + server + "\n"), record.constData());
            // A run that asked has a refusal of its own; one that did not keeps the old one.
            if (refusedHoursAgo >= 0)
                QCOMPARE(record.contains("EpsvRefusedAt=" + refusedAtText + "\n"), !asks);
            QVERIFY2(record.contains("HashServer=" + server +
                                     "\nHashProtocol=ftp\n"
                                     "HashCommand=none\n"),
                     record.constData());
        }
    }

    // ProFTPD with mod_digest tells the page's SHA-256: the first run asks FEAT and keeps
    // the answer in the record; the next run (a second later) uses it without asking, so
    // the answer keeps its time; both pages are verified.
    void aServersHashCommandIsKeptInTheRecord() {
        TRealFtpServer server(TRealServerKind::Proftpd);
        server.EnableHashCommands(TRealFtpServer::THashDefault::Sha256);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", "<p>open %I</p>");
        const QByteArray memory = "HashServer=127.0.0.1:" + QByteArray::number(server.Port()) +
                                  "\nHashProtocol=ftp\nHashCommand=HASH\nHashAskedAt=";
        QByteArray firstTime;
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const TRunResult run = app.Run({"o"});
            QVERIFY(run.finished);
            QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
            const QByteArray record = app.ReadFile("LastPublish.txt");
            const qsizetype at = record.indexOf(memory);
            QVERIFY2(at >= 0, record.constData());
            const QByteArray asked = record.mid(at + memory.size()).split('\n').first();
            const QDateTime time = QDateTime::fromString(
                QString::fromUtf8(record.mid(5).split('\n').first()), Qt::ISODate); // "Time=..."
            if (round == 0) {
                firstTime = asked;
            } else {
                QCOMPARE(asked, firstTime);
                QVERIFY(QDateTime::fromString(QString::fromUtf8(asked), Qt::ISODate) < time);
            }
        }
    }

    // The public check's fetch lives in a module that only a run with a PublicUrl loads,
    // with Qt Network under it: the program without a display finds it in
    // ../libexec/orvane/, the window program in its own folder. What the web server serves
    // decides the status. (A run without a PublicUrl loads neither: see
    // headlessRunLoadsOnlyWhatItNeeds.)
    void publicCheckLoadsItsModuleOnlyWhenAsked_data() {
        QTest::addColumn<QStringList>("http"); // the web server's arguments
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        const QStringList serveRoot{"--serve", "ROOT"};
        QTest::newRow("served as published") << serveRoot << false << 0;
        QTest::newRow("a stale page")
            << QStringList{"--body", "<p>open 127.0.0.9</p>"} << false << 4;
        QTest::newRow("window program, served as published") << serveRoot << true << 0;
    }
    void publicCheckLoadsItsModuleOnlyWhenAsked() {
        QFETCH(QStringList, http);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        orvane_test::THttpTestServer web;
        http.replaceInStrings("ROOT", QString::fromStdString(server.Root()));
        QString error;
        QVERIFY2(web.Start(http, &error), qPrintable(error));
        TAppDirectory app;
        app.WriteSettings(QString::fromStdString(server.Host()), server.Port(), server.Username(),
                          server.Password(), "upload", "ip.html",
                          "PublicUrl=" + web.Url("/upload/ip.html") + "\r\n");
        app.WriteFile("open.html", OpenTemplate);
        QTemporaryDir trace;
        QProcessEnvironment extra = TraceLoadedFiles(trace);
        if (display) {
            extra.insert("DISPLAY", ":orvane-test");
            extra.insert("QT_QPA_PLATFORM", "offscreen");
        }
        const TRunResult run = app.Run({"o"}, 60000, extra);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.standardError));
        const QByteArray loaded = LoadedFiles(trace);
        QVERIFY(loaded.contains("libexec/orvane/orvane-page-fetch.so"));
        QVERIFY(loaded.contains("libQt6Network.so"));
        if (exitCode == 4)
            QVERIFY2(run.standardError.contains("does not show the published address"),
                     qPrintable(run.standardError));
    }

    // A copy of the program without its helper modules beside it: the page goes out, the
    // check cannot run, and the run says where the module was looked for; status 3, since
    // nothing was found wrong with the page.
    void publicCheckWithoutItsModuleEndsWithStatusThree() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        QTemporaryDir lone;
        QVERIFY(QDir(lone.path()).mkdir("bin"));
        const QString program = lone.filePath("bin/orvane");
        QVERIFY(QFile::copy(ORVANE_EXECUTABLE, program));
        TAppDirectory app;
        app.UseProgram(program);
        app.WriteSettings(QString::fromStdString(server.Host()), server.Port(), server.Username(),
                          server.Password(), "upload", "ip.html",
                          "PublicUrl=http://127.0.0.1:9/upload/ip.html\r\n");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 3, qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains("The public page check cannot run: " +
                                            lone.filePath("bin/../libexec/orvane/"
                                                          "orvane-page-fetch.so")),
                 qPrintable(run.standardError));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")),
                 app.ReadFile("ip.html"));
    }

    // The first start writes the close page's built-in template, which a close run then
    // publishes: the host is not reachable since the run's date and time (in English, the
    // tests' language).
    void closeRunAtTheFirstStartPublishesTheBuiltinClosePage() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"c"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
        QVERIFY(app.ReadFile("close.html").contains("%D %T"));
        const QString page = QString::fromStdString(server.FileBytes("upload/ip.html"));
        QVERIFY2(page.contains(QStringLiteral("The host cannot be reached since")),
                 qPrintable(page));
        QVERIFY2(!page.contains("%D") && !page.contains("%T"), qPrintable(page));
    }

    // A close page that is missing and cannot be written (a folder the user may not write)
    // is never stood in for: nothing is published.
    void closeRunWithoutCloseTemplateTransfersNothing() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", "<p>open %I</p>\r\n"); // saved back as it is: no write
        app.UseLauncher(
            {qEnvironmentVariable("ORVANE_SOURCE_DIR") + "/tests/support/run-unprivileged.sh"});
        QVERIFY(::chmod(app.Path().toLocal8Bit().constData(), 0555) == 0);
        const TRunResult run = app.Run({"c"});
        QVERIFY(::chmod(app.Path().toLocal8Bit().constData(), 0700) == 0);
        QVERIFY(run.finished);
        QVERIFY2(run.standardError.contains(app.FilePath("close.html")),
                 qPrintable(run.standardError));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!server.FileExists("upload/ip.html"));
        QVERIFY(!QFileInfo::exists(app.FilePath("close.html")));
    }

    // With no address for %I the page would show "???": the run refuses it, fails and
    // sends nothing.
    void pageWithoutAnAddressIsNotPublished() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("addresses.txt", ""); // the machine has no address
        QProcessEnvironment extra;
        extra.insert("ORVANE_TEST_ADDRESSES", app.FilePath("addresses.txt"));
        const TRunResult run = app.Run({"o"}, 60000, extra);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains("choose one in the address list"),
                 qPrintable(run.standardError));
        QVERIFY(!server.FileExists("upload/ip.html"));
        QVERIFY(app.ReadFile("LastPublish.txt").contains("Result=failed\n"));
    }

    // A password store that cannot give the password back stops the run before anything is
    // sent: no log-in with an empty password.
    void brokenPasswordStoreSendsNothing_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a flipped byte") << "flip";
        QTest::newRow("a wrong key") << "key";
        QTest::newRow("the entry is a link") << "link";
    }
    void brokenPasswordStoreSendsNothing() {
        QFETCH(QString, damage);
        TSilentListener listener;
        QVERIFY(listener.Port() != 0);
        TAppDirectory app;
        app.WriteFile("Orvane.INI",
                      QStringLiteral("[User]\r\nName=user\r\n[FTP]\r\nPort=%1\r\n"
                                     "HostName=127.0.0.1\r\n[Unattended]\r\nDeadlineSeconds=5\r\n")
                          .arg(listener.Port())
                          .toUtf8());
        app.WriteFile("open.html", OpenTemplate);
        TEncryptedFileStore store(app.PasswordStoreFolder());
        store.Write(app.SettingsPath(), "the-password");
        const std::string entry = store.EntryFilePath(app.SettingsPath());
        if (damage == "flip") {
            std::string bytes = ReadWholeFile(entry);
            bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
            WriteFileAtomically(entry, bytes);
        } else if (damage == "key") {
            WriteFileAtomically(store.KeyFilePath(), std::string(32, '\x5A'));
        } else {
            QVERIFY(::rename(entry.c_str(), (entry + ".real").c_str()) == 0);
            QVERIFY(::symlink((entry + ".real").c_str(), entry.c_str()) == 0);
        }

        const TRunResult run = app.Run({"o"}, 30000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(QString::fromStdString(entry)) &&
                     run.standardError.contains("nothing was sent"),
                 qPrintable(run.standardError));
        QVERIFY(!listener.ConnectionWaiting());
    }

    // A connection script that runs as root: in a user's folder, the run becomes that user
    // before it reads anything, so its AfterPublish command (also after a failure) runs with
    // the user's uid, gid and groups and without root's SSH agent, every file it writes is the
    // user's, and a link planted in the folder leads nowhere the user could not go. In root's
    // own folder it stays root.
    void rootRunTakesTheFolderOwnersIdentity_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("usersFolder");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("user's folder") << "" << true << 0;
        QTest::newRow("user's folder, open.html links to a root-only file")
            << "open.html" << true << 1;
        QTest::newRow("user's folder, ip.html links to a root file") << "ip.html" << true << 1;
        QTest::newRow("root's folder") << "" << false << 0;
    }
    void rootRunTakesTheFolderOwnersIdentity() {
        if (::geteuid() != 0)
            QSKIP("needs root, as connection scripts often run");
        QFETCH(QString, planted);
        QFETCH(bool, usersFolder);
        QFETCH(int, exitCode);
        constexpr uid_t nobody = 65534;
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        const QString hook = app.FilePath("hook.sh");
        app.WriteSettings(QString::fromStdString(server.Host()), server.Port(), server.Username(),
                          server.Password(), "upload", "ip.html",
                          "[Unattended]\r\nAfterPublish=" + hook + "\r\n");
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("hook.sh", "#!/bin/sh\nid -u > \"$0.out\"; id -g >> \"$0.out\"; "
                                 "id -G >> \"$0.out\"; echo \"$HOME\" >> \"$0.out\"; "
                                 "echo \"${SSH_AUTH_SOCK-none}\" >> \"$0.out\"\n");
        QVERIFY(::chmod(hook.toLocal8Bit().constData(), 0755) == 0);
        QTemporaryDir rootOnly;
        const std::string rootFile = rootOnly.filePath("secret").toStdString();
        WriteFileAtomically(rootFile, "root only %I");
        QVERIFY(::chmod(rootFile.c_str(), 0600) == 0);
        if (!planted.isEmpty()) {
            const QByteArray link = app.FilePath(planted).toLocal8Bit();
            ::unlink(link.constData());
            QVERIFY(::symlink(rootFile.c_str(), link.constData()) == 0);
        }
        const QDir folder(app.Path());
        if (usersFolder) {
            for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotDot))
                QVERIFY(::lchown(folder.filePath(name).toLocal8Bit().constData(), nobody, nobody) ==
                        0);
        }

        QProcessEnvironment rootsAgent;
        rootsAgent.insert("SSH_AUTH_SOCK", "/tmp/ssh-root/agent.1");
        const TRunResult run = app.Run({"o"}, 60000, rootsAgent);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        const QStringList identity = QString::fromUtf8(app.ReadFile("hook.sh.out")).split('\n');
        QVERIFY2(identity.size() >= 5, qPrintable(run.standardError));
        const QString expected = usersFolder ? "65534" : "0";
        QCOMPARE(identity.mid(0, 3), (QStringList{expected, expected, expected}));
        if (usersFolder)
            QCOMPARE(identity[3], QString("/nonexistent")); // nobody's home, not root's
        QCOMPARE(identity[4], usersFolder ? QString("none") : QString("/tmp/ssh-root/agent.1"));
        QCOMPARE(ReadWholeFile(rootFile), std::string("root only %I"));
        struct stat info {};
        QVERIFY(::stat(rootFile.c_str(), &info) == 0 && info.st_uid == 0);
        if (exitCode != 0) {
            QVERIFY2(run.standardError.contains(planted + " is a symbolic link to a file out of "
                                                          "this run's reach (Permission denied)"),
                     qPrintable(run.standardError));
            QVERIFY(!server.FileExists("upload/ip.html"));
            return;
        }
        QVERIFY(server.FileExists("upload/ip.html"));
        const uid_t owner = usersFolder ? nobody : 0;
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QVERIFY(::lstat(folder.filePath(name).toLocal8Bit().constData(), &info) == 0);
            QVERIFY2(info.st_uid == owner && info.st_gid == owner, qPrintable(name));
        }
        QStringList files = folder.entryList(QDir::Files);
        files.sort();
        QCOMPARE(files, (QStringList{"LastPublish.txt", "Orvane.INI", "close.html", "hook.sh",
                                     "hook.sh.out", "ip.html", "open.html"}));
    }

    // A run may hold the password: it leaves no core file. (Its AfterPublish command,
    // which inherits the limit, tells it.)
    void runsDumpNoCore() {
        rlimit own{};
        QVERIFY(::getrlimit(RLIMIT_CORE, &own) == 0);
        if (own.rlim_max == 0)
            QSKIP("core dumps are off for this whole test already");
        const rlimit raised{own.rlim_max, own.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_CORE, &raised) == 0);
        TAppDirectory app;
        const QString hook = app.FilePath("hook.sh");
        app.WriteSettings("127.0.0.1", orvane_test::FreeLoopbackPort(), "user", "password",
                          "upload", "ip.html", "[Unattended]\r\nAfterPublish=" + hook + "\r\n");
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("hook.sh", "#!/bin/sh\nulimit -c > \"$0.out\"\n");
        QVERIFY(::chmod(hook.toLocal8Bit().constData(), 0700) == 0);
        const TRunResult run = app.Run({"o"});
        ::setrlimit(RLIMIT_CORE, &own);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1); // nobody listens
        QCOMPARE(app.ReadFile("hook.sh.out"), QByteArray("0\n"));
    }

    // Another publish from the folder (a window's, the watch's child) holds the publishing
    // lock: the run waits for it within its deadline, and publishes once it is free.
    void runWaitsForAnotherPublishWithinItsDeadline_data() {
        QTest::addColumn<int>("releaseAfterMs"); // -1: never
        QTest::addColumn<int>("exitCode");
        QTest::newRow("released after a second") << 1000 << 0;
        QTest::newRow("held past the deadline") << -1 << 124;
    }
    void runWaitsForAnotherPublishWithinItsDeadline() {
        QFETCH(int, releaseAfterMs);
        QFETCH(int, exitCode);
        TPublishingSetup setup;
        QVERIFY(setup.Prepare());
        setup.app.WriteFile("Orvane.INI", setup.app.ReadFile("Orvane.INI") +
                                              "[Unattended]\r\nDeadlineSeconds=3\r\n");
        std::optional<TFolderLock> other = TFolderLock::Take(
            setup.app.FilePath(".orvane-publish.lock").toStdString(), std::chrono::milliseconds(0));
        QVERIFY(other && other->Held());
        std::thread release;
        if (releaseAfterMs >= 0)
            release = std::thread([&other, releaseAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
                other.reset();
            });
        QElapsedTimer took;
        took.start();
        const TRunResult run = setup.app.Run({"o"}, 30000);
        if (release.joinable())
            release.join();
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.standardError));
        QCOMPARE(setup.server.FileExists("upload/ip.html"), exitCode == 0);
        QVERIFY(took.elapsed() >= (exitCode == 0 ? releaseAfterMs : 3000));
    }

    void silentServerEndsAtTheDeadline() {
        TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", silent.Port(), "user", "password", "upload", "ip.html",
                          "[Unattended]\r\nDeadlineSeconds=2\r\n");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"}, 30000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 124);
        QVERIFY2(run.standardError.contains("did not finish within 2 seconds"),
                 qPrintable(run.standardError));
    }

    // The FTP time limit ends the run before the deadline, with the step that timed out.
    void silentServerEndsAtTheFtpTimeLimit() {
        TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        TAppDirectory app;
        app.WriteSettings("127.0.0.1", silent.Port(), "user", "password", "upload", "ip.html",
                          "[Unattended]\r\nDeadlineSeconds=60\r\n");
        app.WriteFile(
            "Orvane.INI",
            app.ReadFile("Orvane.INI").replace("[FTP]\r\n", "[FTP]\r\nTimeoutSeconds=1\r\n"));
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"}, 30000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.standardError.contains("Waiting for the server's greeting timed out after 1 s"),
            qPrintable(run.standardError));
    }

    // A run without a display is a Qt Core program: it loads no widget, font or window
    // system library, libsecret only when a session bus could answer, and no TLS library
    // when no TLS is spoken (also when a server refuses the TLS that IfOffered asks for).
    void headlessRunLoadsOnlyWhatItNeeds_data() {
        QTest::addColumn<bool>("sessionBus");
        QTest::addColumn<QString>("encryption");
        QTest::newRow("no session bus") << false << "None";
        QTest::newRow("session bus address") << true << "None";
        QTest::newRow("TLS offered, refused") << false << "IfOffered";
    }
    void headlessRunLoadsOnlyWhatItNeeds() {
        QFETCH(bool, sessionBus);
        QFETCH(QString, encryption);
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        if (encryption != "None") {
            QByteArray settings = app.ReadFile("Orvane.INI");
            settings.replace("Encryption=None", "Encryption=" + encryption.toUtf8());
            app.WriteFile("Orvane.INI", settings);
        }
        app.WriteFile("open.html", OpenTemplate);
        QTemporaryDir trace;
        QProcessEnvironment extra = TraceLoadedFiles(trace);
        if (sessionBus) // leads nowhere: the store's lookup fails and the INI key is used
            extra.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + trace.filePath("no-bus"));
        const TRunResult run = app.Run({"o"}, 60000, extra);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QByteArray loaded = LoadedFiles(trace);
        QVERIFY(loaded.contains("libQt6Core.so"));
        for (const char* library : {"libQt6Gui.so", "libQt6Widgets.so", "libfontconfig.so",
                                    "libfreetype.so", "libxcb.so", "libGL", "libQt6Network.so",
                                    "libQt6DBus.so", "orvane-tls.so", "libssl.so", "libcrypto.so"})
            QVERIFY2(!loaded.contains(library), library);
        QCOMPARE(loaded.contains("libsecret-1.so"), sessionBus);
    }

    // A run reads Orvane.INI once, whatever number of keys its steps ask for: the first run
    // once more, when moving the clear-text password into the store rewrites the file.
    void aRunReadsItsSettingsOnce() {
        TPublishingSetup setup;
        QVERIFY(setup.Prepare());
        QTemporaryDir trace;
        const QString log = trace.filePath("openat");
        setup.app.UseLauncher({"strace", "-f", "-qq", "-e", "trace=openat", "-o", log});
        const auto settingsReads = [&] {
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return -1;
            const QList<QByteArray> lines = file.readAll().split('\n');
            return static_cast<int>(
                std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
                    return line.contains("Orvane.INI\"") && line.contains("O_RDONLY");
                }));
        };
        QProcessEnvironment traced; // LeakSanitizer cannot stop a process that strace traces
        traced.insert("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
        for (const int expected : {2, 1}) {
            const TRunResult run = setup.app.Run({"o"}, 60000, traced);
            QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.standardError));
            QCOMPARE(settingsReads(), expected);
        }
        QVERIFY(!setup.app.ReadFile("Orvane.INI").contains("Password="));
    }

    // With a display the program hands the run to the window program, which publishes and
    // closes its window (here on the offscreen platform).
    void withDisplayTheWindowProgramPublishes() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        QProcessEnvironment display;
        display.insert("DISPLAY", ":orvane-test");
        display.insert("QT_QPA_PLATFORM", "offscreen");
        const TRunResult run = app.Run({"o"}, 60000, display);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // No XDG_RUNTIME_DIR here: Qt's warning about it stays off stderr.
        QCOMPARE(run.standardError, QString());
        QVERIFY(
            QByteArray::fromStdString(server.FileBytes("upload/ip.html")).startsWith("<p>open "));
        QCOMPARE(app.ReadFile("ip.html"),
                 QByteArray::fromStdString(server.FileBytes("upload/ip.html")));
    }

    // --help and --version answer on stdout and publish nothing, also where the O/C rule
    // would start a run ("--version" contains an O), and also with a display, which they
    // never open: the display named here does not exist.
    void optionsAnswerWithoutPublishing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expectedStart");
        const QString version = QStringLiteral("orvane " ORVANE_VERSION "\n");
        QTest::newRow("--version") << QStringList{"--version"} << QString() << version;
        QTest::newRow("-V") << QStringList{"-V"} << QString() << version;
        QTest::newRow("--help") << QStringList{"--help"} << QString() << "Usage: orvane";
        QTest::newRow("-h") << QStringList{"-h"} << QString() << "Usage: orvane";
        QTest::newRow("--version, display") << QStringList{"--version"} << ":93" << version;
        QTest::newRow("--help, display") << QStringList{"--help"} << ":93"
                                         << "Usage: orvane";
        QTest::newRow("after a page argument")
            << QStringList{"o", "--help"} << QString() << "Usage: orvane";
    }
    void optionsAnswerWithoutPublishing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, expectedStart);
        TPublishingSetup setup;
        QVERIFY(setup.Prepare());
        const TRealFtpServer& server = setup.server;
        const TAppDirectory& app = setup.app;
        const QByteArray settings = app.ReadFile("Orvane.INI");

        const TRunResult run = app.Run(arguments, 60000, DisplayNamed(display));
        QVERIFY(run.finished);
        QCOMPARE(run.standardError, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.standardOutput.startsWith(expectedStart), qPrintable(run.standardOutput));
        QVERIFY(!QFile::exists(app.FilePath("ip.html")));
        QVERIFY(!server.FileExists("upload/ip.html"));
        QCOMPARE(app.ReadFile("Orvane.INI"), settings);
    }

    // An unknown option or a word like "watch" is a usage error, with or without a display:
    // status 2, the synopsis on stderr, nothing written or published, although the O/C rule
    // finds a page in each.
    void usageErrorsPublishNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::newRow("--config") << QStringList{"--config"} << QString();
        QTest::newRow("--config, display") << QStringList{"--config"} << ":93";
        QTest::newRow("watchx") << QStringList{"watchx"} << QString();
        QTest::newRow("o --colour") << QStringList{"o", "--colour"} << QString();
    }
    void usageErrorsPublishNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        TPublishingSetup setup;
        QVERIFY(setup.Prepare());
        const TRunResult run = setup.app.Run(arguments, 60000, DisplayNamed(display));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.standardError.startsWith("orvane: unknown "), qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains("Usage: orvane"), qPrintable(run.standardError));
        QCOMPARE(run.standardOutput, QString());
        QVERIFY(!QFile::exists(setup.app.FilePath("ip.html")));
        QVERIFY(!QFile::exists(setup.app.FilePath("LastPublish.txt")));
        QVERIFY(!setup.server.FileExists("upload/ip.html"));
    }

    // The password without a desktop: --set-password stores standard input's first line in
    // the encrypted copy and drops a clear-text key; the next run logs in with it.
    void setPasswordStoresTheFirstLineOfStandardInput() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettings(QString::fromStdString(server.Host()), server.Port(), server.Username(),
                          "not-the-password", "upload", "ip.html");
        app.WriteFile("open.html", OpenTemplate);

        const TRunResult empty = app.Run({"--set-password"}, 60000, {}, 0, "");
        QVERIFY(empty.finished);
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.standardError.contains("no password"), qPrintable(empty.standardError));
        QVERIFY(app.ReadFile("Orvane.INI").contains("Password=not-the-password"));

        // A line longer than 4096 bytes (here without a line break, and more behind it) is
        // refused without reading on, and nothing is stored.
        const TRunResult tooLong = app.Run({"--set-password"}, 60000, {}, 0,
                                           QByteArray(4097, 'x') + QByteArray(1 << 20, 'y'));
        QVERIFY(tooLong.finished);
        QCOMPARE(tooLong.exitCode, 1);
        QVERIFY2(tooLong.standardError.contains("longer than 4096 bytes; nothing was stored"),
                 qPrintable(tooLong.standardError));
        QVERIFY(app.ReadFile("Orvane.INI").contains("Password=not-the-password"));
        QVERIFY(QDir(QString::fromStdString(app.PasswordStoreFolder()))
                    .entryList({"ftp-password-*.bin"}, QDir::Files)
                    .isEmpty());

        const TRunResult stored = app.Run({"--set-password"}, 60000, {}, 0,
                                          QByteArray::fromStdString(server.Password()) +
                                              "\r\nthe second line is not read\n");
        QVERIFY(stored.finished);
        QVERIFY2(stored.exitCode == 0, qPrintable(stored.standardError));
        QVERIFY2(stored.standardError.contains("is stored"), qPrintable(stored.standardError));
        QCOMPARE(stored.standardOutput, QString());
        const QByteArray settings = app.ReadFile("Orvane.INI");
        QVERIFY2(!settings.contains("Password"), settings.constData());
        const QStringList copies = QDir(QString::fromStdString(app.PasswordStoreFolder()))
                                       .entryList({"ftp-password-*.bin"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY(!QFile::exists(app.FilePath("ip.html")));

        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
        QVERIFY(server.FileExists("upload/ip.html"));
    }

    void helpTellsTheArgumentsTheStatusesAndTheEnvironment() {
        TAppDirectory app;
        const TRunResult run = app.Run({"--help"});
        QCOMPARE(run.exitCode, 0);
        for (const char* part : {"orvane o | c", "--version", "/o", "-C", "124", "ORVANE_DIR",
                                 "--set-password", "usage error", "DBUS_SESSION_BUS_ADDRESS",
                                 "DeadlineSeconds", "the server does not serve what was sent"})
            QVERIFY2(run.standardOutput.contains(part), part);
    }

    // The arguments connection scripts have always passed keep their pages: an O anywhere
    // asks for the open page (so "close" does too), else a C for the close page.
    void oldArgumentsKeepTheirPages_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("expectedPage");
        const QByteArray open = "<p>open ";
        const QByteArray closed = "<p>closed</p>";
        QTest::newRow("o") << "o" << open;
        QTest::newRow("/o") << "/o" << open;
        QTest::newRow("-O") << "-O" << open;
        QTest::newRow("open") << "open" << open;
        QTest::newRow("close") << "close" << open;
        QTest::newRow("c") << "c" << closed;
        QTest::newRow("-C") << "-C" << closed;
        QTest::newRow("/c") << "/c" << closed;
    }
    void oldArgumentsKeepTheirPages() {
        QFETCH(QString, argument);
        QFETCH(QByteArray, expectedPage);
        TPublishingSetup setup;
        QVERIFY(setup.Prepare());
        const TRunResult run = setup.app.Run({argument});
        QVERIFY(run.finished);
        QCOMPARE(orvane_test::WithoutPublishedLine(run.standardError), QString());
        QCOMPARE(run.exitCode, 0);
        const QByteArray published =
            QByteArray::fromStdString(setup.server.FileBytes("upload/ip.html"));
        QVERIFY2(published.startsWith(expectedPage), published.constData());
    }

    void withoutDisplayOnlyUnattendedRunsStart() {
        TAppDirectory app;
        for (const QStringList& arguments : {QStringList{}, QStringList{"x"}}) {
            const TRunResult run = app.Run(arguments);
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, 2);
            QVERIFY(run.standardError.contains("no display"));
        }
        QVERIFY(!QFile::exists(app.FilePath("Orvane.INI")));
        QVERIFY(!QFile::exists(app.FilePath("open.html")));
    }
};

ORVANE_TEST(UnattendedRunTest)
#include "unattended_run_test.moc"
