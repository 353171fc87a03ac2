// T_FTP against real servers on loopback: pyftpdlib, vsftpd and ProFTPD, started by the test.
// Everything a real server does on its own is tested here rather than against the fake peer.
#include "ftp_test_harness.h"
#include "net/inet_address.h"
#include "support/test_registry.h"

#include <QObject>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::TLoopback;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TLoopback)

class FtpRealServerTest : public QObject {
    Q_OBJECT

    // One server of each kind and loopback family serves the whole class; each test uses
    // files of its own.
    orvane_test::TRealServerPool servers_;

    TRealFtpServer* Server(TRealServerKind kind, TLoopback loopback = TLoopback::Ipv4) {
        return servers_.Get(kind, loopback);
    }

    void Connect(TFtpUnderTest& t, const TRealFtpServer& server) {
        t.Target(server.Port());
        t.ftp->Hostname = server.Host();
        t.ftp->Username = server.Username();
        t.ftp->Password = server.Password();
    }

    static void AddKinds() {
        QTest::addColumn<TRealServerKind>("kind");
        for (auto kind : orvane_test::AllRealServerKinds)
            QTest::newRow(qPrintable(ServerKindName(kind))) << kind;
    }

#define REAL_SERVER(var, kind)                                                                     \
    TRealFtpServer* var = Server(kind);                                                            \
    QVERIFY2(var != nullptr, "the FTP server did not start")

private slots:
    void cleanupTestCase() {
        servers_.Clear();
    }

    void transfers_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<TLoopback>("loopback");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("async");
        for (auto loopback : {TLoopback::Ipv4, TLoopback::Ipv6})
            for (auto kind : orvane_test::AllRealServerKinds)
                for (bool passive : {true, false})
                    for (bool async : {false, true})
                        QTest::addRow("%s %s %s %s", qPrintable(ServerKindName(kind)),
                                      loopback == TLoopback::Ipv4 ? "IPv4" : "IPv6",
                                      passive ? "passive" : "active", async ? "async" : "sync")
                            << kind << loopback << passive << async;
    }
    // Upload, download and listing, byte for byte, over IPv4 and IPv6.
    void transfers() {
        QFETCH(TRealServerKind, kind);
        QFETCH(TLoopback, loopback);
        QFETCH(bool, passive);
        QFETCH(bool, async);
        TRealFtpServer* server = Server(kind, loopback);
        QVERIFY2(server != nullptr, "the FTP server did not start");
        const std::string name = QStringLiteral("t-%1-%2.bin")
                                     .arg(passive ? "pasv" : "port", async ? "async" : "sync")
                                     .toStdString();
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Passive = passive;
        t.ftp->Async = async;
        // ProFTPD sends its final reply only once the client has closed the data connection
        // (or after a 10 s linger): a client that waits for the reply first runs into this
        // limit instead of finishing at once.
        t.ftp->TimeoutSeconds = 5;
        int completions = 0;
        t.ftp->OnActionComplete = [&](TComponent*, t_ftp_mode) { ++completions; };

        // Upload: an odd size, so that the last chunk is a short one.
        const std::string uploaded = PatternBytes(1000003, passive * 2 + async + 17);
        t.ftp->Stream->Write(uploaded.data(), uploaded.size());
        t.ftp->ChangeDir("upload");
        t.ftp->URI = name;
        t.ftp->Upload();
        QCOMPARE(server->FileBytes("upload/" + name).size(), uploaded.size());
        QVERIFY(server->FileBytes("upload/" + name) == uploaded);

        // Download of a file that the test put there.
        const std::string served = PatternBytes(777777, passive * 2 + async + 91);
        QVERIFY(server->PutFile("upload/d-" + name, served));
        t.ftp->URI = "d-" + name;
        t.ftp->Download();
        QCOMPARE(t.ftp->Size(), int32_t(served.size()));
        QCOMPARE(t.ftp->Stream->Size(), int64_t(served.size()));
        QVERIFY(t.ftp->Stream->ToString() == served);
        QCOMPARE(t.ftp->Stream->Position(), int64_t(0));

        // Listing: both files show up.
        t.ftp->GetDirectory(".");
        int found = 0;
        for (const auto& line : t.ftp->DirectoryList().Lines()) {
            const QString text = QString::fromStdString(line);
            if (text.endsWith(" " + QString::fromStdString(name)) ||
                text.endsWith(" d-" + QString::fromStdString(name)))
                ++found;
        }
        QCOMPARE(found, 2);
        QCOMPARE(completions, 3);
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);

        // Every data connection was set up the way the family asks for, with the server's
        // own address, and IPv6 addresses show in brackets.
        const QStringList commands = t.Traced(ttrace_command);
        const auto count = [&](const QString& prefix) {
            return int(std::count_if(commands.begin(), commands.end(),
                                     [&](const QString& c) { return c.startsWith(prefix); }));
        };
        const bool v6 = loopback == TLoopback::Ipv6;
        QCOMPARE(count("EPSV"), passive ? 3 : 0); // all three real servers speak EPSV
        QCOMPARE(count("PASV"), 0);
        QCOMPARE(count("EPRT |2|::1|"), !passive && v6 ? 3 : 0);
        QCOMPARE(count("PORT 127,0,0,1,"), !passive && !v6 ? 3 : 0);
        QCOMPARE(t.ftp->ExtendedPassiveRefused(), false);
        const QString host = v6 ? "[::1]" : "127.0.0.1";
        QVERIFY(t.TraceMentions(QStringLiteral("Opened output socket %1 to host %2 successfully")
                                    .arg(server->Port())
                                    .arg(host)
                                    .toStdString()));
        if (!passive)
            QCOMPARE(t.TracedSocketLinesStarting("Listening for the data connection on " + host +
                                                 " port ")
                         .size(),
                     3);
        t.ftp->Logout();
        QVERIFY(!t.ftp->Connected);
    }

    // A name may stand for addresses of both families: Login tries them in the resolver's
    // order until one takes the connection, and the session runs over that one.
    void nameWithAddressesOfBothFamilies_data() {
        QTest::addColumn<TLoopback>("listening");
        QTest::newRow("IPv6 answer first, server on IPv4") << TLoopback::Ipv4;
        QTest::newRow("IPv4 answer first, server on IPv6") << TLoopback::Ipv6;
    }
    void nameWithAddressesOfBothFamilies() {
        QFETCH(TLoopback, listening);
        TRealFtpServer* server = Server(TRealServerKind::PyFtpdlib, listening);
        QVERIFY2(server != nullptr, "the FTP server did not start");
        const std::string other = listening == TLoopback::Ipv4 ? "::1" : "127.0.0.1";
        const std::string name = "ftp.orvane.invalid";
        winsock::THostLookupOverride fake;
        fake.LookupAny =
            [&](const std::string& asked) -> std::optional<std::vector<winsock::SOCKADDR_STORAGE>> {
            if (asked != name)
                return std::nullopt;
            return std::vector<winsock::SOCKADDR_STORAGE>{
                TInetAddress::ParseLiteral(other)->Record(0),
                TInetAddress::ParseLiteral(server->Host())->Record(0)};
        };
        winsock::SetHostLookupOverride(fake);
        struct TRestore {
            ~TRestore() { winsock::SetHostLookupOverride({}); }
        } restore;

        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Hostname = name;
        const std::string bytes = PatternBytes(100003, 5);
        t.ftp->Stream->Write(bytes.data(), bytes.size());
        t.ftp->URI = "upload/by-name-" + server->Host().substr(0, 3) + ".bin";
        t.ftp->Upload();
        QCOMPARE(t.ftp->RemoteInetAddress.ToString(), server->Host());
        const QString port = QString::number(server->Port());
        const QString otherShown =
            QString::fromStdString(TInetAddress::ParseLiteral(other)->ToTraceString());
        const QStringList tried = t.TracedSocketLinesStarting("Failed to open output socket ");
        QCOMPARE(tried,
                 QStringList{"Failed to open output socket " + port + " to host " + otherShown});
        t.ftp->Logout();
        QVERIFY(server->FileBytes(t.ftp->URI) == bytes);
    }

    // "localhost" comes from /etc/hosts (no query leaves the machine), whichever families it
    // lists there: a server on 127.0.0.1 is reached by that name.
    void localhostByName() {
        REAL_SERVER(server, TRealServerKind::PyFtpdlib);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Hostname = "localhost";
        t.ftp->ChangeDir("upload");
        QCOMPARE(t.ftp->ReplyCode(), 250);
        QCOMPARE(t.ftp->RemoteInetAddress.ToString(), std::string("127.0.0.1"));
        t.ftp->Logout();
    }

    // Tracing changes nothing: the same transfers without a trace callback.
    void transfersWithoutTrace_data() {
        AddKinds();
    }
    void transfersWithoutTrace() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->OnTrace = nullptr;
        const std::string bytes = PatternBytes(300001, 77);
        t.ftp->Stream->Write(bytes.data(), bytes.size());
        t.ftp->URI = "upload/untraced.bin";
        t.ftp->Upload();
        t.ftp->Download();
        QVERIFY(t.ftp->Stream->ToString() == bytes);
        t.ftp->Logout();
        QVERIFY(server->FileBytes("upload/untraced.bin") == bytes);
    }

    // RFC 959: the lines between "220-" and "220 " may hold any text; only the closing line
    // ends the reply, and the later replies stay in step.
    void multiLineGreeting() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib,
                              {"Welcome to the test server.", "=This greeting spans several lines",
                               "=so that multi-line replies are exercised.", "Ready."});
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        TFtpUnderTest t;
        Connect(t, server);
        std::string greetingText;
        int greetingCode = 0;
        t.ftp->OnTrace = [&](const std::string& s, TTraceLevel level) {
            t.traces.emplace_back(s, level);
            if (level == ttrace_command && s.rfind("USER ", 0) == 0) {
                greetingCode = t.ftp->ReplyCode();
                greetingText = t.ftp->ReplyText();
            }
        };
        t.ftp->Login();
        QCOMPARE(greetingCode, 220);
        QCOMPARE(greetingText, std::string("Welcome to the test server."));
        QCOMPARE(
            t.Traced(ttrace_reply).mid(0, 4),
            (QStringList{"220-Welcome to the test server.", "This greeting spans several lines",
                         "so that multi-line replies are exercised.", "220 Ready."}));
        QCOMPARE(t.ftp->ReplyCode(), 230); // PASS's reply, not a fragment of the banner
        t.ftp->ChangeDir("upload");
        QCOMPARE(t.ftp->ReplyCode(), 250);
        t.ftp->Logout();
    }

    void wrongPasswordRaisesTheServersText() {
        REAL_SERVER(server, TRealServerKind::PyFtpdlib);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Password = "not the password";
        try {
            t.ftp->Login();
            QFAIL("a wrong password must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 530);
            // The message is the server's own text after the code.
            const QString last = t.Traced(ttrace_reply).last();
            QCOMPARE(QString::fromStdString(error.Message), last.mid(4));
            QVERIFY(!error.Message.empty());
        }
        QVERIFY(!t.TraceMentions("not the password"));
        t.ftp->Logout();
    }

    void missingDirectory_data() {
        AddKinds();
    }
    void missingDirectory() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        TFtpUnderTest t;
        Connect(t, *server);
        try {
            t.ftp->ChangeDir("no-such-directory");
            QFAIL("CWD into a missing directory must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 550);
        }
        QVERIFY(t.ftp->Connected);
        t.ftp->Logout();
    }

    void refusedStore_data() {
        AddKinds();
    }
    void refusedStore() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        TFtpUnderTest t;
        Connect(t, *server);
        const int before = orvane_test::OpenDescriptorCount();
        t.ftp->Stream->Write("refused", 7);
        t.ftp->URI = "readonly/refused.txt";
        try {
            t.ftp->Upload();
            QFAIL("a STOR into the read-only folder must raise");
        } catch (const EProtocolError& error) {
            QVERIFY2(error.Code >= 500 && error.Code < 600,
                     qPrintable(QString::number(error.Code)));
        }
        QVERIFY(!t.ftp->Busy()); // refused before the data phase
        QVERIFY(!server->FileExists("readonly/refused.txt"));
        // The session goes on: the same component stores elsewhere.
        t.ftp->URI = "upload/accepted.txt";
        t.ftp->Upload();
        QCOMPARE(server->FileBytes("upload/accepted.txt"), std::string("refused"));
        t.ftp->Logout();
        QCOMPARE(orvane_test::OpenDescriptorCount(), before);
    }

    void logoutAndLoginAgain_data() {
        AddKinds();
    }
    void logoutAndLoginAgain() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Login();
        t.ftp->Logout();
        QVERIFY(!t.ftp->Connected);
        t.ftp->Login();
        const int firstControl = t.ftp->ControlSocket();
        t.traces.clear();
        // Logging in while connected ends the running log-in first.
        t.ftp->Login();
        const QStringList lines = [&] {
            QStringList all;
            for (const auto& entry : t.traces)
                all << QString::fromStdString(entry.first);
            return all;
        }();
        const int quit = int(lines.indexOf("QUIT"));
        const int closed = int(lines.indexOf(QString("Closed socket ID %1").arg(firstControl)));
        int opened = -1;
        for (int i = 0; i < lines.size() && opened < 0; ++i)
            if (lines[i].startsWith("Opened output socket "))
                opened = i;
        QVERIFY(quit >= 0 && closed > quit && opened > closed);
        t.ftp->ChangeDir("upload");
        QCOMPARE(t.ftp->ReplyCode(), 250);
        t.ftp->Logout();
    }

    // Rename, Delete and FileSize against each server, step by step on one session: what
    // each does to the tree, and that each refusal raises the server's 5xx and leaves the
    // session going. A rename over an existing file replaces it (the atomic upload's step).
    void fileOperations_data() {
        AddKinds();
    }
    void fileOperations() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        const std::string page = "<p>twelve b</p>";
        QVERIFY(server->PutFile("upload/ops-a.html", page));
        QVERIFY(server->PutFile("upload/ops-old.html", "old"));
        QVERIFY(server->PutFile("readonly/ops-kept.html", "kept"));
        TFtpUnderTest t;
        Connect(t, *server);

        struct TStep {
            const char* what;
            std::function<void(T_FTP&)> run;
            bool refused;
        };
        std::optional<int64_t> size;
        const TStep steps[] = {
            {"size", [&](T_FTP& ftp) { size = ftp.FileSize("upload/ops-a.html"); }, false},
            {"rename", [](T_FTP& ftp) { ftp.Rename("upload/ops-a.html", "upload/ops-b.html"); },
             false},
            {"rename over a file",
             [](T_FTP& ftp) { ftp.Rename("upload/ops-b.html", "upload/ops-old.html"); }, false},
            {"rename a missing file",
             [](T_FTP& ftp) { ftp.Rename("upload/ops-missing.html", "upload/ops-c.html"); }, true},
            {"rename in a read-only folder",
             [](T_FTP& ftp) { ftp.Rename("readonly/ops-kept.html", "readonly/ops-moved.html"); },
             true},
            {"size of a missing file", [](T_FTP& ftp) { ftp.FileSize("upload/ops-a.html"); }, true},
            {"delete a missing file", [](T_FTP& ftp) { ftp.Delete("upload/ops-a.html"); }, true},
            {"delete in a read-only folder",
             [](T_FTP& ftp) { ftp.Delete("readonly/ops-kept.html"); }, true},
            {"delete", [](T_FTP& ftp) { ftp.Delete("upload/ops-old.html"); }, false},
        };
        for (const TStep& step : steps) {
            try {
                step.run(*t.ftp);
                QVERIFY2(!step.refused, step.what);
            } catch (const EProtocolError& error) {
                QVERIFY2(step.refused, qPrintable(QString("%1: %2").arg(step.what, error.what())));
                QVERIFY2(error.Code >= 500 && error.Code < 600, step.what);
            }
            QVERIFY2(t.ftp->Connected, step.what);
            if (QByteArrayView(step.what) == "size")
                QCOMPARE(size, std::optional<int64_t>(int64_t(page.size())));
            if (QByteArrayView(step.what) == "rename over a file") {
                QVERIFY(!server->FileExists("upload/ops-a.html"));
                QVERIFY(!server->FileExists("upload/ops-b.html"));
                QCOMPARE(server->FileBytes("upload/ops-old.html"), page);
            }
        }
        QVERIFY(!server->FileExists("upload/ops-old.html"));
        QCOMPARE(server->FileBytes("readonly/ops-kept.html"), std::string("kept"));
        QVERIFY(!server->FileExists("readonly/ops-moved.html"));
        t.ftp->Logout();
    }

    // A download given up past what the caller wants: one byte past it (as the read-back
    // of a published page that the server serves longer, whose end has come or crosses
    // ABOR), or far from the end (the transfer still runs and ABOR cuts it off). Either way
    // the next command and QUIT each get their own reply.
    void downloadCutOff_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<int>("extra"); // bytes served past the page
        for (auto kind : orvane_test::AllRealServerKinds)
            for (int extra : {1, 8 * 1024 * 1024})
                QTest::addRow("%s, %d bytes more", qPrintable(ServerKindName(kind)), extra)
                    << kind << extra;
    }
    void downloadCutOff() {
        QFETCH(TRealServerKind, kind);
        QFETCH(int, extra);
        REAL_SERVER(server, kind);
        const std::string page = "<p>open 192.0.2.7</p>\r\n";
        const std::string name = "cut-" + std::to_string(extra) + ".html";
        QVERIFY(server->PutFile("upload/" + name, page + std::string(size_t(extra), 'x')));
        for (bool thenCommand : {true, false}) {
            TFtpUnderTest t;
            Connect(t, *server);
            t.ftp->Async = thenCommand; // both ways of waiting
            t.ftp->TimeoutSeconds = 5;
            t.ftp->Login();
            t.ftp->ChangeDir("upload");
            t.ftp->URI = name;
            std::string taken;
            t.ftp->DownloadSink = [&](std::string_view bytes) {
                const size_t room = page.size() - taken.size();
                taken.append(bytes.substr(0, room));
                if (bytes.size() > room)
                    throw Exception("cut off");
            };
            QVERIFY_THROWS_EXCEPTION(Exception, t.ftp->DownloadSized(0));
            t.ftp->DownloadSink = nullptr;
            QCOMPARE(taken, page);
            QVERIFY(t.ftp->Busy());
            if (thenCommand) {
                t.ftp->Abort();
                QVERIFY(!t.ftp->Busy());
                t.ftp->ChangeDir(".");
                QCOMPARE(t.ftp->ReplyCode(), 250);
            }
            t.ftp->Logout();
            const QStringList replies = t.Traced(ttrace_reply);
            QVERIFY2(replies.last().startsWith("221"), qPrintable(replies.join(" | ")));
        }
    }

    void failedTransfersLeakNoDescriptors_data() {
        AddKinds();
    }
    void failedTransfersLeakNoDescriptors() {
        QFETCH(TRealServerKind, kind);
        REAL_SERVER(server, kind);
        TFtpUnderTest t;
        Connect(t, *server);
        const int before = orvane_test::OpenDescriptorCount();
        t.ftp->Login();
        for (bool passive : {true, false}) {
            t.ftp->Passive = passive;
            t.ftp->URI = "upload/missing-file.bin";
            QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Download());
            t.ftp->URI = "readonly/refused.bin";
            QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Upload());
        }
        t.ftp->Logout();
        QCOMPARE(orvane_test::OpenDescriptorCount(), before);
    }
};

ORVANE_TEST(FtpRealServerTest)
#include "ftp_real_server_test.moc"
