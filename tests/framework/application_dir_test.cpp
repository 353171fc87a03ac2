// The application folder's rule, run as an ordinary user (run-unprivileged.sh), so that a
// folder the user cannot write really is one.
#include "framework/application_dir.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

class ApplicationDirTest : public QObject {
    Q_OBJECT
private slots:
    void programDirectoryHonoursTheOverride() {
        qputenv("ORVANE_DIR", "/srv/orvane");
        QCOMPARE(QString::fromStdString(ProgramDirectory()), QString("/srv/orvane/"));
        qputenv("ORVANE_DIR", "/srv/orvane/");
        QCOMPARE(QString::fromStdString(ProgramDirectory()), QString("/srv/orvane/"));
        qunsetenv("ORVANE_DIR");
        // The test program runs from its build folder, which is no installed one.
        const std::string own = ProgramDirectory();
        QVERIFY(own.size() > 1 && own.front() == '/' && own.back() == '/');
        QCOMPARE(QString::fromStdString(own),
                 QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    // System prefixes count whoever runs the program (root may write there), and so does the
    // user's own prefix ~/.local; any other folder counts when the user cannot write it.
    void installedProgramFolders_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("installed");
        QTest::newRow("Debian package") << "/usr/bin/" << true;
        QTest::newRow("window program") << "/usr/libexec/orvane/" << true;
        QTest::newRow("cmake --install default") << "/usr/local/bin/" << true;
        QTest::newRow("/opt") << "/opt/orvane/bin/" << true;
        QTest::newRow("/bin") << "/bin/" << true;
        QTest::newRow("user prefix") << "/home/alice/.local/bin/" << true;
        QTest::newRow("user prefix, libexec") << "/home/alice/.local/libexec/orvane/" << true;
        QTest::newRow("build folder") << "/build/bin/" << false;
        QTest::newRow("unpacked folder beside ~/.local") << "/home/alice/.localx/bin/" << false;
    }
    void installedProgramFolders() {
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        QTemporaryDir root;
        // Installed folders are judged by their names alone; the others are real,
        // writable folders under a temporary one.
        std::string path = folder.toStdString();
        std::string home = "/home/alice";
        if (!installed) {
            path = root.path().toStdString() + path;
            home = root.path().toStdString() + home;
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        }
        QCOMPARE(InstalledProgramFolder(path, home), installed);
    }

    void unwritableFolderCountsAsInstalled() {
        if (::geteuid() == 0)
            QFAIL("root writes any folder: start it through tests/support/run-unprivileged.sh");
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/";
        QVERIFY(!InstalledProgramFolder(path, {}));
        QVERIFY(::chmod(path.c_str(), 0555) == 0);
        QVERIFY(InstalledProgramFolder(path, {}));
        QVERIFY(::chmod(path.c_str(), 0755) == 0);
    }

    // $XDG_DATA_HOME/orvane/, else ~/.local/share/orvane/: the path alone creates nothing;
    // MakePrivateFolders makes it 0700 with its missing parents.
    void userDataDirectoryIsMadePrivate_data() {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_DATA_HOME") << "HOME/data"
                                       << "HOME/data/orvane/";
        QTest::newRow("XDG_DATA_HOME with a slash") << "HOME/data/"
                                                    << "HOME/data/orvane/";
        QTest::newRow("unset") << ""
                               << "HOME/.local/share/orvane/";
        QTest::newRow("relative, which XDG ignores") << "data"
                                                     << "HOME/.local/share/orvane/";
    }
    void userDataDirectoryIsMadePrivate() {
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome.replace("HOME", home.path()).toUtf8());
        const std::string folder = UserDataDirectory();
        qputenv("HOME", oldHome);
        qunsetenv("XDG_DATA_HOME");

        QCOMPARE(QString::fromStdString(folder), expected.replace("HOME", home.path()));
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        MakePrivateFolders(folder);
        struct stat info {};
        QVERIFY(::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0700u);
        const std::string parent = folder.substr(0, folder.size() - std::string("orvane/").size());
        QVERIFY(::stat(parent.c_str(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
};

ORVANE_TEST(ApplicationDirTest)
#include "application_dir_test.moc"
