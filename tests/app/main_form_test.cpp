#include "app/core/builtin_template.h"
#include "app/window/editor_text.h"
#include "main_form_fixture.h"
#include "support/test_registry.h"

#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>

Q_DECLARE_METATYPE(QPalette::ColorRole)

namespace {

QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        return memo->toPlainText();
    return {};
}

// Settings that let a publish start (a host is named), for a window without its settings
// dialog, whose FTP component therefore has no host.
void WriteConfiguredSettings(const TMainFormFixture& f) {
    f.Write("Orvane.INI", "[FTP]\r\nHostName=127.0.0.1\r\n");
}

} // namespace

// The window's controls as the window description gives them, its life cycle and the
// command line of unattended runs (the transfer itself fails here: no settings dialog gives
// the FTP component its host).
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<QColor>("colour"); // invalid: the default

        const QColor none;
        const auto text = QPalette::WindowText;
        QTest::newRow("Button1") << "Button1" << QString::fromUtf8("ブラウザで確認") << "IPAPMincho"
                                 << 19 << false << text << none;
        QTest::newRow("Button2") << "Button2" << QString::fromUtf8("設定") << "IPAPMincho" << 19
                                 << false << text << none;
        QTest::newRow("Button3") << "Button3" << QString::fromUtf8("転送") << "IPAPMincho" << 19
                                 << false << text << none;
        QTest::newRow("Label2") << "Label2"
                                << "Orvane Version 1.03"
                                << "IPAPGothic" << 19 << true << text << QColor(Qt::red);
        QTest::newRow("Label3") << "Label3"
                                << "%S ......"
                                << "IPAPMincho" << 19 << false << text << none;
        QTest::newRow("Panel1") << "Panel1"
                                << "Talvor !!  "
                                << "IPAMincho" << 16 << true << text << QColor(Qt::blue);
        QTest::newRow("Edit1") << "Edit1"
                               << ""
                               << "IPAPMincho" << 15 << false << text << none;
        QTest::newRow("Edit2") << "Edit2"
                               << "0"
                               << "IPAPMincho" << 19 << false << text << none;
        QTest::newRow("Button4") << "Button4" << QString::fromUtf8("更新") << "IPAPMincho" << 16
                                 << false << text << none;
        QTest::newRow("ListBox1 text")
            << "ListBox1"
            << ""
            << "IPAPGothic" << 16 << false << QPalette::Text << QColor(0, 255, 0);
        QTest::newRow("ListBox1 background")
            << "ListBox1"
            << ""
            << "IPAPGothic" << 16 << false << QPalette::Base << QColor(Qt::black);
        QTest::newRow("TabControl1") << "TabControl1"
                                     << ""
                                     << "IPAPMincho" << 15 << false << text << none;
        QTest::newRow("Memo1") << "Memo1"
                               << ""
                               << "DejaVu Sans Mono" << 16 << false << text << none;
        QTest::newRow("Memo2") << "Memo2"
                               << QString::fromUtf8("☆組み込み文字列\n%I   .....自分のIPアドレス\n"
                                                    "%D   .....日付\n%T   .....時間")
                               << "DejaVu Sans Mono" << 16 << false << text << none;
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QColor, colour);

        TMainFormFixture f;
        TMainForm& form = f.Create();
        auto* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        if (!text.isEmpty())
            QCOMPARE(TextOf(widget), text);
        const QFontInfo font(widget->font());
        QCOMPARE(font.family(), family); // installed, so its glyphs are drawn
        if (name.startsWith("Memo"))
            QVERIFY(font.fixedPitch());
        QCOMPARE(widget->font().pixelSize(), pixelSize);
        QCOMPARE(widget->font().bold(), bold);
        if (colour.isValid())
            QCOMPARE(widget->palette().color(role), colour);
    }

    void windowAndEditors() {
        TMainFormFixture f;
        TMainForm& form = f.Create();
        QCOMPARE(form.windowTitle(), QStringLiteral("Orvane"));
        QCOMPARE(form.TabControl1->count(), 2);
        QCOMPARE(form.TabControl1->tabText(0), QString::fromUtf8("接続開始"));
        QCOMPARE(form.TabControl1->tabText(1), QString::fromUtf8("接続終了"));
        QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(form.Memo2->isReadOnly());
        QCOMPARE(form.Memo2->palette().color(QPalette::Base),
                 form.palette().color(QPalette::Button));
        QVERIFY(form.Panel1->alignment() & Qt::AlignRight);
        QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form.Ftp.Username, std::string("ftp"));
        QCOMPARE(form.Ftp.Password, std::string(T_FTP::AnonymousPassword));
        QCOMPARE(form.Ftp.Mode, tftp_upload);
        QVERIFY(!form.Ftp.Async);
        QVERIFY(form.Ftp.Passive);
        QCOMPARE(form.Ftp.Port, uint16_t(21));
        QVERIFY(form.Ftp.Hostname.empty());
        // The design-time entry stays until the first show refreshes the list.
        QCOMPARE(form.ListBox1->item(0)->text(), QStringLiteral("255.255.255.255"));
    }

    // The help memo is 81 px high, as in the window description, and shows all four of its
    // lines without scrolling, in a fixed-pitch font whatever fontconfig's default is.
    void memo2ShowsAllHelpLines() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        QPlainTextEdit* memo = form.Memo2;
        QCOMPARE(memo->height(), 81);
        QCOMPARE(QFontInfo(memo->font()).family(), QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(QFontInfo(memo->font()).fixedPitch());
        QCOMPARE(memo->document()->blockCount(), 4);
        QCoreApplication::processEvents(); // the scroll bars settle as the window is shown
        QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
        QVERIFY(!memo->horizontalScrollBar()->isVisible());
        QVERIFY(memo->cursorRect(QTextCursor(memo->document()->firstBlock())).top() >= 0);
        const QRect lastLine = memo->cursorRect(QTextCursor(memo->document()->lastBlock()));
        QVERIFY2(lastLine.bottom() < memo->viewport()->height(),
                 qPrintable(QStringLiteral("last line ends at %1, viewport %2 high")
                                .arg(lastLine.bottom() + 1)
                                .arg(memo->viewport()->height())));
    }

    void tabKeyInsertsTab() {
        TMainFormFixture f;
        f.Write("open.html", "");
        TMainForm& form = f.Start();
        form.Memo1->setFocus();
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("\t"));
    }

    void tabOrder() {
        TMainFormFixture f;
        TMainForm& form = f.Create();
        const QStringList expected{"Button1", "Button2", "Button3",  "TabControl1", "Memo1",
                                   "Memo2",   "Edit1",   "ListBox1", "Button4",     "Edit2"};
        QStringList order;
        QWidget* widget = form.Button1;
        for (int i = 0; i < 200 && order.size() < expected.size(); ++i) {
            if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(order, expected);
    }

    // At the default size every control is where the window description puts it; a larger
    // window (maximised, say) gives its room to the editor, the trace and the address list.
    void layoutAtTheDefaultSizeAndGrown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("atDefault");
        QTest::addColumn<QRect>("grown"); // at 798 x 754: 300 px wider, 300 px taller
        QTest::newRow("Button3") << "Button3" << QRect(8, 240, 225, 25) << QRect(8, 440, 225, 25);
        QTest::newRow("Button2") << "Button2" << QRect(240, 240, 97, 25) << QRect(240, 440, 97, 25);
        QTest::newRow("Button1") << "Button1" << QRect(344, 240, 145, 25)
                                 << QRect(344, 440, 145, 25);
        QTest::newRow("Memo2") << "Memo2" << QRect(0, 272, 497, 81) << QRect(0, 472, 797, 81);
        QTest::newRow("Edit1") << "Edit1" << QRect(88, 358, 145, 23) << QRect(88, 558, 145, 23);
        QTest::newRow("ListBox1") << "ListBox1" << QRect(248, 360, 201, 49)
                                  << QRect(248, 560, 501, 149);
        QTest::newRow("Button4") << "Button4" << QRect(448, 360, 41, 33) << QRect(748, 560, 41, 33);
        QTest::newRow("Edit2") << "Edit2" << QRect(456, 392, 25, 27) << QRect(756, 592, 25, 27);
        QTest::newRow("Panel1") << "Panel1" << QRect(0, 429, 498, 25) << QRect(0, 729, 798, 25);
    }
    void layoutAtTheDefaultSizeAndGrown() {
        QFETCH(QString, name);
        QFETCH(QRect, atDefault);
        QFETCH(QRect, grown);
        TMainFormFixture f;
        TMainForm& form = f.Start();
        auto* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(form.size(), QSize(498, 454));
        QCOMPARE(widget->geometry(), atDefault);
        form.resize(798, 754);
        QCOMPARE(widget->geometry(), grown);
        form.resize(498, 454);
        QCOMPARE(widget->geometry(), atDefault);
    }

    // The editor fills what the window gives it: at the default size it is 489 px wide and
    // ends at 229; grown, both its width and its height take the extra room.
    void editorGrowsWithTheWindow() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        const QRect atDefault = form.Memo1->geometry();
        QCOMPARE(atDefault.width(), 489);
        QCOMPARE(atDefault.bottom() + 1, 229);
        form.resize(798, 754);
        QCOMPARE(form.Memo1->geometry(),
                 QRect(atDefault.topLeft(), atDefault.size() + QSize(300, 200)));
        QVERIFY(form.Memo1->geometry().bottom() < form.Button3->geometry().top());
        QCOMPARE(form.minimumSize(), QSize(498, 454));
    }

    // A status text longer than the line keeps its beginning (the address, the step) and ends
    // in "…"; the whole text is the tooltip. A short one shows whole, right-aligned.
    void longStatusIsElidedAtTheEnd() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        const QString text = QString::fromUtf8(
            "192.0.2.123 は外部から届きません (プライベートアドレス, RFC 1918): 公開しても"
            "インターネットの訪問者には見えません。ルーターの公開アドレスを選んでください");
        form.Session.Observer.Status(text.toStdString());
        QCOMPARE(form.Panel1->text(), text);
        QCOMPARE(form.Panel1->toolTip(), text);
        const QString shown = form.Panel1->ShownText();
        QVERIFY2(shown.startsWith(QStringLiteral("192.0.2.123 ")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(form.Panel1->fontMetrics().horizontalAdvance(shown) <= form.Panel1->width());
        QVERIFY(form.Panel1->alignment() & Qt::AlignRight);
        QVERIFY(!form.Panel1->grab().isNull()); // drawn through the elision

        form.resize(2400, 600); // room for it all
        QCOMPARE(form.Panel1->ShownText(), text);
        form.Session.Observer.Status("short");
        QCOMPARE(form.Panel1->ShownText(), QStringLiteral("short"));
        QCOMPARE(form.Panel1->toolTip(), QStringLiteral("short"));
    }

    void settingsButtonShowsDialogModally() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        QDialog dialog;
        form.SettingDialog = &dialog;
        bool wasModal = false;
        QTimer::singleShot(0, &dialog, [&] {
            wasModal = dialog.isModal() && dialog.isVisible();
            dialog.reject();
        });
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QVERIFY(wasModal);
        QVERIFY(f.Errors.size() <= 1);
    }

    // Which argument runs which page; the transfer fails at the log-in (no host), so the
    // window stays open with the error shown. An application directory that is not
    // configured yet runs no transfer at all.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("tab"); // -1: no unattended run
        const int open = 0;
        const int close = 1;
        QTest::newRow("none") << QStringList() << -1;
        QTest::newRow("o") << QStringList{"o"} << open;
        QTest::newRow("/o") << QStringList{"/o"} << open;
        QTest::newRow("OPEN") << QStringList{"OPEN"} << open;
        QTest::newRow("-open") << QStringList{"-open"} << open;
        QTest::newRow("CLOSE holds an O") << QStringList{"CLOSE"} << open;
        QTest::newRow("c") << QStringList{"c"} << close;
        QTest::newRow("/C") << QStringList{"/C"} << close;
        QTest::newRow("x") << QStringList{"x"} << -1;
        QTest::newRow("only the first counts") << QStringList{"c", "o"} << close;
        QTest::newRow("full-width o is no letter o") << QStringList{QString::fromUtf8("ｏ")} << -1;
        QTest::newRow("empty argument") << QStringList{""} << -1;
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, tab);
        TMainFormFixture f;
        WriteConfiguredSettings(f);
        f.Write("open.html", "OPEN");
        f.Write("close.html", "CLOSE");
        TMainForm& form = f.Create();
        form.Arguments = arguments;
        QVERIFY(form.ShowForm());
        QVERIFY(form.isVisible());
        if (tab < 0) {
            QVERIFY(f.Errors.empty());
            QCOMPARE(form.Panel1->text(), QStringLiteral("Talvor !!  "));
            QCOMPARE(form.ExitStatus(), 0);
            return;
        }
        QCOMPARE(f.Errors, std::vector<std::string>{"Couldn't resolve hostname "});
        QCOMPARE(form.TabControl1->currentIndex(), tab);
        QCOMPARE(form.Panel1->text(), QString::fromUtf8("ログイン中"));
        QCOMPARE(form.ExitStatus(), 1);
        // The failed run left the window to the user; closing it keeps the exit status.
        QVERIFY(form.close());
        QCOMPARE(form.ExitStatus(), 1);
    }

    // One window per folder: a second one says so and is not to open; an unattended run
    // takes no window lock, and the folder is free again once the first window is gone.
    void aSecondWindowOnTheFolderIsRefused() {
        TMainFormFixture f;
        TMainForm& first = f.Create();
        QVERIFY(first.TakeFolder());
        QVERIFY(f.Errors.empty());

        auto second = std::make_unique<TMainForm>();
        QVERIFY(!second->TakeFolder());
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY2(QString::fromStdString(f.Errors[0])
                     .startsWith(QStringLiteral("Orvane は既にこのフォルダで開いています (") +
                                 f.Directory.path()),
                 f.Errors[0].c_str());

        auto run = std::make_unique<TMainForm>();
        run->Arguments = {"o"};
        QVERIFY(run->TakeFolder());

        f.Form.reset();
        QVERIFY(second->TakeFolder());
        QCOMPARE(f.Errors.size(), size_t(1));
    }

    // "転送" while another process publishes from the folder: refused at once, nothing sent.
    void transferWhileAnotherRunPublishesIsRefused() {
        TMainFormFixture f;
        WriteConfiguredSettings(f);
        TMainForm& form = f.Start();
        const std::optional<TFolderLock> otherRun =
            TFolderLock::Take(f.Path(".orvane-publish.lock"), std::chrono::milliseconds(0));
        QVERIFY(otherRun && otherRun->Held());
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY2(f.Errors[0].rfind("Another Orvane publish from ", 0) == 0, f.Errors[0].c_str());
        QVERIFY(!f.Read("LastPublish.txt"));
        QVERIFY(!f.Read("ip.html"));
    }

    // "転送" before "設定": the window says so and publishes nothing, records nothing.
    void transferBeforeSettingsSaysToOpenThemFirst_data() {
        QTest::addColumn<QByteArray>("settings"); // empty: no Orvane.INI
        QTest::addColumn<QString>("why");
        QTest::newRow("no settings file") << QByteArray() << "Orvane.INI がありません";
        QTest::newRow("placeholder host")
            << QByteArray("[User]\r\nName=user\r\n[FTP]\r\nHostName=ftp.example.com\r\n")
            << "ホスト ftp.example.com は仮の値です";
    }
    void transferBeforeSettingsSaysToOpenThemFirst() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, why);
        TMainFormFixture f;
        if (!settings.isEmpty())
            f.Write("Orvane.INI", settings);
        TMainForm& form = f.Start();
        const QStringList before = f.Entries();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(f.Errors.size(), size_t(1));
        const QString error = QString::fromStdString(f.Errors[0]);
        QVERIFY2(error.startsWith(QStringLiteral("まだ設定されていません (")), qPrintable(error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("先に「設定」を開いて")), qPrintable(error));
        QCOMPARE(f.Entries(), before); // no ip.html, no LastPublish.txt
        QVERIFY(!form.Memo2->toPlainText().contains(QStringLiteral("USER")));
        // The first start's status text stays.
        QCOMPARE(form.Panel1->text(), QStringLiteral("Talvor !!  "));
    }

    // A close run at the first start publishes the built-in close page, which the start
    // wrote: the transfer runs (and fails here, no host).
    void closeRunAtTheFirstStartTransfersTheBuiltinClosePage() {
        TMainFormFixture f;
        WriteConfiguredSettings(f);
        f.Write("open.html", "OPEN");
        TMainForm& form = f.Create();
        form.Arguments = {"c"};
        QVERIFY(form.ShowForm());
        QCOMPARE(f.Errors, std::vector<std::string>{"Couldn't resolve hostname "});
        QCOMPARE(form.TabControl1->currentIndex(), 1);
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN"));
        QCOMPARE(f.Read("close.html"), QByteArray(BuiltinCloseTemplate().data(),
                                                  qsizetype(BuiltinCloseTemplate().size())));
        QCOMPARE(form.ExitStatus(), 1);
    }
};

ORVANE_TEST(MainFormTest)
#include "main_form_test.moc"
