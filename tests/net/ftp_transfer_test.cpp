// Data transfers of T_FTP against the scripted fake peer: what no real server does on demand
// (odd PASV replies, foreign addresses, a 425 during an accept), and the exact chunks,
// events and state that a transfer leaves.
#include "ftp_test_harness.h"
#include "support/test_registry.h"

#include <QObject>

using ftp_test::AddModeRows;
using ftp_test::LoginScript;
using ftp_test::LogoutScript;
using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::Sha256Hex;
using orvane_test::TFakeFtpPeer;

namespace {

// The bytes that the peer's "send-data COUNT" sends.
std::string PeerPattern(size_t count) {
    // Each byte is its index modulo 251, so the pattern starts over every 251 bytes; index 300,
    // for example, holds 300 - 251 = 49.
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Clears the stream before writing, so a later Upload sends these bytes and nothing left from an
// earlier fill.
void FillStream(T_FTP& ftp, const std::string& bytes) {
    ftp.Stream->Clear();
    ftp.Stream->Write(bytes.data(), bytes.size());
}

// The counts of the "Sent N bytes" traces on every socket but the control connection.
QList<int> DataSentCounts(const TFtpUnderTest& t, int controlSocket) {
    QList<int> counts;
    // The suffix keeps its leading blank and the words before the number. With control socket 5,
    // "Sent 10 bytes on socket ID 15" does not end with " bytes on socket ID 5" and is counted,
    // while a line for socket 5 is dropped.
    const QString control = QString(" bytes on socket ID %1").arg(controlSocket);
    // For "Sent 32512 bytes on socket ID 9", section(' ', 1, 1) takes the second blank-separated
    // word and gives 32512.
    for (const QString& line : t.TracedSocketLinesStarting("Sent "))
        if (!line.endsWith(control))
            counts << line.section(' ', 1, 1).toInt();
    return counts;
}

// An upload of seven bytes ("earlier") before the case proper, which leaves Size at 7;
// EPSV is refused on it, so the case's own transfer asks PASV at once.
QString UploadFirstScript() {
    return QStringLiteral("refuse-epsv\nexpect PASV\npasv\nexpect STOR earlier\nreply 150 Go\n"
                          "accept\nrecv-data\nreply 226 Stored\n");
}

void UploadFirst(T_FTP& ftp) {
    ftp.URI = "earlier";
    ftp.Stream->Clear();
    ftp.Stream->Write("earlier", 7);
    // There is no Login call. The peer's script begins with the login, and Upload logs in by
    // itself, which other cases here rely on too.
    ftp.Upload();
    // After a finished upload, Size holds the number of bytes sent.
    QCOMPARE(ftp.Size(), 7);
}

} // namespace

class FtpTransferTest : public QObject {
    Q_OBJECT
private slots:
    // The PASV reply carries an address but no port numbers. The client still sends STOR, and only
    // the peer's 425 ends the upload.
    void pasvWithFourNumbersOpensNothing() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\n"
                           "pasv-text 227 Entering Passive Mode (127,0,0,1)\n"
                           "expect STOR up.bin\n"
                           "reply 425 Use PORT or PASV first\n" +
                           LogoutScript());
        t.ftp->Login();
        // Counted after Login, so the check below covers only the socket traces of the upload.
        const size_t socketTracesBefore = t.Traced(ttrace_socket).size();
        t.ftp->URI = "up.bin";
        try {
            t.ftp->Upload();
            QFAIL("the 425 must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 425);
        }
        // A Socket of -1 means the component holds no data socket after the failure.
        QCOMPARE(t.ftp->Socket, -1);
        QVERIFY(!t.ftp->Busy());
        // No data socket was opened, bound or closed.
        for (const QString& line : t.Traced(ttrace_socket).mid(int(socketTracesBefore)))
            QVERIFY2(line.startsWith("Sent ") || line.startsWith("Received ") ||
                         line.startsWith("EPSV refused"),
                     qPrintable(line));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // PASV is answered with 200 rather than 227. The script has no STOR, so the client must raise
    // before sending one.
    void pasvAnsweredWithAnotherCodeRaises() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\nreply 200 Sure (127,0,0,1,4,1)\n" +
                           LogoutScript());
        t.ftp->URI = "up.bin";
        try {
            t.ftp->Upload();
            QFAIL("PASV answered with 200 must raise");
        } catch (const EProtocolError& error) {
            // The error keeps the code of the unexpected reply.
            QCOMPARE(int(error.Code), 200);
            // The message is the reply text after the three-digit code and its blank.
            QCOMPARE(error.Message, std::string("Sure (127,0,0,1,4,1)"));
        }
        QCOMPARE(t.ftp->Socket, -1);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // A server that announces an address other than its own gets the data connection on
    // its own address all the same; RemoteAddress keeps what it announced.
    void pasvForeignAddressConnectsToTheServer_data() { AddModeRows(); }
    void pasvForeignAddressConnectsToTheServer() {
        // Each row of AddModeRows supplies whether the transfer runs in the Async mode.
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\n"
                           "pasv 127.0.0.2\n"
                           "expect STOR up.bin\n"
                           "reply 150 Go ahead\n"
                           "accept\n"
                           "recv-data\n"
                           "reply 226 Stored\n" +
                           LogoutScript());
        t.ftp->Async = async;
        const std::string bytes = PatternBytes(100000, 7);
        FillStream(*t.ftp, bytes);
        t.ftp->URI = "up.bin";
        t.ftp->Upload();
        // RemoteAddress is compared with the announced address, not the address actually used.
        QCOMPARE(t.ftp->RemoteAddress, winsock::inet_addr("127.0.0.2"));
        QVERIFY(t.TraceMentions("PASV address 127.0.0.2 differs from the server's; using "
                                "127.0.0.1"));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // DataPeer is the address to which the peer saw the data connection arrive.
        QCOMPARE(peer.DataPeer, QString("127.0.0.1"));
        QCOMPARE(peer.Data.size(), size_t(1));
        QCOMPARE(peer.Data[0].Size, int64_t(bytes.size()));
        QCOMPARE(peer.Data[0].Sha256, Sha256Hex(bytes));
    }

    // Four rows cross the two modes with the two directions, so active mode is checked for both
    // STOR and RETR.
    void activeModeListensOnTheControlAddress_data() {
        QTest::addColumn<bool>("async");
        QTest::addColumn<bool>("upload");
        QTest::newRow("sync upload") << false << true;
        QTest::newRow("sync download") << false << false;
        QTest::newRow("async upload") << true << true;
        QTest::newRow("async download") << true << false;
    }
    void activeModeListensOnTheControlAddress() {
        QFETCH(bool, async);
        QFETCH(bool, upload);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        const QString transfer = upload ? "expect STOR file.bin\n"
                                          "reply 150 Go ahead\n"
                                          "connect\n"
                                          "recv-data\n"
                                          "reply 226 Stored\n"
                                        : "expect RETR file.bin\n"
                                          "reply 150 Here it comes\n"
                                          "connect\n"
                                          "send-data 80000\n"
                                          "close-data\n"
                                          "reply 226 Sent\n";
        // Only the download row expects SIZE. Download asks for the size before the transfer, and
        // Upload does not.
        FTP_START_PEER(
            peer, t,
            LoginScript() +
                (upload ? QString() : QString("expect SIZE file.bin\nreply 213 80000\n")) +
                "port\n" + transfer + LogoutScript());
        // With Passive off, the client listens and sends PORT; the peer's "connect" step then
        // opens the data connection to it.
        t.ftp->Passive = false;
        t.ftp->Async = async;
        t.ftp->URI = "file.bin";
        // Used only by the upload rows.
        const std::string bytes = PatternBytes(90001, 3);
        if (upload) {
            FillStream(*t.ftp, bytes);
            t.ftp->Upload();
        } else {
            t.ftp->Download();
            QCOMPARE(t.ftp->Stream->ToString(), PeerPattern(80000));
        }
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // The control connection's own address and a port of the system's choosing.
        const QStringList numbers = peer.PortArgument.split(',');
        QCOMPARE(numbers.mid(0, 4).join('.'), QString("127.0.0.1"));
        // The port is high * 256 + low, so "127,0,0,1,195,80" gives 195 * 256 + 80 = 50000.
        // value() yields an empty string for a missing field, and toInt turns that into 0, so a
        // short argument fails the check below instead of crashing.
        const int port = numbers.value(4).toInt() * 256 + numbers.value(5).toInt();
        QVERIFY2(port != 21 && port > 0, qPrintable(peer.PortArgument));
        // The traced port must be the same one that was sent in PORT.
        QVERIFY(t.TraceMentions("Listening for the data connection on 127.0.0.1 port " +
                                std::to_string(port)));
        if (upload) {
            QCOMPARE(peer.Data.size(), size_t(1));
            QCOMPARE(peer.Data[0].Sha256, Sha256Hex(bytes));
        }
    }

    void activeModeTurnsAwayForeignConnections_data() { AddModeRows(); }
    void activeModeTurnsAwayForeignConnections() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The "foreign-connect" step reaches the client's listener from another address before the
        // real "connect". The client must turn it away and keep waiting.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE file.bin\n"
                           "reply 213 5000\n"
                           "port\n"
                           "expect RETR file.bin\n"
                           "reply 150 Here it comes\n"
                           "foreign-connect\n"
                           "connect\n"
                           "send-data 5000\n"
                           "close-data\n"
                           "reply 226 Sent\n" +
                           LogoutScript());
        t.ftp->Passive = false;
        t.ftp->Async = async;
        t.ftp->URI = "file.bin";
        t.ftp->Download();
        // The stream holds exactly the 5000 bytes from the accepted connection, so nothing from
        // the foreign one was taken.
        QCOMPARE(t.ftp->Stream->ToString(), PeerPattern(5000));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // ForeignClosed shows that the turned-away connection was closed by the client.
        QVERIFY(peer.ForeignClosed);
        QVERIFY(t.TraceMentions("Refused data connection from 127.0.0.2"));
    }

    // The server cannot connect and says so on the control connection: the accept wait ends.
    void syncActiveAcceptEndsOn425_data() {
        QTest::addColumn<bool>("upload");
        QTest::newRow("upload") << true;
        QTest::newRow("download") << false;
    }
    // There is no Async row. The case covers only the synchronous accept wait, which must also
    // watch the control connection.
    void syncActiveAcceptEndsOn425() {
        QFETCH(bool, upload);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The peer never connects. The 425 after the 150 is the only thing that can end the
        // client's wait for the data connection.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           (upload ? QString() : QString("expect SIZE f\nreply 213 1\n")) +
                           "port\n" + (upload ? "expect STOR f\n" : "expect RETR f\n") +
                           "reply 150 Opening data connection\n"
                           "reply 425 Can't open data connection\n" +
                           LogoutScript());
        t.ftp->Passive = false;
        t.ftp->URI = "f";
        // Filled for both rows. Only the upload row sends it; the download row would replace it.
        FillStream(*t.ftp, PatternBytes(70000));
        try {
            // The same failure must come from either direction.
            upload ? t.ftp->Upload() : t.ftp->Download();
            QFAIL("the 425 must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 425);
        }
        // The final reply has been read: the transfer is over, and no ABOR follows.
        QVERIFY(!t.ftp->Busy());
        QCOMPARE(t.ftp->Socket, -1);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    void uploadWritesChunksOfTheBufferSize_data() { AddModeRows(); }
    // The 70000 bytes go out as two full chunks and one remainder: 2 * 32512 = 65024, and 70000 -
    // 65024 = 4976.
    void uploadWritesChunksOfTheBufferSize() {
        QFETCH(bool, async);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\n"
                           "pasv\n"
                           "expect STOR up.bin\n"
                           "reply 150 Go ahead\n"
                           "accept\n"
                           "recv-data\n"
                           "reply 226 Stored\n" +
                           LogoutScript());
        t.ftp->Async = async;
        int received = 0;
        QList<t_ftp_mode> completed;
        // OnDataReceived counts any receive event, which an upload must not raise at all.
        t.ftp->OnDataReceived = [&](TComponent*, t_ftp_mode, int32_t) { ++received; };
        t.ftp->OnActionComplete = [&](TComponent* sender, t_ftp_mode mode) {
            // The handler checks that the sender is the component itself.
            QCOMPARE(sender, static_cast<TComponent*>(t.ftp.get()));
            completed << mode;
        };
        const std::string bytes = PatternBytes(70000, 11);
        FillStream(*t.ftp, bytes);
        t.ftp->URI = "up.bin";
        t.ftp->Upload();
        // DataSentCounts leaves out the control connection, so only data-socket writes are
        // compared, in the order they were made.
        QCOMPARE(DataSentCounts(t, t.ftp->ControlSocket()), (QList<int>{32512, 32512, 4976}));
        QCOMPARE(received, 0);
        // Exactly one completion event is expected, in upload mode.
        QCOMPARE(completed, QList<t_ftp_mode>{tftp_upload});
        QCOMPARE(t.ftp->Size(), 70000);
        QCOMPARE(t.ftp->Stream->Position(), int64_t(70000)); // an upload leaves it at its end
        QCOMPARE(t.ftp->Socket, -1);
        QVERIFY(!t.ftp->Busy());
        // ReplyCode holds the last reply, the 226 that ended the transfer.
        QCOMPARE(t.ftp->ReplyCode(), 226);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Data[0].Size, int64_t(70000));
        QCOMPARE(peer.Data[0].Sha256, Sha256Hex(bytes));
    }

    // There is no FillStream. The harness starts with an empty stream, which is uploaded as it is.
    void emptyUploadSendsNoBytes() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\npasv\nexpect STOR empty.txt\n"
                           "reply 150 Go ahead\naccept\nrecv-data\n"
                           "reply 226 Stored\n" +
                           LogoutScript());
        QList<t_ftp_mode> completed;
        t.ftp->OnActionComplete = [&](TComponent*, t_ftp_mode mode) { completed << mode; };
        t.ftp->URI = "empty.txt";
        t.ftp->Upload();
        QCOMPARE(t.ftp->Size(), 0);
        QCOMPARE(completed, QList<t_ftp_mode>{tftp_upload});
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // The peer still gets a data connection and records a zero-length transfer for it.
        QCOMPARE(peer.Data[0].Size, int64_t(0));
    }

    // Each row names a SIZE reply and the Size the download must leave. Only 3 bytes ever arrive,
    // so Size comes from the reply, and any row where it cannot be read gives 0.
    void sizeReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("size");
        QTest::newRow("1024") << "reply 213 1024" << 1024;
        QTest::newRow("trailing blank") << "raw '213 1024 \\r\\n'" << 0;
        QTest::newRow("failure reply") << "reply 550 No such file" << 0;
        // "$400" reads as hexadecimal: 4 * 256 = 1024.
        QTest::newRow("hexadecimal by the number rule") << "reply 213 $400" << 1024;
        // The two-line row sends "550-No" and then "550 file". The client must read both lines as
        // one reply before going on to PASV.
        QTest::newRow("not a number") << "reply 213 big" << 0;
        QTest::newRow("two-line failure") << "reply 550-No\nreply 550 file" << 0;
    }
    void sizeReplies() {
        QFETCH(QString, reply);
        QFETCH(int, size);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The reply row is spliced in as one script step, or two for the multi-line row, right
        // after the expected SIZE.
        FTP_START_PEER(peer, t,
                       LoginScript() + UploadFirstScript() + "expect SIZE f.bin\n" + reply +
                           "\nexpect PASV\npasv\nexpect RETR f.bin\nreply 150 Here\n"
                           "accept\nsend-data 3\nclose-data\nreply 226 Sent\n" +
                           LogoutScript());
        UploadFirst(*t.ftp); // a Size from before, which no row may keep
        t.ftp->URI = "f.bin";
        t.ftp->Download();             // a failed SIZE does not stop the download
        QCOMPARE(t.ftp->Size(), size); // whatever number of bytes arrived
        QCOMPARE(t.ftp->Stream->ToString(), PeerPattern(3));
        // A download leaves the stream at its start, unlike an upload, which leaves it at its end.
        QCOMPARE(t.ftp->Stream->Position(), int64_t(0));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    void downloadEventsCountEveryReceive() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The 300 ms pauses keep each 1000-byte send apart, so each one reaches the client as a
        // separate receive.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE f\nreply 213 3000\nrefuse-epsv\nexpect PASV\npasv\n"
                           "expect RETR f\nreply 150 Here\naccept\n"
                           "send-data 1000\nsleep 300\nsend-data 1000\nsleep 300\n"
                           "send-data 1000\nsleep 300\nclose-data\n"
                           "reply 226 Sent\n" +
                           LogoutScript());
        QList<int> counts;
        QList<t_ftp_mode> modes;
        // The handler records each event's byte count and mode.
        t.ftp->OnDataReceived = [&](TComponent*, t_ftp_mode mode, int32_t bytes) {
            counts << bytes;
            modes << mode;
        };
        t.ftp->URI = "f";
        // The old content must not survive. The check below expects only the downloaded bytes.
        FillStream(*t.ftp, "old content");
        t.ftp->Download();
        // The end is reported once: the data connection closes as soon as it has ended.
        QCOMPARE(counts, (QList<int>{1000, 1000, 1000, 0}));
        QCOMPARE(modes.count(tftp_download), 4);
        // Each "send-data" step starts the peer's pattern anew.
        QCOMPARE(t.ftp->Stream->ToString(),
                 PeerPattern(1000) + PeerPattern(1000) + PeerPattern(1000));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // Each row gives the text the peer sends over the data connection and the lines that must
    // result. A last line without a line end still counts, and empty text gives no lines.
    void listingLines_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << "'one\\r\\ntwo\\r\\n'" << QStringList{"one", "two"};
        QTest::newRow("LF alone") << "'one\\ntwo'" << QStringList{"one", "two"};
        QTest::newRow("nothing") << "''" << QStringList{};
    }
    void listingLines() {
        QFETCH(QString, listing);
        QFETCH(QStringList, lines);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() + UploadFirstScript() +
                           "expect PASV\npasv\nexpect TYPE A\nreply 200 ASCII\n"
                           "expect LIST *.html\nreply 150 Listing\naccept\n"
                           "send-text " +
                           listing +
                           "\nclose-data\nreply 226 Done\nexpect TYPE I\nreply 200 Binary\n" +
                           LogoutScript());
        UploadFirst(*t.ftp); // a Size from before, which the listing must leave alone
        QList<t_ftp_mode> completed;
        t.ftp->OnActionComplete = [&](TComponent*, t_ftp_mode mode) {
            completed << mode;
            QVERIFY(t.ftp->Busy()); // fired before Busy is cleared
        };
        // The mask goes to LIST as its argument.
        t.ftp->GetDirectory("*.html");
        QStringList got;
        // Lines() gives std::string values; they are turned into a QStringList to compare with the
        // row.
        for (const auto& line : t.ftp->DirectoryList().Lines())
            got << QString::fromStdString(line);
        QCOMPARE(got, lines);
        QCOMPARE(completed, QList<t_ftp_mode>{tftp_getdir});
        QCOMPARE(t.ftp->Size(), 7); // a listing leaves Size alone
        QVERIFY(!t.ftp->Busy());
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    void emptyUriOrMaskOnlyLogsIn_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("Download") << "Download";
        QTest::newRow("Upload") << "Upload";
        QTest::newRow("GetDirectory") << "GetDirectory";
    }
    // An empty URI, or an empty mask for GetDirectory, makes the operation log in and send nothing
    // more.
    void emptyUriOrMaskOnlyLogsIn() {
        QFETCH(QString, operation);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + LogoutScript());
        if (operation == "Download")
            t.ftp->Download();
        else if (operation == "Upload")
            t.ftp->Upload();
        else
            t.ftp->GetDirectory("");
        // The operation leaves the session logged in.
        QVERIFY(t.ftp->Connected);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // The script holds only the login and the logout, so any transfer command would break it,
        // and the count also pins the total.
        QCOMPARE(peer.Commands.size(), 4);
    }

    // Each row pairs a Mode with the script that Action must follow. The listing row expects "LIST
    // .", although URI is "job.bin".
    void actionRunsTheModesJob_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("transfer");
        QTest::newRow("download")
            << int(tftp_download)
            << "expect SIZE job.bin\nreply 213 10\nrefuse-epsv\nexpect PASV\npasv\n"
               "expect RETR job.bin\nreply 150 Here\naccept\n"
               "send-data 10\nclose-data\nreply 226 Sent\n";
        QTest::newRow("upload")
            << int(tftp_upload)
            << "refuse-epsv\nexpect PASV\npasv\nexpect STOR job.bin\nreply 150 Go\n"
               "accept\nrecv-data\nreply 226 Stored\n";
        QTest::newRow("listing")
            << int(tftp_getdir)
            << "refuse-epsv\nexpect PASV\npasv\nexpect TYPE A\nreply 200 ASCII\n"
               "expect LIST .\nreply 150 Listing\naccept\n"
               "send-text 'job.bin\\r\\n'\nclose-data\nreply 226 Done\n"
               "expect TYPE I\nreply 200 Binary\n";
    }
    void actionRunsTheModesJob() {
        QFETCH(int, mode);
        QFETCH(QString, transfer);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + transfer + LogoutScript());
        // Action runs whatever job Mode names.
        t.ftp->Mode = static_cast<t_ftp_mode>(mode);
        t.ftp->URI = "job.bin";
        const std::string bytes = "uploaded by Action";
        FillStream(*t.ftp, bytes);
        // Action logs in, runs the job and logs out, since the script ends with LogoutScript.
        t.ftp->Action();
        // After a successful Action, the session is closed.
        QVERIFY(!t.ftp->Connected);
        FTP_FINISH_PEER(peer);
        if (mode == tftp_download)
            QCOMPARE(t.ftp->Stream->ToString(), PeerPattern(10));
        if (mode == tftp_upload)
            QCOMPARE(peer.Data[0].Sha256, Sha256Hex(bytes)); // Stream as it was before Action
        if (mode == tftp_getdir) {
            QCOMPARE(t.ftp->DirectoryList().Count(), 1);
            QCOMPARE(t.ftp->Stream->Size(), int64_t(0)); // emptied for anything but an upload
        }
    }

    void failedActionStaysConnected() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The failed SIZE does not stop the download, so the client goes on to PASV and RETR. Only
        // the 550 for RETR raises.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE gone.bin\nreply 550 No such file\n"
                           "refuse-epsv\nexpect PASV\npasv\nexpect RETR gone.bin\n"
                           "reply 550 No such file\n" +
                           LogoutScript());
        t.ftp->URI = "gone.bin";
        try {
            t.ftp->Action();
            QFAIL("the failed RETR must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 550);
        }
        // A failed Action skips the logout and stays connected.
        QVERIFY(t.ftp->Connected);
        // The transfer is over even though it failed.
        QVERIFY(!t.ftp->Busy());
        t.ftp->Logout(); // also closes the data connection left from PASV
        QCOMPARE(t.ftp->Socket, -1);
        FTP_FINISH_PEER(peer);
    }

    // OnActionComplete fires while Busy is still set. A transfer started from it is refused, and
    // the script allows only one STOR.
    void transferFromOnActionCompleteIsRefused() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "refuse-epsv\nexpect PASV\npasv\nexpect STOR a\nreply 150 Go\n"
                           "accept\nrecv-data\nreply 226 Stored\n" +
                           LogoutScript());
        std::string refusal;
        t.ftp->OnActionComplete = [&](TComponent*, t_ftp_mode) {
            try {
                t.ftp->Upload();
            } catch (const EProtocolBusy& error) {
                refusal = error.Message;
            }
        };
        t.ftp->URI = "a";
        t.ftp->Upload();
        // The refusal is caught inside the handler, so the outer Upload finishes normally.
        QCOMPARE(refusal, std::string("Protocol busy"));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // A failure inside a notification handler cannot pass through the event loop: it
    // reaches the caller when the transfer's wait ends.
    void eventFailureInNotificationModeReachesTheCaller() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // After the failure, the peer expects ABOR, closes the data connection, then answers 426
        // and 226.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE f\nreply 213 10\nrefuse-epsv\nexpect PASV\npasv\n"
                           "expect RETR f\nreply 150 Here\naccept\nsend-data 10\n"
                           "expect ABOR\nclose-data\nreply 426 Transfer aborted\n"
                           "reply 226 Abort successful\n" +
                           LogoutScript());
        t.ftp->Async = true;
        t.ftp->OnDataReceived = [](TComponent*, t_ftp_mode, int32_t) {
            throw Exception("handler failed");
        };
        t.ftp->URI = "f";
        try {
            t.ftp->Download();
            QFAIL("the handler's failure must reach the caller");
        } catch (const Exception& error) {
            QCOMPARE(error.Message, std::string("handler failed"));
        }
        // Cleared so that any event during the abort does not call the throwing handler again.
        t.ftp->OnDataReceived = nullptr;
        // The failure leaves the transfer open. Busy stays set until an abort or a logout ends it.
        QVERIFY(t.ftp->Busy());
        t.ftp->Logout(); // Busy: ABOR first
        FTP_FINISH_PEER(peer);
    }

    // A handler failure is the transfer's first failure: it is raised at once, the transfer
    // is aborted, and nothing of it surfaces in the next transfer.
    void handlerFailureStaysWithItsFailedTransfer() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // After an ABOR, a second download of 4 bytes, "g", follows on the same session.
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect SIZE f\nreply 213 100000\nrefuse-epsv\nexpect PASV\npasv\n"
                           "expect RETR f\nreply 150 Here\naccept\noffer-data 100000\n"
                           "expect ABOR\nclose-data\nreply 426 Transfer aborted\n"
                           "reply 226 Abort successful\n"
                           "expect SIZE g\nreply 213 4\nexpect PASV\npasv\n"
                           "expect RETR g\nreply 150 Here\naccept\nsend-data 4\n"
                           "close-data\nreply 226 Sent\n" +
                           LogoutScript());
        t.ftp->Async = true;
        int handlerFailures = 0;
        t.ftp->OnDataReceived = [&](TComponent*, t_ftp_mode, int32_t) {
            ++handlerFailures;
            throw Exception("handler failed");
        };
        t.ftp->URI = "f";
        try {
            t.ftp->Download();
            QFAIL("the handler's failure must raise");
        } catch (const Exception& error) {
            QCOMPARE(error.Message, std::string("handler failed"));
        }
        // At least one event fired. How many depends on how the 100000 bytes arrive, so the count
        // is not pinned.
        QVERIFY(handlerFailures > 0);
        QVERIFY(t.ftp->Busy());
        // The explicit Abort runs the ABOR exchange. Its final 226 becomes ReplyCode.
        t.ftp->Abort();
        QCOMPARE(t.ftp->ReplyCode(), 226);
        t.ftp->OnDataReceived = nullptr;
        t.ftp->URI = "g";
        t.ftp->Download();
        // Only the 4 bytes of "g" are present, so nothing of "f" or of its failure carried over.
        QCOMPARE(t.ftp->Stream->ToString(), PeerPattern(4));
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // Five failures in a row, each of a different kind, must together leave no descriptor open.
    void failedTransfersLeakNoDescriptors() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // In the ABOR step the peer sends a single 226 and then expects NOOP. The PORT step uses
        // expect-prefix because the port number is not known in advance.
        FTP_START_PEER(
            peer, t,
            LoginScript() +
                // PASV without a port, then a refused STOR
                "refuse-epsv\nexpect PASV\npasv-text 227 Entering Passive Mode (127,0,0,1)\n"
                "expect STOR a\nreply 425 Use PASV first\n"
                // a download whose final reply fails, with the data connection still open
                "expect SIZE b\nreply 213 5\nexpect PASV\npasv\nexpect RETR b\n"
                "reply 150 Here\naccept\nsend-data 5\nreply 451 Aborted locally\n"
                // a download that the client gives up (handler failure): ABOR ends it
                "expect SIZE d\nreply 213 5\nexpect PASV\npasv\nexpect RETR d\n"
                "reply 150 Here\naccept\nsend-data 5\n"
                "expect ABOR\nreply 226 Aborted\nexpect NOOP\nreply 200 NOOP ok\n"
                // the next transfer's PORT fails
                "expect-prefix PORT\nreply 500 No PORT here\n"
                // an active transfer the server cannot connect for
                "port\nexpect STOR c\nreply 150 Opening\nreply 425 No connection\n" +
                LogoutScript());
        // Counted before Login, so the control connection opened here must also be closed again by
        // the end.
        const int before = orvane_test::OpenDescriptorCount();
        t.ftp->Login();
        t.ftp->URI = "a";
        QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Upload());
        t.ftp->URI = "b";
        QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Download());
        QCOMPARE(t.ftp->Socket, -1); // the failure reply ended the transfer and its connection
        QVERIFY(!t.ftp->Busy());
        t.ftp->URI = "d";
        // The handler throws on the first receive, so the download is given up with its data
        // socket still held.
        t.ftp->OnDataReceived = [](TComponent*, t_ftp_mode, int32_t) { throw Exception("stop"); };
        QVERIFY_THROWS_EXCEPTION(Exception, t.ftp->Download());
        t.ftp->OnDataReceived = nullptr;
        // The ID of the socket left open is kept, so the trace can confirm that Abort closed that
        // very socket.
        const int leftOpen = t.ftp->Socket;
        QVERIFY(leftOpen != -1);
        t.ftp->Abort();
        QVERIFY(t.Traced(ttrace_socket).contains(QString("Closed socket ID %1").arg(leftOpen)));
        t.ftp->Passive = false;
        t.ftp->URI = "c";
        // The first Upload fails on the 500 for PORT.
        QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Upload());
        // The second Upload runs PORT and STOR, and then fails on the 425 that comes while the
        // client waits to accept.
        QVERIFY_THROWS_EXCEPTION(EProtocolError, t.ftp->Upload());
        t.ftp->Logout();
        // Logout has closed the control connection as well, so the count returns to where it stood
        // before Login.
        QCOMPARE(orvane_test::OpenDescriptorCount(), before); // while the peer still runs
        FTP_FINISH_PEER(peer);
    }
};

ORVANE_TEST(FtpTransferTest)
#include "ftp_transfer_test.moc"
