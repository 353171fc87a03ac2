// The table of unattended outcomes through both front ends of the publishing session, the
// window and the run without a display: each case ends with its exit status in both, and
// both upload the same bytes, leave the same files, show the same messages, status text and
// FTP dialogue. After the window's run its controls show what the session holds.
#include "app/cli/command_line.h"
#include "app/core/unattended_publish.h"
#include "app/window/editor_text.h"
#include "main_form_fixture.h"
#include "settings/Setting.h"
#include "settings/memory_credential_store.h"
#include "support/fake_ftp_peer.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPromise>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <map>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

// The number of help lines that the window's log shows before any dialogue.
constexpr int HelpLines = 4;

struct TCase {
    QByteArray openTemplate;  // empty: no open.html; "<dir>": a folder in its place
    QByteArray closeTemplate; // empty: no close.html; "<dir>": a folder in its place
    QString argument;
    QString directory = "upload";
    QString remoteFile = "ip.html";
    bool wrongPassword = false;
    int addressIndex = 0;
    QString addressSection = QString(); // lines of [Address] in Orvane.INI
    // What the router answers; empty: nothing; "<no answer>": the lookup finishes without
    // an answer.
    QString publicAddress = QString();
    // The scripted peer's dialogue after the log-in, for a server that misbehaves as no
    // real one does on demand; empty: the real server.
    QString peerDialogue = QString();
    // How the peer answers the log-out.
    QString peerLogout = QStringLiteral("expect QUIT\nreply 221 Bye\nwait-close\n");
    QString hostName = "127.0.0.1"; // FTP/HostName; "<no file>": no Orvane.INI at all
};

// The peer's log-in, as the settings that PrepareDirectory writes make it.
QString PeerScript(const QString& dialogue, const QString& logout) {
    return "reply 220 Fake server ready\nexpect AUTH TLS\n"
           "reply 500 Unknown command\nexpect USER ftp\nreply 331 Password please\n"
           "expect-prefix PASS \nreply 230 Logged in\nexpect TYPE I\nreply 200 Binary\n" +
           dialogue + logout;
}

// Where a run publishes: the real server, or a scripted peer of its own.
struct TTarget {
    uint16_t port = 0;
    std::string username;
    std::string password;
};

std::optional<TPublicAddressResult> PublicAddressOf(const TCase& c) {
    if (c.publicAddress == "<no answer>")
        return std::nullopt;
    if (c.publicAddress.isEmpty())
        return TPublicAddressResult{std::nullopt, TPublicAddressSource::Upnp, "test: none", {}};
    return TPublicAddressResult{
        c.publicAddress.toStdString(), TPublicAddressSource::NatPmp, {}, {}};
}

// Everything a run leaves that a user or a script can see.
struct TOutcome {
    int exitStatus = -1;
    QStringList messages;
    QString status;
    QStringList dialogue;
    std::map<QString, QByteArray> files; // the application directory; folders as "<dir>"
    QByteArray uploaded;                 // upload/<remote file>; "<none>" when absent
    QString mirrorFault;                 // where the window's controls differ from its session
    int lookups = 0;                     // public-address lookups asked
};

// Where the window's controls do not show what its session holds; empty when they do.
QString MirrorFault(const TMainForm& form, const QString& sessionStatus) {
    const TPublishSession& session = form.Session;
    QStringList entries;
    for (const TAddressEntry& entry : session.Entries())
        entries << QString::fromStdString(entry.Address);
    QStringList shown;
    for (int row = 0; row < form.ListBox1->count(); ++row)
        shown << form.ListBox1->item(row)->text();
    if (shown != entries)
        return "the list shows " + shown.join(", ") + ", the session holds " + entries.join(", ");
    const QList<QListWidgetItem*> selected = form.ListBox1->selectedItems();
    const int row = selected.isEmpty() ? -1 : form.ListBox1->row(selected.first());
    if (row != session.Selected())
        return QStringLiteral("the list selects %1, the session %2")
            .arg(row)
            .arg(session.Selected());
    if (form.TabControl1->currentIndex() != session.Page())
        return QStringLiteral("the tab is %1, the session's page %2")
            .arg(form.TabControl1->currentIndex())
            .arg(session.Page());
    if (EditorText(*form.Memo1) != session.Document().Text())
        return QStringLiteral("the editor holds another text than the session's template");
    if (form.Panel1->text() != sessionStatus)
        return "the status line shows " + form.Panel1->text() + ", the session told " +
               sessionStatus;
    return {};
}

void PrepareDirectory(const TMainFormFixture& f, const TCase& c, const TTarget& server) {
    const QByteArray ini = QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n"
                                          "[FTP]\r\nPort=%3\r\nHostName=%8\r\n"
                                          "[File]\r\nDirectory=%4\r\nRemoteFile=%5\r\n"
                                          "[Def]\r\nSetIpNo=%6\r\n[Address]\r\n%7")
                               .arg(QString::fromStdString(server.username),
                                    c.wrongPassword ? QStringLiteral("not-the-password")
                                                    : QString::fromStdString(server.password))
                               .arg(server.port)
                               .arg(c.directory, c.remoteFile)
                               .arg(c.addressIndex)
                               .arg(c.addressSection)
                               .arg(c.hostName)
                               .toUtf8();
    if (c.hostName != "<no file>")
        f.Write("Orvane.INI", ini);
    if (c.openTemplate == "<dir>")
        QVERIFY(QDir().mkdir(QString::fromStdString(f.Path("open.html"))));
    else if (!c.openTemplate.isEmpty())
        f.Write("open.html", c.openTemplate);
    if (c.closeTemplate == "<dir>")
        QVERIFY(QDir().mkdir(QString::fromStdString(f.Path("close.html"))));
    else if (!c.closeTemplate.isEmpty())
        f.Write("close.html", c.closeTemplate);
}

QString WithoutDirectory(const std::string& text, const TMainFormFixture& f) {
    return QString::fromStdString(text).replace(f.Directory.path(), QStringLiteral("<app>"));
}

// What differs from run to run: the data connection's port (in the reply to PASV or EPSV),
// whether it was open already when the upload command came (125) or not yet (150), and the
// temporary file's name.
QStringList WithoutServerTiming(QStringList dialogue) {
    static const QRegularExpression port(QStringLiteral("\\(127,0,0,1,\\d+,\\d+\\)"));
    static const QRegularExpression extendedPort(QStringLiteral("\\(\\|\\|\\|\\d+\\|\\)"));
    static const QRegularExpression preliminary(QStringLiteral("^1(25|50) .*"));
    static const QRegularExpression temporary(QStringLiteral("\\.orvane-[0-9a-f]{8}\\.tmp"));
    dialogue.replaceInStrings(port, QStringLiteral("(127,0,0,1,p1,p2)"));
    dialogue.replaceInStrings(extendedPort, QStringLiteral("(|||port|)"));
    dialogue.replaceInStrings(preliminary, QStringLiteral("1xx (preliminary reply)"));
    dialogue.replaceInStrings(temporary, QStringLiteral(".orvane-<unique>.tmp"));
    return dialogue;
}

// A page with the moment of its generation (%D %T: the built-in close page) as both front ends
// generate it, whichever second each run falls in.
QByteArray WithoutGenerationTime(QByteArray page) {
    static const QRegularExpression time(QStringLiteral("\\d{1,2}:\\d{2}(:\\d{2})?"));
    static const QRegularExpression date(QStringLiteral("\\d{1,4}[/-]\\d{1,2}[/-]\\d{1,4}"));
    QString text = QString::fromUtf8(page);
    text.replace(time, QStringLiteral("<time>"));
    text.replace(date, QStringLiteral("<date>"));
    return text.toUtf8();
}

// The run's own publish target: the real server, or a peer started for the case's script.
class TRunTarget {
public:
    TRunTarget(const TCase& c, const TRealFtpServer& server) : case_(c), server_(server) {
        if (c.peerDialogue.isEmpty()) {
            target_ = {server.Port(), server.Username(), server.Password()};
            return;
        }
        QString error;
        if (!peer_.Start(PeerScript(c.peerDialogue, c.peerLogout), &error))
            qWarning("%s", qPrintable(error));
        target_ = {peer_.Port(), "ftp", "secret"};
    }
    const TTarget& Target() const { return target_; }

    // What the server holds under the remote name; for the peer, what it received and
    // whatever it found wrong with the dialogue.
    QByteArray Uploaded(QStringList& messages) {
        if (case_.peerDialogue.isEmpty()) {
            const std::string remote =
                case_.directory.toStdString() + "/" + case_.remoteFile.toStdString();
            const QByteArray uploaded = !case_.remoteFile.isEmpty() && server_.FileExists(remote)
                                            ? QByteArray::fromStdString(server_.FileBytes(remote))
                                            : QByteArray("<none>");
            if (!case_.remoteFile.isEmpty())
                std::filesystem::remove(server_.Root() + "/" + remote);
            return uploaded;
        }
        QString error;
        if (!peer_.Finish(&error))
            messages << "<peer: " + error + ">";
        for (const QString& complaint : peer_.Errors)
            messages << "<peer: " + complaint + ">";
        QByteArray received;
        for (const auto& data : peer_.Data)
            received += QByteArray::number(qint64(data.Size)) + " bytes " + data.Sha256.toLatin1();
        return received;
    }

private:
    const TCase& case_;
    const TRealFtpServer& server_;
    orvane_test::TFakeFtpPeer peer_;
    TTarget target_;
};

void Collect(TOutcome& outcome, const TMainFormFixture& f, TRunTarget& target) {
    outcome.dialogue = WithoutServerTiming(outcome.dialogue);
    for (const std::string& error : f.Errors)
        outcome.messages << WithoutDirectory(error, f);
    outcome.messages = WithoutServerTiming(outcome.messages);
    for (const QString& name : f.Entries()) {
        // The publish record holds the run's own time, and the record of a run that started
        // no transfer is written by the window program's start, which this fixture skips.
        if (name == "LastPublish.txt")
            continue;
        const std::optional<QByteArray> bytes = f.Read(name.toStdString());
        outcome.files[name] = QFileInfo(f.Directory.filePath(name)).isDir()
                                  ? QByteArray("<dir>")
                                  : bytes.value_or("<unreadable>");
        if (name == "ip.html")
            outcome.files[name] = WithoutGenerationTime(outcome.files[name]);
        // Each run with a scripted peer has a peer, and a port, of its own.
        if (name == "Orvane.INI")
            outcome.files[name].replace("Port=" + QByteArray::number(target.Target().port),
                                        "Port=<port>");
    }
    outcome.uploaded = WithoutGenerationTime(target.Uploaded(outcome.messages));
}

TOutcome RunThroughWindow(const TCase& c, const TRealFtpServer& server) {
    TOutcome outcome;
    TMainFormFixture f;
    f.SetAddresses(std::vector<std::string>{"127.0.0.4", "127.0.0.5"});
    f.SetPublicAddress(PublicAddressOf(c));
    TRunTarget target(c, server);
    PrepareDirectory(f, c, target.Target());
    TMainForm& form = f.Create();
    TORVSettingDialog dialog(form.Ftp, form);
    form.SettingDialog = &dialog;
    form.Arguments = {c.argument};
    // The session's status texts, as the window receives them.
    QString sessionStatus = form.Panel1->text();
    const auto showStatus = form.Session.Observer.Status;
    form.Session.Observer.Status = [&](const std::string& text) {
        sessionStatus = QString::fromStdString(text);
        showStatus(text);
    };
    // As the program: a window left open after an unattended run means it failed.
    const bool windowOpen = form.ShowForm();
    outcome.exitStatus =
        windowOpen && form.ExitStatus() == 0 ? FailedExitStatus : form.ExitStatus();
    outcome.status = form.Panel1->text();
    outcome.dialogue = form.Memo2->toPlainText().split('\n').mid(HelpLines);
    outcome.mirrorFault = MirrorFault(form, sessionStatus);
    outcome.lookups = static_cast<int>(f.Lookups.size());
    f.Form.reset();
    Collect(outcome, f, target);
    return outcome;
}

TOutcome RunWithoutWindow(const TCase& c, const TRealFtpServer& server) {
    TOutcome outcome;
    TMainFormFixture f; // the application directory, addresses and error recorder alone
    f.SetAddresses(std::vector<std::string>{"127.0.0.4", "127.0.0.5"});
    TRunTarget target(c, server);
    PrepareDirectory(f, c, target.Target());
    const TPageRequest page = command_line::PageRequestedBy(c.argument.toStdString());
    if (page == TPageRequest::None)
        return outcome;
    // What the fixture gives the window: no interfaces (so the host name's addresses) and
    // no public address.
    TUnattendedEnvironment environment;
    environment.Trace = [&](const std::string& line) {
        outcome.dialogue << QString::fromStdString(line);
    };
    environment.ListInterfaces = [] { return std::optional(std::vector<TInterfaceAddress>{}); };
    environment.LookUpPublicAddress = [&c, &outcome](TPublicAddressQuery) {
        ++outcome.lookups;
        QPromise<TPublicAddressResult> promise;
        promise.start();
        if (const std::optional<TPublicAddressResult> answer = PublicAddressOf(c))
            promise.addResult(*answer);
        promise.finish();
        return promise.future();
    };
    // The window's status line still shows its start text when no step began.
    outcome.status = QStringLiteral("Talvor !!  ");
    environment.Status = [&](const std::string& text) {
        outcome.status = QString::fromStdString(text);
    };
    const TPublishResult result = PublishUnattended(page, environment);
    outcome.exitStatus = result.ExitStatus;
    Collect(outcome, f, target);
    // The result holds exactly what the error hook was shown.
    if (result.Messages != f.Errors)
        outcome.messages << QStringLiteral("<the result's messages differ from those shown>");
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(TCase)

class PublishEquivalenceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TRealFtpServer> server_;

private slots:
    void initTestCase() {
        SetCredentialStoreFactory([] { return std::make_unique<TMemoryCredentialStore>(); });
        server_ = std::make_unique<TRealFtpServer>(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }

    void cleanupTestCase() {
        server_.reset();
        SetCredentialStoreFactory({});
    }

    void unattendedOutcomesThroughBothFrontEnds_data() {
        QTest::addColumn<TCase>("c");
        QTest::addColumn<int>("exitStatus");
        const QByteArray open = "<p>open %I on %D</p>\n<p>%S|100%</p>";
        const QByteArray close = "<p>closed %I</p>\r\n";
        QTest::newRow("open page") << TCase{open, close, "o"} << 0;
        QTest::newRow("close page") << TCase{open, close, "/C"} << 0;
        QTest::newRow("wrong password")
            << TCase{open, close, "open", "upload", "ip.html", true} << 77;
        QTest::newRow("missing directory") << TCase{open, close, "o", "no-such-folder"} << 1;
        QTest::newRow("unloadable open template") << TCase{"<dir>", close, "o"} << 1;
        QTest::newRow("unloadable template on close") << TCase{"<dir>", close, "c"} << 0;
        QTest::newRow("missing close template") << TCase{open, {}, "c"} << 0; // the start writes it
        QTest::newRow("unloadable close template") << TCase{open, "<dir>", "c"} << 1;
        QTest::newRow("no templates yet") << TCase{{}, {}, "o"} << 0;
        QTest::newRow("empty remote file name") << TCase{open, close, "o", "upload", ""} << 0;
        QTest::newRow("address index out of range")
            << TCase{open, close, "o", "upload", "ip.html", false, 7} << 0;
        QTest::newRow("negative address index")
            << TCase{open, close, "o", "upload", "ip.html", false, -2} << 0;
        QTest::newRow("second address")
            << TCase{open, close, "o", "upload", "ip.html", false, 1} << 0;
        QTest::newRow("public address selected")
            << TCase{open,          close, "o", "upload", "ip.html", false, 0, "SelectPublic=1\r\n",
                     "198.51.100.7"}
            << 0;
        // A run that was to publish the router's address publishes nothing when no way finds one.
        QTest::newRow("no public address found")
            << TCase{open, close, "c", "upload", "ip.html", false, 0, "SelectPublic=1\r\n"}
            << FailedExitStatus;
        QTest::newRow("public address lookup ends without an answer")
            << TCase{open,         close, "o", "upload", "ip.html", false, 0, "SelectPublic=1\r\n",
                     "<no answer>"}
            << FailedExitStatus;
        QTest::newRow("index names the public address")
            << TCase{open,          close, "o", "upload", "ip.html", false, 2, "SelectPublic=1\r\n",
                     "198.51.100.7"}
            << 0;
        QTest::newRow("unreachable address refused")
            << TCase{open, close, "o", "upload", "ip.html", false, 0, "RefuseUnreachable=1\r\n"}
            << 1;
        // Not configured yet: nothing is looked up (the router would answer) or published.
        for (const QString& host : {QStringLiteral("<no file>"), QStringLiteral("ftp.example.com"),
                                    QStringLiteral("FTP.Example.COM"), QStringLiteral(" ")}) {
            TCase notConfigured{open,          close, "o", "upload",
                                "ip.html",     false, 0,   "SelectPublic=1\r\n",
                                "198.51.100.7"};
            notConfigured.hostName = host;
            QTest::newRow(qPrintable("not configured: host " + host))
                << notConfigured << NotConfiguredExitStatus;
        }
        // The atomic replace and the read-back, where the server misbehaves.
        const QString storeTemporary =
            "expect CWD upload\nreply 250 OK\nexpect EPSV\nepsv\n"
            "expect-prefix STOR .ip.html.orvane-\nreply 150 Go ahead\naccept\nrecv-data\n"
            "reply 226 Stored\nexpect-prefix RNFR .ip.html.orvane-\nreply 350 Ready\n"
            "expect RNTO ip.html\n";
        QTest::newRow("rename refused")
            << TCase{open,
                     close,
                     "o",
                     "upload",
                     "ip.html",
                     false,
                     0,
                     "",
                     "",
                     storeTemporary + "reply 553 Rename not allowed\n"
                                      "expect-prefix DELE .ip.html.orvane-\nreply 250 Deleted\n"}
            << FailedExitStatus;
        QTest::newRow("page read back differs")
            << TCase{open,
                     close,
                     "c",
                     "upload",
                     "ip.html",
                     false,
                     0,
                     "",
                     "",
                     storeTemporary + "reply 250 Renamed\nexpect FEAT\n"
                                      "reply 502 Not implemented\nexpect EPSV\nepsv\n"
                                      "expect RETR ip.html\nreply 150 Here it comes\naccept\n"
                                      "send-text '<p>an old page</p>\\r\\n'\nclose-data\n"
                                      "reply 226 Sent\n"}
            << PublishedButNotServedExitStatus;
        // The page went out and was read back as sent, then the server hangs up instead of
        // answering QUIT: published, but the run did not end cleanly (the window stays open).
        const QByteArray fixed = "<p>open</p>";
        QTest::newRow("log-out fails")
            << TCase{fixed,
                     close,
                     "o",
                     "upload",
                     "ip.html",
                     false,
                     0,
                     "",
                     "",
                     storeTemporary + "reply 250 Renamed\n"
                                      "expect FEAT\nreply 502 Not implemented\n"
                                      "expect EPSV\nepsv\nexpect RETR ip.html\n"
                                      "reply 150 Here it comes\naccept\n"
                                      "send-text '<p>open</p>\\r\\n'\nclose-data\n"
                                      "reply 226 Sent\n",
                     "expect QUIT\nclose\n"}
            << PublishedWithFailureExitStatus;
    }
    void unattendedOutcomesThroughBothFrontEnds() {
        QFETCH(TCase, c);
        QFETCH(int, exitStatus);
        TOutcome window = RunThroughWindow(c, *server_);
        TOutcome headless = RunWithoutWindow(c, *server_);
        // A scripted peer that found the dialogue off its script ends either run the same
        // way, so agreement alone would hide it.
        QVERIFY2(window.messages.filter(QStringLiteral("<peer: ")).isEmpty(),
                 qPrintable(window.messages.join(" | ")));
        QCOMPARE(headless.messages, window.messages);
        QCOMPARE(headless.status, window.status);
        QCOMPARE(headless.dialogue, window.dialogue);
        QCOMPARE(headless.uploaded, window.uploaded);
        if (exitStatus == NotConfiguredExitStatus) {
            // The window's start (its settings dialog) moves the clear-text password into
            // the credential store whatever the run does; a run that is not configured
            // writes nothing at all.
            headless.files.erase("Orvane.INI");
            window.files.erase("Orvane.INI");
        }
        QCOMPARE(headless.files, window.files);
        QCOMPARE(window.exitStatus, exitStatus);
        QCOMPARE(headless.exitStatus, exitStatus);
        QCOMPARE(headless.lookups, window.lookups);
        if (exitStatus == NotConfiguredExitStatus) {
            QCOMPARE(window.lookups, 0);
            QCOMPARE(window.uploaded, QByteArray("<none>"));
            QCOMPARE(window.messages.size(), 1);
            QVERIFY(window.messages[0].startsWith(QStringLiteral("まだ設定されていません (")));
            QVERIFY(window.dialogue.isEmpty());
        } else {
            // (A run refused as not configured shows nothing of the session: the window keeps
            // its initial controls.)
            QVERIFY2(window.mirrorFault.isEmpty(), qPrintable(window.mirrorFault));
        }
    }
};

ORVANE_TEST(PublishEquivalenceTest)
#include "publish_equivalence_test.moc"
