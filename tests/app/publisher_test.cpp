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

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <map>

using orvane_test::TFakeFtpPeer;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TFtpEncryption)

namespace {

const std::string Page = "<p>127.0.0.4</p>\r\n";
// A literal of the fake peer's send-text: the page, and another of the same size.
const QString PageLiteral = "'<p>127.0.0.4</p>\\r\\n'";
const QString StaleLiteral = "'<p>127.0.0.9</p>\\r\\n'";

const QRegularExpression TemporaryName(QStringLiteral("^\\.ip\\.html\\.orvane-[0-9a-f]{8}\\.tmp$"));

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

    TPublishRun(uint16_t port, bool atomic) {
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
    // The page that the generation writes, and what else each status brings about.
    std::string page = Page;
    std::function<void(const std::string& status)> onStatus;

    void Publish() {
        TPublisher publisher(ftp, transfer);
        publisher.OnStatus = [this](const std::string& text) {
            statuses << QString::fromStdString(text);
            if (onStatus)
                onStatus(text);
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

QString StoreTemporary(const QString& finalReply = "226 Stored") {
    return "expect EPSV\nepsv\nexpect-prefix STOR .ip.html.orvane-\nreply 150 Go ahead\n"
           "accept\nrecv-data\nreply " +
           finalReply + "\n";
}

QString RenameTemporary(const QString& rntoReply = "250 Renamed") {
    return "expect-prefix RNFR .ip.html.orvane-\nreply 350 Ready\nexpect RNTO ip.html\nreply " +
           rntoReply + "\n";
}

QString DeleteTemporary(const QString& reply) {
    return "expect-prefix DELE .ip.html.orvane-\nreply " + reply + "\n";
}

QString ReadBack(const QString& literal) {
    return "expect EPSV\nepsv\nexpect RETR ip.html\nreply 150 Here it comes\naccept\n"
           "send-text " +
           literal + "\nclose-data\nreply 226 Sent\n";
}

QString Logout() {
    return QStringLiteral("expect QUIT\nreply 221 Bye\nwait-close\n");
}

} // namespace

class PublisherTest : public QObject {
    Q_OBJECT

    orvane_test::TRealServerPool servers_;

    TRealFtpServer* Server(TRealServerKind kind) { return servers_.Get(kind); }

private slots:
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
            << StoreTemporary() + RenameTemporary("553 Not allowed") +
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
                   DeleteTemporary("250 Deleted")
            << false << false << "failed \\(RNFR refused: 502 No renames\\); the temporary file";
        QTest::newRow("rename and delete refused")
            << true
            << StoreTemporary() + RenameTemporary("553 Not allowed") + DeleteTemporary("550 Gone")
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
                   "expect RETR ip.html\nreply 150 Here it comes\naccept\nsend-data 2000\n"
                   "expect ABOR\nreply 226 Aborted\n"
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

        if (message.isEmpty())
            QCOMPARE(QString::fromStdString(run.error), QString());
        else
            QVERIFY2(
                QRegularExpression(message).match(QString::fromStdString(run.error)).hasMatch(),
                run.error.c_str());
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
    // the reply before it, each data connection's set-up), so that a change that adds one
    // shows here. RNTO goes out with its RNFR.
    void roundTripsPerPublish_data() {
        QTest::addColumn<bool>("atomic");
        QTest::addColumn<QString>("dialogue"); // after the log-in and CWD, before QUIT
        QTest::addColumn<int>("roundTrips");
        QTest::newRow("atomic replace, EPSV")
            << true << StoreTemporary() + RenameTemporary() + ReadBack(PageLiteral) << 13;
        QTest::newRow("plain STOR, EPSV")
            << false
            << "expect EPSV\nepsv\nexpect STOR ip.html\nreply 150 Go ahead\naccept\nrecv-data\n"
               "reply 226 Stored\n" +
                   ReadBack(PageLiteral)
            << 12;
        // EPSV is asked once: its refusal holds for the rest of the session.
        QTest::newRow("atomic replace, EPSV refused")
            << true
            << "refuse-epsv\nexpect PASV\npasv\nexpect-prefix STOR .ip.html.orvane-\n"
               "reply 150 Go ahead\naccept\nrecv-data\nreply 226 Stored\n" +
                   RenameTemporary() +
                   "expect PASV\npasv\nexpect RETR ip.html\nreply 150 Here it comes\naccept\n"
                   "send-text " +
                   PageLiteral + "\nclose-data\nreply 226 Sent\n"
            << 14;
    }
    void roundTripsPerPublish() {
        QFETCH(bool, atomic);
        QFETCH(QString, dialogue);
        QFETCH(int, roundTrips);
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start("watch-pipelining 50\n" + LoginAndCwd() + dialogue + Logout(), &error),
                 qPrintable(error));
        TPublishRun run(peer.Port(), atomic);
        run.Publish();
        QVERIFY2(peer.Finish(&error), qPrintable(error));
        QVERIFY2(peer.Errors.isEmpty(), qPrintable(peer.Errors.join("; ")));
        QCOMPARE(QString::fromStdString(run.error), QString());
        QCOMPARE(peer.Pipelined, (atomic ? QStringList{"RNTO ip.html"} : QStringList{}));
        const int dataConnections =
            static_cast<int>(peer.Commands.filter(QRegularExpression("^(STOR|RETR) ")).size());
        const int counted =
            1 + static_cast<int>(peer.Commands.size() - peer.Pipelined.size()) + dataConnections;
        QVERIFY2(counted == roundTrips,
                 qPrintable(QString::number(counted) + ": " + peer.Commands.join(" / ")));
    }

    // A server that fails a step and then hangs up on QUIT: the step's failure is the cause
    // the user reads, not the log-out's.
    void theFirstFailureSurvivesAFailedLogout() {
        TFakeFtpPeer peer;
        QString error;
        QVERIFY2(peer.Start(LoginAndCwd() + StoreTemporary() + RenameTemporary("553 Not allowed") +
                                DeleteTemporary("250 Deleted") + "expect QUIT\nclose\n",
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
        run.onStatus = [&](const std::string& status) {
            if (status.starts_with("確認中") && served != "as sent")
                QVERIFY(server->PutFile(remote, swapped));
        };
        run.Publish();
        if (message.isEmpty())
            QCOMPARE(QString::fromStdString(run.error), QString());
        else
            QVERIFY2(
                QRegularExpression(message).match(QString::fromStdString(run.error)).hasMatch(),
                run.error.c_str());
        QVERIFY(run.published);
        QCOMPARE(run.checkFailed, !message.isEmpty());
        QVERIFY(server->FileBytes(remote) == swapped);
        QCOMPARE(run.ftp.Stream->Size(), 0); // the component kept neither the page nor the file
    }

    void realServersReplaceThePage_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<bool>("atomic");
        for (auto kind : orvane_test::AllRealServerKinds)
            for (bool atomic : {true, false})
                QTest::addRow("%s %s", qPrintable(ServerKindName(kind)),
                              atomic ? "atomic" : "plain STOR")
                    << kind << atomic;
    }
    // Two publishes over an old page: the page's bytes exact, nothing but the page left in
    // the folder, and the dialogue of the chosen kind of upload.
    void realServersReplaceThePage() {
        QFETCH(TRealServerKind, kind);
        QFETCH(bool, atomic);
        TRealFtpServer* server = Server(kind);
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
            run.Publish();
            QCOMPARE(QString::fromStdString(run.error), QString());
            QVERIFY(run.published && !run.checkFailed);
            QStringList verbs;
            for (const QString& command : run.commands)
                verbs << command.section(' ', 0, 0);
            const QStringList expected =
                atomic ? QStringList{"USER", "PASS", "TYPE", "CWD",  "EPSV", "STOR",
                                     "RNFR", "RNTO", "EPSV", "RETR", "QUIT"}
                       : QStringList{"USER", "PASS", "TYPE", "CWD", "EPSV",
                                     "STOR", "EPSV", "RETR", "QUIT"};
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
