// Whole-file reads and writes where a template, the settings or the page live: bounded
// reads that never block, reasons in every failure, and a run as root in a user's folder
// that neither gains root's rights through the folder's links nor takes its files over.
#include "framework/exception.h"
#include "framework/file_io.h"
#include "support/test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

std::string Path(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name)).toStdString();
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// A pid that no process has: a child that has ended and been reaped.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void MakeOld(const std::string& path) {
    const struct utimbuf old { ::time(nullptr) - 7200, ::time(nullptr) - 7200 };
    ::utime(path.c_str(), &old);
}

// A folder of an unprivileged user (nobody) for a run as root, beside a root-only file
// elsewhere that a planted link points at.
class TForeignFolder {
public:
    TForeignFolder() {
        ::chown(folder_.path().toLocal8Bit().constData(), NobodyUid, NobodyGid);
        ::chmod(folder_.path().toLocal8Bit().constData(), 0755);
        WriteFileAtomically(RootFile(), "root only");
        ::chmod(RootFile().c_str(), 0600);
    }
    std::string In(const char* name) const { return Path(folder_, name); }
    std::string RootFile() const { return Path(rootOnly_, "secret"); }
    void PlantLink(const char* name, const std::string& target) const {
        QVERIFY(::symlink(target.c_str(), In(name).c_str()) == 0);
        QVERIFY(::lchown(In(name).c_str(), NobodyUid, NobodyGid) == 0);
    }
    // A file of the folder's owner.
    void PlantOwnFile(const char* name, const std::string& bytes, mode_t mode) const {
        WriteFileAtomically(In(name), bytes);
        QVERIFY(::chown(In(name).c_str(), NobodyUid, NobodyGid) == 0);
        QVERIFY(::chmod(In(name).c_str(), mode) == 0);
    }

private:
    QTemporaryDir folder_;
    QTemporaryDir rootOnly_;
};

} // namespace

class FileIoTest : public QObject {
    Q_OBJECT
private slots:
    // A kept folder is used in place of its path, and a folder kept again in its place closes
    // the descriptor it replaces, descriptor 0 (standard input closed at the start) included.
    void aFolderKeptAgainClosesTheOneItReplaces() {
        QTemporaryDir first;
        QTemporaryDir second;
        const std::string path = first.path().toStdString() + "/kept";
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        const int input = ::dup(STDIN_FILENO);
        QVERIFY(input >= 0);
        QVERIFY(::close(STDIN_FILENO) == 0);
        const int zero = OpenFolderForFiles(path);
        const int other = zero == 0 ? OpenFolderForFiles(second.path().toStdString()) : -1;
        if (zero == 0 && other >= 0) {
            KeepFolderOpen(path, zero);
            WriteFileAtomically(path + "/a", "through descriptor 0");
            KeepFolderOpen(path, other); // now names the second folder
        }
        const bool zeroClosed = ::fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF;
        ::dup2(input, STDIN_FILENO);
        ::close(input);
        QCOMPARE(zero, 0);
        QVERIFY(other >= 0);
        QVERIFY2(zeroClosed, "the replaced descriptor 0 stayed open");
        QVERIFY(QFile::exists(QString::fromStdString(path + "/a")));
        WriteFileAtomically(path + "/b", "through the second folder's descriptor");
        QVERIFY(QFile::exists(second.filePath("b")));
        QVERIFY(!QFile::exists(QString::fromStdString(path + "/b")));
    }

    // What no template, settings file or page can be is refused at once, with the reason;
    // a FIFO must not block the read (nobody writes into it).
    void readsRefuseWhatIsNoRegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "a folder";
        QTest::newRow("dangling link")
            << "dangling"
            << "open.html is a symbolic link to nothing that exists; nothing was read";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
    }
    void readsRefuseWhatIsNoRegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const std::string path = Path(dir, "open.html");
        if (kind == "fifo")
            QVERIFY(::mkfifo(path.c_str(), 0600) == 0);
        else if (kind == "folder")
            QVERIFY(::mkdir(path.c_str(), 0700) == 0);
        else if (kind == "dangling")
            QVERIFY(::symlink(Path(dir, "nowhere").c_str(), path.c_str()) == 0);
        try {
            ReadWholeFile(path);
            QFAIL("no exception");
        } catch (const EFOpenError& e) {
            QCOMPARE(
                QString::fromStdString(e.Message),
                QString("ﾌｧｲﾙ %1 は開けません (%2)").arg(QString::fromStdString(path), reason));
        }
    }

    void boundedReadStopsAboveTheLimit() {
        QTemporaryDir dir;
        const std::string path = Path(dir, "big");
        WriteFileAtomically(path, std::string(100, 'x'));
        QCOMPARE(ReadWholeFileUpTo(path, 100), std::optional<std::string>(std::string(100, 'x')));
        QCOMPARE(ReadWholeFileUpTo(path, 99), std::nullopt);
    }

    // What lets a save skip a file that is already as it should be: only the exact bytes.
    // The stamp of a read is the file's stamp until the file changes: written in place (the
    // same size), replaced, or gone.
    void stampTellsAChangedFile() {
        QTemporaryDir dir;
        const std::string path = Path(dir, "open.html");
        WriteFileAtomically(path, "OPEN\r\n");
        TFileStamp read;
        QCOMPARE(ReadWholeFileUpTo(path, 100, &read), std::optional<std::string>("OPEN\r\n"));
        QCOMPARE(read.Size, 6);
        QVERIFY(FileStampOf(path) == read);
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("EDIT\r\n"), qint64(6));
        file.close();
        // The times of a write move on a clock tick (a few ms): one that came in the same
        // tick as the read is told by the times an editor leaves later, as set here.
        const timespec times[2] = {{1, 0}, {1, 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
        const std::optional<TFileStamp> inPlace = FileStampOf(path);
        QVERIFY(inPlace && *inPlace != read);
        WriteFileAtomically(path, "EDIT\r\n");
        const std::optional<TFileStamp> replaced = FileStampOf(path);
        QVERIFY(replaced && *replaced != *inPlace && replaced->Inode != read.Inode);
        QVERIFY(::unlink(path.c_str()) == 0);
        QVERIFY(!FileStampOf(path));
    }

    void fileHoldsExactlyTheBytes_data() {
        QTest::addColumn<QByteArray>("onDisk"); // nothing at the path when null
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("holds");
        QTest::newRow("same") << QByteArray("<p>%I</p>\r\n") << QByteArray("<p>%I</p>\r\n") << true;
        QTest::newRow("both empty") << QByteArray("") << QByteArray("") << true;
        QTest::newRow("line breaks differ")
            << QByteArray("<p>%I</p>\n") << QByteArray("<p>%I</p>\r\n") << false;
        QTest::newRow("file longer") << QByteArray("abcd") << QByteArray("abc") << false;
        QTest::newRow("file shorter") << QByteArray("ab") << QByteArray("abc") << false;
        QTest::newRow("no file") << QByteArray() << QByteArray("") << false;
        // Larger than the blocks that the comparison reads.
        const QByteArray large = QByteArray("<p>line</p>\r\n").repeated(20000);
        QByteArray changedLate = large;
        changedLate[changedLate.size() - 3] = 'X';
        QTest::newRow("large, same") << large << large << true;
        QTest::newRow("large, a byte differs in a later block") << changedLate << large << false;
        QTest::newRow("large, file a byte shorter") << large.chopped(1) << large << false;
    }
    void fileHoldsExactlyTheBytes() {
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, holds);
        QTemporaryDir dir;
        const std::string path = Path(dir, "open.html");
        if (!onDisk.isNull())
            WriteFileAtomically(path, onDisk.toStdString());
        QCOMPARE(FileHoldsBytes(path, bytes.toStdString()), holds);
        // A folder in its place is no file that holds them.
        QVERIFY(!FileHoldsBytes(dir.path().toStdString(), ""));
    }

    void writeFailureNamesTheReason() {
        QTemporaryDir dir;
        const std::string path = Path(dir, "no/such/folder.html");
        try {
            WriteFileAtomically(path, "x");
            QFAIL("no exception");
        } catch (const EFCreateError& e) {
            QCOMPARE(QString::fromStdString(e.Message),
                     QString("ﾌｧｲﾙ %1 を作成できません (No such file or directory)")
                         .arg(QString::fromStdString(path)));
        }
    }

    // A start removes what killed writes left behind, and nothing a running write (or the
    // user) still needs.
    void staleTemporaryFilesAreRemoved() {
        QTemporaryDir dir;
        const std::string ended = "Orvane.INI.tmp-" + std::to_string(EndedProcessId()) + "-a1B2c3";
        const std::string running = "ip.html.tmp-" + std::to_string(::getpid()) + "-a1B2c3";
        for (const std::string& name :
             {ended, running, std::string("Orvane.INI.Xy12Ab"), std::string("open.html.Qq99Zz"),
              std::string("notes.txt.Xy12Ab"), std::string("open.html")})
            WriteFileAtomically(dir.filePath(QString::fromStdString(name)).toStdString(), "x");
        for (const char* old : {"Orvane.INI.Xy12Ab", "notes.txt.Xy12Ab"})
            MakeOld(Path(dir, old));

        RemoveStaleTemporaryFiles(dir.path().toStdString() + "/",
                                  {"Orvane.INI", "open.html", "close.html", "ip.html"});
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        left.sort();
        QStringList expected{QString::fromStdString(running), "notes.txt.Xy12Ab", "open.html",
                             "open.html.Qq99Zz"}; // the last one is too young to be sure
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A big file is written in slices: every byte lands where it belongs, on each side of a
    // slice's end.
    void writeKeepsEveryByteWhateverTheSize_data() {
        QTest::addColumn<int>("size");
        constexpr int Slice = 8 << 20;
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one slice") << Slice;
        QTest::newRow("one slice and a byte") << Slice + 1;
        QTest::newRow("three slices and some") << 3 * Slice + 4099;
    }
    void writeKeepsEveryByteWhateverTheSize() {
        QFETCH(int, size);
        std::string bytes(static_cast<size_t>(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF); // a slice's shift shows
        QTemporaryDir dir;
        const std::string path = Path(dir, "big.bin");
        WriteFileAtomically(path, bytes);
        QVERIFY(ReadWholeFile(path) == bytes);
    }

    // The write without the flushes (ip.html, the publish record) replaces a file as the
    // flushed one does: whole, keeping its permission bits, no temporary left, a failure
    // named.
    void bothReplacingWritesKeepTheFilesShape_data() {
        QTest::addColumn<bool>("flushed");
        QTest::newRow("flushed to disk") << true;
        QTest::newRow("by rename only") << false;
    }
    void bothReplacingWritesKeepTheFilesShape() {
        QFETCH(bool, flushed);
        const auto write = [flushed](const std::string& path, std::string_view bytes) {
            if (flushed)
                WriteFileAtomically(path, bytes);
            else
                ReplaceFileByRename(path, bytes);
        };
        QTemporaryDir dir;
        const std::string path = Path(dir, "ip.html");
        write(path, "old page");
        QVERIFY(QFile::setPermissions(QString::fromStdString(path),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        write(path, "new page");
        QCOMPARE(ReadWholeFile(path), std::string("new page"));
        QCOMPARE(QFile::permissions(QString::fromStdString(path)),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser |
                     QFile::WriteUser);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ip.html"});
        QVERIFY_THROWS_EXCEPTION(EFCreateError, write(Path(dir, "no/such/folder.html"), "x"));
    }

    void writesLeaveNoTemporaryFile() {
        QTemporaryDir dir;
        WriteFileAtomically(Path(dir, "a"), "1");
        WriteFileAtomically(Path(dir, "a"), "2");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a"});
    }

    // Root in a folder of nobody's: the folder's links lead only where nobody could go, and
    // every file written keeps (or gets) the folder owner's name.
    void rootGainsNothingThroughTheFolderOfAUser_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("followed");
        QTest::newRow("link to a root-only file") << "root" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("link to the owner's file") << "own" << true;
    }
    void rootGainsNothingThroughTheFolderOfAUser() {
        if (::geteuid() != 0)
            QSKIP("needs root, the run that has more rights than the folder's owner");
        QFETCH(QString, link);
        QFETCH(bool, followed);
        TForeignFolder folder;
        std::string target;
        if (link == "root") {
            target = folder.RootFile();
        } else if (link == "dangling") {
            target = folder.RootFile() + ".new";
        } else {
            folder.PlantOwnFile("real.html", "mine", 0644);
            target = folder.In("real.html");
        }
        folder.PlantLink("open.html", target);
        folder.PlantLink("ip.html", target);
        const std::string before = link == "dangling" ? std::string() : ReadWholeFile(target);

        if (followed) {
            QCOMPARE(ReadWholeFile(folder.In("open.html")), before);
            WriteFileAtomically(folder.In("ip.html"), "page");
            QCOMPARE(ReadWholeFile(target), std::string("page"));
            QCOMPARE(StatOf(target).st_uid, NobodyUid);
            return;
        }
        try {
            ReadWholeFile(folder.In("open.html"));
            QFAIL("the link was followed for reading");
        } catch (const EFOpenError& e) {
            // (a dangling link's target cannot be read by anyone)
            QVERIFY2(link == "dangling" ||
                         e.Message.find("open.html is a symbolic link to a file owned by root; "
                                        "nothing was read") != std::string::npos,
                     e.Message.c_str());
        }
        const std::optional<std::string> refused =
            WriteFileAtomicallyOrReason(folder.In("ip.html"), "page");
        QVERIFY(refused);
        QCOMPARE(*refused, std::string("ip.html is a symbolic link to ") +
                               (link == "root" ? "a file owned by root" : "nothing that exists") +
                               "; nothing was written");
        QVERIFY(S_ISLNK(StatOf(folder.In("ip.html")).st_mode));
        if (link == "root") {
            QCOMPARE(StatOf(target).st_uid, uid_t(0));
            QCOMPARE(ReadWholeFile(target), before);
        } else {
            QVERIFY(!PathExists(target));
        }
    }

    // Root writes through a link of nobody's while nobody swaps a folder on the link's path
    // between one of nobody's and a link to a root-only folder: the folder that is checked is
    // the folder that is written, so the root-only file is never replaced.
    void aFolderSwappedOnALinksPathCannotRedirectAWrite() {
        if (::geteuid() != 0)
            QSKIP("needs root, the run that has more rights than the folder's owner");
        TForeignFolder folder;
        const std::string rootFolder = folder.RootFile().substr(0, folder.RootFile().rfind('/'));
        QVERIFY(::mkdir(folder.In("sub").c_str(), 0755) == 0);
        QVERIFY(::chown(folder.In("sub").c_str(), NobodyUid, NobodyGid) == 0);
        folder.PlantOwnFile("sub/secret", "mine", 0644);
        folder.PlantLink("swap", rootFolder);
        folder.PlantLink("ip.html", "sub/secret");
        const std::string before = ReadWholeFile(folder.RootFile());

        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, folder.In("sub").c_str(), AT_FDCWD, folder.In("swap").c_str(),
                            RENAME_EXCHANGE);
        });
        QElapsedTimer timer;
        timer.start();
        int rounds = 0;
        for (; rounds < 2000 && timer.elapsed() < 5000; ++rounds) {
            (void)TryWriteFileAtomically(folder.In("ip.html"), "page " + std::to_string(rounds));
            const struct stat info = StatOf(folder.RootFile());
            if (info.st_uid != 0 || ReadWholeFile(folder.RootFile()) != before)
                break;
        }
        stop = true;
        swapper.join();
        QCOMPARE(ReadWholeFile(folder.RootFile()), before);
        QCOMPARE(StatOf(folder.RootFile()).st_uid, uid_t(0));
        QVERIFY(rounds > 0);
    }

    void rootKeepsTheOwnerOfWhatItWritesInTheFolderOfAUser() {
        if (::geteuid() != 0)
            QSKIP("needs root, the run that has more rights than the folder's owner");
        TForeignFolder folder;
        folder.PlantOwnFile("Orvane.INI", "[Def]\r\n", 0640);
        WriteFileAtomically(folder.In("Orvane.INI"), "[Def]\r\nSetIpNo=1\r\n");
        WriteFileAtomically(folder.In("ip.html"), "new page");
        for (const char* name : {"Orvane.INI", "ip.html"}) {
            const struct stat info = StatOf(folder.In(name));
            QCOMPARE(info.st_uid, NobodyUid);
            QCOMPARE(info.st_gid, NobodyGid);
        }
        QCOMPARE(StatOf(folder.In("Orvane.INI")).st_mode & 07777, mode_t(0640));
    }
};

ORVANE_TEST(FileIoTest)
#include "file_io_test.moc"
