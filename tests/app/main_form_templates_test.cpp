#include "app/core/builtin_template.h"
#include "app/core/template_document.h"
#include "app/window/editor_text.h"
#include "framework/exception.h"
#include "main_form_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Builtin() {
    return QString::fromUtf8(BuiltinTemplate().data(),
                             static_cast<qsizetype>(BuiltinTemplate().size()));
}

QString BuiltinClose() {
    return QString::fromUtf8(BuiltinCloseTemplate().data(),
                             static_cast<qsizetype>(BuiltinCloseTemplate().size()));
}

void AppendToEditor(QPlainTextEdit* editor, const QString& text) {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

std::string CreateError(const TMainFormFixture& f, const std::string& name,
                        const std::string& reason = "a folder is in its place") {
    return "ﾌｧｲﾙ " + f.Path(name) + " を作成できません (" + reason + ")";
}

} // namespace

// The two templates on tab changes and at the close, and the preview.
class MainFormTemplatesTest : public QObject {
    Q_OBJECT

private slots:
    // The first start writes both templates, each with its built-in text, so that either
    // page can be published from then on; the editor shows the open page's.
    void firstStartWritesBothTemplates() {
        TMainFormFixture f;
        TMainForm& form = f.Start();
        QCOMPARE(f.Errors, std::vector<std::string>{});
        QCOMPARE(EditorText(*form.Memo1), Builtin());
        QCOMPARE(form.TabControl1->currentIndex(), 0);
        QVERIFY(form.isVisible());
        QCOMPARE(f.Entries(), (QStringList{"close.html", "open.html"}));
        QCOMPARE(f.Read("open.html"), Builtin().toUtf8());
        QCOMPARE(f.Read("close.html"), BuiltinClose().toUtf8());
        QVERIFY(form.close());
        QCOMPARE(f.Read("open.html"), Builtin().toUtf8());
    }

    // A template that exists but cannot be loaded is reported and never written over with
    // the text the editor holds instead; a text the user types is saved as asked.
    void unloadableTemplateIsNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the editor's limit (1 GiB)") << "huge";
        QTest::newRow("unreadable (mode 0200)") << "unreadable";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("dangling link") << "dangling";
    }
    void unloadableTemplateIsNeverReplaced() {
        QFETCH(QString, kind);
        TMainFormFixture f;
        const std::string path = f.Path("open.html");
        if (kind == "huge") {
            f.Write("open.html", "mine");
            QVERIFY(::truncate(path.c_str(), 1024L * 1024 * 1024) == 0);
        } else if (kind == "unreadable") {
            if (::geteuid() == 0)
                QSKIP("root reads a file of mode 0200");
            f.Write("open.html", "mine");
            QVERIFY(::chmod(path.c_str(), 0200) == 0);
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(path.c_str(), 0600) == 0);
        } else {
            QVERIFY(::symlink(f.Path("elsewhere.html").c_str(), path.c_str()) == 0);
        }
        struct stat before {};
        QVERIFY(::lstat(path.c_str(), &before) == 0);
        f.Write("close.html", "CLOSE\r\n");
        TMainForm& form = f.Start();
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY2(f.Errors[0].find(path) != std::string::npos, f.Errors[0].c_str());

        // Switching tabs and back, and the close: nothing is written over the file.
        f.ClickTab(1);
        QCOMPARE(form.TabControl1->currentIndex(), 1);
        f.ClickTab(0);
        QVERIFY(form.close());
        struct stat after {};
        QVERIFY(::lstat(path.c_str(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtime, before.st_mtime);
        QVERIFY(!f.Read("elsewhere.html"));
    }

    // The close writes the editor's unchanged text back only where the file no longer holds
    // it: a file untouched since the load is left as it is (not even read), one that changed
    // meanwhile gets the text back, whether it was rewritten in place (same size) or replaced.
    void unchangedTextIsWrittenBackOnlyOverAChangedFile_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("untouched") << "none";
        QTest::newRow("rewritten in place, same size") << "in place";
        QTest::newRow("replaced by another file") << "replaced";
    }
    void unchangedTextIsWrittenBackOnlyOverAChangedFile() {
        QFETCH(QString, change);
        TMainFormFixture f;
        f.Write("open.html", "OPEN\r\n");
        const std::string path = f.Path("open.html");
        TMainForm& form = f.Start();
        QVERIFY(f.Errors.empty());
        if (change == "in place") {
            QFile file(QString::fromStdString(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write("EDIT\r\n"), qint64(6));
            file.close();
            // Times of its own, as an editor's save leaves them (the clock's tick may not have
            // moved since the load).
            const timespec times[2] = {{1, 0}, {1, 0}};
            QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
        } else if (change == "replaced") {
            f.Write("open.html", "EDIT\r\n");
        }
        struct stat before {};
        QVERIFY(::stat(path.c_str(), &before) == 0);
        QVERIFY(form.close());
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN\r\n"));
        struct stat after {};
        QVERIFY(::stat(path.c_str(), &after) == 0);
        QCOMPARE(after.st_ino == before.st_ino, change == "none");
    }

    void typedTextReplacesAnUnloadableTemplate() {
        TMainFormFixture f;
        f.Write("open.html", "mine");
        QVERIFY(::truncate(f.Path("open.html").c_str(), MaxTemplateBytes + 1) == 0);
        TMainForm& form = f.Start();
        QCOMPARE(f.Errors.size(), size_t(1));
        form.Memo1->selectAll();
        QTest::keyClicks(form.Memo1, QStringLiteral("new"));
        QVERIFY(form.close());
        QCOMPARE(f.Read("open.html"), QByteArray("new"));
    }

    // What writes killed mid-way left behind (kill -9, power loss) goes at the next start.
    void startRemovesStaleTemporaryFiles() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN");
        const std::string stale = "Orvane.INI.tmp-2147483647-a1B2c3"; // a pid beyond any
        f.Write(stale, "[Def]\r\n");
        f.Start();
        QVERIFY(!f.Read(stale));
        QVERIFY(f.Read("open.html"));
    }

    void builtinTemplateIsNineteenCrLfLines() {
        const QString text = Builtin();
        QCOMPARE(text.count(QStringLiteral("\r\n")), 19);
        QVERIFY(text.endsWith(QStringLiteral("</html>\r\n")));
        QCOMPARE(text.count(QStringLiteral("\n\t")), 3);
        QVERIFY(text.contains(QStringLiteral("charset=UTF-8")));
        QVERIFY(text.contains(QStringLiteral("href=\"telnet://%I/\">telnet://%I/</a>")));
    }

    void startLoadsOpenTemplateWithCrLf() {
        TMainFormFixture f;
        f.Write("open.html", "one\ntwo\rthree");
        TMainForm& form = f.Start();
        QVERIFY(f.Errors.empty());
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("one\r\ntwo\r\nthree"));
    }

    void tabChangeSavesOldThenLoadsNew() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN\r\n");
        f.Write("close.html", "CLOSE\n");
        TMainForm& form = f.Start();
        AppendToEditor(form.Memo1, QStringLiteral("edited"));

        f.ClickTab(1);
        QCOMPARE(form.TabControl1->currentIndex(), 1);
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN\r\nedited"));
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("CLOSE\r\n"));

        f.ClickTab(0);
        QCOMPARE(f.Read("close.html"), QByteArray("CLOSE\r\n"));
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("OPEN\r\nedited"));
        QVERIFY(f.Errors.empty());
    }

    // A close page that is missing beside an open page of the user's is written at the start
    // too, and the tab shows it.
    void missingCloseTemplateIsWrittenAsTheBuiltinClosePage() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN\r\n");
        TMainForm& form = f.Start();
        QCOMPARE(f.Read("close.html"), BuiltinClose().toUtf8());
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN\r\n"));

        f.ClickTab(1);
        QCOMPARE(f.Errors, std::vector<std::string>{});
        QCOMPARE(form.TabControl1->currentIndex(), 1);
        QCOMPARE(EditorText(*form.Memo1), BuiltinClose());
        f.ClickTab(0);
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("OPEN\r\n"));
    }

    // A template that cannot be written keeps its tab selected and its text in the editor,
    // instead of having the other template loaded over it.
    void failedSaveKeepsTabAndText() {
        TMainFormFixture f;
        f.Write("close.html", "CLOSE\r\n");
        QVERIFY(QDir(f.Directory.path()).mkdir("open.html")); // no file can be made there
        TMainForm& form = f.Start();
        f.Errors.clear();
        AppendToEditor(form.Memo1, QStringLiteral("unsaved"));

        f.ClickTab(1);
        QCOMPARE(f.Errors, std::vector<std::string>{CreateError(f, "open.html")});
        QCOMPARE(form.TabControl1->currentIndex(), 0);
        QVERIFY(EditorText(*form.Memo1).endsWith(QStringLiteral("unsaved")));
    }

    void closeSavesSelectedTemplate() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN\r\n");
        f.Write("close.html", "CLOSE\r\n");
        TMainForm& form = f.Start();
        f.ClickTab(1);
        AppendToEditor(form.Memo1, QStringLiteral("bye"));
        QVERIFY(form.close());
        QCOMPARE(f.Read("close.html"), QByteArray("CLOSE\r\nbye"));
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN\r\n"));
    }

    // A close whose save fails tells the user why and closes all the same: a window that
    // cannot be closed helps nobody, and the folder keeps what it held.
    void unwritableTemplateIsToldAndTheWindowStillCloses() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN");
        TMainForm& form = f.Start();
        AppendToEditor(form.Memo1, QStringLiteral(" edited"));
        // A folder takes the loaded file's place: no file can be made there.
        QVERIFY(QFile::remove(QString::fromStdString(f.Path("open.html"))));
        QVERIFY(QDir(f.Directory.path()).mkdir("open.html"));

        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(f.Errors, std::vector<std::string>{CreateError(f, "open.html")});
        QVERIFY(QFileInfo(QString::fromStdString(f.Path("open.html"))).isDir());
        QCOMPARE(form.ExitStatus(), 0);
    }

    // Shift-JIS stays Shift-JIS: through the editor, the save and the generated page.
    void shiftJisTemplateKeepsItsEncoding() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.7"});
        const QByteArray sjis("\x90\xDA\x91\xB1 %I\n\x83\x5C\x83\x74\x83\x67");
        f.Write("open.html", sjis);
        f.Write("close.html", "x");
        TMainForm& form = f.Start();
        QVERIFY(f.Errors.empty());
        QCOMPARE(EditorText(*form.Memo1), QString::fromUtf8("接続 %I\r\nソフト"));

        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"),
                 QByteArray("\x90\xDA\x91\xB1 127.0.0.7\r\n\x83\x5C\x83\x74\x83\x67\r\n"));

        AppendToEditor(form.Memo1, QString::fromUtf8("終了"));
        f.ClickTab(1);
        QCOMPARE(f.Read("open.html"),
                 QByteArray("\x90\xDA\x91\xB1 %I\r\n\x83\x5C\x83\x74\x83\x67\x8F\x49\x97\xB9"));
    }

    void unrepresentableFreeTextRefusesPage() {
        TMainFormFixture f;
        f.Write("open.html", "\x90\xDA\x91\xB1 %S");
        TMainForm& form = f.Start();
        form.Edit1->setText(QString::fromUtf8("😀"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY(QString::fromStdString(f.Errors[0]).contains(QStringLiteral("Shift-JIS")));
        QVERIFY(!f.Read("ip.html"));
        QVERIFY(f.Opened.empty());
        QCOMPARE(form.Button1->text(), QStringLiteral("ブラウザで確認"));
    }

    // Shift+Enter breaks the line as Enter does, in the file as in the editor, whatever the
    // template's encoding.
    void shiftEnterBreaksTheLineInTheFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("UTF-8") << QByteArray("ab") << QByteArray("a\r\nb");
        QTest::newRow("Shift-JIS")
            << QByteArray("\x90\xDA\x91\xB1") << QByteArray("\x90\xDA\r\n\x91\xB1");
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9") << QByteArray("c\r\naf\xE9");
    }
    void shiftEnterBreaksTheLineInTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        TMainFormFixture f;
        f.Write("open.html", file);
        TMainForm& form = f.Start();
        QTextCursor cursor(form.Memo1->document());
        cursor.setPosition(1);
        form.Memo1->setTextCursor(cursor);
        form.Memo1->setFocus();
        QTest::keyClick(form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(form.close());
        QCOMPARE(f.Read("open.html"), saved);
        QVERIFY(f.Errors.empty());
    }

    // A free text that the template's encoding cannot hold blocks only a page that shows it.
    void unusedFreeTextBlocksNoPage() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.5"});
        f.Write("open.html", "\x90\xDA\x91\xB1 %I");
        TMainForm& form = f.Start();
        form.Edit1->setText(QString::fromUtf8("Café 😀"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(f.Errors.empty());
        QCOMPARE(f.Read("ip.html"), QByteArray("\x90\xDA\x91\xB1 127.0.0.5\r\n"));
    }

    void unrepresentableCharacterRefusesSave() {
        TMainFormFixture f;
        const QByteArray sjis("\x90\xDA\x91\xB1\r\n");
        f.Write("open.html", sjis);
        f.Write("close.html", "x");
        TMainForm& form = f.Start();
        AppendToEditor(form.Memo1, QString::fromUtf8("😀"));

        f.ClickTab(1);
        QCOMPARE(f.Errors.size(), size_t(1));
        QVERIFY(QString::fromStdString(f.Errors[0]).contains(QStringLiteral("Shift-JIS")));
        QVERIFY(f.Errors[0].rfind("ﾌｧｲﾙ " + f.Path("open.html") + " を作成できません", 0) == 0);
        QCOMPARE(f.Read("open.html"), sjis);
        QCOMPARE(form.TabControl1->currentIndex(), 0);
        QVERIFY(form.close()); // told again, and closed
        QCOMPARE(f.Errors.size(), size_t(2));
        QCOMPARE(f.Read("open.html"), sjis);
    }

    void previewWritesPageAndOpensBrowserOnce() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.5"});
        f.Write("open.html", "<p>%I</p>\r\n");
        TMainForm& form = f.Start();
        form.Edit1->setText(QStringLiteral("free"));
        AppendToEditor(form.Memo1, QStringLiteral("%S"));

        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"), QByteArray("<p>127.0.0.5</p>\r\nfree\r\n"));
        QCOMPARE(f.Read("open.html"), QByteArray("<p>%I</p>\r\n")); // the preview saves nothing
        QCOMPARE(form.Button1->text(), QStringLiteral("上書き"));
        QCOMPARE(f.Opened.size(), size_t(1));
        QCOMPARE(f.Opened[0], QUrl::fromLocalFile(QString::fromStdString(f.Path("ip.html"))));

        form.Edit1->setText(QStringLiteral("again"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"), QByteArray("<p>127.0.0.5</p>\r\nagain\r\n"));
        QCOMPARE(f.Opened.size(), size_t(1));
        QCOMPARE(form.PageLines->Count(), 2);
        QVERIFY(f.Errors.empty());
    }

    // Without a browser the page is written, the user is told, and the button stays as it
    // was, so that the next click tries again.
    void previewWithoutABrowserSaysSo() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.5"});
        f.Write("open.html", "<p>%I</p>\r\n");
        TMainForm& form = f.Start();
        f.BrowserFound = false;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"), QByteArray("<p>127.0.0.5</p>\r\n"));
        QCOMPARE(f.Errors, std::vector<std::string>{
                               f.Path("ip.html") +
                               " をブラウザで開けません (xdg-open が見つからないか、既定の"
                               "ブラウザが設定されていません)"});
        QCOMPARE(form.Button1->text(), QStringLiteral("ブラウザで確認"));

        f.BrowserFound = true;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Opened.size(), size_t(2));
        QCOMPARE(form.Button1->text(), QStringLiteral("上書き"));
    }

    // The built-in template's telnet link takes an IPv6 address in brackets; its sentence
    // shows the bare address.
    void builtinTemplateLinksToAnIpv6Address() {
        TMainFormFixture f;
        TInterfaceAddress v6;
        v6.InterfaceIndex = 2;
        v6.InterfaceName = "eth0";
        v6.InterfaceUp = true;
        v6.Carrier = true;
        v6.IPv6 = true;
        v6.Text = "2001:db8::10";
        f.SetInterfaces({v6});
        TMainForm& form = f.Start();
        QCOMPARE(form.ListBox1->item(0)->text(), QStringLiteral("2001:db8::10"));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const QByteArray page = *f.Read("ip.html");
        QVERIFY(page.contains("<a href=\"telnet://[2001:db8::10]/\">telnet://[2001:db8::10]/</a>"));
        QVERIFY(page.contains(">2001:db8::10</font>"));
    }

    void previewOfBuiltinTemplateShowsAddress() {
        TMainFormFixture f;
        f.SetAddresses(std::vector<std::string>{"127.0.0.5"});
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const QByteArray page = *f.Read("ip.html");
        QCOMPARE(page.count("127.0.0.5"), 3); // the sentence, the link's target and its text
        QVERIFY(!page.contains('%'));
        QCOMPARE(page.count("\r\n"), 19);
    }

    void previewWithoutSelectionShowsQuestionMarks() {
        TMainFormFixture f;
        f.SetAddresses(std::nullopt);
        f.Write("open.html", "%I");
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"), QByteArray("???\r\n"));
    }

    void emptyTemplateGivesEmptyPage() {
        TMainFormFixture f;
        f.Write("open.html", "");
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Read("ip.html"), QByteArray());
    }

    void failedPreviewNeitherOpensNorChangesCaption() {
        TMainFormFixture f;
        f.Write("open.html", "x");
        QVERIFY(QDir(f.Directory.path()).mkdir("ip.html"));
        TMainForm& form = f.Start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(f.Errors, std::vector<std::string>{CreateError(f, "ip.html")});
        QVERIFY(f.Opened.empty());
        QCOMPARE(form.Button1->text(), QStringLiteral("ブラウザで確認"));
        QCOMPARE(form.PageLines->Count(), 1); // the page was made before the write failed
    }

    void changePageSavesSelectsAndLoads() {
        TMainFormFixture f;
        f.Write("open.html", "OPEN");
        f.Write("close.html", "CLOSE");
        TMainForm& form = f.Start();
        int changes = 0;
        QObject::connect(form.TabControl1, &QTabBar::currentChanged, [&] { ++changes; });
        AppendToEditor(form.Memo1, QStringLiteral("!"));
        form.ChangePage(1);
        QCOMPARE(form.TabControl1->currentIndex(), 1);
        QCOMPARE(changes, 0);
        QCOMPARE(f.Read("open.html"), QByteArray("OPEN!"));
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("CLOSE"));

        // The tab selected already: saved and loaded again.
        AppendToEditor(form.Memo1, QStringLiteral("?"));
        form.ChangePage(1);
        QCOMPARE(f.Read("close.html"), QByteArray("CLOSE?"));
        QCOMPARE(EditorText(*form.Memo1), QStringLiteral("CLOSE?"));
    }

    void changePageStopsWhenSaveFails() {
        TMainFormFixture f;
        f.Write("close.html", "CLOSE");
        TMainForm& form = f.Start();
        QVERIFY(QFile::remove(QString::fromStdString(f.Path("open.html"))));
        QVERIFY(QDir(f.Directory.path()).mkdir("open.html"));
        QVERIFY_THROWS_EXCEPTION(Exception, form.ChangePage(1));
        QCOMPARE(form.TabControl1->currentIndex(), 0);
        QCOMPARE(EditorText(*form.Memo1), Builtin());
    }
};

ORVANE_TEST(MainFormTemplatesTest)
#include "main_form_templates_test.moc"
