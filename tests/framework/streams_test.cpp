/*
 * Tests TMemoryStream, TStringList and the file helpers. For the stream, the tests cover reads and
 * writes at the current position, reservation, growth, gaps filled with zeros, resizing, moves,
 * borrowed content that is copied on the first change, and loading from files. For the list, they
 * cover splitting at CR, LF and CR LF, text built with CR LF, and text shared without a copy.
 * ReadWholeFile and WriteFileAtomically are checked for byte round trips, error messages, leftover
 * temporaries, permissions and symbolic links. One test measures peak memory through
 * /proc/self/status to show that a file is loaded only once.
 */
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/memory_stream.h"
#include "framework/string_list.h"
#include "support/test_registry.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

// A field of /proc/self/status in kB (VmRSS: resident now, VmHWM: the peak).
long StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The first line that starts with the field and a colon is parsed: stol skips the spaces and
    // stops at the unit, so "VmRSS:   1234 kB" gives 1234. A missing field gives -1.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace

class StreamsTest : public QObject {
    Q_OBJECT
private slots:
    void memoryStreamReadsAndWritesAtItsPosition() {
        TMemoryStream stream;
        stream.Write("abcdef", 6);
        QCOMPARE(stream.Size(), 6);
        QCOMPARE(stream.Position(), 6);
        stream.SetPosition(2);
        char buffer[10] = {};
        QCOMPARE(stream.Read(buffer, 3), size_t(3));
        QCOMPARE(QByteArray(buffer, 3), QByteArray("cde"));
        // After "cde" the position is 5, so only the f remains, and a read at the end returns 0
        // rather than failing.
        QCOMPARE(stream.Read(buffer, 10), size_t(1));
        QCOMPARE(stream.Read(buffer, 10), size_t(0));
        stream.SetPosition(4);
        // A write at 4 overwrites e and f and then extends the stream, so its size goes from 6 to
        // 7.
        stream.Write("XYZ", 3);
        QCOMPARE(QByteArray::fromStdString(stream.ToString()), QByteArray("abcdXYZ"));
        stream.Clear();
        QCOMPARE(stream.Size(), 0);
        QCOMPARE(stream.Position(), 0);
    }

    void reservedStreamKeepsItsContentAndPosition() {
        TMemoryStream stream;
        stream.Write("head", 4);
        // Reserving changes neither size nor position, and the 5 MiB write that follows fits in
        // the 8 MiB reserved.
        stream.Reserve(8 * 1024 * 1024);
        QCOMPARE(stream.Size(), 4);
        QCOMPARE(stream.Position(), 4);
        const std::string block(5 * 1024 * 1024, 'x');
        stream.Write(block.data(), block.size());
        stream.Reserve(16); // smaller than what it holds: nothing changes
        QCOMPARE(stream.Size(), int64_t(4 + block.size()));
        stream.SetPosition(0);
        char head[4];
        QCOMPARE(stream.Read(head, 4), size_t(4));
        QCOMPARE(QByteArray(head, 4), QByteArray("head"));
        QCOMPARE(stream.ToString().substr(4), block);
    }

    // Growth by appends across the allocator's large-block threshold keeps every byte; a
    // write past the end and a larger size fill the gap with zeros; a move leaves the
    // source empty.
    void memoryStreamGrowsShrinksAndMoves() {
        TMemoryStream stream;
        std::string expected;
        for (int i = 0; i < 300; ++i) { // 300 x 16 KiB: from a small block to a mapped one
            const std::string block(16 * 1024, static_cast<char>('a' + i % 26));
            stream.Write(block.data(), block.size());
            expected += block;
        }
        QVERIFY(stream.ToString() == expected);
        // With the position 3 bytes past the end, the write of one byte adds three zero bytes
        // before the z.
        stream.SetPosition(stream.Size() + 3);
        stream.Write("z", 1);
        QVERIFY(stream.ToString() == expected + std::string(3, '\0') + "z");
        // Truncating to 2 also pulls the position, which lay past the end, back to 2.
        stream.SetSize(2);
        QCOMPARE(stream.ToString(), std::string("aa"));
        QCOMPARE(stream.Position(), 2);
        // Growing from 2 to 4 adds zeros and does not touch the kept bytes.
        stream.SetSize(4);
        QCOMPARE(stream.ToString(), std::string("aa\0\0", 4));
        TMemoryStream moved(std::move(stream));
        QCOMPARE(moved.ToString(), std::string("aa\0\0", 4));
        QCOMPARE(stream.Size(), 0); // NOLINT(bugprone-use-after-move): stated empty
        QCOMPARE(stream.ToString(), std::string());
        stream = std::move(moved);
        QCOMPARE(stream.Size(), 4);
    }

    // A borrowed content is read where it is; the first change (a write, a new size, a
    // reservation) gives the stream a copy of its own, and the lender's bytes stay as they
    // are.
    void borrowedContentIsCopiedOnlyWhenChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("write at the end") << "write" << QByteArray("pageXY");
        QTest::newRow("a new size") << "size" << QByteArray("pa");
        QTest::newRow("a reservation") << "reserve" << QByteArray("page");
        QTest::newRow("clear") << "clear" << QByteArray();
        QTest::newRow("a load from a file") << "load" << QByteArray("file");
    }
    void borrowedContentIsCopiedOnlyWhenChanged() {
        QFETCH(QString, change);
        QFETCH(QByteArray, expected);
        std::string lender = "page";
        TMemoryStream stream;
        stream.Write("old content", 11);
        // Borrow drops the 11 bytes written before, shows the lender's 4 bytes and resets the
        // position to 0. The pointer check shows that no copy was made.
        stream.Borrow(lender);
        QCOMPARE(stream.Size(), 4);
        QCOMPARE(stream.Position(), 0);
        QCOMPARE(static_cast<const void*>(stream.Memory()),
                 static_cast<const void*>(lender.data()));
        char read[8] = {};
        QCOMPARE(stream.Read(read, sizeof read), size_t(4));
        QCOMPARE(QByteArray(read, 4), QByteArray("page"));
        QTemporaryDir dir;
        const std::string path = dir.filePath("f.bin").toStdString();
        WriteFileAtomically(path, "file");
        // Each row applies one change, and every change must leave the lender untouched.
        if (change == "write")
            stream.Write("XY", 2);
        else if (change == "size")
            stream.SetSize(2);
        else if (change == "reserve")
            stream.Reserve(1024);
        else if (change == "clear")
            stream.Clear();
        else
            stream.LoadFromFile(path);
        QCOMPARE(QByteArray::fromStdString(stream.ToString()), expected);
        // An empty stream after Clear has no bytes to compare, so the pointer check applies only
        // when content remains.
        if (stream.Size() > 0)
            QVERIFY(static_cast<const void*>(stream.Memory()) !=
                    static_cast<const void*>(lender.data()));
        QCOMPARE(lender, std::string("page"));
        lender = "gone"; // the stream no longer reads it
        QCOMPARE(QByteArray::fromStdString(stream.ToString()), expected);
    }

    // A shared text of CR LF lines gives the same lines, count and text as SetText, without
    // being split until a line is asked for.
    void stringListSharesCrLfText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("one line") << QByteArray("a\r\n");
        QTest::newRow("empty lines") << QByteArray("\r\n\r\nb\r\n");
        // The length 17 is given because the third byte is zero, and without a length the text
        // would end there.
        QTest::newRow("bytes of every kind") << QByteArray("\x82\xa0\x00x\r\n<p>%I</p>\r\n", 17);
    }
    void stringListSharesCrLfText() {
        QFETCH(QByteArray, text);
        const auto shared = std::make_shared<const std::string>(text.toStdString());
        TStringList split;
        split.SetText(*shared);
        TStringList list;
        list.Add("before");
        // ShareText replaces "before", so the count must equal that of a list filled by SetText.
        // Count is asked once before Lines splits the text and once after.
        list.ShareText(shared);
        QCOMPARE(list.Count(), split.Count());
        QCOMPARE(list.Text(), *shared);
        QCOMPARE(list.Lines(), split.Lines());
        QCOMPARE(list.Count(), split.Count());
        list.Add("after");
        // A line added after sharing is appended to the shared text with its own CR LF.
        QCOMPARE(list.Text(), *shared + "after\r\n");
        // Clear after sharing again drops the shared text as well.
        list.ShareText(shared);
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QCOMPARE(list.Text(), std::string());
    }

    void stringListSplitsAtEveryKindOfBreak_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray("") << QStringList{};
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lf") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("cr") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        // A last line without a break still counts as a line.
        QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        // LF then CR is two breaks, unlike CR LF, so an empty line sits between a and b.
        QTest::newRow("lf cr is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // A break at the end closes a line and does not start a new one, so two breaks give two
        // lines.
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringList{"", ""};
    }
    void stringListSplitsAtEveryKindOfBreak() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        TStringList list;
        list.SetText(text.toStdString());
        QStringList got;
        for (const auto& line : list.Lines())
            got << QString::fromStdString(line);
        QCOMPARE(got, lines);
    }

    void stringListTextEndsEveryLineWithCrLf() {
        TStringList list;
        // An empty list gives no text, and every line, even an empty one, ends with CR LF.
        QCOMPARE(QByteArray::fromStdString(list.Text()), QByteArray());
        list.Add("a");
        list.Add("");
        QCOMPARE(QByteArray::fromStdString(list.Text()), QByteArray("a\r\n\r\n"));
    }

    void fileRoundTripKeepsBytes() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("f.bin").toStdString();
        // The length 6 is given because the first byte is zero.
        const std::string bytes("\x00\x82\xa0\r\n\xff", 6);
        WriteFileAtomically(path, bytes);
        QCOMPARE(ReadWholeFile(path), bytes);
        TMemoryStream stream;
        stream.LoadFromFile(path);
        QCOMPARE(stream.ToString(), bytes);
        QCOMPARE(stream.Position(), 0);
    }

    void loadReadsEveryByteWhateverTheSize_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one page") << 4096;
        // 1048583 bytes, which is not a whole number of 4096-byte pages.
        QTest::newRow("odd megabyte") << (1 << 20) + 7;
    }
    void loadReadsEveryByteWhateverTheSize() {
        QFETCH(int, size);
        QTemporaryDir dir;
        const std::string path = dir.filePath("f.bin").toStdString();
        std::string bytes(static_cast<size_t>(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4099);
        WriteFileAtomically(path, bytes);
        QCOMPARE(ReadWholeFile(path), bytes);
        TMemoryStream stream;
        // The old content must be replaced, and the position must be reset to 0, whatever the
        // file's size.
        stream.Write("old content", 11);
        stream.LoadFromFile(path);
        QCOMPARE(stream.Size(), int64_t(size));
        QCOMPARE(stream.ToString(), bytes);
        QCOMPARE(stream.Position(), 0);
    }

    void loadReadsFilesWhoseSizeSaysNothing() {
        // /proc reports size 0 for files that have content.
        const std::string status = ReadWholeFile("/proc/self/status");
        QVERIFY(status.find("VmHWM:") != std::string::npos);
        TMemoryStream stream;
        // The load must read until the end of the file, not stop at the size that stat gives.
        stream.LoadFromFile("/proc/self/status");
        QVERIFY(stream.ToString().find("VmHWM:") != std::string::npos);
    }

    void failedLoadKeepsTheContent() {
        QTemporaryDir dir;
        TMemoryStream stream;
        stream.Write("kept", 4);
        // A missing file throws EFOpenError, and the earlier bytes stay in the stream.
        QVERIFY_THROWS_EXCEPTION(EFOpenError,
                                 stream.LoadFromFile(dir.filePath("missing").toStdString()));
        QCOMPARE(stream.ToString(), std::string("kept"));
    }

    // A big upload is loaded once: no second copy of the file exists on the way into the
    // stream, so the peak resident size grows by about the file's size, not twice that.
    void loadHoldsOneCopyOfTheFile() {
        // 48 MiB, which is 50331648 bytes, written as 48 blocks of 1 MiB.
        constexpr size_t Size = 48u << 20;
        QTemporaryDir dir;
        const std::string path = dir.filePath("big.bin").toStdString();
        {
            const std::string block(1 << 20, 'b');
            QFile file(QString::fromStdString(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (size_t i = 0; i < Size / block.size(); ++i)
                QCOMPARE(file.write(block.data(), qint64(block.size())), qint64(block.size()));
        }
        QFile clearRefs("/proc/self/clear_refs");
        QVERIFY(clearRefs.open(QIODevice::WriteOnly));
        QCOMPARE(clearRefs.write("5"), qint64(1)); // resets the peak to the current size
        clearRefs.close();
        // The resident size is taken after the peak is reset, so the peak read later counts only
        // the load.
        const long before = StatusKilobytes("VmRSS");
        TMemoryStream stream;
        stream.LoadFromFile(path);
        QCOMPARE(stream.Size(), int64_t(Size));
        // Size/1024 is 49152 kB, so the bound is 73728 kB, one and a half times the file's size.
        const long growth = StatusKilobytes("VmHWM") - before;
        // The sanitizer's shadow adds an eighth; a second copy would add a whole one.
        QVERIFY2(growth < long(Size / 1024 * 3 / 2),
                 qPrintable(QString("peak grew by %1 kB").arg(growth)));
    }

    // A message holds the full path and the system's error text in parentheses: EFOpenError when
    // reading and EFCreateError when writing into folders that don't exist.
    void failuresNameTheFullPath() {
        QTemporaryDir dir;
        const std::string missing = dir.filePath("missing.html").toStdString();
        try {
            ReadWholeFile(missing);
            QFAIL("no exception");
        } catch (const EFOpenError& e) {
            QCOMPARE(QString::fromStdString(e.Message),
                     QString("ﾌｧｲﾙ %1 は開けません (No such file or directory)")
                         .arg(QString::fromStdString(missing)));
        }
        const std::string inMissingFolder = dir.filePath("no/such/folder.html").toStdString();
        try {
            WriteFileAtomically(inMissingFolder, "x");
            QFAIL("no exception");
        } catch (const EFCreateError& e) {
            QCOMPARE(QString::fromStdString(e.Message),
                     QString("ﾌｧｲﾙ %1 を作成できません (No such file or directory)")
                         .arg(QString::fromStdString(inMissingFolder)));
        }
    }

    void failedWriteLeavesTheOldFileAndNoTemporary() {
        QTemporaryDir dir;
        // A directory in the target's place cannot be replaced by a file.
        const QString target = dir.filePath("open.html");
        // A directory placed at the target makes the replacement fail. TryWriteFileAtomically
        // reports this by returning false, and the empty file list shows that no temporary file
        // was left behind.
        QVERIFY(QDir().mkdir(target));
        QVERIFY(!TryWriteFileAtomically(target.toStdString(), "new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    }

    void writeKeepsPermissionsAndFollowsLinks() {
        QTemporaryDir dir;
        const std::string real = dir.filePath("real.ini").toStdString();
        const std::string link = dir.filePath("link.ini").toStdString();
        WriteFileAtomically(real, "old");
        QVERIFY(::chmod(real.c_str(), 0600) == 0);
        QVERIFY(::symlink(real.c_str(), link.c_str()) == 0);
        // Writing through the link must change the file it points to.
        WriteFileAtomically(link, "new");
        QCOMPARE(ReadWholeFile(real), std::string("new"));
        struct stat info {};
        // lstat checks the path itself, so the link must still be a link and not a new regular
        // file.
        QVERIFY(::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
        QVERIFY(::stat(real.c_str(), &info) == 0);
        // The mask 07777 keeps every permission bit, so the 0600 set earlier must survive the
        // write.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
};

ORVANE_TEST(StreamsTest)
#include "streams_test.moc"
