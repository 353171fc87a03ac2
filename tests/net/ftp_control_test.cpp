// The control connection of T_FTP against the scripted fake peer: log-in dialogue, reply
// reading, busy rule, abort, log-out, and the arguments that must never reach the server.
#include "ftp_test_harness.h"
#include "support/test_registry.h"

#include <QObject>
#include <functional>
#include <optional>

using ftp_test::LoginScript;
using ftp_test::LogoutScript;
using ftp_test::TFtpUnderTest;
using orvane_test::TFakeFtpPeer;

namespace {

// A download that the client gives up in the middle of its data leaves Busy set (the
// server still runs it): the state that the busy rule and Abort are about.
QString BusyAfterFailedDownloadScript() {
    // The peer answers SIZE, refuses EPSV so the client falls back to PASV, starts RETR with 150
    // and sends 5 bytes, and never sends a closing reply, so the transfer is still open when the
    // client gives up.
    return LoginScript() + "expect SIZE data.bin\n"
                           "reply 213 5\n"
                           "refuse-epsv\nexpect PASV\n"
                           "pasv\n"
                           "expect RETR data.bin\n"
                           "reply 150 Here it comes\n"
                           "accept\n"
                           "send-data 5\n";
}

// Needs a peer that runs BusyAfterFailedDownloadScript. Throwing from OnDataReceived is how the
// client abandons the download in the middle of its data; the exception leaves Download with its
// message unchanged.
void MakeBusy(T_FTP& ftp) {
    ftp.URI = "data.bin";
    ftp.OnDataReceived = [](TComponent*, t_ftp_mode, int32_t) { throw Exception("given up"); };
    try {
        ftp.Download();
        QFAIL("the download should have failed");
    } catch (const Exception& error) {
        QCOMPARE(error.Message, std::string("given up"));
    }
    // Cleared so that the test's later transfers do not also throw.
    ftp.OnDataReceived = nullptr;
    QVERIFY(ftp.Busy());
}

} // namespace

// Each test starts its own scripted peer. Each expect line checks the next command the client
// sends, and FTP_FINISH_PEER fails the test if the script was not followed to its end.
class FtpControlTest : public QObject {
    Q_OBJECT
private slots:
    void constructionDefaults() {
        T_FTP ftp(nullptr);
        QCOMPARE(int(ftp.Port), 21);
        QCOMPARE(ftp.Username, std::string("ftp"));
        // The anonymous placeholder: 14 characters in the form of a mail address.
        QCOMPARE(ftp.Password.size(), size_t(14));
        // The '@' must have at least one character on each side, so the placeholder has the shape
        // of a mail address.
        const size_t at = ftp.Password.find('@');
        QVERIFY(at != std::string::npos && at > 0 && at + 1 < ftp.Password.size());
        QVERIFY(ftp.Passive);
        QVERIFY(!ftp.Async);
        QCOMPARE(ftp.Mode, tftp_download);
        QCOMPARE(ftp.ReplyCode(), 0);
        QVERIFY(ftp.ReplyText().empty());
        QCOMPARE(ftp.Size(), 0);
        QCOMPARE(ftp.DirectoryList().Count(), 0);
        QVERIFY(!ftp.Busy());
        // -1 in both socket fields means no connection is open.
        QCOMPARE(ftp.ControlSocket(), -1);
        QCOMPARE(ftp.Socket, -1);
        QVERIFY(!ftp.Connected);
    }

    void ownerFreesTheComponent() {
        auto owner = std::make_unique<TComponent>(nullptr);
        // Deliberately created with new: the owner deletes it, and the test checks that the owner
        // lists it as its only component.
        auto* ftp = new T_FTP(owner.get()); // owned by owner
        QCOMPARE(owner->ComponentCount(), 1);
        QCOMPARE(owner->Components(0), static_cast<TComponent*>(ftp));
        owner.reset(); // ASan reports a leak or a double free if ownership is wrong
    }

    void loginDialogueAndTrace() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       "reply 220 Fake server ready\n"
                       "expect USER alice\n"
                       "reply 331 Password please\n"
                       "expect PASS Open sesame!\n"
                       "reply 230 Logged in\n"
                       "expect TYPE I\n"
                       "reply 200 Binary it is\n" +
                           LogoutScript());
        t.ftp->Username = "alice";
        t.ftp->Password = "Open sesame!";
        t.ftp->Login();
        QVERIFY(t.ftp->Connected);
        QVERIFY(t.ftp->ControlSocket() != -1);
        QCOMPARE(t.ftp->Socket, -1); // after Login, Socket serves data connections only
        // TYPE I's reply is read with the next command's: the last one read is PASS's.
        QCOMPARE(t.ftp->ReplyCode(), 230);
        QCOMPARE(t.ftp->ReplyText(), std::string("Logged in"));
        t.ftp->Logout();
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->ControlSocket(), -1);
        FTP_FINISH_PEER(peer);

        QCOMPARE(t.Traced(ttrace_command),
                 (QStringList{"USER alice", "PASS ******", "TYPE I", "QUIT"}));
        QCOMPARE(t.Traced(ttrace_reply),
                 (QStringList{"220 Fake server ready", "331 Password please", "230 Logged in",
                              "200 Binary it is", "221 Bye"}));
        // No trace line of any level may contain the real password.
        QVERIFY(!t.TraceMentions("Open sesame"));
    }

    // A 230 to USER does not stop the log-in: the script still expects PASS, and its 530 raises
    // with the code, the reply text without the code, and the protocol "FTP".
    void passwordIsSentAfterA230ToUser() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       "reply 220 Ready\n"
                       "expect USER ftp\n"
                       "reply 230 No password needed\n"
                       "expect PASS guest@orvane.x\n"
                       "reply 530 Already logged in, and that was wrong\n" +
                           LogoutScript());
        try {
            t.ftp->Login();
            QFAIL("a failure reply to PASS must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 530);
            QCOMPARE(error.Message, std::string("Already logged in, and that was wrong"));
            QCOMPARE(error.Protocol, std::string("FTP"));
        }
        QVERIFY(t.ftp->Connected); // a failed log-in stays connected until Logout
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // The greeting is read as one reply; what the reply reader leaves behind is read as the
    // reply to USER. Captured when the component traces its next command.
    void greetingReplies_data() {
        // Columns for this test's rows. linesTraced counts the greeting lines traced before USER
        // goes out, and codeAfterUser is the reply code seen when PASS is traced.
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("linesTraced");
        QTest::addColumn<int>("codeAfterUser");
        QTest::newRow("three lines")
            << "raw '220-Welcome to\\r\\n220-the fake\\r\\n220 server\\r\\n'" << 220 << "Welcome to"
            << 3 << 331;
        // RFC 959: after "220-" only a line beginning "220 " ends the reply.
        QTest::newRow("plain continuation lines")
            << "raw '220-Welcome to the test server.\\r\\nThis greeting spans several "
               "lines\\r\\nso that multi-line replies are exercised.\\r\\n220 Ready.\\r\\n'"
            << 220 << "Welcome to the test server." << 4 << 331;
        // A line with another code, or a "220-" line, in the middle does not end the reply: all 4
        // lines are traced and only the final "220 " ends it.
        QTest::newRow("another code inside continues")
            << "raw '220-Hi\\r\\n230 not the end\\r\\n220-still\\r\\n220 Ready\\r\\n'" << 220
            << "Hi" << 4 << 331;
        QTest::newRow("empty line inside continues")
            << "raw '220-Hi\\r\\n\\r\\n220 Ready\\r\\n'" << 220 << "Hi" << 3 << 331;
        QTest::newRow("line beginning with a blank continues")
            << "raw '220-Hi\\r\\n more\\r\\n220 Ready\\r\\n'" << 220 << "Hi" << 3 << 331;
        // A space after the code ends the reply on that line, even when a dash appears later in
        // the text.
        QTest::newRow("dash further on is one line")
            << "raw '220 ready - go ahead\\r\\n'" << 220 << "ready - go ahead" << 1 << 331;
        // A bare code with no text is a full reply, with empty text.
        QTest::newRow("code only") << "raw '220\\r\\n'" << 220 << "" << 1 << 331;
        QTest::newRow("LF alone ends lines") << "raw '220-a\\n220 b\\n'" << 220 << "a" << 2 << 331;
        // A lone CR inside a line is removed, so "re\rady" is read as "ready".
        QTest::newRow("CR inside a line is dropped")
            << "raw '220 re\\rady\\r\\n'" << 220 << "ready" << 1 << 331;
        // Every code below 400 counts as success, 399 included; no greeting error is raised.
        QTest::newRow("399 succeeds") << "raw '399 odd\\r\\n'" << 399 << "odd" << 1 << 331;
    }
    void greetingReplies() {
        QFETCH(QString, greeting);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, linesTraced);
        QFETCH(int, codeAfterUser);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The first line of LoginScript is dropped and the row's greeting takes its place, so the
        // rest of the log-in dialogue follows unchanged.
        const QString script = greeting + "\n" + LoginScript().section('\n', 1) +
                               "expect QUIT\nreply 221 Bye\nwait-close\n";
        FTP_START_PEER(peer, t, script);
        int greetingCode = -1, userCode = -1, repliesBeforeUser = -1;
        std::string greetingText;
        // Replacing OnTrace must keep appending to t.traces, because Traced reads them. Tracing
        // "USER ..." comes after the greeting is read and before USER's reply, so the reply state
        // at that moment is the greeting's. Tracing PASS likewise captures USER's reply.
        t.ftp->OnTrace = [&](const std::string& s, TTraceLevel level) {
            t.traces.emplace_back(s, level);
            if (level == ttrace_command && s.rfind("USER ", 0) == 0) {
                greetingCode = t.ftp->ReplyCode();
                greetingText = t.ftp->ReplyText();
                repliesBeforeUser = int(t.Traced(ttrace_reply).size());
            }
            if (level == ttrace_command && s == "PASS ******")
                userCode = t.ftp->ReplyCode();
        };
        t.ftp->Login();
        QCOMPARE(greetingCode, code);
        QCOMPARE(QString::fromStdString(greetingText), text);
        QCOMPARE(repliesBeforeUser, linesTraced);
        QCOMPARE(userCode, codeAfterUser);
        try {
            t.ftp->Logout();
        } catch (const EProtocolError&) {
            // where the replies are shifted, QUIT meets the last reply to TYPE I
        }
        QString error;
        // Calls peer.Finish directly so that the peer's own error text appears on failure.
        QVERIFY2(peer.Finish(&error), qPrintable(error));
    }

    void failingGreetings_data() {
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Both lines share code 530; the message is the first line's text only.
        QTest::newRow("two-line failure")
            << "raw '530-No entry\\r\\n530 go away\\r\\n'" << 530 << "No entry";
        // Code 999 is used whenever no reply code could be read, whether the line had no code or
        // the server closed the connection.
        const QString noReply =
            "No reply from the server (it closed the connection, or its reply had no code)";
        QTest::newRow("three letters") << "raw 'abc\\r\\n'" << 999 << noReply;
        QTest::newRow("code 400") << "raw '400 try later\\r\\n'" << 400 << "try later";
        // A line that really carries 999 gives the same code, but with its own text as the
        // message.
        QTest::newRow("code 999 line") << "raw '999 odd reply\\r\\n'" << 999 << "odd reply";
        // A connection that ends says so, and at which step.
        const QString closed = "The server closed the connection (before its greeting)";
        const QString cut = "The server closed the connection (during its greeting)";
        QTest::newRow("cut off mid-line") << "raw '220 partial'\nclose" << 999 << cut;
        QTest::newRow("closed before greeting") << "close" << 999 << closed;
        QTest::newRow("multi-line cut off") << "raw '220-start\\r\\n'\nclose" << 999 << cut;
    }
    void failingGreetings() {
        QFETCH(QString, greeting);
        QFETCH(int, code);
        QFETCH(QString, message);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // Rows that end with "close" leave the peer gone, so no log-out dialogue is scripted for
        // them.
        const bool peerCloses = greeting.endsWith("close");
        FTP_START_PEER(peer, t, greeting + "\n" + (peerCloses ? QString() : LogoutScript()));
        try {
            t.ftp->Login();
            QFAIL("the greeting should have raised");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), code);
            QCOMPARE(QString::fromStdString(error.Message), message);
            QCOMPARE(t.ftp->ReplyCode(), code);
        }
        // A connection that the server closed is closed here too: nothing left to log out of.
        QCOMPARE(t.ftp->Connected, !peerCloses);
        t.ftp->Logout();
        // Logout closes whatever QUIT brings: nothing keeps the component connected.
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->ControlSocket(), -1);
        FTP_FINISH_PEER(peer);
    }

    void replyLineLength_data() {
        QTest::addColumn<int>("length"); // characters before the line end
        QTest::addColumn<bool>("accepted");
        // A reply line of up to 65536 characters before its line end is accepted; from 65537
        // characters on, the log-in raises.
        QTest::newRow("64 KiB") << 65536 << true;
        QTest::newRow("64 KiB + 1") << 65537 << false;
        QTest::newRow("70 KB") << 70000 << false;
    }
    void replyLineLength() {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // "220" and x bytes; the longer lines get their LF only after the client gave up.
        const QString longLine = QString("long %1 220\n").arg(length - 3);
        FTP_START_PEER(peer, t,
                       longLine + (accepted ? "raw '\\r\\n'\n" + LoginScript().section('\n', 1) +
                                                  LogoutScript()
                                            : QString("wait-close\n")));
        if (accepted) {
            t.ftp->Login();
            t.ftp->Logout();
        } else {
            try {
                t.ftp->Login();
                QFAIL("an overlong reply line must raise");
            } catch (const EProtocolError& error) {
                QCOMPARE(int(error.Code), 999);
                QVERIFY(error.Message.find("longer than") != std::string::npos);
            }
            // The overlong line still sets ReplyCode to 999, as any unreadable reply does.
            QCOMPARE(t.ftp->ReplyCode(), 999);
            // The rest of the line could never be told from a reply: the connection is gone.
            QVERIFY(!t.ftp->Connected);
            QCOMPARE(t.ftp->ControlSocket(), -1);
            t.ftp->Logout(); // nothing left to do, nothing raised
        }
        FTP_FINISH_PEER(peer);
    }

    void lineBreaksNeverReachTheServer_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("argument");
        // A CRLF pair, a lone LF and a lone CR each must be refused in every argument.
        const char* injected[] = {"evil\r\nDELE index.html", "evil\nDELE x", "evil\r"};
        for (const char* operation :
             {"ChangeDir", "Download", "Upload", "GetDirectory", "Username", "Password",
              "RenameFrom", "RenameTo", "Delete", "FileSize", "DownloadSized"}) {
            for (const char* argument : injected)
                QTest::addRow("%s %s", operation, QByteArray(argument).toPercentEncoding().data())
                    << QString(operation) << QByteArray(argument);
        }
    }
    void lineBreaksNeverReachTheServer() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, argument);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The peer expects only the log-in and the log-out, so any injected command would break
        // its script.
        FTP_START_PEER(peer, t, LoginScript() + LogoutScript());
        t.ftp->Login();
        const std::string value = argument.toStdString();
        try {
            if (operation == "ChangeDir") {
                t.ftp->ChangeDir(value);
            } else if (operation == "Download" || operation == "Upload") {
                t.ftp->URI = value;
                operation == "Download" ? t.ftp->Download() : t.ftp->Upload();
            } else if (operation == "GetDirectory") {
                t.ftp->GetDirectory(value);
            } else if (operation == "RenameFrom" || operation == "RenameTo") {
                operation == "RenameFrom" ? t.ftp->Rename(value, "new.html")
                                          : t.ftp->Rename("old.html", value);
            } else if (operation == "Delete") {
                t.ftp->Delete(value);
            } else if (operation == "FileSize") {
                t.ftp->FileSize(value);
            } else if (operation == "DownloadSized") {
                t.ftp->URI = value;
                t.ftp->DownloadSized(0);
            } else {
                (operation == "Username" ? t.ftp->Username : t.ftp->Password) = value;
                t.ftp->Login();
            }
            QFAIL("a line break in an argument must raise");
        } catch (const EProtocolError& error) {
            // The refusal comes locally with code 501, and its message does not repeat the
            // offending argument.
            QCOMPARE(int(error.Code), 501);
            QCOMPARE(error.Protocol, std::string("FTP"));
            QVERIFY(!error.Message.empty());
            QVERIFY(error.Message.find("evil") == std::string::npos);
        }
        QVERIFY(t.ftp->Connected); // the refused Login did not even log out
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands.last(), QString("QUIT"));
        // Exactly four commands reached the peer, which shows that none of the refused calls sent
        // anything.
        QCOMPARE(peer.Commands.size(), 4); // USER, PASS, TYPE I, QUIT: nothing in between
    }

    void busyRuleRefusesEveryOperation_data() {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"ChangeDir", "Download", "Upload", "GetDirectory", "Rename",
                                      "Delete", "FileSize", "DownloadSized"})
            QTest::newRow(operation) << QString(operation);
    }
    void busyRuleRefusesEveryOperation() {
        QFETCH(QString, operation);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // After the busy state, the script expects the ABOR that Logout sends before QUIT.
        FTP_START_PEER(peer, t,
                       BusyAfterFailedDownloadScript() + "expect ABOR\nreply 226 Aborted\n" +
                           LogoutScript());
        MakeBusy(*t.ftp);
        // Taken after MakeBusy, so the comparison below shows that the refused call traced no
        // command.
        const auto commandsBefore = t.Traced(ttrace_command).size();
        try {
            if (operation == "ChangeDir")
                t.ftp->ChangeDir("somewhere");
            else if (operation == "Download")
                t.ftp->Download();
            else if (operation == "Upload")
                t.ftp->Upload();
            else if (operation == "Rename")
                t.ftp->Rename("data.bin", "other.bin");
            else if (operation == "Delete")
                t.ftp->Delete("data.bin");
            else if (operation == "FileSize")
                t.ftp->FileSize("data.bin");
            else if (operation == "DownloadSized")
                t.ftp->DownloadSized(5);
            else
                t.ftp->GetDirectory("*");
            QFAIL("a busy component must refuse");
        } catch (const EProtocolBusy& error) {
            // EProtocolBusy is caught by its own type here, separate from the protocol errors that
            // other tests catch.
            QCOMPARE(error.Message, std::string("Protocol busy"));
        }
        QCOMPARE(t.Traced(ttrace_command).size(), commandsBefore);
        t.ftp->Logout(); // ends the transfer with ABOR first
        QVERIFY(!t.ftp->Busy());
        FTP_FINISH_PEER(peer);
    }

    // Replies still due: a command sent before the reply to the one before. The first step
    // raises the failure of the command it belongs to (or nothing); the second shows that no
    // reply was taken for another command's: the replies of the commands sent after the
    // failure are read and dropped, and the next step gets its own.
    void repliesStillDue_data() {
        // Columns for this test's rows. "pipelined" lists the commands that the peer saw arrive
        // before it had answered the command before them.
        QTest::addColumn<QString>("dialogue"); // after the greeting, before QUIT
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("raised"); // "code text"; empty: nothing raised
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("pipelined");
        // This stops after PASS, so a row can script its own reply to TYPE I.
        const QString loggedIn = "expect USER ftp\nreply 331 Password please\n"
                                 "expect PASS guest@orvane.x\nreply 230 Logged in\n";
        const QString login = loggedIn + "expect TYPE I\nreply 200 Binary it is\n";
        // With a reply still due, the next commands go out before it comes (the log-in's
        // TYPE I; a dropped reply before the DELE or the second EPSV): the server answers in
        // order.
        const QStringList renameFlight{"RNFR old.html", "RNTO new.html", "EPSV", "DELE old.html"};
        const QString upload = "expect STOR f\nreply 150 Go ahead\naccept\nrecv-data\n"
                               "reply 226 Stored\n";
        // TYPE I goes out at the log-in's end; the next command's read takes its reply.
        QTest::newRow("TYPE I refused: raised by the next command's read")
            << loggedIn + "expect TYPE I\nreply 504 No binary here\nexpect CWD upload\n"
                          "reply 250 OK\n"
            << "ChangeDir"
            << "504 No binary here"
            << "Logout" << QStringList{"CWD upload", "QUIT"};
        // With the transfer flag, ChangeDir sends EPSV right after CWD. Upload then uses that
        // EPSV's 229 instead of asking again.
        QTest::newRow("CWD with the transfer's EPSV")
            << login + "expect CWD upload\nreply 250 OK\nexpect EPSV\nepsv\n" + upload
            << "ChangeDir, transfer follows"
            << ""
            << "Upload" << QStringList{"CWD upload", "EPSV"};
        // The dropped 229 named a port the peer no longer listens on: the upload works only
        // with the second EPSV's.
        QTest::newRow("CWD refused: its EPSV dropped, the transfer asks anew")
            << login +
                   "expect CWD upload\nreply 550 No such folder\nexpect EPSV\nepsv\n"
                   "expect EPSV\nepsv\n" +
                   upload
            << "ChangeDir, transfer follows"
            << "550 No such folder"
            << "Upload" << QStringList{"CWD upload", "EPSV", "EPSV"};
        // RNFR's 550 is raised, with the command named in the message; the 503 to RNTO and the 229
        // to EPSV are then read and dropped before DELE gets its own 250.
        QTest::newRow("RNFR refused: RNTO's and EPSV's replies dropped")
            << login + "expect RNFR old.html\nreply 550 No such file\nexpect RNTO new.html\n"
                       "reply 503 Bad sequence of commands\nexpect EPSV\nepsv\n"
                       "expect DELE old.html\nreply 250 Deleted\n"
            << "Rename, transfer follows"
            << "550 RNFR refused: 550 No such file"
            << "Delete" << renameFlight;
        QTest::newRow("RNTO refused: EPSV's reply dropped")
            << login + "expect RNFR old.html\nreply 350 Ready\nexpect RNTO new.html\n"
                       "reply 553 Not allowed\nexpect EPSV\nepsv\n"
                       "expect DELE old.html\nreply 250 Deleted\n"
            << "Rename, transfer follows"
            << "553 RNTO refused: 553 Not allowed"
            << "Delete" << renameFlight;
    }
    void repliesStillDue() {
        QFETCH(QString, dialogue);
        QFETCH(QString, first);
        QFETCH(QString, raised);
        QFETCH(QString, second);
        QFETCH(QStringList, pipelined);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // watch-pipelining makes the peer record the commands it sees early into Pipelined; the
        // row's dialogue follows the greeting.
        FTP_START_PEER(peer, t,
                       "watch-pipelining 50\nreply 220 Fake server ready\n" + dialogue +
                           LogoutScript());
        // Only the rows with an Upload step use these: upload mode, the name "f" and the 4 bytes
        // in Stream.
        t.ftp->Mode = tftp_upload;
        t.ftp->URI = "f";
        t.ftp->Stream->Write("page", 4);
        // Turns a row's text into a call; the forms ending in "transfer follows" pass true, so
        // EPSV is sent straight after the command.
        const auto step = [&](const QString& operation) {
            if (operation == "ChangeDir")
                t.ftp->ChangeDir("upload");
            else if (operation == "ChangeDir, transfer follows")
                t.ftp->ChangeDir("upload", true);
            else if (operation == "Rename, transfer follows")
                t.ftp->Rename("old.html", "new.html", true);
            else if (operation == "Upload")
                t.ftp->Upload();
            else if (operation == "Delete")
                t.ftp->Delete("old.html");
            else
                t.ftp->Logout();
        };
        t.ftp->Login();
        QString got;
        try {
            step(first);
        } catch (const EProtocolError& error) {
            // Written as "code text", the same form as the row's "raised" column; if nothing is
            // raised, got stays empty.
            got = QString::number(error.Code) + " " + QString::fromStdString(error.Message);
        }
        QCOMPARE(got, raised);
        step(second);
        // The second step may already have been Logout, which leaves the component disconnected.
        if (t.ftp->Connected)
            t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        // Failure output joins the recorded commands, so it shows which ones went out early.
        QVERIFY2(peer.Pipelined == pipelined, qPrintable(peer.Pipelined.join(" / ")));
    }

    // A plain passive upload sends its first bytes with STOR, before the 150 (a round trip
    // less); a refused STOR is raised all the same, its data connection closed unread.
    void uploadDataGoesWithTheTransferCommand_data() {
        QTest::addColumn<QString>("dialogue"); // after the log-in, before QUIT
        QTest::addColumn<int>("raisedCode");   // 0: nothing raised
        // The peer accepts the data connection and takes the upload's bytes before it sends the
        // 150.
        QTest::newRow("sent before the 150")
            << "expect EPSV\nepsv\nexpect STOR f\naccept\nearly-data 5000\nreply 150 Go ahead\n"
               "recv-data\nreply 226 Stored\n"
            << 0;
        // The peer never accepts a data connection here; the 553 must still be raised.
        QTest::newRow("STOR refused") << "expect EPSV\nepsv\nexpect STOR f\nreply 553 Not allowed\n"
                                      << 553;
    }
    void uploadDataGoesWithTheTransferCommand() {
        QFETCH(QString, dialogue);
        QFETCH(int, raisedCode);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + dialogue + LogoutScript());
        t.ftp->URI = "f";
        t.ftp->Stream->Write("<p>page</p>", 11);
        int raised = 0;
        try {
            t.ftp->Upload();
        } catch (const EProtocolError& error) {
            raised = error.Code;
        }
        QCOMPARE(raised, raisedCode);
        // Busy is clear after both a finished and a refused upload, so Logout sends no ABOR.
        QVERIFY(!t.ftp->Busy());
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        if (raisedCode == 0) {
            // Exactly one data connection carried all 11 bytes, checked by length and by SHA-256
            // hash.
            QCOMPARE(peer.Data.size(), size_t(1));
            QCOMPARE(peer.Data[0].Size, int64_t(11));
            QCOMPARE(peer.Data[0].Sha256, orvane_test::Sha256Hex("<p>page</p>"));
        }
    }

    // Rename, Delete and FileSize: the replies each accepts, and the error each raises
    // otherwise (naming the command of a rename's two).
    void fileCommandReplies_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("dialogue"); // the peer's script after the log-in
        QTest::addColumn<int>("raisedCode");   // 0: nothing raised
        QTest::addColumn<QString>("message");  // the raised message, or the size ("-": none)
        // RNFR accepted with 350, shared by the rows where RNTO decides.
        const QString renameOk = "expect RNFR old.html\nreply 350 Ready for RNTO\n";
        QTest::newRow("rename") << "Rename"
                                << renameOk + "expect RNTO new.html\nreply 250 Renamed\n"
                                << 0 << "";
        // The RNTO goes out with the RNFR; a server that refuses the RNFR answers it 503.
        QTest::newRow("rename: RNFR refused, RNTO out of sequence")
            << "Rename"
            << "expect RNFR old.html\nreply 550 No such file\nexpect RNTO new.html\n"
               "reply 503 Bad sequence of commands\n"
            << 550 << "RNFR refused: 550 No such file";
        QTest::newRow("rename: RNTO refused")
            << "Rename" << renameOk + "expect RNTO new.html\nreply 553 Not allowed\n"
            << 553 << "RNTO refused: 553 Not allowed";
        // A 2xx reply to RNFR is still unexpected: it raises with code 250, while the RNTO already
        // sent gets its 503.
        QTest::newRow("rename: RNFR done at once")
            << "Rename"
            << "expect RNFR old.html\nreply 250 Done\nexpect RNTO new.html\nreply 503 No\n"
            << 250 << "Unexpected reply to RNFR: 250 Done";
        // A 350 to RNTO raises as well; only the final reply ends a rename.
        QTest::newRow("rename: RNTO wants more")
            << "Rename" << renameOk + "expect RNTO new.html\nreply 350 More\n"
            << 350 << "Unexpected reply to RNTO: 350 More";
        QTest::newRow("delete") << "Delete"
                                << "expect DELE old.html\nreply 250 Deleted\n"
                                << 0 << "";
        QTest::newRow("delete refused") << "Delete"
                                        << "expect DELE old.html\nreply 550 Denied\n"
                                        << 550 << "DELE refused: 550 Denied";
        QTest::newRow("size") << "FileSize"
                              << "expect SIZE old.html\nreply 213 1234\n"
                              << 0 << "1234";
        QTest::newRow("size of an empty file") << "FileSize"
                                               << "expect SIZE old.html\nreply 213 0\n"
                                               << 0 << "0";
        // 500, 502 and 504 mean the server has no SIZE: nothing is raised, FileSize returns an
        // empty optional, and the row expects "-".
        for (const char* code : {"500", "502", "504"})
            QTest::addRow("size unknown: %s", code)
                << "FileSize" << QString("expect SIZE old.html\nreply %1 No SIZE here\n").arg(code)
                << 0 << "-";
        // A 550 to SIZE raises with the server's text alone, with no command prefix, unlike RNFR,
        // RNTO and DELE.
        QTest::newRow("size of a missing file") << "FileSize"
                                                << "expect SIZE old.html\nreply 550 No such file\n"
                                                << 550 << "No such file";
        // A 213 whose text is not a non-negative number raises with code 213 and quotes the text.
        QTest::newRow("size not a number") << "FileSize"
                                           << "expect SIZE old.html\nreply 213 huge\n"
                                           << 213 << "Unexpected reply to SIZE: huge";
        QTest::newRow("size negative") << "FileSize"
                                       << "expect SIZE old.html\nreply 213 -5\n"
                                       << 213 << "Unexpected reply to SIZE: -5";
    }
    void fileCommandReplies() {
        QFETCH(QString, operation);
        QFETCH(QString, dialogue);
        QFETCH(int, raisedCode);
        QFETCH(QString, message);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + dialogue + LogoutScript());
        // Stays empty when FileSize raises or when the server has no SIZE.
        std::optional<int64_t> size;
        try {
            if (operation == "Rename")
                t.ftp->Rename("old.html", "new.html"); // logs in on demand
            else if (operation == "Delete")
                t.ftp->Delete("old.html");
            else
                size = t.ftp->FileSize("old.html");
            QVERIFY2(raisedCode == 0, "the reply should have raised");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), raisedCode);
            QCOMPARE(QString::fromStdString(error.Message), message);
        }
        if (raisedCode == 0 && operation == "FileSize")
            QCOMPARE(size ? QString::number(*size) : QString("-"), message);
        QVERIFY(t.ftp->Connected); // a refusal ends no session
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // An empty name would send another command than the one meant ("DELE" alone).
    void emptyFileNamesNeverReachTheServer() {
        TFtpUnderTest t;
        t.Target(1); // nothing listens there: any log-in would fail otherwise
        const std::function<void()> operations[] = {
            [&] { t.ftp->Rename("", "new.html"); }, [&] { t.ftp->Rename("old.html", ""); },
            [&] { t.ftp->Delete(""); }, [&] { (void)t.ftp->FileSize(""); }};
        for (const auto& operation : operations) {
            try {
                operation();
                QFAIL("an empty name must raise");
            } catch (const EProtocolError& error) {
                QCOMPARE(int(error.Code), 501);
            }
        }
        // No trace at all shows that each empty name was refused before any connection was tried.
        QVERIFY(t.traces.empty());
    }

    void abortReplies_data() {
        QTest::addColumn<QString>("replies");
        QTest::addColumn<int>("raisedCode"); // 0: nothing raised
        QTest::addColumn<int>("replyCode");
        QTest::addColumn<bool>("busyAfter");
        // 226 or 225 ends the abort and clears Busy. After a 426, the following reply decides: 226
        // clears Busy, while 451 raises and leaves Busy set. A 500 to ABOR raises with its code,
        // and Busy stays set.
        QTest::newRow("226 alone") << "reply 226 Abort successful" << 0 << 226 << false;
        QTest::newRow("426 then 226")
            << "reply 426 Transfer aborted\nreply 226 Closing data connection" << 0 << 226 << false;
        QTest::newRow("225") << "reply 225 No transfer" << 0 << 225 << false;
        QTest::newRow("500") << "reply 500 Unknown command" << 500 << 500 << true;
        QTest::newRow("426 then 451")
            << "reply 426 Transfer aborted\nreply 451 Something broke" << 451 << 451 << true;
        // The two 426 lines are read as one reply, so the 226 after them is still the deciding
        // reply.
        QTest::newRow("two-line 426 then 226")
            << "reply 426-Transfer\nreply 426 aborted\nreply 226 Closed" << 0 << 226 << false;
    }
    void abortReplies() {
        QFETCH(QString, replies);
        QFETCH(int, raisedCode);
        QFETCH(int, replyCode);
        QFETCH(bool, busyAfter);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // Where Busy stays set, Logout aborts once more before QUIT.
        const QString tail =
            (busyAfter ? QString("expect ABOR\nreply 226 Aborted\n") : QString()) + LogoutScript();
        FTP_START_PEER(peer, t,
                       BusyAfterFailedDownloadScript() + "expect ABOR\n" + replies + "\n" + tail);
        MakeBusy(*t.ftp);
        int raised = 0;
        try {
            t.ftp->Abort();
        } catch (const EProtocolError& error) {
            raised = error.Code;
            QCOMPARE(error.Protocol, std::string("FTP"));
        }
        QCOMPARE(raised, raisedCode);
        QCOMPARE(t.ftp->ReplyCode(), replyCode);
        QCOMPARE(t.ftp->Busy(), busyAfter);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    // Abort with no transfer running sends no ABOR; the exact command list below proves it.
    void abortWhileIdleSendsNothing() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + LogoutScript());
        t.ftp->Login();
        t.ftp->Abort();
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands, (QStringList{"USER ftp", "PASS guest@orvane.x", "TYPE I", "QUIT"}));
    }

    void changeDirSendsTheTextUnchanged_data() {
        QTest::addColumn<QString>("directory");
        QTest::newRow("plain") << "public_html";
        // The directory is sent byte for byte, with its leading and trailing blanks and non-ASCII
        // text. An empty directory is not refused and gives "CWD " with nothing after it.
        QTest::newRow("blanks and Japanese") << " ホーム ページ ";
        QTest::newRow("empty") << "";
    }
    void changeDirSendsTheTextUnchanged() {
        QFETCH(QString, directory);
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // expect-prefix accepts any CWD argument; the exact text is checked afterwards in
        // peer.Commands.
        FTP_START_PEER(peer, t,
                       LoginScript() + "expect-prefix CWD\nreply 250 Okay\n" + LogoutScript());
        t.ftp->ChangeDir(directory.toStdString()); // logs in on demand
        QCOMPARE(t.ftp->ReplyCode(), 250);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands.at(3), "CWD " + directory);
    }

    void changeDirToAMissingDirectoryRaises() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t,
                       LoginScript() +
                           "expect CWD nowhere\nreply 550 nowhere: No such directory\n" +
                           LogoutScript());
        try {
            t.ftp->ChangeDir("nowhere");
            QFAIL("CWD to a missing directory must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 550);
            // The message is the server's text without its code, and the session stays open
            // afterwards.
            QCOMPARE(error.Message, std::string("nowhere: No such directory"));
        }
        QVERIFY(t.ftp->Connected);
        t.ftp->Logout();
        FTP_FINISH_PEER(peer);
    }

    void logoutWithoutLoginDoesNothing() {
        TFtpUnderTest t;
        t.ftp->Logout();
        // With no connection, Logout sends nothing and traces nothing.
        QVERIFY(t.traces.empty());
        QVERIFY(!t.ftp->Connected);
    }

    void logoutAfterTheServerLeftStillCloses() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        // The peer closes right after the log-in, so Logout's QUIT gets no reply.
        FTP_START_PEER(peer, t, LoginScript() + "close\n");
        t.ftp->Login();
        FTP_FINISH_PEER(peer); // the peer has closed the control connection
        try {
            t.ftp->Logout();
            QFAIL("QUIT without a reply must raise");
        } catch (const EProtocolError& error) {
            // The failure raises 999 and says at which step the connection ended, yet the socket
            // is closed anyway.
            QCOMPARE(int(error.Code), 999);
            QCOMPARE(error.Message,
                     std::string("The server closed the connection (no reply to QUIT)"));
        }
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->ControlSocket(), -1);
        // A second Logout finds nothing to close and raises nothing.
        t.ftp->Logout(); // and the component is usable again
    }

    // A component that never connected has no reply to wait for: it says so at once.
    void replyWithoutConnectionRaisesAt999() {
        TFtpUnderTest t;
        try {
            // With no control connection, ReadReply raises 999 at once instead of waiting.
            t.ftp->ReadReply();
            QFAIL("a reply without a connection must raise");
        } catch (const EProtocolError& error) {
            QCOMPARE(int(error.Code), 999);
            QCOMPARE(error.Message, std::string("Not connected to the server"));
        }
    }

    // The old log-in's server has gone (an idle time-out): its QUIT fails, yet the new
    // log-in goes ahead.
    void loginAfterTheServerLeftLogsInAnew() {
        TFakeFtpPeer first;
        TFtpUnderTest t;
        FTP_START_PEER(first, t, LoginScript() + "close\n");
        t.ftp->Login();
        FTP_FINISH_PEER(first);
        // The stale connection's socket number, used below to find the trace of its close.
        const int oldControl = t.ftp->ControlSocket();

        TFakeFtpPeer second;
        FTP_START_PEER(second, t, LoginScript() + LogoutScript());
        // The second Login replaces the dead session: its failed QUIT is not raised, the old
        // socket is closed and traced, and the new log-in reaches 230.
        t.ftp->Login();
        QVERIFY(t.ftp->Connected);
        QCOMPARE(t.ftp->ReplyCode(), 230);
        QVERIFY(t.Traced(ttrace_socket).contains(QString("Closed socket ID %1").arg(oldControl)));
        t.ftp->Logout();
        FTP_FINISH_PEER(second);
    }

    void destructionLogsOutWithoutTracing() {
        TFakeFtpPeer peer;
        TFtpUnderTest t;
        FTP_START_PEER(peer, t, LoginScript() + LogoutScript());
        t.ftp->Login();
        const size_t traced = t.traces.size();
        // Destroying the component still sends QUIT (the peer's last command), but it adds no
        // trace entry.
        t.ftp.reset();
        QCOMPARE(t.traces.size(), traced);
        FTP_FINISH_PEER(peer);
        QCOMPARE(peer.Commands.last(), QString("QUIT"));
    }

    void loginToARefusedPortRaisesSocketError() {
        TFtpUnderTest t;
        // FreeLoopbackPort gives a port with no listener, so connecting fails with connection
        // refused.
        t.Target(orvane_test::FreeLoopbackPort());
        try {
            t.ftp->Login();
            QFAIL("a refused connection must raise");
        } catch (const ESocketError& error) {
            // A refused connection raises ESocketError carrying the socket error code, not an
            // EProtocolError, and leaves both sockets at -1.
            QCOMPARE(int(error.ErrorCode), int(winsock::WSAECONNREFUSED));
        }
        QVERIFY(!t.ftp->Connected);
        QCOMPARE(t.ftp->ControlSocket(), -1);
        QCOMPARE(t.ftp->Socket, -1);
    }
};

ORVANE_TEST(FtpControlTest)
#include "ftp_control_test.moc"
