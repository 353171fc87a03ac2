// `orvane o` with [FTP] Protocol=SFTP, as a connection script runs it, against OpenSSH's sshd
// on 127.0.0.1 and ::1: published with a password or a key, a host key checked against the
// user's known_hosts or a pin before anything authenticates, and the exit statuses of a
// refused key and a refused log-in.
#include "app_directory.h"
#include "support/ftp_test_servers.h"
#include "support/ssh_test_server.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <utility>

using orvane_test::TAppDirectory;
using orvane_test::TRunResult;
using orvane_test::TSshTestServer;

namespace {

const QByteArray OpenTemplate = "<p>open %I</p>\r\n";

int AuthenticationAttempts(const QString& log) {
    return static_cast<int>(log.count(QStringLiteral("userauth-request for user")));
}

} // namespace

class SftpPublishRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSshTestServer> server_;

    // An application directory whose settings publish to the server over SFTP; `extra` adds
    // lines to [FTP].
    void Prepare(TAppDirectory& app, const QString& host, const std::string& password,
                 const QString& extra) {
        const QString ini =
            QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n"
                           "[FTP]\r\nProtocol=SFTP\r\nPort=%3\r\nHostName=%4\r\n%5"
                           "[File]\r\nDirectory=public_html\r\nRemoteFile=ip.html\r\n")
                .arg(QString::fromStdString(server_->Username()), QString::fromStdString(password))
                .arg(server_->Port())
                .arg(host, extra);
        app.WriteFile("Orvane.INI", ini.toUtf8());
        app.WriteFile("open.html", OpenTemplate);
    }

private slots:
    void initTestCase() {
        // The session's agent would offer its keys first.
        qunsetenv("SSH_AUTH_SOCK");
        server_ = std::make_unique<TSshTestServer>();
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }
    void cleanupTestCase() { server_.reset(); }

    void publishes_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("127.0.0.1, password, pinned key") << "127.0.0.1" << false << true;
        QTest::newRow("::1, password, known_hosts") << "::1" << false << false;
        QTest::newRow("127.0.0.1, key with passphrase, known_hosts")
            << "127.0.0.1" << true << false;
        QTest::newRow("::1, key, pinned key") << "::1" << true << true;
    }
    void publishes() {
        QFETCH(QString, host);
        QFETCH(bool, key);
        QFETCH(bool, pinned);
        TAppDirectory app;
        QString extra;
        std::string password = server_->Password();
        if (key) {
            extra += "KeyFile=" + QString::fromStdString(server_->LockedKeyFile()) + "\r\n";
            password = server_->KeyPassphrase();
        }
        if (pinned)
            extra += "HostKeySha256=" + QString::fromStdString(server_->HostKeySha256()) + "\r\n";
        else
            QVERIFY(orvane_test::WriteTextFile(app.HomePath() + "/.ssh/known_hosts",
                                               server_->KnownHostsLine(host.toStdString())));
        Prepare(app, host, password, extra);
        QVERIFY(server_->PutFile("public_html/ip.html", "the old page"));

        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QByteArray page = app.ReadFile("ip.html");
        QVERIFY(page.startsWith("<p>open "));
        // The one line of a successful run names the SFTP server.
        QVERIFY2(run.standardError.startsWith("orvane: published the open page (") &&
                     run.standardError.contains(") to sftp://") &&
                     run.standardError.endsWith("/public_html/ip.html\n") &&
                     run.standardError.count('\n') == 1,
                 qPrintable(run.standardError));
        QCOMPARE(QByteArray::fromStdString(server_->FileBytes("public_html/ip.html")), page);
    }

    // An unknown key and a changed one end the run before anything authenticates: status 1,
    // the fingerprint to pin on stderr, the old page in place.
    void refusedHostKeyEndsTheRunBeforeAuthentication_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unknown") << false;
        QTest::newRow("changed") << true;
    }
    void refusedHostKeyEndsTheRunBeforeAuthentication() {
        QFETCH(bool, changed);
        TAppDirectory app;
        if (changed)
            QVERIFY(orvane_test::WriteTextFile(app.HomePath() + "/.ssh/known_hosts",
                                               server_->OtherKeyKnownHostsLine("127.0.0.1")));
        Prepare(app, "127.0.0.1", server_->Password(), {});
        QVERIFY(server_->PutFile("public_html/ip.html", "the old page"));
        const int attempts = AuthenticationAttempts(server_->Log());
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(QString::fromStdString(server_->HostKeySha256())),
                 qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains(changed ? "has CHANGED" : "is unknown"),
                 qPrintable(run.standardError));
        QCOMPARE(AuthenticationAttempts(server_->Log()), attempts);
        QCOMPARE(server_->FileBytes("public_html/ip.html"), std::string("the old page"));
    }

    // libssh comes with its helper module, which only SFTP runs load; they load libcrypto,
    // which libssh's own crypto needs, but no TLS library (libssl).
    void onlySftpRunsLoadLibssh() {
        const auto loaded = [](TAppDirectory& app) {
            QTemporaryDir trace;
            const TRunResult run = app.Run({"o"}, 60000, orvane_test::TraceLoadedFiles(trace));
            return std::make_pair(run, orvane_test::LoadedFiles(trace));
        };
        TAppDirectory sftp;
        Prepare(sftp, "127.0.0.1", server_->Password(),
                "HostKeySha256=" + QString::fromStdString(server_->HostKeySha256()) + "\r\n");
        const auto [sftpRun, sftpFiles] = loaded(sftp);
        QCOMPARE(sftpRun.exitCode, 0);
        QVERIFY(sftpFiles.contains("orvane-sftp.so"));
        QVERIFY(sftpFiles.contains("libssh.so"));
        QVERIFY(!sftpFiles.contains("orvane-tls.so"));
        QVERIFY(!sftpFiles.contains("libssl.so"));

        // An FTP run to a port where nothing listens: it fails, and never needed libssh.
        TAppDirectory ftp;
        ftp.WriteSettings("127.0.0.1", orvane_test::FreeLoopbackPort(), "ftp", "secret", "upload",
                          "ip.html");
        ftp.WriteFile("open.html", OpenTemplate);
        const auto [ftpRun, ftpFiles] = loaded(ftp);
        QCOMPARE(ftpRun.exitCode, 1);
        QVERIFY(!ftpFiles.isEmpty());
        QVERIFY(!ftpFiles.contains("orvane-sftp.so"));
        QVERIFY(!ftpFiles.contains("libssh.so"));
    }

    // A log-in the server refuses is status 77, as over FTP.
    void refusedLoginIsStatus77() {
        TAppDirectory app;
        Prepare(app, "127.0.0.1", "wrong",
                "HostKeySha256=" + QString::fromStdString(server_->HostKeySha256()) + "\r\n");
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 77);
        QVERIFY2(run.standardError.contains("refused the log-in"), qPrintable(run.standardError));
    }
};

ORVANE_TEST(SftpPublishRunTest)
#include "sftp_publish_run_test.moc"
