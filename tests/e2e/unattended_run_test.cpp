// Unattended runs of the real program, as a connection-up or -down script starts it: no
// display, no session bus, settings and templates in a temporary application directory,
// and a real FTP server on 127.0.0.1.
#include "e2e/app_directory.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

Q_DECLARE_METATYPE(TRealServerKind)

namespace {

using orvane_test::TAppDirectory;
using orvane_test::TRunResult;

const QByteArray OpenTemplate = "<p>open %I</p>\r\n<p>%D %T</p>\n<p>100%</p>";
const QByteArray CloseTemplate = "<p>closed</p>\r\n";

// A listener on 127.0.0.1 whose connections the kernel completes but nobody serves: the
// client waits for a greeting that never comes.
class TSilentListener {
public:
    TSilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~TSilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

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
    void publishesTheOpenAndTheClosePage_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::newRow("pyftpdlib") << TRealServerKind::PyFtpdlib;
        QTest::newRow("vsftpd") << TRealServerKind::Vsftpd;
    }
    void publishesTheOpenAndTheClosePage() {
        QFETCH(TRealServerKind, kind);
        TRealFtpServer server(kind);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        app.WriteFile("close.html", CloseTemplate);

        const TRunResult open = app.Run({"o"});
        QVERIFY(open.finished);
        QCOMPARE(open.standardError, QString());
        QCOMPARE(open.exitCode, 0);
        const QByteArray page = app.ReadFile("ip.html");
        QVERIFY(page.startsWith("<p>open ")); // the address list may be empty: "???" or an address
        QVERIFY(page.endsWith("<p>100</p>\r\n"));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")), page);
        // The close of the window saved the open template: line ends made CR LF, nothing else.
        QCOMPARE(app.ReadFile("open.html"),
                 QByteArray("<p>open %I</p>\r\n<p>%D %T</p>\r\n<p>100%</p>"));

        const TRunResult close = app.Run({"/C"});
        QVERIFY(close.finished);
        QCOMPARE(close.standardError, QString());
        QCOMPARE(close.exitCode, 0);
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
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<int>("exitStatus");
        // A refused log-in has a status of its own (77): retrying it only locks the account.
        QTest::newRow("wrong password") << "127.0.0.1" << true << false << "upload"
                                        << "Authentication failed." << 77;
        QTest::newRow("missing directory") << "127.0.0.1" << false << false << "no-such-folder"
                                           << "No such file or directory." << 1;
        QTest::newRow("unreachable port") << "127.0.0.1" << false << true << "upload"
                                          << "orvane: Error creating socket." << 1;
        QTest::newRow("unresolvable host")
            << "orvane-test.invalid" << false << false << "upload"
            << "orvane: Couldn't resolve hostname orvane-test.invalid." << 1;
    }
    void failuresGoToStandardErrorWithANonZeroStatus() {
        QFETCH(QString, host);
        QFETCH(bool, wrongPassword);
        QFETCH(bool, closedPort);
        QFETCH(QString, directory);
        QFETCH(QString, expectedError);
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
        QVERIFY2(run.standardError.contains(expectedError), qPrintable(run.standardError));
        QVERIFY(!server.FileExists("upload/ip.html"));
    }

    void emptyRemoteFileNameSendsNothingAndSucceeds() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server, "");
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.standardError, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(app.FilePath("ip.html")));
        QCOMPARE(QDir(QString::fromStdString(server.Root() + "/upload")).entryList(QDir::Files),
                 QStringList{});
    }

    void firstStartWithoutTemplateReportsAndPublishesTheBuiltInOne() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.standardError,
                 QStringLiteral("orvane: ﾌｧｲﾙ %1 は開けません.\n").arg(app.FilePath("open.html")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(
            QByteArray::fromStdString(server.FileBytes("upload/ip.html")).contains("telnet://"));
    }

    void closeRunWithoutCloseTemplateTransfersNothing() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        StartServer(server);
        TAppDirectory app;
        app.WriteSettingsFor(server);
        app.WriteFile("open.html", OpenTemplate);
        const TRunResult run = app.Run({"c"});
        QVERIFY(run.finished);
        QVERIFY2(run.standardError.contains(app.FilePath("close.html")),
                 qPrintable(run.standardError));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!server.FileExists("upload/ip.html"));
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

        const TRunResult run = app.Run(arguments, 60000, display);
        QVERIFY(run.finished);
        QCOMPARE(run.standardError, QString());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.standardOutput.startsWith(expectedStart), qPrintable(run.standardOutput));
        QVERIFY(!QFile::exists(app.FilePath("ip.html")));
        QVERIFY(!server.FileExists("upload/ip.html"));
        QCOMPARE(app.ReadFile("Orvane.INI"), settings);
    }

    void helpTellsTheArgumentsTheStatusesAndTheEnvironment() {
        TAppDirectory app;
        const TRunResult run = app.Run({"--help"});
        QCOMPARE(run.exitCode, 0);
        for (const char* part : {"orvane o | c", "--version", "/o", "-C", "124", "ORVANE_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS", "DeadlineSeconds"})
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
        QCOMPARE(run.standardError, QString());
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
