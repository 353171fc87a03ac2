#include "app/window/editor_text.h"
#include "framework/application.h"
#include "main_form_fixture.h"
#include "settings/Setting.h"
#include "settings/memory_credential_store.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

// Calls back on every paint event of one widget.
class TPaintCounter : public QObject {
public:
    TPaintCounter(QWidget* widget, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPaint_;
};

QStringList MemoLines(const TMainForm& form) {
    return form.Memo2->toPlainText().split(QLatin1Char('\n'));
}

// Where the dialogue strays from the atomic replace of page.html (the page stored under a
// temporary name, renamed over the old one, read back, then QUIT); empty when it does not.
QString AtomicReplaceFault(const QStringList& lines) {
    const QStringList steps =
        lines.filter(QRegularExpression("^(STOR|RNFR|RNTO|SIZE|RETR|QUIT)( |$)"));
    if (steps.size() != 5)
        return "steps: " + steps.join(" / ");
    if (!QRegularExpression("^STOR \\.page\\.html\\.orvane-[0-9a-f]{8}\\.tmp$")
             .match(steps[0])
             .hasMatch())
        return "stored as: " + steps[0];
    const QStringList rest{"RNFR " + steps[0].mid(5), "RNTO page.html", "RETR page.html", "QUIT"};
    if (steps.mid(1) != rest)
        return "after the STOR: " + steps.mid(1).join(" / ");
    return {};
}

} // namespace

// The transfer ("転送" and unattended runs) against a real FTP server on loopback.
class TransferTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TRealFtpServer> server_;

    // A started window whose settings point at the test server (the settings file names it
    // so that a publish may start; the component gets the values directly).
    TMainFormFixture::TPublishTarget Target(std::string remoteFile = "page.html") const {
        return {server_->Port(), server_->Username(), server_->Password(), std::move(remoteFile)};
    }
    TMainForm& StartForm(TMainFormFixture& f, const QStringList& arguments = {}) {
        return f.StartPublishing(Target(), {"127.0.0.4"}, "<p>%I</p>\r\n", "<p>closed</p>\r\n",
                                 arguments);
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<TRealFtpServer>(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }

    void cleanupTestCase() { server_.reset(); }

    void uploadPublishesPage() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("転送しました."));
        QCOMPARE(server_->FileBytes("upload/page.html"), std::string("<p>127.0.0.4</p>\r\n"));
        QCOMPARE(f.Read("ip.html"), QByteArray("<p>127.0.0.4</p>\r\n"));
        QCOMPARE(form.ExitStatus(), 0);

        const QStringList lines = MemoLines(form);
        QCOMPARE(lines.mid(0, 4).join('\n'),
                 QString::fromUtf8("☆組み込み文字列\n%I   .....自分のIPアドレス\n%D   .....日付\n"
                                   "%T   .....時間"));
        QVERIFY(lines.contains(QStringLiteral("PASS ******")));
        QVERIFY(lines.contains(QStringLiteral("TYPE I")));
        QVERIFY(lines.contains(QStringLiteral("CWD upload")));
        // The page goes to a temporary name, is renamed over the old one and read back.
        const QString fault = AtomicReplaceFault(lines);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(lines.filter(QStringLiteral("QUIT")).size(), 1);
        QVERIFY(lines.filter(QString::fromStdString(server_->Password())).isEmpty());
        QVERIFY(lines.filter(QStringLiteral("socket")).isEmpty()); // no socket-level lines

        // A second transfer appends its dialogue under the first.
        const int before = lines.size();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(MemoLines(form).mid(0, before), lines);
        QCOMPARE(MemoLines(form).filter(QStringLiteral("QUIT")).size(), 2);
    }

    // "転送" pressed while the router's answer is still coming, with the selection to follow
    // the public address: the transfer waits for it (within the lookup's bound) and
    // publishes it, not the local address selected meanwhile.
    void transferWaitsForTheLookupUnderWay() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        f.Write("Orvane.INI", "[FTP]\r\nHostName=127.0.0.1\r\n[Address]\r\nSelectPublic=1\r\n");
        QPromise<TPublicAddressResult> router;
        router.start();
        form.Session.LookUpPublicAddress = [&router](TPublicAddressQuery) {
            return router.future();
        };
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(form.ListBox1->count(), 1); // the local address, selected by the index
        std::thread answer([&router] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            router.addResult(
                TPublicAddressResult{"198.51.100.7",
                                     TPublicAddressSource::NatPmp,
                                     {},
                                     {{TPublicAddressSource::NatPmp, "198.51.100.7"}}});
            router.finish();
        });
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        answer.join();
        QVERIFY(f.Errors.empty());
        QCOMPARE(server_->FileBytes("upload/page.html"), std::string("<p>198.51.100.7</p>\r\n"));
        QTest::qWait(50); // the lookup's own notice comes later and adds nothing
        QCOMPARE(form.ListBox1->count(), 2);
    }

    // A server on IPv6, named by its address: the window publishes to it as to any other.
    void uploadPublishesPageToAnIpv6Server() {
        TRealFtpServer v6(TRealServerKind::PyFtpdlib, {}, orvane_test::TLoopback::Ipv6);
        QString error;
        QVERIFY2(v6.Start(&error), qPrintable(error));
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        form.Ftp.Hostname = "::1";
        form.Ftp.Port = v6.Port();
        form.Ftp.Username = v6.Username();
        form.Ftp.Password = v6.Password();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("転送しました."));
        QCOMPARE(v6.FileBytes("upload/page.html"), std::string("<p>127.0.0.4</p>\r\n"));
        const QStringList lines = MemoLines(form);
        // Both data connections (the upload and the read-back) are opened by EPSV.
        QCOMPARE(lines.filter(QRegularExpression("^EPSV$")).size(), 2);
        QVERIFY(lines.filter(QStringLiteral("PASV")).isEmpty());
        const QString fault = AtomicReplaceFault(lines);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void failuresKeepStatusOfFailedStep_data() {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<int>("exitStatus");
        // A refused log-in (530) has a status of its own: retrying it only locks the account.
        QTest::newRow("wrong password")
            << "upload"
            << "wrong" << QString::fromUtf8("ログイン中") << false << 77;
        QTest::newRow("missing directory")
            << "nowhere"
            << "" << QString::fromUtf8("ディレクトリ移動中..nowhere") << true << 1;
        QTest::newRow("refused upload")
            << "readonly"
            << "" << QString::fromUtf8("アップロード中..failed.html") << true << 1;
    }

    void failuresKeepStatusOfFailedStep() {
        QFETCH(QString, directory);
        QFETCH(QString, password);
        QFETCH(QString, status);
        QFETCH(bool, loggedOut);
        QFETCH(int, exitStatus);
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        form.RemoteDirectory = directory.toStdString();
        form.RemoteFileName = "failed.html";
        if (!password.isEmpty())
            form.Ftp.Password = password.toStdString();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(f.Errors.size(), size_t(1));
        QCOMPARE(form.Panel1->text(), status);
        QCOMPARE(form.ExitStatus(), exitStatus);
        QCOMPARE(!MemoLines(form).filter(QStringLiteral("QUIT")).isEmpty(), loggedOut);
        const std::optional<TPublishRecord> record =
            ReadPublishRecord(f.Directory.path().toStdString() + "/");
        QVERIFY(record && !record->Published);
        QCOMPARE(ErrorBoxText(record->Message), f.Errors.at(0));
        QVERIFY(!server_->FileExists(directory.toStdString() + "/failed.html"));
    }

    // Every transfer leaves its record in the application directory, and the next start
    // shows it in the status line.
    void transferIsRecordedAndShownAtTheNextStart() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        const std::optional<TPublishRecord> record =
            ReadPublishRecord(f.Directory.path().toStdString() + "/");
        QVERIFY(record);
        QVERIFY(record->Published);
        QCOMPARE(record->Address, std::string("127.0.0.4"));
        QVERIFY(record->Page == TPublishedPage::Open);
        QVERIFY(qAbs(record->Time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(record->OpenPageAddress, std::string("127.0.0.4"));

        const TMainForm& next = f.Start();
        QCOMPARE(next.Panel1->text(), PublishRecordStatusText(*record));
        QVERIFY(next.Panel1->text().startsWith(QString::fromUtf8("前回の転送: ")));
    }

    // A click on "転送" while a transfer waits for the server starts no second log-in.
    void clickDuringTransferIsIgnored() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        const TTraceProc showTrace = form.Ftp.OnTrace;
        form.Ftp.OnTrace = [&](const std::string& s, TTraceLevel level) {
            if (s.rfind("CWD", 0) == 0)
                QTest::mouseClick(form.Button3, Qt::LeftButton);
            showTrace(s, level);
        };
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(MemoLines(form).filter(QRegularExpression("^USER ")).size(), 1);
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("転送しました."));
    }

    // A click queued while "ログイン中" shows (on the "接続終了" tab, or on another address)
    // changes nothing of the transfer under way: the server gets the page and address that
    // were chosen when "転送" was pressed, and the record names those.
    void clickDuringLoginChangesNothingPublished_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("close tab") << "tab";
        QTest::newRow("other address") << "address";
    }
    void clickDuringLoginChangesNothingPublished() {
        QFETCH(QString, target);
        TMainFormFixture f;
        TMainForm& form = f.StartPublishing(Target("clicked.html"), {"127.0.0.4", "127.0.0.5"},
                                            "<p>open %I</p>\r\n", "<p>closed %I</p>\r\n");
        QCOMPARE(form.ListBox1->count(), 2);

        QWidget* widget = form.TabControl1;
        QPoint point = form.TabControl1->tabRect(1).center();
        if (target == "address") {
            widget = form.ListBox1->viewport();
            point = form.ListBox1->visualItemRect(form.ListBox1->item(1)).center();
        }
        bool posted = false;
        const TTraceProc showTrace = form.Ftp.OnTrace;
        form.Ftp.OnTrace = [&](const std::string& s, TTraceLevel level) {
            if (!posted && form.Panel1->text() == QString::fromUtf8("ログイン中")) {
                posted = true;
                for (const QEvent::Type type :
                     {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        widget, new QMouseEvent(type, QPointF(point),
                                                widget->mapToGlobal(QPointF(point)), Qt::LeftButton,
                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                 : Qt::NoButton,
                                                Qt::NoModifier));
            }
            showTrace(s, level);
        };
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(posted);
        QVERIFY(f.Errors.empty());
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("転送しました."));
        QCOMPARE(server_->FileBytes("upload/clicked.html"),
                 std::string("<p>open 127.0.0.4</p>\r\n"));
        const std::optional<TPublishRecord> record =
            ReadPublishRecord(f.Directory.path().toStdString() + "/");
        QVERIFY(record && record->Published);
        QVERIFY(record->Page == TPublishedPage::Open);
        QCOMPARE(record->Address, std::string("127.0.0.4"));
        // The click itself is not lost: it is the user's next choice.
        QCoreApplication::processEvents();
        if (target == "tab") {
            QCOMPARE(form.TabControl1->currentIndex(), 1);
            QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("<p>closed %I</p>")));
        } else {
            QCOMPARE(form.Session.Selected(), 1);
            QCOMPARE(f.StoredAddressIndex(), std::optional<int32_t>(1));
        }
    }

    // With no address selected, a page that shows %I would publish "???": it is refused
    // before the log-in. A page that does not show the address goes out all the same.
    void pageWithoutAnAddressIsNotPublished_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("published");
        QTest::newRow("shows the address") << QByteArray("<p>%I</p>\r\n") << false;
        QTest::newRow("without the address") << QByteArray("<p>%D</p>\r\n") << true;
    }
    void pageWithoutAnAddressIsNotPublished() {
        QFETCH(QByteArray, page);
        QFETCH(bool, published);
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        f.SetAddresses(std::nullopt); // the machine has no address now
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(form.ListBox1->count(), 0);
        SetEditorText(*form.Memo1, QString::fromLatin1(page));
        form.RemoteFileName = "no-address.html";
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(server_->FileExists("upload/no-address.html"), published);
        const std::optional<TPublishRecord> record =
            ReadPublishRecord(f.Directory.path().toStdString() + "/");
        QVERIFY(record);
        QCOMPARE(record->Published, published);
        if (published) {
            QVERIFY(f.Errors.empty());
            return;
        }
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY2(QString::fromStdString(f.Errors[0]).contains("choose one in the address list"),
                 f.Errors[0].c_str());
        QVERIFY(MemoLines(form).filter(QRegularExpression("^USER ")).isEmpty()); // no log-in
        QCOMPARE(form.ExitStatus(), 1);
    }

    // A server that accepts the connection and then says nothing: the transfer ends with the
    // time limit's error, and meanwhile the window's timers run and it repaints.
    void silentServerTimesOutWhileTheWindowRepaints() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        orvane_test::TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        form.Ftp.Port = silent.Port();
        form.Ftp.TimeoutSeconds = 1;

        bool transferring = false;
        bool timerRanDuringTransfer = false;
        int paintsAfterTimer = 0;
        TPaintCounter counter(form.Panel1, [&] {
            if (transferring && timerRanDuringTransfer)
                ++paintsAfterTimer;
        });
        QTimer::singleShot(200, &form, [&] {
            timerRanDuringTransfer = transferring;
            form.Panel1->setText(QStringLiteral("repaint me")); // asks for a repaint
        });
        transferring = true;
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        transferring = false;

        QCOMPARE(f.Errors.size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.Errors[0]),
                 QStringLiteral("Waiting for the server's greeting timed out after 1 s."));
        QVERIFY(timerRanDuringTransfer);
        QVERIFY(paintsAfterTimer > 0);
        QCOMPARE(form.ExitStatus(), 1);
        QVERIFY(!form.Ftp.Connected);
    }

    void emptyRemoteFileNameSendsNothing() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f);
        form.RemoteFileName.clear();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("転送しました."));
        QVERIFY(MemoLines(form).filter(QStringLiteral("STOR")).isEmpty());
    }

    // As the window program builds it: the settings dialog's creation loads the settings, all
    // but the password. The window opens without asking the credential store; the first
    // publish (the button's, or an unattended run's) reads the stored password and logs in
    // with it. A store that fails stops the publish with its reason, and nothing is sent.
    void firstPublishReadsTheStoredPassword_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("transfer button") << QStringList{} << false;
        QTest::newRow("unattended open run") << QStringList{"o"} << false;
        QTest::newRow("transfer button, store that fails") << QStringList{} << true;
    }
    void firstPublishReadsTheStoredPassword() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, storeFails);
        QFile::remove(QString::fromStdString(server_->Root() + "/upload/stored-password.html"));
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.4"});
        f.Write("Orvane.INI", QStringLiteral("[User]\r\nName=%1\r\n[FTP]\r\nHostName=127.0.0.1\r\n"
                                             "Port=%2\r\n[File]\r\nDirectory=upload\r\n"
                                             "RemoteFile=stored-password.html\r\n")
                                  .arg(QString::fromStdString(server_->Username()))
                                  .arg(server_->Port())
                                  .toUtf8());
        f.Write("open.html", "<p>%I</p>\r\n");
        f.Write("close.html", "<p>closed</p>\r\n");
        auto stored = std::make_shared<TMemoryCredentialStore::State>();
        stored->entries[f.Path("Orvane.INI")] = server_->Password();
        stored->failReads = storeFails;
        SetCredentialStoreFactory(
            [stored] { return std::make_unique<TMemoryCredentialStore>(stored); });
        struct TRestoreStore {
            ~TRestoreStore() { SetCredentialStoreFactory({}); }
        } restoreStore;

        TMainForm& form = f.Create();
        TORVSettingDialog dialog(form.Ftp, form);
        form.SettingDialog = &dialog;
        form.Arguments = arguments;
        form.ShowForm();
        if (arguments.isEmpty()) {
            QVERIFY(form.isVisible());
            QCOMPARE(stored->reads, 0);
            QTest::mouseClick(form.Button3, Qt::LeftButton);
        }
        QCOMPARE(stored->reads, 1);
        if (storeFails) {
            QCOMPARE(f.Errors,
                     std::vector<std::string>{"memory store: read refused; nothing was sent."});
            QVERIFY(!server_->FileExists("upload/stored-password.html"));
            QVERIFY(MemoLines(form).filter(QRegularExpression("^USER ")).isEmpty());
            return;
        }
        QVERIFY(f.Errors.empty());
        QCOMPARE(server_->FileBytes("upload/stored-password.html"),
                 std::string("<p>127.0.0.4</p>\r\n"));
        QCOMPARE(form.ExitStatus(), 0);
    }

    void unattendedCloseRunUploadsAndCloses() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f, {"/c"});
        QVERIFY(f.Errors.empty());
        QVERIFY(!form.isVisible()); // closed before it was ever shown
        QCOMPARE(form.ExitStatus(), 0);
        QCOMPARE(server_->FileBytes("upload/page.html"), std::string("<p>closed</p>\r\n"));
        QCOMPARE(f.Read("open.html"), QByteArray("<p>%I</p>\r\n"));
        QCOMPARE(f.Read("close.html"), QByteArray("<p>closed</p>\r\n"));
    }

    void unattendedOpenRunUploadsAndCloses() {
        TMainFormFixture f;
        TMainForm& form = StartForm(f, {"open"});
        QVERIFY(f.Errors.empty());
        QVERIFY(!form.isVisible());
        QCOMPARE(server_->FileBytes("upload/page.html"), std::string("<p>127.0.0.4</p>\r\n"));
    }
};

ORVANE_TEST(TransferTest)
#include "transfer_test.moc"
