// The publishing core over SFTP against OpenSSH's sshd on loopback: the same steps, status
// texts and guarantees as over FTP (the atomic replace, the read-back compared byte for byte),
// and what a refused key, a refused log-in and a server that dies midway leave.
#include "app/core/publisher.h"
#include "app/modules/sftp_folder.h"
#include "framework/file_io.h"
#include "net/ftp.h"
#include "net/sftp/sftp_client.h"
#include "settings/transfer_settings.h"
#include "support/ftp_test_servers.h"
#include "support/qtest_std_string.h"
#include "support/ssh_test_server.h"
#include "support/test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using orvane_test::TSshTestServer;

Q_DECLARE_METATYPE(std::string)

namespace {

const std::string Page = "<p>127.0.0.4</p>\r\n";

// A publisher over SFTP with its component, settings, trace and page, as the front ends set
// them up.
struct TSftpPublishRun {
    QTemporaryDir directory;
    T_FTP ftp{nullptr};
    TTransferSettings transfer;
    QStringList trace;
    QStringList statuses;
    std::string error;
    bool published = false;
    bool checkFailed = false;
    std::string page = Page;

    TSftpPublishRun(const TSshTestServer& server, const std::string& host) {
        TPublisher::PrepareComponent(ftp);
        ftp.Hostname = host;
        ftp.Port = server.Port();
        ftp.Username = server.Username();
        ftp.Password = server.Password();
        ftp.TimeoutSeconds = 20;
        ftp.OnTrace = [this](const std::string& line, TTraceLevel level) {
            if (level < ttrace_socket)
                trace << QString::fromStdString(line);
        };
        transfer.Protocol = TTransferProtocol::Sftp;
        transfer.HostKeySha256 = server.HostKeySha256();
        transfer.RemoteDirectory = "public_html";
        transfer.RemoteFileName = "ip.html";
    }

    void Publish(const std::function<void(const std::string&)>& onStatus = {}) {
        TPublisher publisher(ftp, transfer);
        publisher.OpenSftpFolder = MakeSftpFolder;
        publisher.OnStatus = [&](const std::string& text) {
            statuses << QString::fromStdString(text);
            if (onStatus)
                onStatus(text);
        };
        const std::string path = directory.filePath("ip.html").toStdString();
        try {
            publisher.Publish(path, [&] {
                WriteFileAtomically(path, page);
                return TGeneratedPage{std::make_shared<const std::string>(page), "127.0.0.4"};
            });
        } catch (const EProtocolError& failure) {
            error = failure.what();
            code = failure.Code;
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        published = publisher.Published();
        checkFailed = publisher.CheckFailed();
    }
    int code = 0;
};

// The temporary files of atomic uploads left in the server's folder.
QStringList Leftovers(const TSshTestServer& server) {
    return QDir(QString::fromStdString(server.Root() + "/public_html"))
        .entryList({".ip.html.orvane-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class SftpPublishTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSshTestServer> server_;
    QTemporaryDir home_;

private slots:
    void initTestCase() {
        qunsetenv("SSH_AUTH_SOCK");
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit());
        server_ = std::make_unique<TSshTestServer>();
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }
    void cleanupTestCase() { server_.reset(); }
    void init() { QVERIFY(server_->PutFile("public_html/ip.html", "the old page")); }

    // The steps of a publish, as over FTP: the status texts, the page replaced under its name,
    // read back, no temporary file left, one trace line per SFTP step and no secret in them.
    void publishes_data() {
        QTest::addColumn<std::string>("host");
        QTest::addColumn<bool>("key");
        QTest::newRow("127.0.0.1, password") << std::string("127.0.0.1") << false;
        QTest::newRow("::1, password") << std::string("::1") << false;
        QTest::newRow("127.0.0.1, key with passphrase") << std::string("127.0.0.1") << true;
    }
    void publishes() {
        QFETCH(std::string, host);
        QFETCH(bool, key);
        TSftpPublishRun run(*server_, host);
        if (key) {
            run.transfer.KeyFile = server_->LockedKeyFile();
            run.ftp.Password = server_->KeyPassphrase();
        }
        run.Publish();
        QVERIFY2(run.error.empty(), run.error.c_str());
        QVERIFY(run.published);
        QCOMPARE(server_->FileBytes("public_html/ip.html"), Page);
        QCOMPARE(Leftovers(*server_), QStringList());
        QCOMPARE(run.statuses.size(), 6);
        QCOMPARE(run.statuses[0], QString("ログイン中"));
        QCOMPARE(run.statuses[1], QString("ディレクトリ移動中..public_html"));
        QCOMPARE(run.statuses[2], QString("アップロード中..ip.html"));
        QCOMPARE(run.statuses[3], QString("名前変更中..ip.html"));
        QCOMPARE(run.statuses[4], QString("確認中..ip.html"));
        QCOMPARE(run.statuses[5], QString("転送しました."));
        const QString trace = run.trace.join('\n');
        for (const QString& step :
             {QString("SFTP: connected to "),
              "SFTP: host key accepted: " + QString::fromStdString(server_->HostKeySha256()),
              key ? QString("by the key ") : QString("by password"),
              QString("SFTP: changed to the folder "), QString("SFTP: stored .ip.html.orvane-"),
              QString("(posix-rename@openssh.com)"), QString("SFTP: read ip.html (18 bytes)"),
              QString("SFTP: logged out")})
            QVERIFY2(trace.contains(step), qPrintable(step + " not in:\n" + trace));
        QVERIFY(!trace.contains(QString::fromStdString(server_->Password())));
        QVERIFY(!trace.contains(QString::fromStdString(server_->KeyPassphrase())));
    }

    // A read-back that finds another file than the one sent: the check fails (status 4).
    void readBackOfAnotherFileFailsTheCheck_data() {
        QTest::addColumn<std::string>("swapped");
        QTest::addColumn<QString>("says");
        QTest::newRow("same size") << std::string("<p>127.0.0.9</p>\r\n") << "18 bytes read back";
        QTest::newRow("another size") << std::string("<p>old</p>") << "10 bytes read back";
        QTest::newRow("longer") << Page + "<p>more</p>"
                                << "more than that read back";
    }
    void readBackOfAnotherFileFailsTheCheck() {
        QFETCH(std::string, swapped);
        QFETCH(QString, says);
        TSftpPublishRun run(*server_, "127.0.0.1");
        run.Publish([&](const std::string& status) {
            if (status.starts_with("確認中"))
                server_->PutFile("public_html/ip.html", swapped);
        });
        QVERIFY(run.published);
        QVERIFY(run.checkFailed);
        QVERIFY2(QString::fromStdString(run.error).contains(says), run.error.c_str());
        QVERIFY2(run.error.find("differs from ip.html") != std::string::npos, run.error.c_str());
    }

    // A page of several MiB is read back in many blocks: as sent it passes, a byte changed
    // near its end (swapped in before the read-back) fails the check.
    void largePageIsComparedAsItArrives_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("as sent") << false;
        QTest::newRow("a byte changed near the end") << true;
    }
    void largePageIsComparedAsItArrives() {
        QFETCH(bool, changed);
        TSftpPublishRun run(*server_, "127.0.0.1");
        run.page.clear();
        for (int i = 0; run.page.size() < 3 * 1024 * 1024; ++i)
            run.page += "<p>line " + std::to_string(i) + "</p>\r\n";
        std::string served = run.page;
        if (changed)
            served[served.size() - 100] ^= 1;
        run.Publish([&](const std::string& status) {
            if (status.starts_with("確認中") && changed)
                server_->PutFile("public_html/ip.html", served);
        });
        QVERIFY(run.published);
        QCOMPARE(run.checkFailed, changed);
        const std::string size = std::to_string(run.page.size());
        if (changed)
            QCOMPARE(run.error, "The page on the server differs from ip.html (" + size +
                                    " bytes published, " + size + " bytes read back)");
        else
            QCOMPARE(run.error, std::string());
        QVERIFY(server_->FileBytes("public_html/ip.html") == served);
        QVERIFY2(
            run.trace.contains("SFTP: read ip.html (" + QString::fromStdString(size) + " bytes)"),
            qPrintable(run.trace.join('\n')));
    }

    // A refused host key: nothing is sent, the old page stays, the error shows the key.
    void refusedHostKeySendsNothing() {
        TSftpPublishRun run(*server_, "127.0.0.1");
        run.transfer.HostKeySha256.clear();
        run.Publish();
        QVERIFY(!run.published);
        QVERIFY2(QString::fromStdString(run.error).contains(
                     QString::fromStdString(server_->HostKeySha256())),
                 run.error.c_str());
        QCOMPARE(run.statuses, QStringList({"ログイン中"}));
        QCOMPARE(server_->FileBytes("public_html/ip.html"), std::string("the old page"));
    }

    // A refused log-in is FTP's 530, which the front ends turn into status 77.
    void refusedLoginIsCode530() {
        TSftpPublishRun run(*server_, "127.0.0.1");
        run.ftp.Password = "wrong";
        run.Publish();
        QVERIFY(!run.published);
        QCOMPARE(run.code, 530);
        QCOMPARE(server_->FileBytes("public_html/ip.html"), std::string("the old page"));
    }

    // A server killed while the page goes out: the old page stays under its name, and the
    // error says that the connection was lost and where the part may lie. Runs last: it ends
    // the server.
    void serverKilledDuringTheUploadLeavesTheOldPage() {
        TSftpPublishRun run(*server_, "127.0.0.1");
        run.page = orvane_test::PatternBytes(64 * 1024 * 1024);
        // Kills the server once part of the page has reached its temporary file.
        std::atomic<bool> killed = false;
        std::atomic<bool> stop = false;
        std::thread killer([&] {
            QElapsedTimer timer;
            timer.start();
            while (!stop && timer.elapsed() < 30000) {
                const QStringList parts = Leftovers(*server_);
                if (!parts.isEmpty() && QFileInfo(QString::fromStdString(server_->Root()) +
                                                  "/public_html/" + parts.front())
                                                .size() > 0) {
                    server_->KillAll();
                    killed = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer timer;
        timer.start();
        run.Publish();
        stop = true;
        killer.join();
        QVERIFY(killed);
        QVERIFY(!run.published);
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY2(run.error.find("the connection to the server was lost") != std::string::npos,
                 run.error.c_str());
        QVERIFY2(run.error.find(".ip.html.orvane-") != std::string::npos, run.error.c_str());
        QCOMPARE(server_->FileBytes("public_html/ip.html"), std::string("the old page"));
    }
};

ORVANE_TEST(SftpPublishTest)
#include "sftp_publish_test.moc"
