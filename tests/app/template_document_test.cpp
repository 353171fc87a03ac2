#include "app/core/block_scan.h"
#include "app/core/builtin_template.h"
#include "app/core/line_breaks.h"
#include "app/core/template_document.h"
#include "app/window/editor_text.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TTemplateEncoding)
Q_DECLARE_METATYPE(TTemplateOrigin)

namespace {

QByteArray Bytes(const std::string& bytes) {
    return QByteArray::fromStdString(bytes);
}

} // namespace

// A template's bytes survive a load into the editor and a save unchanged, whatever their
// encoding, except that every line break becomes CR LF.
class TemplateDocumentTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    std::string WriteTemplate(const QByteArray& bytes) {
        const std::string path = dir_.filePath("open.html").toStdString();
        WriteFileAtomically(path, std::string_view(bytes.constData(), bytes.size()));
        return path;
    }

    // Loads the file into a real editor as the main window does and returns where its text
    // came from.
    TTemplateDocument LoadIntoEditor(const std::string& path, QPlainTextEdit& editor) {
        const TLoadedTemplate loaded = LoadTemplateFile(path);
        SetEditorText(editor, loaded.Text);
        return TTemplateDocument{
            TTemplateOrigin::File, loaded.Encoding, loaded.Bytes, EditorText(editor), {}};
    }

private slots:
    void lineBreaksHonourLeadBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TTemplateEncoding>("encoding");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Shift-JIS lead byte takes the next byte")
            << QByteArray("\x82\r\x82\nx\r") << TTemplateEncoding::ShiftJis
            << QByteArray("\x82\r\x82\nx\r\n");
        QTest::newRow("UTF-8 knows no lead bytes")
            << QByteArray("\x82\r\x82\n") << TTemplateEncoding::Utf8
            << QByteArray("\x82\r\n\x82\r\n");
        QTest::newRow("lead byte at the very end")
            << QByteArray("a\n\x82") << TTemplateEncoding::ShiftJis << QByteArray("a\r\n\x82");
        QTest::newRow("trail byte 0x5C is no break")
            << QByteArray("\x83\x5C\n") << TTemplateEncoding::ShiftJis
            << QByteArray("\x83\x5C\r\n");
        // UTF-8 copies the runs between breaks whole; each way of breaking a line, and the
        // text that is CR LF throughout already.
        QTest::newRow("CR LF throughout") << QByteArray("a\r\n\r\nb\r\n") << TTemplateEncoding::Utf8
                                          << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("CR LF, then a lone CR at the end")
            << QByteArray("a\r\nb\r") << TTemplateEncoding::Utf8 << QByteArray("a\r\nb\r\n");
        QTest::newRow("LF CR is two breaks")
            << QByteArray("a\n\rb") << TTemplateEncoding::Utf8 << QByteArray("a\r\n\r\nb");
        QTest::newRow("CR LF, then a lone LF")
            << QByteArray("\r\na\nb") << TTemplateEncoding::Utf8 << QByteArray("\r\na\r\nb");
        QTest::newRow("no break") << QByteArray("abc") << TTemplateEncoding::Utf8
                                  << QByteArray("abc");
        QTest::newRow("Shift-JIS CR LF throughout")
            << QByteArray("\x82\xA0\r\n\x82\r\n") << TTemplateEncoding::ShiftJis
            << QByteArray("\x82\xA0\r\n\x82\r\r\n");
    }

    void lineBreaksHonourLeadBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(TTemplateEncoding, encoding);
        QFETCH(QByteArray, expected);
        QCOMPARE(Bytes(NormaliseLineBreaks(bytes.toStdString(), encoding)), expected);
    }

    void roundTrip_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<TTemplateEncoding>("encoding");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("shown");

        QTest::newRow("CR") << QByteArray("a\rb\r") << TTemplateEncoding::Utf8
                            << QByteArray("a\r\nb\r\n") << QString("a\r\nb\r\n");
        QTest::newRow("LF") << QByteArray("a\nb") << TTemplateEncoding::Utf8 << QByteArray("a\r\nb")
                            << QString("a\r\nb");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << TTemplateEncoding::Utf8
                               << QByteArray("a\r\nb\r\n") << QString("a\r\nb\r\n");
        QTest::newRow("mixed") << QByteArray("a\r\n\rb\n\r\nc\n\r") << TTemplateEncoding::Utf8
                               << QByteArray("a\r\n\r\nb\r\n\r\nc\r\n\r\n")
                               << QString("a\r\n\r\nb\r\n\r\nc\r\n\r\n");
        QTest::newRow("no final line end") << QByteArray("x\r\ny") << TTemplateEncoding::Utf8
                                           << QByteArray("x\r\ny") << QString("x\r\ny");
        QTest::newRow("empty file")
            << QByteArray() << TTemplateEncoding::Utf8 << QByteArray() << QString();
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF<p>\xE6\x8E\xA5\xE7\xB6\x9A</p>\n")
            << TTemplateEncoding::Utf8
            << QByteArray("\xEF\xBB\xBF<p>\xE6\x8E\xA5\xE7\xB6\x9A</p>\r\n")
            << QString(QChar(0xFEFF)) + QString::fromUtf8("<p>接続</p>\r\n");
        QTest::newRow("UTF-8 no-break space and tab")
            << QByteArray("a\xC2\xA0\tb") << TTemplateEncoding::Utf8 << QByteArray("a\xC2\xA0\tb")
            << QString::fromUtf8("a\u00A0\tb");
        QTest::newRow("UTF-8 line separator")
            << QByteArray("a\xE2\x80\xA8z") << TTemplateEncoding::Utf8
            << QByteArray("a\xE2\x80\xA8z") << QString("a\r\nz"); // the editor breaks there
        QTest::newRow("UTF-8 paragraph separator")
            << QByteArray("a\xE2\x80\xA9z") << TTemplateEncoding::Utf8
            << QByteArray("a\xE2\x80\xA9z") << QString("a\r\nz"); // the editor breaks there
        QTest::newRow("Shift-JIS")
            << QByteArray("<p>\x90\xDA\x91\xB1\x8A\x4A\x8E\x6E</p>\n\x83\x5C\x83\x74\x83\x67\r")
            << TTemplateEncoding::ShiftJis
            << QByteArray("<p>\x90\xDA\x91\xB1\x8A\x4A\x8E\x6E</p>\r\n\x83\x5C\x83\x74\x83\x67\r\n")
            << QString::fromUtf8("<p>接続開始</p>\r\nソフト\r\n");
        QTest::newRow("Shift-JIS half-width katakana and NEC codes")
            << QByteArray("\xB1\xB2\x87\x40\xED\x40\x81\xCA\xEE\xF9") << TTemplateEncoding::ShiftJis
            << QByteArray("\xB1\xB2\x87\x40\xED\x40\x81\xCA\xEE\xF9")
            << QString::fromUtf8("ｱｲ①纊￢￢");
        QTest::newRow("Windows-1252")
            << QByteArray("caf\xE9 \x93q\x94\n") << TTemplateEncoding::Windows1252
            << QByteArray("caf\xE9 \x93q\x94\r\n") << QString::fromUtf8("café “q”\r\n");
        // A text is UTF-8 only when all of it decodes: one that ends inside a sequence
        // loses no byte.
        QTest::newRow("Windows-1252 ending in a UTF-8 lead byte")
            << QByteArray("caf\xE9") << TTemplateEncoding::Windows1252 << QByteArray("caf\xE9")
            << QString::fromUtf8("café");
        QTest::newRow("one byte that opens a UTF-8 sequence")
            << QByteArray("\xF3") << TTemplateEncoding::Windows1252 << QByteArray("\xF3")
            << QString::fromUtf8("ó");
        QTest::newRow("Latin-1 as the last resort")
            << QByteArray("\xE9 \x81 \xFF\n") << TTemplateEncoding::Latin1
            << QByteArray("\xE9 \x81 \xFF\r\n") << QString::fromUtf8("é \u0081 ÿ\r\n");
        QTest::newRow("zero byte") << QByteArray("ab\0cd\nef", 8) << TTemplateEncoding::Utf8
                                   << QByteArray("ab\0cd\r\nef", 9) << QString("ab");
    }

    void roundTrip() {
        QFETCH(QByteArray, file);
        QFETCH(TTemplateEncoding, encoding);
        QFETCH(QByteArray, saved);
        QFETCH(QString, shown);

        QPlainTextEdit editor;
        const TTemplateDocument document = LoadIntoEditor(WriteTemplate(file), editor);
        QCOMPARE(document.Encoding, encoding);
        QCOMPARE(EditorText(editor), shown);
        const std::shared_ptr<const std::string> bytes = document.BytesToSave(EditorText(editor));
        QVERIFY(bytes);
        QCOMPARE(Bytes(*bytes), saved);
    }

    // The generator sees what the editor shows: nothing from a zero byte on.
    void expansionStopsAtZeroByte() {
        QPlainTextEdit editor;
        const TTemplateDocument document =
            LoadIntoEditor(WriteTemplate(QByteArray("ab\0cd", 5)), editor);
        QCOMPARE(Bytes(*document.BytesToExpand(EditorText(editor))), QByteArray("ab"));
    }

    void editedTextKeepsEncoding_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<QByteArray>("saved"); // empty: the save is refused
        QTest::newRow("Shift-JIS text")
            << QByteArray("\x90\xDA\x91\xB1\n") << QString::fromUtf8("終了")
            << QByteArray("\x90\xDA\x91\xB1\r\n\x8F\x49\x97\xB9");
        QTest::newRow("Shift-JIS refuses an emoji")
            << QByteArray("\x90\xDA\x91\xB1\n") << QString::fromUtf8("😀") << QByteArray();
        QTest::newRow("Shift-JIS refuses an accented letter")
            << QByteArray("\x90\xDA\x91\xB1\n") << QString::fromUtf8("é") << QByteArray();
        QTest::newRow("Latin-1 refuses Japanese")
            << QByteArray("\xE9 \x81 \n") << QString::fromUtf8("あ") << QByteArray();
        QTest::newRow("Latin-1 takes its own letters")
            << QByteArray("\xE9 \x81 \n") << QString::fromUtf8("ü")
            << QByteArray("\xE9 \x81 \r\n\xFC");
        QTest::newRow("Windows-1252 takes the euro sign")
            << QByteArray("\x93q\x94\n") << QString::fromUtf8("€")
            << QByteArray("\x93q\x94\r\n\x80");
        QTest::newRow("UTF-8 takes anything")
            << QByteArray("a\n") << QString::fromUtf8("😀") << QByteArray("a\r\n\xF0\x9F\x98\x80");
    }

    void editedTextKeepsEncoding() {
        QFETCH(QByteArray, file);
        QFETCH(QString, appended);
        QFETCH(QByteArray, saved);

        QPlainTextEdit editor;
        const TTemplateDocument document = LoadIntoEditor(WriteTemplate(file), editor);
        QTextCursor cursor(editor.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(appended);
        const std::shared_ptr<const std::string> bytes = document.BytesToSave(EditorText(editor));
        if (saved.isEmpty()) {
            QVERIFY(!bytes);
            QVERIFY(!FirstUnrepresentable(EditorText(editor), document.Encoding).isEmpty());
        } else {
            QVERIFY(bytes);
            QCOMPARE(Bytes(*bytes), saved);
        }
    }

    void refusalNamesFileAndCharacter() {
        try {
            ThrowUnrepresentable("/d/open.html", QString::fromUtf8("ab😀c"),
                                 TTemplateEncoding::ShiftJis);
            QFAIL("no exception");
        } catch (const Exception& error) {
            QCOMPARE(QString::fromStdString(error.Message),
                     QString::fromUtf8("ﾌｧｲﾙ /d/open.html を作成できません (文字 \"😀\" は "
                                       "Shift-JIS で表せません)"));
        }
    }

    void missingFileGivesOpenError() {
        const std::string path = dir_.filePath("missing.html").toStdString();
        try {
            LoadTemplateFile(path);
            QFAIL("no exception");
        } catch (const EFOpenError& error) {
            QCOMPARE(error.Message, "ﾌｧｲﾙ " + path + " は開けません (No such file or directory)");
        }
    }

    // A document loaded for a run without an editor: its text, decoded only when asked for,
    // is the file's as the editor would show it; without an editor's text the save and the
    // expansion take the loaded bytes themselves (shared, not copied), the expansion up to
    // a zero byte.
    void documentWithoutAnEditorSharesItsBytes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expanded");
        QTest::newRow("UTF-8") << QByteArray("<p>%I</p>\n") << QByteArray("<p>%I</p>\r\n");
        QTest::newRow("Shift-JIS")
            << QByteArray("\x90\xDA\x91\xB1 %I\r\n") << QByteArray("\x90\xDA\x91\xB1 %I\r\n");
        QTest::newRow("a zero byte") << QByteArray("ab\0cd\r\n", 7) << QByteArray("ab");
    }
    void documentWithoutAnEditorSharesItsBytes() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expanded);
        const std::string path = WriteTemplate(file);
        const TTemplateDocument document = LoadTemplateDocument(path);
        const TLoadedTemplate loaded = LoadTemplateFile(path);
        QCOMPARE(document.Origin, TTemplateOrigin::File);
        QCOMPARE(document.Encoding, loaded.Encoding);
        QCOMPARE(Bytes(*document.Bytes), Bytes(loaded.Bytes));
        QVERIFY(document.MaySave(std::nullopt));
        QCOMPARE(document.BytesToSave(std::nullopt), document.Bytes);
        QCOMPARE(Bytes(*document.BytesToExpand(std::nullopt)), expanded);
        if (!file.contains('\0'))
            QCOMPARE(document.BytesToExpand(std::nullopt), document.Bytes);
        QCOMPARE(document.Text(), loaded.Text);
        // The editor's text, once given back unchanged, still saves the loaded bytes.
        QCOMPARE(document.BytesToSave(loaded.Text), document.Bytes);
    }

    // The block-at-a-time scans find the byte they look for at every position, in the first
    // block, a later one and the tail after the last whole block, and near every other byte.
    void blockScansFindTheFirstByteWherever() {
        for (const char sought : {'\r', '\n', '\x80', '\xFF'}) {
            for (size_t size = 0; size <= 40; ++size) {
                for (size_t at = 0; at <= size; ++at) {
                    std::string bytes(size, 'a');
                    if (at < size)
                        bytes[at] = sought;
                    for (size_t from = 0; from <= at; ++from) {
                        const bool isBreak = sought == '\r' || sought == '\n';
                        const size_t found =
                            isBreak ? NextBreakByte(bytes, from) : NextNonAsciiByte(bytes, from);
                        if (found != at)
                            QFAIL(qPrintable(QString("byte %1 at %2 of %3 from %4: found at %5")
                                                 .arg(int(static_cast<unsigned char>(sought)))
                                                 .arg(at)
                                                 .arg(size)
                                                 .arg(from)
                                                 .arg(found)));
                    }
                }
            }
        }
        // A text of CR LF lines with one lone CR or LF at each place, and one without: each
        // lone break becomes CR LF, whatever word it falls in.
        for (const char lone : {'\r', '\n', '\0'}) {
            for (size_t at = 0; at < 50; ++at) {
                std::string text;
                std::string expected;
                for (size_t k = 0; k < 50; ++k) { // the last of them a break
                    const bool breakHere = k % 5 == 4;
                    text += k == at && lone != '\0' ? std::string(1, lone)
                            : breakHere             ? std::string("\r\n")
                                                    : std::string(1, 'a');
                    expected += k == at && lone != '\0' ? std::string("\r\n")
                                : breakHere             ? std::string("\r\n")
                                                        : std::string(1, 'a');
                }
                QCOMPARE(NormaliseLineBreaks(text, TTemplateEncoding::Utf8), expected);
                QCOMPARE(AsCrLfLines(text), expected);
            }
        }
        // Bytes next to the sought ones in value are not taken for them.
        QCOMPARE(NextBreakByte(std::string_view("\x0C\x0B\x0E\x09\x8D\x8A\x7F\x00\x2D", 9), 0),
                 size_t(9));
        QCOMPARE(NextNonAsciiByte("\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", 0), size_t(9));
    }

    // A template that does not exist yet is no error: the tab shows the built-in template,
    // which its first save writes.
    void missingFileGivesTheBuiltinDocument() {
        const TTemplateDocument document =
            LoadTemplateDocument(dir_.filePath("missing.html").toStdString());
        QCOMPARE(document.Origin, TTemplateOrigin::Builtin);
        QCOMPARE(Bytes(*document.Bytes), Bytes(*BuiltinTemplateDocument().Bytes));
        QVERIFY(document.Text().contains(QStringLiteral("telnet://%I/")));
        QVERIFY(document.MaySave(document.Text()));
    }

    // Each tab has its own built-in template: the close page's tells since when the host
    // cannot be reached.
    void missingCloseFileGivesTheBuiltinClosePage() {
        const TTemplateDocument document =
            LoadTemplateDocument(dir_.filePath("missing.html").toStdString(), 1);
        QCOMPARE(document.Origin, TTemplateOrigin::Builtin);
        QCOMPARE(Bytes(*document.Bytes), Bytes(std::string(BuiltinCloseTemplate())));
        QVERIFY(document.Text().contains(QStringLiteral("ホストは %D %T から接続できません")));
        QVERIFY(!document.Text().contains(QStringLiteral("%I")));
    }

    // The first start writes the templates that are missing, and only those: a file of the
    // user's, or a link in its place (even a dangling one), stays as it is.
    void missingTemplatesAreWrittenWithTheirBuiltinText_data() {
        QTest::addColumn<QString>("present"); // what open.html is before: "", "file", "link"
        QTest::newRow("neither exists") << "";
        QTest::newRow("open.html is the user's") << "file";
        QTest::newRow("open.html is a dangling link") << "link";
    }
    void missingTemplatesAreWrittenWithTheirBuiltinText() {
        QFETCH(QString, present);
        QTemporaryDir folder;
        const std::string directory = folder.path().toStdString() + "/";
        if (present == "file") {
            QFile file(folder.filePath("open.html"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        } else if (present == "link") {
            QVERIFY(::symlink("nowhere.html", folder.filePath("open.html").toLocal8Bit()) == 0);
        }
        WriteMissingTemplates(directory);
        QCOMPARE(ReadWholeFile(directory + "close.html"), std::string(BuiltinCloseTemplate()));
        if (present.isEmpty())
            QCOMPARE(ReadWholeFile(directory + "open.html"), std::string(BuiltinTemplate()));
        else if (present == "file")
            QCOMPARE(ReadWholeFile(directory + "open.html"), std::string("mine"));
        else
            QVERIFY(QFileInfo(folder.filePath("open.html")).isSymLink());
    }

    // A file that exists but could not be loaded is never written over with what the editor
    // holds instead, only with a text that the user typed since.
    void unloadableFileIsSavedOnlyWithANewText() {
        TTemplateDocument document = BuiltinTemplateDocument();
        document.Origin = TTemplateOrigin::Unloadable;
        QVERIFY(!document.MaySave(document.Text()));
        QVERIFY(document.MaySave(document.Text() + QStringLiteral("typed")));
    }

    // The size is looked at before the file is read: a sparse 1 GiB template costs neither
    // the gigabyte of memory nor the time to read it.
    void oversizedFileGivesMemoLimitErrorWithoutReadingIt() {
        const std::string path = WriteTemplate("x");
        QVERIFY(::truncate(path.c_str(), 1024L * 1024 * 1024) == 0);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        try {
            LoadTemplateFile(path);
            QFAIL("no exception");
        } catch (const EMemoLimitError& error) {
            QVERIFY2(error.Message.find(path) != std::string::npos, error.Message.c_str());
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
                 qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss) + " KiB more"));
    }

    void oversizedFileGivesMemoLimitError() {
        const std::string path = WriteTemplate(QByteArray(MaxTemplateBytes + 1, 'x'));
        QVERIFY_THROWS_EXCEPTION(EMemoLimitError, LoadTemplateFile(path));
    }

    // Lone LFs double the size of a file; the limit applies to what the editor would hold.
    void limitAppliesAfterNormalisation() {
        const std::string path = WriteTemplate(QByteArray(MaxTemplateBytes / 2 + 1, '\n'));
        QVERIFY_THROWS_EXCEPTION(EMemoLimitError, LoadTemplateFile(path));
    }
};

ORVANE_TEST(TemplateDocumentTest)
#include "template_document_test.moc"
