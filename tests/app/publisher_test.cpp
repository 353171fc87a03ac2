// The publishing core's steps after the log-in: the atomic replace (upload to a temporary
// name, RNFR/RNTO), the read-back (RETR, byte comparison) and what each failure
// leaves. The failures no real server shows on demand run against the scripted peer; the
// rest against real servers on loopback.
#include "app/core/publisher.h"
#include "framework/file_io.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"
#include "support/fake_ftp_peer.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"
#include "support/tls_test_servers.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <map>

using orvane_test::TFakeFtpPeer;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TServerTls;
using orvane_test::TTestCertificates;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TFtpEncryption)

namespace {

const std::string Page = "<p>127.0.0.4</p>\r\n";
// A literal of the fake peer's send-text: the page, and another of the same size.
const QString PageLiteral = "'<p>127.0.0.4</p>\\r\\n'";
const QString StaleLiteral = "'<p>127.0.0.9</p>\\r\\n'";

const QRegularExpression TemporaryName(QStringLiteral("^\\.ip\\.html\\.orvane-[0-9a-f]{8}\\.tmp$"));

// Whether a run's error is what a row expects: none for an empty pattern, else one that the
// pattern matches.
bool ErrorIsExpected(const std::string& error, const QString& pattern) {
    return pattern.isEmpty()
               ? error.empty()
               : QRegularExpression(pattern).match(QString::fromStdString(error)).hasMatch();
}

// A publisher with its component, settings, trace and page, as the front ends set them up.
struct TPublishRun {
    QTemporaryDir directory;
    T_FTP ftp{nullptr};
    TTransferSettings transfer;
    QStringList commands; // the dialogue's commands, as traced
    QStringList statuses;
    QStringList warnings;
    std::string error;
    bool published = false;
    bool checkFailed = false;
    // What the publisher knows of the server's hash command: by default that it offers none
    // (the read-back reads the file, and FEAT is not asked); empty: FEAT is asked.
    TServerHashing hashMemory;
    std::optional<TServerHashing> hashMemoryAfter;
    // Called with each status as it is shown, before the step it names.
    std::function<void(const QString&)> onStatus;

    TPublishRun(uint16_t port, bool atomic)
        : hashMemory{ServerKeyOf("127.0.0.1", port), false, ftp_parsing::TFtpHashCommand::None,
                     QDateTime::currentDateTimeUtc()} {
        TPublisher::PrepareComponent(ftp);
        ftp.Hostname = "127.0.0.1";
        ftp.Port = port;
        ftp.TimeoutSeconds = 10;
        ftp.OnTrace = [this](const std::string& line, TTraceLevel level) {
            if (level == ttrace_command)
                commands << QString::fromStdString(line);
        };
        transfer.RemoteDirectory = "upload";
        transfer.RemoteFileName = "ip.html";
        transfer.AtomicUpload = atomic;
    }

    // The folder of the page; this run's own temporary one unless set.
    QString pageFolder;
    // The page that the generation writes.
    std::string page = Page;

    void Publish() {
        TPublisher publisher(ftp, transfer);
        publisher.HashMemory = hashMemory;
        publisher.OnStatus = [this](const std::string& text) {
            statuses << QString::fromStdString(text);
            if (onStatus)
                onStatus(statuses.last());
        };
        publisher.OnWarning = [this](const std::string& text) {
            warnings << QString::fromStdString(text);
        };
        const std::string path = QDir(pageFolder.isEmpty() ? directory.path() : pageFolder)
                                     .filePath("ip.html")
                                     .toStdString();
        try {
            publisher.Publish(path, [&] {
                WriteFileAtomically(path, page);
                return TGeneratedPage{std::make_shared<const std::string>(page), "127.0.0.4"};
            });
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        published = publisher.Published();
        checkFailed = publisher.CheckFailed();
        hashMemoryAfter = publisher.HashMemoryAfter();
    }

    // The arguments of the commands with this verb, in order.
    QStringList Arguments(const QString& verb) const {
        QStringList found;
        for (const QString& command : commands)
            if (command.startsWith(verb + " "))
                found << command.mid(verb.size() + 1);
        return found;
    }
};

QString LoginAndCwd() {
    return QStringLiteral("reply 220 Fake server ready\n"
                          "expect USER ftp\n"
                          "reply 331 Password please\n"
                          "expect PASS guest@orvane.x\n"
                          "reply 230 Logged in\n"
                          "expect TYPE I\n"
                          "reply 200 Binary it is\n"
                          "expect CWD upload\n"
                          "reply 250 OK\n");
}

// dataTls: the peer's step that runs TLS on the data connection, or nothing.
QString StoreTemporary(const QString& finalReply = "226 Stored", const QString& dataTls = {}) {
    return "expect EPSV\nepsv\nexpect-prefix STOR .ip.html.orvane-\nreply 150 Go ahead\n"
           "accept\n" +
           dataTls + "recv-data\nreply " + finalReply + "\n";
}

QString RenameTemporary(const QString& rntoReply = "250 Renamed") {
    return "expect-prefix RNFR .ip.html.orvane-\nreply 350 Ready\nexpect RNTO ip.html\nreply " +
           rntoReply + "\n";
}

// The read-back's EPSV, sent with the rename: after a refused rename its reply is read and
// dropped (the data port it opens stays unused).
QString UnusedReadBackEpsv() {
    return QStringLiteral("expect EPSV\nepsv\n");
}

QString DeleteTemporary(const QString& reply) {
    return "expect-prefix DELE .ip.html.orvane-\nreply " + reply + "\n";
}

QString ReadBack(const QString& literal, const QString& dataTls = {}) {
    return "expect EPSV\nepsv\nexpect RETR ip.html\nreply 150 Here it comes\naccept\n" + dataTls +
           "send-text " + literal + "\nclose-data\nreply 226 Sent\n";
}

// The peer's FEAT reply with these feature lines.
QString Features(const QStringList& lines) {
    QString reply = "expect FEAT\nraw '211-Features:\\r\\n";
    for (const QString& line : lines)
        reply += " " + line + "\\r\\n";
    return reply + "211 End\\r\\n'\n";
}

// The page's SHA-256 (lower-case hex), and that of the other page of the same size.
QString PageSha256() {
    return orvane_test::Sha256Hex(Page);
}
QString StaleSha256() {
    return orvane_test::Sha256Hex("<p>127.0.0.9</p>\r\n");
}

// The memory of the server's hash command that a run starts from: `command` (a record name)
// for the peer's server, remembered now; "ask": nothing, FEAT is asked.
TServerHashing HashMemoryOf(const QString& command, uint16_t port) {
    const std::optional<ftp_parsing::TFtpHashCommand> named =
        ftp_parsing::HashCommandNamed(command.toStdString());
    if (!named)
        return {};
    return {ServerKeyOf("127.0.0.1", port), false, *named, QDateTime::currentDateTimeUtc()};
}

QString Logout() {
    return QStringLiteral("expect QUIT\nreply 221 Bye\nwait-close\n");
}

} // namespace

class PublisherTest : public QObject {
    Q_OBJECT

    orvane_test::TRealServerPool servers_;
    TTestCertificates certificates_;

    // A server of the kind, with TLS required (tls) or without TLS at all.
    TRealFtpServer* Server(TRealServerKind kind, bool tls = false) {
        std::optional<TServerTls> required;
        if (tls)
            required = TServerTls{certificates_.Loopback().CertificateFile,
                                  certificates_.Loopback().KeyFile, true};
        return servers_.Get(kind, orvane_test::TLoopback::Ipv4, required);
    }

    // The scripted peer's step that runs TLS with the loopback certificate.
    QString TlsStep(const char* step) const {
        return QStringLiteral("%1 %2 %3\n")
            .arg(step, certificates_.Loopback().CertificateFile, certificates_.Loopback().KeyFile);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }
    void cleanupTestCase() { servers_.Clear(); }

    // The temporary name's unique part: the same for the same machine, page and remote file,
    // another when any of them differs.
    void temporaryRemoteUniqueParts() {
        const auto unique = [](std::string_view machine, std::string_view page,
                               std::string_view protocol, std::string_view host, uint16_t port,
                               std::string_view user, std::string_view directory,
                               std::string_view file) {
            return TPublisher::TemporaryRemoteUnique(machine, page, protocol, host, port, user,
                                                     directory, file);
        };
        const std::string base = unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "a",
                                        "public_html", "ip.html");
        QVERIFY(QRegularExpression("^[0-9a-f]{8}$").match(QString::fromStdString(base)).hasMatch());
        QCOMPARE(unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "a", "public_html",
                        "ip.html"),
                 base);
        const std::string others[] = {
            unique("m2", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "a", "public_html",
                   "ip.html"),
            unique("m1", "/home/b/ip.html", "ftp", "ftp.example.org", 21, "a", "public_html",
                   "ip.html"),
            unique("m1", "/home/a/ip.html", "sftp", "ftp.example.org", 21, "a", "public_html",
                   "ip.html"),
            unique("m1", "/home/a/ip.html", "ftp", "ftp.example.net", 21, "a", "public_html",
                   "ip.html"),
            unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 2121, "a", "public_html",
                   "ip.html"),
            unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "b", "public_html",
                   "ip.html"),
            unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "a", "www", "ip.html"),
            unique("m1", "/home/a/ip.html", "ftp", "ftp.example.org", 21, "a", "public_html",
                   "index.html"),
            unique("m1", "/home/a/ip.htm", "lftp", "ftp.example.org", 21, "a", "public_html",
                   "ip.html"), // parts that run together differently
        };
        for (const std::string& other : others)
            QVERIFY2(other != base, other.c_str());
    }

    void temporaryRemoteNames_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("temporary");
        QTest::newRow("plain name") << "ip.html"
                                    << ".ip.html.orvane-0123abcd.tmp";
        QTest::newRow("in a folder") << "www/ip.html"
                                     << "www/.ip.html.orvane-0123abcd.tmp";
        QTest::newRow("absolute") << "/pub/ip.html"
                                  << "/pub/.ip.html.orvane-0123abcd.tmp";
    }
    void temporaryRemoteNames() {
        QFETCH(QString, remote);
        QFETCH(QString, temporary);
        QCOMPARE(QString::fromStdString(
                     TPublisher::TemporaryRemoteName(remote.toStdString(), "0123abcd")),
                 temporary);
    }

    // What each step's failure leaves: whether the page went out, whether a check failed,
    // the message, and (the peer's script) every command sent, DELE included.
    void stepsAndTheirFailures_data() {
        QTest::addColumn<bool>("atomic");
        QTest::addColumn<QString>("dialogue"); // after the log-in and CWD, before QUIT
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("checkFailed");
        QTest::addColumn<QString>("message"); // a regular expression; empty: no failure
        const QString served = ReadBack(PageLiteral);
        QTest::newRow("atomic replace")
            << true << StoreTemporary() + RenameTemporary() + served << true << false << "";
        QTest::newRow("plain STOR")
            << false
            << "expect EPSV\nepsv\nexpect STOR ip.html\nreply 150 Go ahead\naccept\nrecv-data\n"
               "reply 226 Stored\n" +
                   served
            << true << false << "";
        QTest::newRow("RNTO refused")
            << true
            << StoreTemporary() + RenameTemporary("553 Not allowed") + UnusedReadBackEpsv() +
                   DeleteTemporary("250 Deleted")
            << false << false
            << "^The page was uploaded as \\.ip\\.html\\.orvane-[0-9a-f]{8}\\.tmp, but renaming it "
               "to ip\\.html failed \\(RNTO refused: 553 Not allowed\\); the temporary file was "
               "deleted; nothing was published$";
        QTest::newRow("RNFR refused")
            << true
            << StoreTemporary() +
                   "expect-prefix RNFR .ip.html\nreply 502 No renames\nexpect RNTO ip.html\n"
                   "reply 503 Bad sequence\n" +
                   UnusedReadBackEpsv() + DeleteTemporary("250 Deleted")
            << false << false << "failed \\(RNFR refused: 502 No renames\\); the temporary file";
        QTest::newRow("rename and delete refused")
            << true
            << StoreTemporary() + RenameTemporary("553 Not allowed") + UnusedReadBackEpsv() +
                   DeleteTemporary("550 Gone")
            << false << false
            << "\\(RNTO refused: 553 Not allowed\\); deleting the temporary file "
               "\\.ip\\.html\\.orvane-[0-9a-f]{8}\\.tmp failed too \\(DELE refused: 550 Gone\\); "
               "nothing was published$";
        QTest::newRow("temporary upload cut off")
            << true << StoreTemporary("451 Disk full") + DeleteTemporary("250 Deleted") << false
            << false << "^Disk full$";
        QTest::newRow("bytes read back differ")
            << true << StoreTemporary() + RenameTemporary() + ReadBack(StaleLiteral) << true << true
            << "^The page on the server differs from ip\\.html \\(18 bytes published, 18 bytes "
               "read back\\)$";
        // A server without EPSV: once refused, PASV serves the upload and the read-back.
        QTest::newRow("no EPSV: PASV for both transfers")
            << true
            << "refuse-epsv\nexpect PASV\npasv\nexpect-prefix STOR .ip.html.orvane-\n"
               "reply 150 Go ahead\naccept\nrecv-data\nreply 226 Stored\n" +
                   RenameTemporary() +
                   "expect PASV\npasv\n"
                   "expect RETR ip.html\nreply 150 Here it comes\naccept\nsend-text " +
                   PageLiteral + "\nclose-data\nreply 226 Sent\n"
            << true << false << "";
        QTest::newRow("a shorter page read back")
            << true << StoreTemporary() + RenameTemporary() + ReadBack("'<p>short</p>'") << true
            << true << "\\(18 bytes published, 12 bytes read back\\)$";
        // The data connection stays open: only the cut-off ends the read-back.
        QTest::newRow("page read back never ends")
            << true
            << StoreTemporary() + RenameTemporary() +
                   "expect EPSV\nepsv\n"
                   "expect RETR ip.html\nreply 150 Here it comes\naccept\noffer-data 2000\n"
                   "expect ABOR\nreply 226 Aborted\nexpect NOOP\nreply 200 NOOP ok\n"
            << true << true
            << "^The page on the server differs from ip\\.html \\(18 bytes published, more "
               "than that read back\\)$";
        QTest::newRow("published file missing")
            << true
            << StoreTemporary() + RenameTemporary() +
                   "expect EPSV\nepsv\nexpect RETR ip.html\nreply 550 Gone\n"
            << true << true << "^The page on the server could not be read back \\(Gone\\)$";
    }
    void stepsAndTheirFailures() {
        QFETCH(bool, atomic);
        QFETCH(QString, dialogue);
        QFETCH(bool, published);
        QFETCH(bool, checkFailed);
        QFETCH(QString, message);
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(LoginAndCwd() + dialogue + Logout(), &error), qPrintable(error));
        TPublishRun run(peer.Port(), atomic);
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(),
                 qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));

        QVERIFY2(ErrorIsExpected(run.error, message), run.error.c_str());
        QCOMPARE(run.published, published);
        QCOMPARE(run.checkFailed, checkFailed);
        // One temporary name per run, of the agreed shape, used by every command.
        QStringList temporary = run.Arguments("RNFR") + run.Arguments("DELE");
        if (atomic)
            temporary << run.Arguments("STOR");
        for (const QString& name : temporary) {
            QVERIFY2(TemporaryName.match(name).hasMatch(), qPrintable(name));
            QCOMPARE(name, temporary.first());
        }
        QCOMPARE(run.commands.last(), QStringLiteral("QUIT"));
        if (published && !checkFailed)
            QCOMPARE(run.statuses.last(), QString::fromUtf8("転送しました."));
        if (atomic && published)
            QVERIFY(run.statuses.contains(QString::fromUtf8("名前変更中..ip.html")));
        if (published)
            QVERIFY(run.statuses.contains(QString::fromUtf8("確認中..ip.html")));
    }

    // What a user over the Internet waits for: the round trips of a whole publish, counted
    // on the scripted peer (the connection and its greeting, every command that waited for
    // the reply before it, each data connection's set-up, each TLS handshake), so that a
    // change that adds one shows here. The commands that go out before the reply to the one
    // before are named: CWD and the upload's EPSV with TYPE I, RNTO and the read-back's
    // EPSV with RNFR.
    void roundTripsPerPublish_data() {
        QTest::addColumn<bool>("atomic");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("dialogue"); // after the log-in and CWD, before QUIT
        QTest::addColumn<QStringList>("pipelined");
        QTest::addColumn<int>("roundTrips");
        QTest::addColumn<bool>("leaveOutEpsv");  // the record knows the server refuses EPSV
        QTest::addColumn<QString>("hashMemory"); // see HashMemoryOf
        const QStringList cwdWithEpsv{"CWD upload", "EPSV"};
        const QStringList renameWithEpsv{"RNTO ip.html", "EPSV"};
        QTest::newRow("atomic replace, EPSV")
            << true << false << StoreTemporary() + RenameTemporary() + ReadBack(PageLiteral)
            << cwdWithEpsv + renameWithEpsv << 10 << false << "none";
        QTest::newRow("plain STOR, EPSV")
            << false << false
            << "expect EPSV\nepsv\nexpect STOR ip.html\nreply 150 Go ahead\naccept\nrecv-data\n"
               "reply 226 Stored\n" +
                   ReadBack(PageLiteral)
            << cwdWithEpsv << 10 << false << "none";
        // The first publish to a server asks FEAT: a round trip, once a day. Whether the
        // read-back transfers is not known at the rename, so no EPSV goes with it.
        QTest::newRow("atomic replace, FEAT refused")
            << true << false
            << StoreTemporary() + RenameTemporary() + "expect FEAT\nreply 500 Unknown\n" +
                   ReadBack(PageLiteral)
            << cwdWithEpsv + QStringList{"RNTO ip.html"} << 12 << false << "ask";
        // A server that tells the page's SHA-256: no data connection for the read-back.
        QTest::newRow("atomic replace, FEAT offers HASH")
            << true << false
            << StoreTemporary() + RenameTemporary() + Features({"SIZE", "HASH SHA-256*"}) +
                   "expect HASH ip.html\nreply 213 SHA-256 0-18 " + PageSha256() + " ip.html\n"
            << cwdWithEpsv + QStringList{"RNTO ip.html"} << 10 << false << "ask";
        QTest::newRow("atomic replace, HASH remembered")
            << true << false
            << StoreTemporary() + RenameTemporary() +
                   "expect HASH ip.html\nreply 213 SHA-256 0-18 " + PageSha256() + " ip.html\n"
            << cwdWithEpsv + QStringList{"RNTO ip.html"} << 9 << false << "HASH";
        // EPSV is asked once: its refusal holds for the rest of the session, and the
        // read-back's PASV goes with the rename instead.
        QTest::newRow("atomic replace, EPSV refused")
            << true << false
            << "refuse-epsv\nexpect PASV\npasv\nexpect-prefix STOR .ip.html.orvane-\n"
               "reply 150 Go ahead\naccept\nrecv-data\nreply 226 Stored\n" +
                   RenameTemporary() +
                   "expect PASV\npasv\nexpect RETR ip.html\nreply 150 Here it comes\naccept\n"
                   "send-text " +
                   PageLiteral + "\nclose-data\nreply 226 Sent\n"
            << cwdWithEpsv + QStringList{"RNTO ip.html", "PASV"} << 11 << false << "none";
        // The record knows the refusal: PASV directly, a round trip less per data connection.
        QTest::newRow("atomic replace, EPSV refused before")
            << true << false
            << "expect PASV\npasv\nexpect-prefix STOR .ip.html.orvane-\n"
               "reply 150 Go ahead\naccept\nrecv-data\nreply 226 Stored\n" +
                   RenameTemporary() +
                   "expect PASV\npasv\nexpect RETR ip.html\nreply 150 Here it comes\naccept\n"
                   "send-text " +
                   PageLiteral + "\nclose-data\nreply 226 Sent\n"
            << QStringList{"CWD upload", "PASV", "RNTO ip.html", "PASV"} << 10 << true << "none";
        // PBSZ 0 and PROT P go with TYPE I: TLS costs AUTH TLS and the handshakes only.
        const QString dataTls = TlsStep("tls-data");
        QTest::newRow("atomic replace over TLS")
            << true << true
            << StoreTemporary("226 Stored", dataTls) + RenameTemporary() +
                   ReadBack(PageLiteral, dataTls)
            << QStringList{"PROT P", "TYPE I"} + cwdWithEpsv + renameWithEpsv << 14 << false
            << "none";
    }
    void roundTripsPerPublish() {
        QFETCH(bool, atomic);
        QFETCH(bool, encrypted);
        QFETCH(QString, dialogue);
        QFETCH(QStringList, pipelined);
        QFETCH(int, roundTrips);
        QString login = LoginAndCwd();
        if (encrypted) {
            login.replace("reply 220 Fake server ready\n",
                          "reply 220 Fake server ready\nexpect AUTH TLS\nreply 234 Go ahead\n" +
                              TlsStep("tls"));
            login.replace("expect TYPE I\n",
                          "expect PBSZ 0\nreply 200 PBSZ=0\nexpect PROT P\nreply 200 Private\n"
                          "expect TYPE I\n");
        }
        QFETCH(bool, leaveOutEpsv);
        QFETCH(QString, hashMemory);
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start("watch-pipelining 50\n" + login + dialogue + Logout(), &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), atomic);
        if (encrypted) {
            run.ftp.Encryption = TFtpEncryption::Required;
            run.ftp.CertificateSha256 = certificates_.Loopback().Sha256;
        }
        run.ftp.LeaveOutExtendedPassive = leaveOutEpsv;
        run.hashMemory = HashMemoryOf(hashMemory, peer.Port());
        run.hashMemory.Encrypted = encrypted; // the memory is kept apart for TLS
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        QCOMPARE(QString::fromStdString(run.error), QString());
        QCOMPARE(peer.Pipelined, pipelined);
        const int dataConnections =
            static_cast<int>(peer.Commands.filter(QRegularExpression("^(STOR|RETR) ")).size());
        const int handshakes = encrypted ? 1 + dataConnections : 0;
        const int counted = 1 + static_cast<int>(peer.Commands.size() - peer.Pipelined.size()) +
                            dataConnections + handshakes;
        QCOMPARE(run.ftp.ExtendedPassiveTaken(),
                 leaveOutEpsv ? std::nullopt
                              : std::optional<bool>(!dialogue.contains("refuse-epsv")));
        QVERIFY2(counted == roundTrips,
                 qPrintable(QString::number(counted) + ": " + peer.Commands.join(" / ")));
    }

    // Each failure inside a group of commands sent together: the failure raised is that
    // command's own (the server's text), and nothing that depended on it is sent after it:
    // no password after a refused user name, nothing after a refused PASS, no transfer after
    // a refused TYPE I or CWD, no read-back after a refused rename (those rows are in
    // stepsAndTheirFailures). `commands` is all the peer received, in order.
    void failuresInsideAGroupSentTogether_data() {
        QTest::addColumn<QString>("dialogue"); // after the greeting, before QUIT
        QTest::addColumn<QString>("message");  // a regular expression
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("published");
        const QString user = "expect USER ftp\nreply 331 Password please\n";
        const QString pass = "expect PASS guest@orvane.x\nreply 230 Logged in\n";
        const QString type = "expect TYPE I\nreply 200 Binary it is\n";
        const QString cwd = "expect CWD upload\nreply 250 OK\n";
        const QStringList loggedIn{"USER ftp", "PASS guest@orvane.x", "TYPE I"};
        QTest::newRow("USER refused")
            << "expect USER ftp\nreply 530 No such user\n"
            << "^No such user$" << QStringList{"USER ftp", "QUIT"} << false;
        QTest::newRow("PASS refused")
            << user + "expect PASS guest@orvane.x\nreply 530 Login incorrect.\n"
            << "^Login incorrect\\.$" << QStringList{"USER ftp", "PASS guest@orvane.x", "QUIT"}
            << false;
        // CWD and the upload's EPSV went with TYPE I: their replies are read and dropped.
        QTest::newRow("TYPE I refused")
            << user + pass + "expect TYPE I\nreply 504 No binary here\n" + cwd +
                   "expect EPSV\nepsv\n"
            << "^No binary here$" << loggedIn + QStringList{"CWD upload", "EPSV", "QUIT"} << false;
        QTest::newRow("CWD refused")
            << user + pass + type +
                   "expect CWD upload\nreply 550 No such folder\nexpect EPSV\nepsv\n"
            << "^No such folder$" << loggedIn + QStringList{"CWD upload", "EPSV", "QUIT"} << false;
        const QString renamed = user + pass + type + cwd + StoreTemporary() + RenameTemporary();
        const QStringList stored =
            loggedIn + QStringList{"CWD upload", "EPSV", "STOR", "RNFR", "RNTO ip.html"};
        // The read-back's EPSV went with the rename: a refusal (5xx) means PASV, as ever.
        QTest::newRow("EPSV refused after the rename")
            << renamed +
                   "refuse-epsv\nexpect PASV\npasv\nexpect RETR ip.html\n"
                   "reply 150 Here it comes\naccept\nsend-text " +
                   PageLiteral + "\nclose-data\nreply 226 Sent\n"
            << "" << stored + QStringList{"EPSV", "PASV", "RETR ip.html", "QUIT"} << true;
        QTest::newRow("EPSV failing after the rename")
            << renamed + "expect EPSV\nreply 421 Too busy\n"
            << "^The page on the server could not be read back \\(Too busy\\)$"
            << stored + QStringList{"EPSV", "QUIT"} << true;
    }
    void failuresInsideAGroupSentTogether() {
        QFETCH(QString, dialogue);
        QFETCH(QString, message);
        QFETCH(QStringList, commands);
        QFETCH(bool, published);
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start("reply 220 Fake server ready\n" + dialogue + Logout(), &error),
                 qPrintable(error));
        {
            TPublishRun run(peer.Port(), true);
            run.Publish();
            QVERIFY2(ErrorIsExpected(run.error, message), run.error.c_str());
            QCOMPARE(run.published, published);
        } // a log-in that failed is ended by the component's destruction
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(),
                 qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));
        QStringList received = peer.Commands;
        for (QString& command : received)
            if (command.contains(".orvane-")) // the temporary name: its shape is tested above
                command = command.section(' ', 0, 0);
        QCOMPARE(received, commands);
    }

    // The read-back by the server's SHA-256: what FEAT offers is used and kept; a hash that
    // differs fails the check; a refused or unusable reply is read back the long way in the
    // same publish, and the server is read so for a day.
    void hashReadBackAndItsFallbacks_data() {
        QTest::addColumn<QString>("memory");   // see HashMemoryOf
        QTest::addColumn<QString>("dialogue"); // after the rename, before QUIT
        QTest::addColumn<QString>("message");  // a regular expression; empty: no failure
        QTest::addColumn<QString>("after");    // the memory left; "": the one given, kept
        const QString hash213 = "reply 213 SHA-256 0-18 " + PageSha256() + " ip.html\n";
        const QString served = ReadBack(PageLiteral);
        QTest::newRow("FEAT: HASH with SHA-256 selected")
            << "ask"
            << Features({"SIZE", "HASH SHA-1;SHA-256*;MD5"}) + "expect HASH ip.html\n" + hash213
            << ""
            << "HASH";
        QTest::newRow("FEAT: XSHA256")
            << "ask"
            << Features({"HASH CRC32;MD5;SHA-1*;SHA-256;SHA-512;", "XSHA1", "XSHA256"}) +
                   "expect XSHA256 ip.html\nraw '250-Computing SHA256 digest\\r\\n250 " +
                   PageSha256().toUpper() + "\\r\\n'\n"
            << ""
            << "XSHA256";
        QTest::newRow("FEAT: SHA-256 to select first")
            << "ask"
            << Features({"HASH SHA-1*;SHA-256"}) +
                   "expect OPTS HASH SHA-256\nreply 200 SHA-256\nexpect HASH ip.html\n" + hash213
            << ""
            << "OPTS HASH SHA-256";
        QTest::newRow("FEAT: no hash command") << "ask" << Features({"SIZE", "MDTM"}) + served << ""
                                               << "none";
        QTest::newRow("FEAT refused") << "ask"
                                      << "expect FEAT\nreply 502 No features\n" + served << ""
                                      << "none";
        QTest::newRow("remembered HASH, multi-line reply")
            << "HASH"
            << "expect HASH ip.html\nraw '213-Computing SHA-256 digest\\r\\n213 SHA-256 0-18 " +
                   PageSha256() + " ip.html\\r\\n'\n"
            << ""
            << "";
        QTest::newRow("remembered HASH, another hash")
            << "HASH"
            << "expect HASH ip.html\nreply 213 SHA-256 0-18 " + StaleSha256() + " ip.html\n"
            << "^The page on the server differs from ip\\.html \\(18 bytes published, the server "
               "reports another SHA-256: " +
                   StaleSha256() + "\\)$"
            << "";
        QTest::newRow("remembered XSHA256, another hash")
            << "XSHA256"
            << "expect XSHA256 ip.html\nreply 250 " + StaleSha256() + "\n"
            << "reports another SHA-256"
            << "";
        QTest::newRow("HASH refused: the file is read")
            << "HASH"
            << "expect HASH ip.html\nreply 500 Unknown command\n" + served << ""
            << "none";
        QTest::newRow("malformed 213: the file is read")
            << "HASH"
            << "expect HASH ip.html\nreply 213 SHA-256 digest follows\n" + served << ""
            << "none";
        QTest::newRow("213 of another algorithm: the file is read")
            << "HASH"
            << "expect HASH ip.html\nreply 213 SHA-1 0-18 "
               "194b704fbd01f165ee7eebc1de1b10d71353675e ip.html\n" +
                   served
            << ""
            << "none";
        QTest::newRow("213 of another size: the file is read, and differs")
            << "HASH"
            << "expect HASH ip.html\nreply 213 SHA-256 0-12 " + StaleSha256() + " ip.html\n" +
                   ReadBack("'<p>short</p>'")
            << "\\(18 bytes published, 12 bytes read back\\)$"
            << "none";
        QTest::newRow("OPTS HASH refused: the file is read")
            << "OPTS HASH SHA-256"
            << "expect OPTS HASH SHA-256\nreply 501 Unsupported algorithm\n" + served << ""
            << "none";
    }
    void hashReadBackAndItsFallbacks() {
        QFETCH(QString, memory);
        QFETCH(QString, dialogue);
        QFETCH(QString, message);
        QFETCH(QString, after);
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(
            peer.Start(LoginAndCwd() + StoreTemporary() + RenameTemporary() + dialogue + Logout(),
                       &error),
            qPrintable(error));
        TPublishRun run(peer.Port(), true);
        run.hashMemory = HashMemoryOf(memory, peer.Port());
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(),
                 qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));
        QVERIFY2(ErrorIsExpected(run.error, message), run.error.c_str());
        QVERIFY(run.published);
        QCOMPARE(run.checkFailed, !message.isEmpty());
        QCOMPARE(run.hashMemoryAfter.has_value(), !after.isEmpty());
        if (run.hashMemoryAfter) {
            QCOMPARE(QString::fromUtf8(ftp_parsing::HashCommandName(run.hashMemoryAfter->Command)),
                     after);
            QCOMPARE(run.hashMemoryAfter->Server, ServerKeyOf("127.0.0.1", peer.Port()));
            QVERIFY(!run.hashMemoryAfter->Encrypted);
            QVERIFY(StillRemembered(run.hashMemoryAfter->At, QDateTime::currentDateTimeUtc()));
        }
    }

    // XSHA256 would take a name with a blank apart ("name [first end]"): such a page is read
    // back the long way, and the memory of the command holds for the next page.
    void xsha256IsNotAskedForANameWithABlank() {
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(LoginAndCwd() +
                                "expect EPSV\nepsv\nexpect STOR my page.html\nreply 150 Go ahead\n"
                                "accept\nrecv-data\nreply 226 Stored\n"
                                "expect EPSV\nepsv\nexpect RETR my page.html\n"
                                "reply 150 Here it comes\naccept\nsend-text " +
                                PageLiteral + "\nclose-data\nreply 226 Sent\n" + Logout(),
                            &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), false);
        run.transfer.RemoteFileName = "my page.html";
        run.hashMemory = HashMemoryOf("XSHA256", peer.Port());
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(),
                 qPrintable(peer.Errors.join("; ") + " | " + peer.Commands.join(" / ")));
        QCOMPARE(QString::fromStdString(run.error), QString());
        QVERIFY(run.published && !run.checkFailed);
        QVERIFY(!run.hashMemoryAfter);
    }

    // A server that fails a step and then hangs up on QUIT: the step's failure is the cause
    // the user reads, not the log-out's.
    void theFirstFailureSurvivesAFailedLogout() {
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(LoginAndCwd() + StoreTemporary() + RenameTemporary("553 Not allowed") +
                                UnusedReadBackEpsv() + DeleteTemporary("250 Deleted") +
                                "expect QUIT\nclose\n",
                            &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), true);
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        QVERIFY2(run.error.find("(RNTO refused: 553 Not allowed)") != std::string::npos,
                 run.error.c_str());
        QVERIFY(!run.published);
    }

    // IfOffered that goes on in clear text says so once, on the warning channel and in the
    // last status; an encrypted or a plain (None) log-in warns of nothing.
    void aClearTextFallbackIsToldOnce_data() {
        QTest::addColumn<TFtpEncryption>("encryption");
        QTest::addColumn<bool>("warned");
        QTest::newRow("IfOffered, refused") << TFtpEncryption::IfOffered << true;
        QTest::newRow("None") << TFtpEncryption::None << false;
    }
    void aClearTextFallbackIsToldOnce() {
        QFETCH(TFtpEncryption, encryption);
        QFETCH(bool, warned);
        const QString auth = encryption == TFtpEncryption::IfOffered
                                 ? "reply 220 Fake server ready\nexpect AUTH TLS\n"
                                   "reply 502 No TLS here\n"
                                 : "reply 220 Fake server ready\n";
        QString login = LoginAndCwd();
        login.remove(0, login.indexOf('\n') + 1); // the greeting comes with AUTH TLS above
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(auth + login + StoreTemporary() + RenameTemporary() +
                                ReadBack(PageLiteral) + Logout(),
                            &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), true);
        run.ftp.Encryption = encryption;
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        QVERIFY2(run.error.empty(), run.error.c_str());
        QCOMPARE(run.warnings, warned ? QStringList{TPublisher::ClearTextWarning} : QStringList{});
        QCOMPARE(run.statuses.last(),
                 QString::fromUtf8(warned ? TPublisher::ClearTextSentStatus : "転送しました."));
    }

    // A page published and checked, whose server then hangs up on QUIT: the status line says
    // it was sent (the log-out's failure is still raised, for the run's status).
    void aFailedLogoutAfterThePageLeavesTheStatusAtSent() {
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(LoginAndCwd() + StoreTemporary() + RenameTemporary() +
                                ReadBack(PageLiteral) + "expect QUIT\nclose\n",
                            &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), true);
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY(run.published);
        QVERIFY(!run.checkFailed);
        QVERIFY2(!run.error.empty(), "the failed log-out must be raised");
        QCOMPARE(run.statuses.last(), QString::fromUtf8("転送しました."));
    }

    void largePagesAreComparedAsTheyArrive_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<QString>("served");
        QTest::addColumn<QString>("message");
        for (auto kind : orvane_test::AllRealServerKinds) {
            const QString name = ServerKindName(kind);
            QTest::addRow("%s: as sent", qPrintable(name)) << kind << "as sent"
                                                           << "";
            QTest::addRow("%s: a byte changed near the end", qPrintable(name))
                << kind << "changed late"
                << "^The page on the server differs from ip\\.html \\(4194304 bytes "
                   "published, 4194304 bytes read back\\)$";
            QTest::addRow("%s: shorter", qPrintable(name))
                << kind << "shorter"
                << "\\(4194304 bytes published, 3000000 bytes read back\\)$";
            QTest::addRow("%s: longer", qPrintable(name))
                << kind << "longer"
                << "\\(4194304 bytes published, more than that read back\\)$";
        }
    }
    // A page of several MiB, read back in many chunks: the served file as sent passes; one
    // that the server holds changed (swapped in before the read-back) fails the check.
    void largePagesAreComparedAsTheyArrive() {
        QFETCH(TRealServerKind, kind);
        QFETCH(QString, served);
        QFETCH(QString, message);
        TRealFtpServer* server = Server(kind);
        QVERIFY2(server != nullptr, "the FTP server did not start");
        std::filesystem::create_directories(server->Root() + "/upload/large");
        std::filesystem::permissions(server->Root() + "/upload/large", std::filesystem::perms::all);
        TPublishRun run(server->Port(), true);
        run.ftp.Username = server->Username();
        run.ftp.Password = server->Password();
        run.transfer.RemoteDirectory = "upload/large";
        run.page.clear();
        for (int i = 0; run.page.size() < 4 * 1024 * 1024; ++i)
            run.page += "<p>line " + std::to_string(i) + "</p>\r\n";
        run.page.resize(4 * 1024 * 1024);
        std::string swapped = run.page;
        if (served == "changed late")
            swapped[swapped.size() - 100] ^= 1;
        else if (served == "shorter")
            swapped.resize(3000000);
        else if (served == "longer")
            swapped += "<p>more</p>";
        const std::string remote = "upload/large/ip.html";
        run.onStatus = [&](const QString& status) {
            if (status.startsWith(QString::fromUtf8("確認中")) && served != "as sent")
                QVERIFY(server->PutFile(remote, swapped));
        };
        run.Publish();
        QVERIFY2(ErrorIsExpected(run.error, message), run.error.c_str());
        QVERIFY(run.published);
        QCOMPARE(run.checkFailed, !message.isEmpty());
        QVERIFY(server->FileBytes(remote) == swapped);
        QCOMPARE(run.ftp.Stream->Size(), 0); // the component kept neither the page nor the file
    }

    void realServersReplaceThePage_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<bool>("atomic");
        QTest::addColumn<bool>("tls");
        for (auto kind : orvane_test::AllRealServerKinds)
            for (bool tls : {false, true})
                for (bool atomic : {true, false})
                    QTest::addRow("%s %s%s", qPrintable(ServerKindName(kind)),
                                  atomic ? "atomic" : "plain STOR", tls ? " over TLS" : "")
                        << kind << atomic << tls;
    }
    // Two publishes over an old page: the page's bytes exact, nothing but the page left in
    // the folder, and the dialogue of the chosen kind of upload, with the commands that go
    // out together (TYPE I with CWD and EPSV, RNFR with RNTO and EPSV) on every server.
    void realServersReplaceThePage() {
        QFETCH(TRealServerKind, kind);
        QFETCH(bool, atomic);
        QFETCH(bool, tls);
        TRealFtpServer* server = Server(kind, tls);
        QVERIFY2(server != nullptr, "the FTP server did not start");
        const std::string folder = server->Root() + "/upload/" + (atomic ? "atomic" : "plain");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        const std::string page = folder + "/ip.html";
        QVERIFY(server->PutFile(std::string("upload/") + (atomic ? "atomic" : "plain") + "/ip.html",
                                "<p>the old page</p>"));
        // As a page that the account uploaded before: its own to overwrite.
        std::filesystem::permissions(
            page, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                      std::filesystem::perms::others_read | std::filesystem::perms::others_write);
        QString firstTemporary;
        const QTemporaryDir pageFolder; // the same page for both rounds, as a folder's runs
        for (int round = 0; round < 2; ++round) {
            TPublishRun run(server->Port(), atomic);
            run.pageFolder = pageFolder.path();
            run.ftp.Username = server->Username();
            run.ftp.Password = server->Password();
            run.transfer.RemoteDirectory = std::string("upload/") + (atomic ? "atomic" : "plain");
            if (tls) {
                run.ftp.Encryption = TFtpEncryption::Required;
                run.ftp.CertificateSha256 = certificates_.Loopback().Sha256;
                run.hashMemory.Encrypted = true; // known to offer no hash command over TLS too
            }
            run.Publish();
            QCOMPARE(QString::fromStdString(run.error), QString());
            QVERIFY(run.published && !run.checkFailed);
            QStringList verbs;
            for (const QString& command : run.commands)
                verbs << command.section(' ', 0, 0);
            QStringList expected = atomic
                                       ? QStringList{"USER", "PASS", "TYPE", "CWD",  "EPSV", "STOR",
                                                     "RNFR", "RNTO", "EPSV", "RETR", "QUIT"}
                                       : QStringList{"USER", "PASS", "TYPE", "CWD", "EPSV",
                                                     "STOR", "EPSV", "RETR", "QUIT"};
            if (tls)
                expected = QStringList{"AUTH", "USER", "PASS", "PBSZ", "PROT"} + expected.mid(2);
            QCOMPARE(verbs, expected);
            QCOMPARE(run.Arguments("STOR").first(),
                     atomic ? run.Arguments("RNFR").first() : QStringLiteral("ip.html"));
            if (atomic && round == 0) {
                // Every run from here to this file uses one temporary name, so the part that
                // a killed run left is replaced by the next run's upload, with no listing.
                firstTemporary = run.Arguments("STOR").first();
                const std::string leftover = folder + "/" + firstTemporary.toStdString();
                QVERIFY(server->PutFile(
                    std::string("upload/atomic/") + firstTemporary.toStdString(), "<p>the old p"));
                std::filesystem::permissions(leftover, std::filesystem::perms::all);
                continue;
            }
            if (atomic)
                QCOMPARE(run.Arguments("STOR").first(), firstTemporary);
            QStringList left;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                left << QString::fromStdString(entry.path().filename().string());
            QCOMPARE(left, QStringList{"ip.html"});
            QCOMPARE(server->FileBytes(std::string("upload/") + (atomic ? "atomic" : "plain") +
                                       "/ip.html"),
                     Page);
        }
    }

    // The read-back on each real server, twice: the first publish asks FEAT, the second
    // uses what the first found. ProFTPD with mod_digest tells the page's SHA-256 (XSHA256
    // when HASH selects SHA-1, HASH when it selects SHA-256): no data connection after the
    // rename. The others, and ProFTPD without the module, offer none: the file is read.
    void realServersReadBackByHashOrByFile_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<int>("digest"); // -1: no mod_digest; else THashDefault
        QTest::addColumn<QString>("command");
        QTest::newRow("pyftpdlib") << TRealServerKind::PyFtpdlib << -1 << "none";
        QTest::newRow("vsftpd") << TRealServerKind::Vsftpd << -1 << "none";
        QTest::newRow("ProFTPD") << TRealServerKind::Proftpd << -1 << "none";
        QTest::newRow("ProFTPD mod_digest, SHA-1 selected")
            << TRealServerKind::Proftpd << int(TRealFtpServer::THashDefault::Sha1) << "XSHA256";
        QTest::newRow("ProFTPD mod_digest, SHA-256 selected")
            << TRealServerKind::Proftpd << int(TRealFtpServer::THashDefault::Sha256) << "HASH";
    }
    void realServersReadBackByHashOrByFile() {
        QFETCH(TRealServerKind, kind);
        QFETCH(int, digest);
        QFETCH(QString, command);
        std::unique_ptr<TRealFtpServer> own;
        TRealFtpServer* server = nullptr;
        if (digest < 0) {
            server = Server(kind);
        } else {
            own = std::make_unique<TRealFtpServer>(kind);
            own->EnableHashCommands(static_cast<TRealFtpServer::THashDefault>(digest));
            QString error;
            QVERIFY2(own->Start(&error), qPrintable(error));
            server = own.get();
        }
        QVERIFY2(server != nullptr, "the FTP server did not start");
        const std::string folder = "upload/hash-" + std::to_string(digest);
        std::filesystem::remove_all(server->Root() + "/" + folder);
        std::filesystem::create_directories(server->Root() + "/" + folder);
        std::filesystem::permissions(server->Root() + "/" + folder, std::filesystem::perms::all);
        TServerHashing memory;
        for (int round = 0; round < 2; ++round) {
            TPublishRun run(server->Port(), true);
            run.ftp.Username = server->Username();
            run.ftp.Password = server->Password();
            run.transfer.RemoteDirectory = folder;
            run.hashMemory = memory;
            run.Publish();
            QCOMPARE(QString::fromStdString(run.error), QString());
            QVERIFY(run.published && !run.checkFailed);
            QStringList verbs;
            for (const QString& sent : run.commands)
                verbs << sent.section(' ', 0, 0);
            QStringList readBack = command == "none"   ? QStringList{"EPSV", "RETR"}
                                   : command == "HASH" ? QStringList{"HASH"}
                                                       : QStringList{"XSHA256"};
            if (round == 0)
                readBack.prepend("FEAT");
            QCOMPARE(verbs,
                     QStringList({"USER", "PASS", "TYPE", "CWD", "EPSV", "STOR", "RNFR", "RNTO"}) +
                         readBack + QStringList{"QUIT"});
            QCOMPARE(server->FileBytes(folder + "/ip.html"), Page);
            if (round == 0) {
                QVERIFY(run.hashMemoryAfter);
                QCOMPARE(
                    QString::fromUtf8(ftp_parsing::HashCommandName(run.hashMemoryAfter->Command)),
                    command);
                memory = *run.hashMemoryAfter;
            } else {
                QVERIFY(!run.hashMemoryAfter); // used as remembered, nothing new
            }
        }
    }

    // A page that changes on the server between the upload and the read-back is caught by
    // the server's hash (same size), or, when its size differs, by the file read instead.
    void aPageChangedBehindThePublishIsCaughtByTheHash_data() {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<QString>("message");
        QTest::newRow("same size") << QByteArray("<p>127.0.0.9</p>\r\n")
                                   << "the server reports another SHA-256: " + StaleSha256();
        QTest::newRow("another size")
            << QByteArray("<p>short</p>") << "(18 bytes published, 12 bytes read back)";
    }
    void aPageChangedBehindThePublishIsCaughtByTheHash() {
        QFETCH(QByteArray, changed);
        QFETCH(QString, message);
        TRealFtpServer server(TRealServerKind::Proftpd);
        server.EnableHashCommands(TRealFtpServer::THashDefault::Sha256);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        TPublishRun run(server.Port(), true);
        run.ftp.Username = server.Username();
        run.ftp.Password = server.Password();
        run.hashMemory = HashMemoryOf("HASH", server.Port());
        // The read-back's status comes before its first command.
        run.onStatus = [&](const QString& status) {
            if (status.startsWith(QString::fromUtf8("確認中..")))
                QVERIFY(server.PutFile("upload/ip.html", changed.toStdString()));
        };
        run.Publish();
        QVERIFY(run.published);
        QVERIFY(run.checkFailed);
        QVERIFY2(QString::fromStdString(run.error).contains(message), run.error.c_str());
        QVERIFY(run.commands.contains("HASH ip.html"));
    }

    // A refused upload of the temporary file (a read-only folder) publishes nothing and
    // leaves nothing: the old page stays.
    void refusedTemporaryUploadLeavesTheOldPage() {
        TRealFtpServer* server = Server(TRealServerKind::PyFtpdlib);
        QVERIFY2(server != nullptr, "the FTP server did not start");
        QVERIFY(server->PutFile("readonly/ip.html", "<p>the old page</p>"));
        TPublishRun run(server->Port(), true);
        run.ftp.Username = server->Username();
        run.ftp.Password = server->Password();
        run.transfer.RemoteDirectory = "readonly";
        run.Publish();
        QVERIFY(!run.published && !run.checkFailed);
        QVERIFY(!run.error.empty());
        QCOMPARE(run.Arguments("DELE"), run.Arguments("STOR"));
        QCOMPARE(server->FileBytes("readonly/ip.html"), std::string("<p>the old page</p>"));
        QCOMPARE(QDir(QString::fromStdString(server->Root() + "/readonly"))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{"ip.html"});
    }
};

ORVANE_TEST(PublisherTest)
#include "publisher_test.moc"
