#include "net/sftp/sftp_client.h"
#include "support/ftp_test_servers.h"
#include "support/qtest_std_string.h"
#include "support/ssh_test_server.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>
#include <vector>

Q_DECLARE_METATYPE(std::string)

using orvane_test::TSshTestServer;

namespace {

// The lines a client traced.
struct TTraceLines {
    std::vector<std::string> lines;
    std::string All() const {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

// How often sshd's log shows an attempt to authenticate.
int AuthenticationAttempts(const QString& log) {
    return static_cast<int>(log.count(QStringLiteral("userauth-request for user")));
}

} // namespace

// The SFTP client against OpenSSH's sshd on loopback: log-in by password and by key, the host
// key check before anything authenticates, the file operations of a publish, the time limit and
// a server that dies midway.
class SftpClientTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TSshTestServer> server_;
    std::unique_ptr<QTemporaryDir> home_;

    // A client for the server on `host`, which known_hosts (a file of the test's) names.
    std::unique_ptr<TSftpClient> Client(const std::string& host, TTraceLines* trace = nullptr) {
        auto client = std::make_unique<TSftpClient>();
        client->Hostname = host;
        client->Port = server_->Port();
        client->Username = server_->Username();
        client->Password = server_->Password();
        client->KnownHostsFile = KnownHosts(server_->KnownHostsLine(host));
        client->TimeoutSeconds = 20;
        if (trace)
            client->OnTrace = [trace](const std::string& s, TTraceLevel) {
                trace->lines.push_back(s);
            };
        return client;
    }

    std::string KnownHosts(const std::string& lines) {
        static int count = 0;
        const QString path = home_->filePath(QStringLiteral("known_hosts_%1").arg(++count));
        orvane_test::WriteTextFile(path, lines);
        return path.toStdString();
    }

private slots:
    void initTestCase() {
        // The session's agent would otherwise offer its keys first.
        qunsetenv("SSH_AUTH_SOCK");
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        qputenv("HOME", home_->path().toLocal8Bit());
        server_ = std::make_unique<TSshTestServer>();
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }
    void cleanupTestCase() { server_.reset(); }

    // A publish's operations in order, by password and by key, over IPv4 and IPv6.
    void publish_data() {
        QTest::addColumn<std::string>("host");
        QTest::addColumn<int>("credential");
        for (const char* host : {"127.0.0.1", "::1"}) {
            QTest::addRow("%s, password", host) << std::string(host) << 0;
            QTest::addRow("%s, key", host) << std::string(host) << 1;
            QTest::addRow("%s, key with passphrase", host) << std::string(host) << 2;
        }
    }
    void publish() {
        QFETCH(std::string, host);
        QFETCH(int, credential);
        TTraceLines trace;
        auto client = Client(host, &trace);
        if (credential > 0) {
            client->KeyFile = credential == 1 ? server_->KeyFile() : server_->LockedKeyFile();
            client->Password = credential == 1 ? "" : server_->KeyPassphrase();
        }
        const std::string name =
            "page-" + std::to_string(credential) + "-" + (host == "::1" ? "v6" : "v4") + ".html";
        QVERIFY(server_->PutFile("public_html/" + name, "the old page"));
        const std::string page = orvane_test::PatternBytes(100 * 1024 + 7);
        const int attemptsBefore = AuthenticationAttempts(server_->Log());
        const int descriptors = orvane_test::OpenDescriptorCount();

        client->Login();
        QVERIFY(client->Connected());
        QCOMPARE(client->HostKeyFingerprint(), server_->HostKeySha256());
        client->ChangeDir("public_html/");
        QCOMPARE(client->CurrentDirectory(), server_->Root() + "/public_html");
        client->Store("." + name + ".tmp", page);
        QCOMPARE(server_->FileBytes("public_html/" + name), std::string("the old page"));
        client->Rename("." + name + ".tmp", name);
        QCOMPARE(client->FileSize(name), static_cast<int64_t>(page.size()));
        QCOMPARE(client->Fetch(name, page.size() + 1), page);
        QCOMPARE(client->Fetch(name, 10), page.substr(0, 10));
        // Block by block into a sink: the same bytes; a sink that raises ends the read, and
        // the session goes on.
        std::string blocks;
        int count = 0;
        client->Fetch(name, page.size() + 1, [&](std::string_view block) {
            QVERIFY(block.size() <= TSftpClient::BlockSize);
            blocks.append(block);
            ++count;
        });
        QVERIFY(blocks == page);
        QVERIFY(count > 1);
        struct TEnough {};
        QVERIFY_THROWS_EXCEPTION(TEnough, client->Fetch(name, page.size() + 1,
                                                        [](std::string_view) { throw TEnough{}; }));
        QCOMPARE(client->Fetch(name, 10), page.substr(0, 10));
        client->Logout();
        QVERIFY(!client->Connected());
        QCOMPARE(orvane_test::OpenDescriptorCount(), descriptors);

        QCOMPARE(server_->FileBytes("public_html/" + name), page);
        QVERIFY(!server_->FileExists("public_html/." + name + ".tmp"));
        QVERIFY(AuthenticationAttempts(server_->Log()) > attemptsBefore);
        const std::string traced = trace.All();
        const char* method = credential == 0 ? "by password" : "by the key ";
        QVERIFY2(traced.find(method) != std::string::npos, traced.c_str());
        QVERIFY2(traced.find("host key accepted: " + server_->HostKeySha256()) != std::string::npos,
                 traced.c_str());
        QVERIFY2(traced.find("(posix-rename@openssh.com)") != std::string::npos, traced.c_str());
        // No secret in the trace.
        QVERIFY(traced.find(server_->Password()) == std::string::npos);
        QVERIFY(traced.find(server_->KeyPassphrase()) == std::string::npos);
    }

    // The rename replaces the page in one step on the server: the file under the page's name
    // is the one uploaded under the temporary name (its inode), and a reader that had the old
    // page open still reads the old page, which was never written over.
    void renameReplacesInOneStep() {
        auto client = Client("127.0.0.1");
        QVERIFY(server_->PutFile("public_html/atomic.html", "old"));
        QFile reader(QString::fromStdString(server_->Root() + "/public_html/atomic.html"));
        QVERIFY(reader.open(QIODevice::ReadOnly));
        client->Login();
        client->ChangeDir("public_html");
        client->Store(".atomic.html.tmp", "new page");
        const uint64_t uploadedInode = server_->FileInode("public_html/.atomic.html.tmp");
        QVERIFY(uploadedInode != 0);
        QCOMPARE(server_->FileBytes("public_html/atomic.html"), std::string("old"));
        client->Rename(".atomic.html.tmp", "atomic.html");
        client->Logout();
        QCOMPARE(server_->FileInode("public_html/atomic.html"), uploadedInode);
        QCOMPARE(server_->FileBytes("public_html/atomic.html"), std::string("new page"));
        QVERIFY(!server_->FileExists("public_html/.atomic.html.tmp"));
        QCOMPARE(reader.readAll(), QByteArray("old"));
    }

    // A server without posix-rename (sftp-server -P leaves it out of the extensions it offers):
    // the old page is removed, then the new one renamed in its place, and the trace says that
    // this was not atomic.
    void renameWithoutPosixRename() {
        TSshTestServer refusing;
        refusing.SetSftpOptions("-P posix-rename");
        QString error;
        QVERIFY2(refusing.Start(&error), qPrintable(error));
        QVERIFY(refusing.PutFile("public_html/ip.html", "old"));
        TTraceLines trace;
        TSftpClient client;
        client.Hostname = "127.0.0.1";
        client.Port = refusing.Port();
        client.Username = refusing.Username();
        client.Password = refusing.Password();
        client.HostKeySha256 = refusing.HostKeySha256();
        client.OnTrace = [&trace](const std::string& s, TTraceLevel) { trace.lines.push_back(s); };
        client.Login();
        client.ChangeDir("public_html");
        client.Store(".ip.html.tmp", "new page");
        client.Rename(".ip.html.tmp", "ip.html");
        client.Logout();
        QCOMPARE(refusing.FileBytes("public_html/ip.html"), std::string("new page"));
        QVERIFY(!refusing.FileExists("public_html/.ip.html.tmp"));
        QVERIFY2(trace.All().find("lacks posix-rename@openssh.com; removed ip.html") !=
                         std::string::npos &&
                     trace.All().find("(not atomic)") != std::string::npos,
                 trace.All().c_str());
    }

    // An unknown key, a changed one and a wrong pin are refused before anything authenticates;
    // the error shows the key's fingerprint for the pin.
    void hostKeyRefused_data() {
        QTest::addColumn<std::string>("host");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        for (const char* host : {"127.0.0.1", "::1"}) {
            QTest::addRow("%s, unknown", host) << std::string(host) << 0 << "is unknown";
            QTest::addRow("%s, changed", host) << std::string(host) << 1 << "has CHANGED";
            QTest::addRow("%s, other key pinned", host)
                << std::string(host) << 2 << "not the pinned";
        }
    }
    void hostKeyRefused() {
        QFETCH(std::string, host);
        QFETCH(int, kind);
        QFETCH(QString, says);
        auto client = Client(host);
        if (kind == 0)
            client->KnownHostsFile = KnownHosts("");
        else if (kind == 1)
            client->KnownHostsFile = KnownHosts(server_->OtherKeyKnownHostsLine(host));
        else
            client->HostKeySha256 = "SHA256:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
        const int descriptors = orvane_test::OpenDescriptorCount();
        const int attemptsBefore = AuthenticationAttempts(server_->Log());
        try {
            client->Login();
            QFAIL("the log-in went on with a refused host key");
        } catch (const EHostKeyError& error) {
            QCOMPARE(error.Fingerprint, server_->HostKeySha256());
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(says), qPrintable(message));
            QVERIFY2(message.contains(QString::fromStdString(server_->HostKeySha256())),
                     qPrintable(message));
        }
        QVERIFY(!client->Connected());
        QCOMPARE(orvane_test::OpenDescriptorCount(), descriptors);
        // The server saw the handshake, and no authentication at all.
        QTest::qWait(200);
        QCOMPARE(AuthenticationAttempts(server_->Log()), attemptsBefore);
    }

    // A KnownHostsFile named explicitly is the only list asked: a machine-wide
    // /etc/ssh/ssh_known_hosts with another key for the host changes no outcome. The machine's
    // list is a tmpfs of this run's own mount namespace over /etc/ssh (sshd, started earlier in
    // a mount namespace of its own, keeps seeing the real folder).
    void machineKnownHostsLeftOut_data() {
        QTest::addColumn<std::string>("host");
        QTest::addColumn<bool>("known");
        for (const char* host : {"127.0.0.1", "::1"}) {
            QTest::addRow("%s, known in the own file", host) << std::string(host) << true;
            QTest::addRow("%s, unknown in the own file", host) << std::string(host) << false;
        }
    }
    void machineKnownHostsLeftOut() {
        if (qgetenv("ORVANE_IN_NETNS") != "1" || ::geteuid() != 0)
            QSKIP("needs root in a mount namespace of the run's own");
        QFETCH(std::string, host);
        QFETCH(bool, known);
        const auto run = [](const QStringList& arguments) {
            QProcess process;
            process.start(arguments.first(), arguments.mid(1));
            return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        };
        QVERIFY(run({"mount", "-t", "tmpfs", "-o", "size=64k", "orvane-etc-ssh", "/etc/ssh"}));
        const bool written = orvane_test::WriteTextFile("/etc/ssh/ssh_known_hosts",
                                                        server_->OtherKeyKnownHostsLine(host));
        auto client = Client(host);
        if (!known)
            client->KnownHostsFile = KnownHosts("");
        QString outcome = "logged in";
        try {
            client->Login();
            client->Logout();
        } catch (const std::exception& error) {
            outcome = QString::fromUtf8(error.what());
        }
        QVERIFY(run({"umount", "/etc/ssh"}));
        QVERIFY(written);
        if (known)
            QCOMPARE(outcome, QString("logged in"));
        else
            QVERIFY2(outcome.contains("is unknown"), qPrintable(outcome));
    }

    // A pinned key needs no known_hosts; the pin may come as ssh-keygen prints it.
    void pinnedKeyAcceptedWithoutKnownHosts() {
        TTraceLines trace;
        auto client = Client("::1", &trace);
        client->KnownHostsFile = home_->filePath("no-such-known-hosts").toStdString();
        client->HostKeySha256 = server_->HostKeySha256();
        client->Login();
        QVERIFY(client->Connected());
        client->Logout();
        QVERIFY2(trace.All().find(", as pinned") != std::string::npos, trace.All().c_str());
    }

    // Without a KnownHostsFile, ~/.ssh/known_hosts of $HOME counts.
    void homeKnownHostsCounts() {
        QCOMPARE(TSftpClient::DefaultKnownHostsFile(),
                 home_->path().toStdString() + "/.ssh/known_hosts");
        QVERIFY(orvane_test::WriteTextFile(home_->filePath(".ssh/known_hosts"),
                                           server_->KnownHostsLine("127.0.0.1")));
        auto client = Client("127.0.0.1");
        client->KnownHostsFile.clear();
        client->Login();
        QVERIFY(client->Connected());
        client->Logout();
    }

    // With SSH_AUTH_SOCK set, the agent's keys come first: no key file, no password needed.
    void agentKeyLogsIn() {
        const QString socket = home_->filePath("agent.sock");
        QProcess agent;
        agent.start("ssh-agent", {"-D", "-a", socket});
        QVERIFY(agent.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(socket) && timer.elapsed() < 10000)
            QTest::qWait(20);
        QProcess add;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SSH_AUTH_SOCK", socket);
        add.setProcessEnvironment(environment);
        add.start("ssh-add", {QString::fromStdString(server_->KeyFile())});
        QVERIFY(add.waitForFinished(10000));
        QCOMPARE(add.exitCode(), 0);

        qputenv("SSH_AUTH_SOCK", socket.toLocal8Bit());
        // The later tests run without the agent, also when this one fails.
        struct TUnsetAgent {
            QProcess& agent;
            ~TUnsetAgent() {
                qunsetenv("SSH_AUTH_SOCK");
                agent.terminate();
                agent.waitForFinished(10000);
            }
        } unsetAgent{agent};
        TTraceLines trace;
        auto client = Client("127.0.0.1", &trace);
        client->Password.clear();
        client->Login();
        QVERIFY(client->Connected());
        client->Logout();
        QVERIFY2(trace.All().find("by a key of the ssh-agent") != std::string::npos,
                 trace.All().c_str());
    }

    // A refused log-in raises code 530, as FTP's; a key with a wrong passphrase is not sent.
    void loginRefused_data() {
        QTest::addColumn<std::string>("keyFile");
        QTest::addColumn<std::string>("password");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong password") << std::string() << std::string("wrong") << "530";
        QTest::newRow("key not authorized")
            << std::string("unauthorized") << std::string() << "530";
        QTest::newRow("wrong passphrase")
            << std::string("locked") << std::string("wrong") << "cannot be read";
        QTest::newRow("passphrase missing")
            << std::string("locked") << std::string() << "cannot be read";
    }
    void loginRefused() {
        QFETCH(std::string, keyFile);
        QFETCH(std::string, password);
        QFETCH(QString, says);
        auto client = Client("127.0.0.1");
        client->Password = password;
        if (keyFile == "unauthorized")
            client->KeyFile = server_->UnauthorizedKeyFile();
        else if (keyFile == "locked")
            client->KeyFile = server_->LockedKeyFile();
        const int descriptors = orvane_test::OpenDescriptorCount();
        try {
            client->Login();
            QFAIL("the log-in succeeded");
        } catch (const EProtocolError& error) {
            QCOMPARE(error.Code, uint16_t(530));
            QVERIFY(says == "530");
        } catch (const ETcpIpError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(says), error.what());
        }
        QVERIFY(!client->Connected());
        QCOMPARE(orvane_test::OpenDescriptorCount(), descriptors);
    }

    // File operations that the server refuses raise its status and keep the session.
    void refusedOperations() {
        auto client = Client("127.0.0.1");
        client->Login();
        QVERIFY_THROWS_EXCEPTION(EProtocolError, client->ChangeDir("no-such-folder"));
        QVERIFY_THROWS_EXCEPTION(EProtocolError, client->FileSize("no-such-file"));
        QVERIFY_THROWS_EXCEPTION(EProtocolError, client->Fetch("no-such-file", 10));
        QVERIFY_THROWS_EXCEPTION(EProtocolError, client->Delete("no-such-file"));
        QVERIFY_THROWS_EXCEPTION(EProtocolError, client->Rename("no-such-file", "other"));
        QVERIFY(client->Connected());
        client->ChangeDir("public_html");
        client->Store("deleted.html", "x");
        client->Delete("deleted.html");
        QVERIFY(!server_->FileExists("public_html/deleted.html"));
        client->Logout();
    }

    // Nothing listening: the refusal is named with the address, at once.
    void closedPortIsNamed() {
        TSftpClient client;
        client.Hostname = "::1";
        client.Port = orvane_test::FreeLoopbackPort(orvane_test::TLoopback::Ipv6);
        const int descriptors = orvane_test::OpenDescriptorCount();
        try {
            client.Login();
            QFAIL("the log-in succeeded");
        } catch (const ETcpIpError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("[::1] port ") &&
                         QString::fromUtf8(error.what()).contains("Connection refused"),
                     error.what());
        }
        QVERIFY(!client.Connected());
        QCOMPARE(orvane_test::OpenDescriptorCount(), descriptors);
    }

    // A server that says nothing ends the log-in at the time limit.
    void silentServerTimesOut() {
        orvane_test::TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        TSftpClient client;
        client.Hostname = "127.0.0.1";
        client.Port = silent.Port();
        client.Username = "root";
        client.Password = "secret";
        client.TimeoutSeconds = 1;
        const int descriptors = orvane_test::OpenDescriptorCount();
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(ETimeoutError, client.Login());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!client.Connected());
        QCOMPARE(orvane_test::OpenDescriptorCount(), descriptors);
    }

    // A server that stops answering after the log-in: logging out (the session's close and
    // the disconnect) ends within the time limit too.
    void stoppedServerLogsOutInTime() {
        auto client = Client("127.0.0.1");
        client->TimeoutSeconds = 2;
        client->Login();
        server_->SignalAll(SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        client->Logout();
        const qint64 elapsed = timer.elapsed();
        server_->SignalAll(SIGCONT);
        QVERIFY2(elapsed < 4000, qPrintable(QString::number(elapsed)));
        QVERIFY(!client->Connected());
    }

    // A server killed during an upload: the client reports the broken connection at once and
    // the file under the page's name is the old one. Runs last: it ends the server.
    void serverKilledDuringUpload() {
        auto client = Client("127.0.0.1");
        QVERIFY(server_->PutFile("public_html/killed.html", "the old page"));
        client->Login();
        client->ChangeDir("public_html");
        bool killed = false;
        client->OnProgress = [&](int64_t) {
            if (!killed) {
                killed = true;
                server_->KillAll();
            }
        };
        QElapsedTimer timer;
        timer.start();
        try {
            client->Store(".killed.html.tmp", orvane_test::PatternBytes(64 * 1024 * 1024));
            QFAIL("the upload went on after the server died");
        } catch (const ETimeoutError& error) {
            QFAIL(error.what());
        } catch (const ETcpIpError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("connection to the server was lost"),
                     error.what());
        }
        QVERIFY(killed);
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!client->Connected());
        QCOMPARE(server_->FileBytes("public_html/killed.html"), std::string("the old page"));
    }
};

ORVANE_TEST(SftpClientTest)
#include "sftp_client_test.moc"
