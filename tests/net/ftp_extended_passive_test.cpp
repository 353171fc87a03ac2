// EPSV against the scripted fake peer: what a real server does not do on demand (refuse
// EPSV, name a port where nobody listens, answer nonsense). Real servers that speak EPSV,
// over IPv4 and IPv6, are in ftp_real_server_test.cpp.
#include "ftp_test_harness.h"
#include "support/test_registry.h"

#include <QObject>
#include <QRegularExpression>

using ftp_test::AddModeRows;
using ftp_test::LoginScript;
using ftp_test::LogoutScript;
using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::Sha256Hex;
using orvane_test::TFakeFtpPeer;

namespace {

// Clears the component's stream before writing, so an upload sends exactly these bytes and nothing
// left over from an earlier transfer.
void FillStream(T_FTP& ftp, const std::string& bytes) {
    ftp.Stream->Clear();
    ftp.Stream->Write(bytes.data(), bytes.size());
}

// Keeps only traced commands that begin with the verb and then a space or the line's end, so a
// longer verb that merely starts with the same letters is not counted.
int CommandCount(const TFtpUnderTest& t, const QString& verb) {
    return int(t.Traced(ttrace_command).filter(QRegularExpression("^" + verb + "( |$)")).size());
}

} // namespace

// In each slot the component talks to a scripted fake peer, whose script lists in turn every
// command it expects and the reply, data connection or data it answers with. FTP_FINISH_PEER then
// collects what the peer saw.
class FtpExtendedPassiveTest : public QObject {
    Q_OBJECT
private slots:
    // EPSV comes first; its reply names only a port, and the data go to the server's address.
    void epsvConnectsToTheServer_data() { AddModeRows(); }
    // The stream is filled once and uploaded twice. The script expects EPSV before each STOR, so
    // an accepted EPSV is asked again for every transfer, and both stored copies must hash like
    // the one buffer.
    void epsvConnectsToTheServer() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect EPSV\nepsv\nexpect STOR up.bin\nreply 150 Go ahead\n"
                           "accept\nrecv-data\nreply 226 Stored\n"
                           "expect EPSV\nepsv\nexpect STOR again.bin\nreply 150 Go ahead\n"
                           "accept\nrecv-data\nreply 226 Stored\n" +
                           LogoutScript());
        t.ftp->Async = async;
        const std::string bytes = PatternBytes(100001, 9);
        FillStream(*t.ftp, bytes);
        t.ftp->URI = "up.bin";
        t.ftp->Upload();
        t.ftp->URI = "again.bin";
        t.ftp->Upload();
        QVERIFY(!t.ftp->ExtendedPassiveRefused());
        // The 229 reply carries no address, so the address used for data stays the control
        // connection's loopback address.
        QCOMPARE(t.ftp->RemoteAddress, winsock::inet_addr("127.0.0.1"));
        QCOMPARE(CommandCount(t, "PASV"), 0);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.DataPeer, QString("127.0.0.1"));
        QCOMPARE(peer.Data.size(), size_t(2));
        QCOMPARE(peer.Data[0].Sha256, Sha256Hex(bytes));
        QCOMPARE(peer.Data[1].Sha256, Sha256Hex(bytes));
    }

    // A refusal (any 5xx) makes PASV serve the rest of the log-in: EPSV is asked once.
    void refusedEpsvFallsBackToPasvOncePerLogIn_data() {
        // Each row is the text that follows "reply " in the script. The multi-line row embeds a
        // line break and a second "reply ", so the peer sends a 500- continuation line and then
        // the closing 500 line.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("500 not understood") << "500 'EPSV': command not understood.";
        QTest::newRow("501 syntax") << "501 Syntax error in parameters";
        QTest::newRow("502 not implemented") << "502 Command not implemented";
        QTest::newRow("522 network protocol") << "522 Network protocol not supported, use (1)";
        QTest::newRow("550 refused") << "550 Not allowed";
        QTest::newRow("multi-line 500") << "500-EPSV?\nreply 500 Not here";
    }
    void refusedEpsvFallsBackToPasvOncePerLogIn() {
        QFETCH(QString, refusal);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() + "expect EPSV\nreply " + refusal +
                           "\nexpect PASV\npasv\nexpect STOR a\nreply 150 Go\n"
                           "accept\nrecv-data\nreply 226 Stored\n"
                           "expect SIZE b\nreply 213 7\n"
                           "expect PASV\npasv\nexpect RETR b\nreply 150 Here\n"
                           "accept\nsend-data 7\nclose-data\nreply 226 Sent\n"
                           "expect PASV\npasv\nexpect TYPE A\nreply 200 ASCII\n"
                           "expect LIST .\nreply 150 Listing\naccept\n"
                           "send-text 'a\\r\\nb\\r\\n'\nclose-data\nreply 226 Done\n"
                           "expect TYPE I\nreply 200 Binary\n" +
                           LogoutScript());
        // The upload meets the refusal. After it, the download and the listing each open their
        // data connection with PASV, which makes one EPSV and three PASV in all.
        FillStream(*t.ftp, "payload");
        t.ftp->URI = "a";
        t.ftp->Upload();
        QVERIFY(t.ftp->ExtendedPassiveRefused());
        t.ftp->URI = "b";
        t.ftp->Download();
        t.ftp->GetDirectory(".");
        QCOMPARE(t.ftp->DirectoryList().Count(), 2);
        QCOMPARE(CommandCount(t, "EPSV"), 1);
        QCOMPARE(CommandCount(t, "PASV"), 3);
        QVERIFY(t.TraceMentions("EPSV refused; PASV for the rest of this log-in"));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // Only the upload reaches the peer as received data. The download's 7 bytes went the other
        // way.
        QCOMPARE(peer.Data.size(), size_t(1));
        QCOMPARE(peer.Data[0].Sha256, Sha256Hex("payload"));
    }

    // A new log-in may reach another server (or the same one, changed): it asks again.
    void nextLogInAsksForEpsvAgain() {
        // "refuse-epsv" is the script's own step for turning EPSV down, instead of spelling out an
        // expect and a 5xx reply.
        TFakeFtpPeer first;
        TFtpUnderTest t;
        FTP_START_PEER(first, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\npasv\nexpect STOR a\nreply 150 Go\n"
                           "accept\nrecv-data\nreply 226 Stored\n" +
                           LogoutScript());
        FillStream(*t.ftp, "first");
        t.ftp->URI = "a";
        t.ftp->Upload();
        t.ftp->Logout();
        FTP_FINISH_PEER(first);
        // The flag outlives the log-out. Only the next log-in clears it.
        QVERIFY(t.ftp->ExtendedPassiveRefused());

        TFakeFtpPeer second;
        FTP_START_PEER(second, t,
                       LoginScript() +
                           "expect EPSV\nepsv\nexpect STOR a\nreply 150 Go\n"
                           "accept\nrecv-data\nreply 226 Stored\n" +
                           LogoutScript());
        // URI and stream are left as the first upload set them, so the same "first" bytes go to
        // the second peer.
        t.ftp->Upload();
        QVERIFY(!t.ftp->ExtendedPassiveRefused());
        t.ftp->Logout();
        FTP_FINISH_PEER(second);
        QCOMPARE(second.Data.size(), size_t(1));
    }

    // Replies to EPSV that neither give a port nor refuse it end the transfer before its
    // command; the log-in stays usable.
    void epsvRepliesThatEndTheTransfer_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // For the codes other than 229, the message is the reply's text without its code. The 227
        // row shows that a success code which is not 229 still ends the transfer.
        QTest::newRow("transient failure")
            << "421 Too busy, try later" << 421 << "Too busy, try later";
        QTest::newRow("425 no passive port")
            << "425 Cannot open passive connection" << 425 << "Cannot open passive connection";
        QTest::newRow("another success code") << "227 Entering Passive Mode (127,0,0,1,4,1)" << 227
                                              << "Entering Passive Mode (127,0,0,1,4,1)";
        // Each 229 row fails to yield a usable port: port 0, an address field that is not empty,
        // or no parentheses at all. The component puts its own words in front of the server's
        // text.
        QTest::newRow("229 with port 0")
            << "229 Entering Extended Passive Mode (|||0|)" << 229
            << "The reply to EPSV names no port: Entering Extended Passive Mode (|||0|)";
        QTest::newRow("229 with an address")
            << "229 Entering Extended Passive Mode (|2|::1|2000|)" << 229
            << "The reply to EPSV names no port: Entering Extended Passive Mode (|2|::1|2000|)";
        QTest::newRow("229 without parentheses")
            << "229 Extended passive mode on" << 229
            << "The reply to EPSV names no port: Extended passive mode on";
    }
    void epsvRepliesThatEndTheTransfer() {
        QFETCH(QString, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() + "expect EPSV\nreply " + reply +
                           "\nexpect CWD next\nreply 250 Still here\n" + LogoutScript());
        t.ftp->URI = "f";
        FillStream(*t.ftp, "x");
        try {
            t.ftp->Upload();
            QFAIL("the reply to EPSV must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), code);
            QCOMPARE(QString::fromStdString(error.Message), message);
        }
        // None of these codes is a 5xx refusal, so the flag stays clear and the next transfer
        // would ask for EPSV again.
        QVERIFY(!t.ftp->ExtendedPassiveRefused());
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);
        // The script expects CWD right after EPSV's reply. A successful ChangeDir therefore shows
        // that no STOR was sent and that the control connection is still in step with the peer.
        t.ftp->ChangeDir("next");
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // A 229 naming a port where nobody listens fails at once and says where it tried; no
    // transfer command follows, so the server waits for no connection.
    void epsvPortWhereNobodyListensFailsClearly_data() { AddModeRows(); }
    void epsvPortWhereNobodyListensFailsClearly() {
        QFETCH(bool, async);
        // A zero result means no port could be had, and the test stops there.
        const uint16_t closed = orvane_test::FreeLoopbackPort();
        QVERIFY(closed != 0);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           QString("expect SIZE f\nreply 213 5\nexpect EPSV\n"
                                   "reply 229 Entering Extended Passive Mode (|||%1|)\n"
                                   "expect CWD next\nreply 250 Still here\n")
                               .arg(closed) +
                           LogoutScript());
        t.ftp->Async = async;
        t.ftp->URI = "f";
        // Logging in first means the control socket is already counted in "before", so the later
        // comparison measures only the data socket.
        t.ftp->Login();
        const int before = orvane_test::OpenDescriptorCount();
        try {
            t.ftp->Download();
            QFAIL("a refused data connection must raise");
        } catch (const ESocketError& error) {
            // The error keeps the system's refusal code, and its message names the address, the
            // port and the command that supplied them.
            QCOMPARE(int(error.ErrorCode), int(winsock::WSAECONNREFUSED));
            const QString text = QString::fromStdString(error.Message);
            QVERIFY2(
                text.contains(
                    QString("opening the data connection to 127.0.0.1 port %1 (EPSV)").arg(closed)),
                qPrintable(text));
        }
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);
        // An unchanged count means the refused data socket's descriptor was released.
        QCOMPARE(orvane_test::OpenDescriptorCount(), before);
        // The data connection failed before RETR could be sent, so the server is left waiting for
        // no connection.
        QCOMPARE(CommandCount(t, "RETR"), 0);
        t.ftp->ChangeDir("next");
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }
};

// Registers the class with the suite's test registry. The generated .moc is included because the
// Q_OBJECT class is defined in this .cpp file.
ORVANE_TEST(FtpExtendedPassiveTest)
#include "ftp_extended_passive_test.moc"
