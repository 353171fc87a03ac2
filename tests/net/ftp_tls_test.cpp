// T_FTP with explicit TLS: real servers with TLS on loopback (pyftpdlib, vsftpd, ProFTPD) for
// the transfers, the scripted peer for the refusals and failures of the log-in, and a
// recording relay for what goes over the wire. The certificates are made by the test (a test
// CA, a self-signed one, one for a wrong name); the client trusts them by pin, or the CA
// through SSL_CERT_FILE.
#include "ftp_test_harness.h"
#include "net/certificate_fingerprint.h"
#include "net/tls_session.h"
#include "support/recording_relay.h"
#include "support/test_registry.h"
#include "support/tls_test_servers.h"

#include <QObject>
#include <map>

using ftp_test::AddModeRows;
using ftp_test::LogoutScript;
using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::TFakeFtpPeer;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TServerTls;
using orvane_test::TTestCertificate;
using orvane_test::TTestCertificates;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TFtpEncryption)

namespace {

// The greeting and AUTH TLS, answered with `reply`.
QString AuthScript(const QString& reply) {
    return QStringLiteral("reply 220 Fake server ready\n"
                          "expect AUTH TLS\n") +
           reply + "\n";
}

// The log-in after AUTH TLS has been refused: as plain FTP has it.
QString ClearLoginScript() {
    return QStringLiteral("expect USER ftp\n"
                          "reply 331 Password please\n"
                          "expect PASS guest@orvane.x\n"
                          "reply 230 Logged in\n"
                          "expect TYPE I\n"
                          "reply 200 Binary it is\n");
}

QString TlsStep(const char* step, const TTestCertificate& certificate) {
    return QStringLiteral("%1 %2 %3\n").arg(step, certificate.CertificateFile, certificate.KeyFile);
}

// Sets an environment variable for the life of the object, and restores it after.
class TScopedEnvironment {
public:
    TScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TScopedEnvironment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

// The refusals and failures of the log-in, against the scripted peer: the dialogue shows
// what was sent, and that nothing followed where nothing may.
class FtpTlsLoginTest : public QObject {
    Q_OBJECT

    TTestCertificates certificates_;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }

    // A server that will not do TLS, in every way it can say so.
    void refusals_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("afterClose");
        QTest::newRow("502 not implemented") << "reply 502 AUTH not implemented"
                                             << "wait-close";
        QTest::newRow("500 unknown command") << "reply 500 Command not understood"
                                             << "wait-close";
        QTest::newRow("530 (vsftpd without TLS)") << "reply 530 Please login with USER and PASS."
                                                  << "wait-close";
        QTest::newRow("431 unavailable") << "reply 431 TLS unavailable"
                                         << "wait-close";
        QTest::newRow("connection closed") << "close"
                                           << "";
    }
    // Required: the log-in fails before USER, and nothing follows AUTH TLS.
    void refusalFailsRequiredBeforeUser_data() { refusals_data(); }
    void refusalFailsRequiredBeforeUser() {
        QFETCH(QString, refusal);
        QFETCH(QString, afterClose);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, AuthScript(refusal) + afterClose + "\n");
        t.ftp->Encryption = TFtpEncryption::Required;
        try {
            t.ftp->Login();
            QFAIL("a refusal of AUTH TLS must fail the log-in");
        } catch (const EProtocolError& error) {
            QFAIL(qPrintable("a refusal of TLS is no refused log-in: " +
                             QString::fromStdString(error.Message)));
        } catch (const ETlsError& error) {
            QVERIFY2(error.Message.find("encryption is required") != std::string::npos,
                     error.Message.c_str());
        }
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->ControlSocket(), -1);
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands, QStringList{"AUTH TLS"});
    }

    // IfOffered: the log-in goes on in clear as plain FTP does (on a new connection when the
    // server hung up), and the upload arrives.
    void refusalGoesOnInClearIfOffered_data() { refusals_data(); }
    void refusalGoesOnInClearIfOffered() {
        QFETCH(QString, refusal);
        // A server that hung up is met again on a new connection.
        const QString answer =
            refusal == "close" ? "reconnect\nreply 220 Fake server ready again" : refusal;
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(
            peer, t,
            AuthScript(answer) + ClearLoginScript() +
                "refuse-epsv\nexpect PASV\npasv\nexpect STOR ip.html\nreply 150 Go\naccept\n"
                "recv-data\nreply 226 Stored\n" +
                LogoutScript());
        t.ftp->Encryption = TFtpEncryption::IfOffered;
        const std::string page = "<html>published in clear</html>";
        t.ftp->Stream->Write(page.data(), page.size());
        t.ftp->URI = "ip.html";
        t.ftp->Upload();
        QVERIFY(!t.ftp->Encrypted());
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands.first(), QString("AUTH TLS"));
        QCOMPARE(peer.Commands.mid(1, 2), (QStringList{"USER ftp", "PASS guest@orvane.x"}));
        QCOMPARE(peer.Data.size(), size_t(1));
        QCOMPARE(peer.Data[0].Sha256, orvane_test::Sha256Hex(page));
    }

    // The whole log-in over TLS: AUTH TLS before USER, PBSZ 0 and PROT P after PASS, and the
    // trace shows every command and the handshake, never the password.
    void loginOverTls_data() { AddModeRows(); }
    void loginOverTls() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       AuthScript("reply 234 Go ahead") + TlsStep("tls", certificates_.Loopback()) +
                           "expect USER ftp\nreply 331 Password please\n"
                           "expect PASS guest@orvane.x\nreply 230 Logged in\n"
                           "expect PBSZ 0\nreply 200 PBSZ=0\nexpect PROT P\nreply 200 Private\n"
                           "expect TYPE I\nreply 200 Binary\n" +
                           LogoutScript());
        t.ftp->Async = async;
        t.ftp->Encryption = TFtpEncryption::Required;
        t.ftp->CertificateSha256 = certificates_.Loopback().Sha256;
        t.ftp->Login();
        QVERIFY(t.ftp->Encrypted());
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(t.Traced(ttrace_command), (QStringList{"AUTH TLS", "USER ftp", "PASS ******",
                                                        "PBSZ 0", "PROT P", "TYPE I", "QUIT"}));
        const QStringList handshakes =
            t.TracedSocketLinesStarting("TLS on the control connection: TLSv1.");
        QCOMPARE(handshakes.size(), 1);
        QVERIFY2(handshakes[0].endsWith(", new session"), qPrintable(handshakes[0]));
        QVERIFY(!t.TraceMentions("guest@orvane.x"));
    }

    // A TLS download that the connection's plain end cuts short of what SIZE announced is an
    // error; one that brings all the bytes is taken, close_notify or not (many servers send
    // none), and so is one of a size that SIZE did not give.
    void downloadCutWithoutCloseNotify_data() {
        QTest::addColumn<QString>("sizeReply");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("error"); // empty: taken
        QTest::newRow("half of the announced bytes")
            << "reply 213 100000" << 50000
            << "The download of f ended after 50000 of the 100000 bytes that SIZE announced, "
               "without TLS's close_notify: it was cut off";
        QTest::newRow("all of them") << "reply 213 100000" << 100000 << "";
        QTest::newRow("no size known") << "reply 550 No SIZE here" << 50000 << "";
    }
    void downloadCutWithoutCloseNotify() {
        QFETCH(QString, sizeReply);
        QFETCH(int, sent);
        QFETCH(QString, error);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(
            peer, t,
            AuthScript("reply 234 Go ahead") + TlsStep("tls", certificates_.Loopback()) +
                "expect USER ftp\nreply 331 Password please\n"
                "expect PASS guest@orvane.x\nreply 230 Logged in\n"
                "expect PBSZ 0\nreply 200 PBSZ=0\nexpect PROT P\nreply 200 Private\n"
                "expect TYPE I\nreply 200 Binary\nexpect SIZE f\n" +
                sizeReply + "\nexpect EPSV\nepsv\nexpect RETR f\nreply 150 Here\naccept\n" +
                TlsStep("tls-data", certificates_.Loopback()) +
                QString("send-data %1\nclose-data\nreply 226 Sent\n").arg(sent) + LogoutScript());
        t.ftp->Encryption = TFtpEncryption::Required;
        t.ftp->CertificateSha256 = certificates_.Loopback().Sha256;
        t.ftp->URI = "f";
        QString raised;
        try {
            t.ftp->Download();
        } catch (const ETcpIpError& failure) {
            raised = QString::fromStdString(failure.Message);
        }
        QCOMPARE(raised, error);
        if (error.isEmpty())
            QCOMPARE(t.ftp->Stream->Size(), int64_t(sent));
        QVERIFY(!t.ftp->Busy());
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // The server's certificate is not accepted: the log-in fails with the reason and the
    // certificate's fingerprint, the connection is closed, and nothing follows AUTH TLS.
    void refusedCertificate_data() {
        QTest::addColumn<int>("certificate"); // 0 self-signed, 1 wrong name, 2 trusted
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QStringList>("messageHolds");
        QTest::newRow("self-signed, no pin")
            << 0 << "" << QStringList{"self-signed", "CertificateSha256="};
        QTest::newRow("wrong name, no pin") << 1 << "" << QStringList{"CertificateSha256="};
        QTest::newRow("wrong pin")
            << 2 << QString(64, 'a')
            << QStringList{DisplayCertificateSha256(std::string(64, 'a')).c_str()};
    }
    void refusedCertificate() {
        QFETCH(int, certificate);
        QFETCH(QString, pin);
        QFETCH(QStringList, messageHolds);
        const TTestCertificate& served = certificate == 0   ? certificates_.SelfSigned()
                                         : certificate == 1 ? certificates_.WrongName()
                                                            : certificates_.Loopback();
        TScopedEnvironment trust("SSL_CERT_FILE", certificates_.CaFile().toLocal8Bit());
        for (bool async : {false, true}) {
            TFakeFtpPeer peer;
            TFtpUnderTest t;
            FTP_START_PEER(peer, t,
                           AuthScript("reply 234 Go ahead") + TlsStep("tls-refused", served) +
                               "wait-close\n");
            t.ftp->Async = async;
            t.ftp->Encryption = TFtpEncryption::IfOffered; // once AUTH TLS is agreed, no way back
            t.ftp->CertificateSha256 = pin.toStdString();
            try {
                t.ftp->Login();
                QFAIL("the certificate must be refused");
            } catch (const ECertificateError& error) {
                const QString message = QString::fromStdString(error.Message);
                QCOMPARE(error.ReceivedSha256, served.Sha256);
                QVERIFY2(message.contains(
                             QString::fromStdString(DisplayCertificateSha256(served.Sha256))),
                         qPrintable(message));
                for (const QString& part : messageHolds)
                    QVERIFY2(message.contains(part), qPrintable(message));
            }
            QVERIFY(!t.ftp->Connected);
            QCOMPARE(t.ftp->ControlSocket(), -1);
            FTP_FINISH_PEER(peer);
            QCOMPARE(peer.Commands, QStringList{"AUTH TLS"});
            QVERIFY(!peer.TlsRefused.isEmpty());
        }
    }

    // A server that agrees and then says nothing: the handshake's wait ends within the limit.
    void silentAfterAgreeing_data() { AddModeRows(); }
    void silentAfterAgreeing() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, AuthScript("reply 234 Go ahead") + "sleep 2500\n");
        t.ftp->Async = async;
        t.ftp->Encryption = TFtpEncryption::Required;
        t.ftp->TimeoutSeconds = 1;
        try {
            t.ftp->Login();
            QFAIL("the handshake must time out");
        } catch (const ETimeoutError& error) {
            QVERIFY2(error.Message.find("TLS handshake on the control connection") !=
                         std::string::npos,
                     error.Message.c_str());
        }
        QVERIFY(!t.ftp->Connected);
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands, QStringList{"AUTH TLS"});
    }

    // Bytes in clear behind the 234 would pass as replies received over TLS: the log-in
    // stops there.
    void clearBytesAfterAgreeingAreRefused() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       AuthScript("raw '234 Go ahead\\r\\n230 Logged in, says someone\\r\\n'") +
                           "wait-close\n");
        t.ftp->Encryption = TFtpEncryption::IfOffered;
        QVERIFY_THROWS_EXCEPTION(ETlsError, t.ftp->Login());
        QVERIFY(!t.ftp->Connected);
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands, QStringList{"AUTH TLS"});
    }
};

// Transfers over TLS with real servers: every data connection runs TLS resuming the control
// connection's session (vsftpd and ProFTPD refuse any that does not).
class FtpTlsRealServerTest : public QObject {
    Q_OBJECT

    TTestCertificates certificates_;
    orvane_test::TRealServerPool servers_;

    // A server of the kind, with TLS required (tls) or without TLS at all.
    TRealFtpServer* Server(TRealServerKind kind, bool tls) {
        std::optional<TServerTls> required;
        if (tls)
            required = TServerTls{certificates_.Loopback().CertificateFile,
                                  certificates_.Loopback().KeyFile, true};
        return servers_.Get(kind, orvane_test::TLoopback::Ipv4, required);
    }

    void Connect(TFtpUnderTest& t, const TRealFtpServer& server) {
        t.Target(server.Port());
        t.ftp->Username = server.Username();
        t.ftp->Password = server.Password();
        t.ftp->Encryption = TFtpEncryption::Required;
        t.ftp->CertificateSha256 = certificates_.Loopback().Sha256;
    }

#define TLS_SERVER(var, kind, tls)                                                                 \
    TRealFtpServer* var = Server(kind, tls);                                                       \
    QVERIFY2(var != nullptr, "the FTP server did not start")

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }
    void cleanupTestCase() {
        servers_.Clear();
    }

    void transfers_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("async");
        for (auto kind : orvane_test::AllRealServerKinds)
            for (bool passive : {true, false})
                for (bool async : {false, true})
                    QTest::addRow("%s %s %s", qPrintable(ServerKindName(kind)),
                                  passive ? "passive" : "active", async ? "async" : "sync")
                        << kind << passive << async;
    }
    // Upload, download and listing over TLS, byte for byte, with a file of a few MB.
    void transfers() {
        QFETCH(TRealServerKind, kind);
        QFETCH(bool, passive);
        QFETCH(bool, async);
        TLS_SERVER(server, kind, true);
        const std::string name = QStringLiteral("tls-%1-%2.bin")
                                     .arg(passive ? "pasv" : "port", async ? "async" : "sync")
                                     .toStdString();
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Passive = passive;
        t.ftp->Async = async;
        t.ftp->TimeoutSeconds = 10;
        int completions = 0;
        t.ftp->OnActionComplete = [&](TComponent*, t_ftp_mode) { ++completions; };

        const std::string uploaded = PatternBytes(3 * 1024 * 1024 + 17, passive * 2 + async + 5);
        t.ftp->Stream->Write(uploaded.data(), uploaded.size());
        t.ftp->ChangeDir("upload");
        QVERIFY(t.ftp->Encrypted());
        t.ftp->URI = name;
        t.ftp->Upload();
        QVERIFY(server->FileBytes("upload/" + name) == uploaded);

        const std::string served = PatternBytes(2 * 1024 * 1024 + 3, passive * 2 + async + 41);
        QVERIFY(server->PutFile("upload/d-" + name, served));
        t.ftp->URI = "d-" + name;
        int waits = 0;
        t.ftp->OnWaiting = [&] { ++waits; };
        t.ftp->Download();
        t.ftp->OnWaiting = nullptr;
        // Notification mode: one notification must take more than the one TLS record (16 KiB)
        // that a read takes from the socket, or the download crawls a record per wait slice
        // (then it waits at least once per record; it waits about a dozen times otherwise).
        if (async)
            QVERIFY2(waits < int(served.size() / (16 * 1024)), qPrintable(QString::number(waits)));
        QCOMPARE(t.ftp->Stream->Size(), int64_t(served.size()));
        QVERIFY(t.ftp->Stream->ToString() == served);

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
        t.ftp->Logout();

        QCOMPARE(t.TracedSocketLinesStarting("TLS on the control connection: ").size(), 1);
        // vsftpd (require_ssl_reuse) and ProFTPD would have refused a data connection that
        // did not resume (pyftpdlib keeps no sessions to resume).
        const QStringList data = t.TracedSocketLinesStarting("TLS on the data connection: ");
        QCOMPARE(data.size(), 3);
        if (kind != TRealServerKind::PyFtpdlib)
            for (const QString& line : data)
                QVERIFY2(line.endsWith(", session resumed"), qPrintable(line));
        QVERIFY(!t.TraceMentions(server->Password()));
        QVERIFY(t.Traced(ttrace_command).contains("PASS ******"));
    }

    // vsftpd takes each TLS 1.3 ticket once: it hands out two on the control connection and
    // one on each resumed data connection, so uploads in a row must keep the tickets their
    // own data connections bring, or the third one has none left to resume.
    // (ProFTPD takes each ticket once too, but sends none on a data connection it only
    // reads from: there, two uploads per log-in resume, which a publish, an upload and its
    // read-back, never exceeds; `transfers` shows the download's ticket serving the listing.)
    void uploadsInARow_data() {
        QTest::addColumn<TRealServerKind>("kind");
        for (auto kind : {TRealServerKind::PyFtpdlib, TRealServerKind::Vsftpd})
            QTest::addRow("%s", qPrintable(ServerKindName(kind))) << kind;
    }
    void uploadsInARow() {
        QFETCH(TRealServerKind, kind);
        TLS_SERVER(server, kind, true);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->TimeoutSeconds = 10;
        t.ftp->ChangeDir("upload");
        constexpr int Uploads = 5;
        for (int i = 0; i < Uploads; ++i) {
            const std::string page = "<html>page " + std::to_string(i) + "</html>";
            t.ftp->Stream->Clear();
            t.ftp->Stream->Write(page.data(), page.size());
            t.ftp->URI = "row-" + std::to_string(i) + ".html";
            t.ftp->Upload();
            QCOMPARE(server->FileBytes("upload/row-" + std::to_string(i) + ".html"), page);
        }
        t.ftp->Logout();
        const QStringList data = t.TracedSocketLinesStarting("TLS on the data connection: ");
        QCOMPARE(data.size(), Uploads);
        if (kind != TRealServerKind::PyFtpdlib)
            for (const QString& line : data)
                QVERIFY2(line.endsWith(", session resumed"), qPrintable(line));
    }

    // A download over TLS given up one byte past the page (the read-back of a page that the
    // server serves longer): the next command and QUIT each get their own reply.
    void downloadCutOffPastThePage_data() {
        QTest::addColumn<TRealServerKind>("kind");
        for (auto kind : orvane_test::AllRealServerKinds)
            QTest::addRow("%s", qPrintable(ServerKindName(kind))) << kind;
    }
    void downloadCutOffPastThePage() {
        QFETCH(TRealServerKind, kind);
        TLS_SERVER(server, kind, true);
        const std::string page = "<p>open 192.0.2.7</p>\r\n";
        QVERIFY(server->PutFile("upload/cut-tls.html", page + "x"));
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->TimeoutSeconds = 10;
        t.ftp->ChangeDir("upload");
        t.ftp->URI = "cut-tls.html";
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
        t.ftp->Abort();
        t.ftp->ChangeDir(".");
        QCOMPARE(t.ftp->ReplyCode(), 250);
        t.ftp->Logout();
        const QStringList replies = t.Traced(ttrace_reply);
        QVERIFY2(replies.last().startsWith("221"), qPrintable(replies.join(" | ")));
    }

    // The system's trust store (here the test CA, through SSL_CERT_FILE) and the host name
    // decide when no pin is set.
    void trustedWithoutPin() {
        TLS_SERVER(server, TRealServerKind::PyFtpdlib, true);
        TScopedEnvironment trust("SSL_CERT_FILE", certificates_.CaFile().toLocal8Bit());
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->CertificateSha256.clear();
        const std::string page = "<html>trusted</html>";
        t.ftp->Stream->Write(page.data(), page.size());
        t.ftp->URI = "upload/trusted.html";
        t.ftp->Upload();
        t.ftp->Logout();
        QCOMPARE(server->FileBytes("upload/trusted.html"), page);
    }

    // A real server without TLS: IfOffered publishes in clear, Required stops before USER.
    void serverWithoutTls_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<TFtpEncryption>("encryption");
        for (auto kind : orvane_test::AllRealServerKinds) {
            QTest::addRow("%s if offered", qPrintable(ServerKindName(kind)))
                << kind << TFtpEncryption::IfOffered;
            QTest::addRow("%s required", qPrintable(ServerKindName(kind)))
                << kind << TFtpEncryption::Required;
        }
    }
    void serverWithoutTls() {
        QFETCH(TRealServerKind, kind);
        QFETCH(TFtpEncryption, encryption);
        TLS_SERVER(server, kind, false);
        TFtpUnderTest t;
        Connect(t, *server);
        t.ftp->Encryption = encryption;
        const std::string page = "<html>in clear</html>";
        t.ftp->Stream->Write(page.data(), page.size());
        t.ftp->URI = "upload/clear.html";
        if (encryption == TFtpEncryption::Required) {
            QVERIFY_THROWS_EXCEPTION(ETlsError, t.ftp->Upload());
            QVERIFY(!t.ftp->Connected);
            QCOMPARE(t.Traced(ttrace_command), QStringList{"AUTH TLS"});
            return;
        }
        t.ftp->Upload();
        QVERIFY(!t.ftp->Encrypted());
        t.ftp->Logout();
        QCOMPARE(server->FileBytes("upload/clear.html"), page);
        QCOMPARE(t.Traced(ttrace_command).mid(0, 2),
                 (QStringList{"AUTH TLS", "USER " + QString::fromStdString(server->Username())}));
    }
};

// What goes over the wire, recorded by a relay between the client and pyftpdlib: with TLS
// neither the password nor the page; without, both (so the check can fail).
class FtpTlsWireTest : public QObject {
    Q_OBJECT

    TTestCertificates certificates_;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }

    void passwordAndPageStayOffTheWire() {
        const std::vector<uint16_t> passivePorts = orvane_test::FreeLoopbackPorts(4);
        QCOMPARE(passivePorts.size(), size_t(4));
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        server.EnableTls(TServerTls{certificates_.Loopback().CertificateFile,
                                    certificates_.Loopback().KeyFile, false});
        server.SetPassivePorts(passivePorts);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        std::vector<uint16_t> relayed = passivePorts;
        relayed.push_back(server.Port());
        // The relay sits on another loopback address; the client takes the control
        // connection's peer for the data connections too, so they pass it as well.
        orvane_test::TRecordingRelay relay("127.0.0.3", "127.0.0.1", relayed);
        QVERIFY2(relay.Start(&error), qPrintable(error));

        const std::string page = "<html><body>Orvane wire marker: 192.0.2.1</body></html>\n";
        const QByteArray password = QByteArray::fromStdString(server.Password());
        for (TFtpEncryption encryption : {TFtpEncryption::Required, TFtpEncryption::None}) {
            relay.Clear();
            TFtpUnderTest t;
            t.ftp->Hostname = "127.0.0.3";
            t.ftp->Port = server.Port();
            t.ftp->Username = server.Username();
            t.ftp->Password = server.Password();
            t.ftp->Encryption = encryption;
            t.ftp->CertificateSha256 = certificates_.Loopback().Sha256;
            t.ftp->Stream->Write(page.data(), page.size());
            t.ftp->URI = "upload/ip.html";
            t.ftp->Upload();
            t.ftp->Download();
            QVERIFY(t.ftp->Stream->ToString() == page);
            t.ftp->Logout();
            QCOMPARE(server.FileBytes("upload/ip.html"), page);

            const QByteArray wire = relay.Recorded();
            const bool clear = encryption == TFtpEncryption::None;
            QVERIFY2(wire.contains("AUTH TLS") != clear, "the relay carried the dialogue");
            QCOMPARE(wire.contains("PASS " + password), clear);
            QCOMPARE(wire.contains(password), clear);
            QCOMPARE(wire.contains("Orvane wire marker"), clear);
        }
    }
};

ORVANE_TEST(FtpTlsLoginTest)
ORVANE_TEST(FtpTlsRealServerTest)
ORVANE_TEST(FtpTlsWireTest)
#include "ftp_tls_test.moc"
