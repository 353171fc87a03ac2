// How T_FTP fails against servers that misbehave: every wait ends within the time limit
// with an error that names the step, the first failure is the one reported, a dropped
// connection says so, and a server's claims cannot exhaust memory.
#include "ftp_test_harness.h"
#include "net/inet_address.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QObject>
#include <ctime>
#include <new>

using ftp_test::AddModeRows;
using ftp_test::LoginScript;
using ftp_test::LogoutScript;
using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::TFakeFtpPeer;

namespace {

// The component's limit for unfinished replies; the peer goes on for longer than that, with
// seconds to spare for a machine busy with other tests.
constexpr int TimeLimitSeconds = 2;
// The limit of the waits that meet plain silence, and how their messages state it.
constexpr int SilenceLimitMs = 250;
const QString SilenceLimitText = QStringLiteral("0.25");
const QString Silence = QStringLiteral("sleep 2500\n");

QString DownloadUntil(const QString& step) {
    return LoginScript() +
           "expect SIZE f\nreply 213 5\nrefuse-epsv\nexpect PASV\npasv\nexpect RETR f\n" + step;
}

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void RunOperation(T_FTP& ftp, const QString& operation) {
    ftp.URI = "f";
    if (operation == "Login") {
        ftp.Login();
    } else if (operation == "Download") {
        ftp.Download();
    } else if (operation == "Upload") {
        // More than the loopback buffers of both sides hold.
        const std::string bytes = PatternBytes(32 * 1024 * 1024, 5);
        ftp.Stream->Clear();
        ftp.Stream->Write(bytes.data(), bytes.size());
        ftp.Upload();
    } else if (operation == "Abort") {
        ftp.OnDataReceived = [](TComponent*, t_ftp_mode, int32_t) { throw Exception("stop"); };
        QVERIFY_THROWS_EXCEPTION(Exception, ftp.Download());
        ftp.OnDataReceived = nullptr;
        QVERIFY(ftp.Busy());
        ftp.Logout(); // ABOR first, and a reply never comes
    }
}

} // namespace

class FtpFailureTest : public QObject {
    Q_OBJECT
private slots:
    void everyWaitEndsWithinTheTimeLimit_data() {
        QTest::addColumn<bool>("async");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        const struct {
            const char* name;
            QString script;
            const char* operation;
            const char* step;
        } cases[] = {
            {"greeting", Silence, "Login", "Waiting for the server's greeting"},
            {"reply to USER", "reply 220 Hi\nexpect USER ftp\n" + Silence, "Login",
             "Waiting for the reply to USER"},
            {"download data", DownloadUntil("reply 150 Here\naccept\nsend-data 5\n" + Silence),
             "Download", "Waiting for data"},
            {"final reply",
             DownloadUntil("reply 150 Here\naccept\nsend-data 5\nclose-data\n" + Silence),
             "Download", "Waiting for the reply to RETR"},
            {"upload not taken",
             LoginScript() +
                 "refuse-epsv\nexpect PASV\npasv\nexpect STOR f\nreply 150 Go\naccept\n" + Silence,
             "Upload", "Sending data"},
            {"ABOR unanswered",
             DownloadUntil("reply 150 Here\naccept\nsend-data 5\nexpect ABOR\n" + Silence), "Abort",
             "Waiting for the reply to ABOR"},
            {"NOOP after ABOR's success unanswered",
             DownloadUntil("reply 150 Here\naccept\nsend-data 5\nexpect ABOR\n"
                           "reply 226 Transfer complete\nexpect NOOP\n" +
                           Silence),
             "Abort", "Waiting for the reply to NOOP"},
        };
        for (bool async : {false, true})
            for (const auto& c : cases)
                QTest::addRow("%s %s", c.name, async ? "async" : "sync")
                    << async << c.script << QString(c.operation)
                    << QString("%1 timed out after %2 s").arg(c.step, SilenceLimitText);
        // Active mode: the server never connects.
        for (bool async : {false, true})
            QTest::addRow("accept %s", async ? "async" : "sync")
                << async
                << LoginScript() +
                       "expect SIZE f\nreply 213 5\nport\nexpect RETR f\n"
                       "reply 150 Opening\n" +
                       Silence
                << "Download"
                << QString("Waiting for the data connection timed out after %1 s")
                       .arg(SilenceLimitText);
    }
    void everyWaitEndsWithinTheTimeLimit() {
        QFETCH(bool, async);
        QFETCH(QString, script);
        QFETCH(QString, operation);
        QFETCH(QString, message);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, script);
        t.ftp->Async = async;
        t.ftp->Passive = !script.contains("\nport\n");
        t.ftp->TimeoutMilliseconds = SilenceLimitMs;
        try {
            RunOperation(*t.ftp, operation);
            QFAIL("the silent server must make the wait fail");
        } catch (const ETimeoutError& error) {
            QCOMPARE(QString::fromStdString(error.Message), message);
        }
        // A late reply could not be told from the next one: nothing is left open.
        QVERIFY(!t.ftp->Connected);
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->ControlSocket(), -1);
        QCOMPARE(t.ftp->Socket, -1);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // A reply that never ends its line, or ends it only with CR, or trickles in, or goes on
    // line after line: the wait sleeps in poll instead of spinning, and the time limit, which
    // counts from the reply's start, ends it.
    void unfinishedRepliesEndAtTheTimeLimitWithoutSpinning_data() {
        QTest::addColumn<bool>("async");
        QTest::addColumn<QString>("script");
        // Each goes on for 5 s, then falls silent (a hang-up of the client ends its pauses).
        const QString trickle = QString("raw \"2\"\nsleep 250\n").repeated(20);
        const QString endless = QString("reply 220-more\nsleep 200\n").repeated(25);
        const QString silence = QStringLiteral("sleep 6000\n");
        const struct {
            const char* name;
            QString script;
        } cases[] = {
            {"greeting without its line end", "raw \"220 partial\"\n" + silence},
            {"CR-only line ends", "raw \"220 a\\r220 b\\r\"\n" + silence},
            {"a byte every 250 ms", trickle + silence},
            {"endless multi-line reply", "reply 220-start\n" + endless + silence},
        };
        for (bool async : {false, true})
            for (const auto& c : cases)
                QTest::addRow("%s %s", c.name, async ? "async" : "sync") << async << c.script;
    }
    void unfinishedRepliesEndAtTheTimeLimitWithoutSpinning() {
        QFETCH(bool, async);
        QFETCH(QString, script);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, script);
        t.ftp->Async = async;
        t.ftp->TimeoutSeconds = TimeLimitSeconds;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = ThreadCpuSeconds();
        try {
            t.ftp->Login();
            QFAIL("the unfinished reply must make the wait fail");
        } catch (const ETimeoutError& error) {
            QCOMPARE(QString::fromStdString(error.Message),
                     QString("Waiting for the server's greeting timed out after %1 s")
                         .arg(TimeLimitSeconds));
        }
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const double elapsed = wall.elapsed() / 1000.0;
        QVERIFY2(elapsed < TimeLimitSeconds + 3.0, qPrintable(QString::number(elapsed)));
        QVERIFY2(cpu < elapsed / 2,
                 qPrintable(QString("%1 s of CPU in %2 s").arg(cpu).arg(elapsed)));
        QVERIFY(!t.ftp->Connected);
        QString ignored; // the peer may complain that the client left mid-script
        peer.Finish(&ignored);
    }

    // A listing held in memory is bounded: past MaxListingBytes the transfer ends with an
    // error that names the limit, and the connections close.
    void aListingPastItsLimitEndsTheTransfer_data() { AddModeRows(); }
    void aListingPastItsLimitEndsTheTransfer() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\npasv\nexpect TYPE A\nreply 200 ASCII\n"
                           "expect LIST .\nreply 150 Listing\naccept\nsend-data 3000000\n" +
                           Silence);
        t.ftp->Async = async;
        t.ftp->TimeoutSeconds = 5;
        t.ftp->MaxListingBytes = 1024 * 1024;
        try {
            t.ftp->GetDirectory(".");
            QFAIL("the listing must stop at its limit");
        } catch (const ETcpIpError& error) {
            QCOMPARE(error.Message, std::string("The listing is longer than 1048576 bytes "
                                                "(MaxListingBytes); the connection was closed"));
        }
        QVERIFY(!t.ftp->Connected);
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);
        QString ignored;
        peer.Finish(&ignored);
    }

    // CR bytes count toward the line limit: a line of 300,000 CRs ends the connection.
    void aLineOfCarriageReturnsIsOverlong() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, "raw \"220 \"\nrepeat 300000 \"\\r\"\nraw \"\\n\"\n" + Silence);
        t.ftp->TimeoutSeconds = 5;
        try {
            t.ftp->Login();
            QFAIL("the overlong line must end the connection");
        } catch (const EProtocolError& error) {
            QCOMPARE(QString::fromStdString(error.Message),
                     QString("The server sent a reply line longer than 65536 bytes; the "
                             "connection was closed"));
        }
        QVERIFY(!t.ftp->Connected);
        QString ignored;
        peer.Finish(&ignored);
    }

    // One endless multi-line reply cannot fill the memory: every line is read (and traced),
    // but ReplyLines keeps only the first ones and the last, which ends the reply as before.
    void aLongMultiLineReplyKeepsFewOfItsLines() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect FEAT\nraw \"211-Features:\\r\\n\"\n"
                           "repeat 100000 \" MDTM\\r\\n\"\nraw \" HASH SHA-256*\\r\\n\"\n"
                           "reply 211 End\n" +
                           LogoutScript());
        t.ftp->Login();
        const std::optional<std::vector<std::string>> features = t.ftp->Features();
        QVERIFY(features);
        const std::vector<std::string>& lines = t.ftp->ReplyLines();
        QCOMPARE(lines.size(), T_FTP::MaxReplyLinesKept);
        QCOMPARE(lines.front(), std::string("211-Features:"));
        QCOMPARE(lines.back(), std::string("211 End"));
        QCOMPARE(features->size(), T_FTP::MaxReplyLinesKept - 2);
        QCOMPARE(features->back(), std::string(" MDTM"));
        // The lines beyond what is kept were read all the same: the next reply is QUIT's.
        QCOMPARE(t.Traced(ttrace_reply).count(QStringLiteral(" MDTM")), 100000);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // A connect that the system never completes (the server's backlog is full).
    void connectEndsWithinTheTimeLimit() {
        orvane_test::TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        QVERIFY(silent.FillBacklog());
        TFtpUnderTest t;
        t.Target(silent.Port());
        t.ftp->TimeoutMilliseconds = SilenceLimitMs;
        try {
            t.ftp->Login();
            QFAIL("the connect must time out");
        } catch (const ETimeoutError& error) {
            QCOMPARE(QString::fromStdString(error.Message),
                     QString("Connecting to 127.0.0.1 port %1 timed out after %2 s")
                         .arg(silent.Port())
                         .arg(SilenceLimitText));
        }
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->Socket, -1);
    }

    // The addresses of a name share one time limit: an address that swallows the connect
    // ends the log-in when the limit passes, and the next one is not tried on borrowed time.
    void addressesOfANameShareTheTimeLimit() {
        orvane_test::TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        QVERIFY(silent.FillBacklog());
        winsock::THostLookupOverride fake;
        fake.LookupAny = [](const std::string&) {
            return std::optional<std::vector<winsock::SOCKADDR_STORAGE>>{
                {TInetAddress::ParseLiteral("127.0.0.1")->Record(0),
                 TInetAddress::ParseLiteral("::1")->Record(0)}};
        };
        winsock::SetHostLookupOverride(fake);
        struct TRestore {
            ~TRestore() { winsock::SetHostLookupOverride({}); }
        } restore;
        TFtpUnderTest t;
        t.Target(silent.Port());
        t.ftp->Hostname = "ftp.orvane.invalid";
        t.ftp->TimeoutMilliseconds = SilenceLimitMs;
        try {
            t.ftp->Login();
            QFAIL("the connect must time out");
        } catch (const ETimeoutError& error) {
            QCOMPARE(QString::fromStdString(error.Message),
                     QString("Connecting to 127.0.0.1 port %1 timed out after %2 s")
                         .arg(silent.Port())
                         .arg(SilenceLimitText));
        }
        QVERIFY(!t.TraceMentions("[::1]"));
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->Socket, -1);
    }

    // A server that fails the download but keeps its data connection open: the failure
    // ends the transfer at once, without a time limit to end the wait for the data.
    void failureReplyWithTheDataConnectionOpen_data() { AddModeRows(); }
    void failureReplyWithTheDataConnectionOpen() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The peer holds the data connection open until QUIT has come.
        FTP_START_PEER(peer, t,
                       DownloadUntil("reply 150 Here\naccept\nsend-data 5\n"
                                     "reply 451 Read error on the server\n") +
                           "expect QUIT\nclose-data\nreply 221 Bye\nwait-close\n");
        t.ftp->Async = async;
        t.ftp->TimeoutSeconds = 0;
        t.ftp->URI = "f";
        try {
            t.ftp->Download();
            QFAIL("the 451 must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 451);
            QCOMPARE(error.Message, std::string("Read error on the server"));
        }
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // The final reply has been read: the transfer is over. Log-out sends no ABOR, whose
    // reply would replace the real cause (and a server that never answers it would stall).
    void failedFinalReplyIsTheFailureReported_data() { AddModeRows(); }
    void failedFinalReplyIsTheFailureReported() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(
            peer, t,
            LoginScript() +
                "refuse-epsv\nexpect PASV\npasv\nexpect STOR f\nreply 150 Go\naccept\nrecv-data\n"
                "reply 426 Connection closed; transfer aborted\n" +
                LogoutScript());
        t.ftp->Async = async;
        t.ftp->URI = "f";
        t.ftp->Stream->Write("page", 4);
        std::string reported;
        try {
            t.ftp->Upload();
        } catch (const EProtocolError& error) {
            reported = error.Message;
        }
        QCOMPARE(reported, std::string("Connection closed; transfer aborted"));
        QVERIFY(!t.ftp->Busy());
        t.ftp->Logout(); // nothing raised: QUIT succeeds
        FTP_FINISH_PEER(peer);
        QVERIFY(!peer.Commands.contains("ABOR"));
    }

    // A control connection that ends says so, and after which command.
    void droppedControlConnectionSaysSo_data() { AddModeRows(); }
    void droppedControlConnectionSaysSo() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       DownloadUntil("reply 150 Here\naccept\nsend-data 5\nclose-data\nclose\n"));
        t.ftp->Async = async;
        t.ftp->URI = "f";
        try {
            t.ftp->Download();
            QFAIL("the closed connection must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 999);
            QCOMPARE(error.Message,
                     std::string("The server closed the connection (no reply to RETR)"));
        }
        QVERIFY(!t.ftp->Connected);
        t.ftp->Logout(); // nothing left to log out of, nothing raised
        FTP_FINISH_PEER(peer);
    }

    // The size that SIZE announces is the server's claim: only a modest part of it is
    // reserved in advance.
    void sizeClaimReservesAModestAmount() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE f\nreply 213 1000000000\nrefuse-epsv\nexpect PASV\npasv\n"
                           "expect RETR f\nreply 150 Here\naccept\nsend-data 1000\n"
                           "close-data\nreply 226 Sent\n" +
                           LogoutScript());
        t.ftp->URI = "f";
        t.ftp->Download();
        QCOMPARE(t.ftp->Size(), 1000000000);
        QCOMPARE(t.ftp->Stream->Size(), int64_t(1000));
        QVERIFY2(t.ftp->Stream->Capacity() <= T_FTP::MaxReservedDownloadSize,
                 qPrintable(QString::number(t.ftp->Stream->Capacity())));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // An allocation failure during a transfer becomes a message of its own, never the bare
    // "std::bad_alloc"; the transfer cannot go on, so the connections are closed.
    void allocationFailureHasAMessage_data() { AddModeRows(); }
    void allocationFailureHasAMessage() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The peer keeps the control connection open, so that the failure, not the end of
        // its script, ends the transfer.
        FTP_START_PEER(peer, t,
                       DownloadUntil("reply 150 Here\naccept\nsend-data 1000\n" + Silence));
        t.ftp->Async = async;
        t.ftp->URI = "f";
        t.ftp->OnDataReceived = [](TComponent*, t_ftp_mode, int32_t) { throw std::bad_alloc(); };
        try {
            t.ftp->Download();
            QFAIL("the allocation failure must raise");
        } catch (const ETcpIpError& error) {
            QVERIFY2(error.Message.rfind("Not enough memory for the download (", 0) == 0,
                     error.Message.c_str());
        }
        QVERIFY(!t.ftp->Connected);
        QVERIFY(!t.ftp->Busy());
        FTP_FINISH_PEER(peer);
    }
};

ORVANE_TEST(FtpFailureTest)
#include "ftp_failure_test.moc"
