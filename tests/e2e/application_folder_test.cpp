// Where the built program keeps its files when nothing names a folder, and what it does
// before the user has set it up: runs of the real program without a display.
#include "e2e/app_directory.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using orvane_test::TAppDirectory;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TRunResult;

namespace {

int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString Unprivileged() {
    return qEnvironmentVariable("ORVANE_SOURCE_DIR") + "/tests/support/run-unprivileged.sh";
}

// Orvane.INI naming the server (its page goes to upload/) and an open.html with the address,
// written into an application folder; false when either file cannot be written.
bool WritePublishingSetup(const QString& folder, const TRealFtpServer& server) {
    QFile ini(folder + "/Orvane.INI");
    QFile page(folder + "/open.html");
    if (!ini.open(QIODevice::WriteOnly) || !page.open(QIODevice::WriteOnly))
        return false;
    const QByteArray settings =
        QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n[FTP]\r\nPort=%3\r\n"
                       "HostName=%4\r\n[File]\r\nDirectory=upload\r\n")
            .arg(QString::fromStdString(server.Username()),
                 QString::fromStdString(server.Password()))
            .arg(server.Port())
            .arg(QString::fromStdString(server.Host()))
            .toUtf8();
    const QByteArray openPage("<p>%I</p>\r\n");
    return ini.write(settings) == settings.size() && page.write(openPage) == openPage.size();
}

} // namespace

class ApplicationFolderTest : public QObject {
    Q_OBJECT
private slots:
    // Before "設定" names a server, no run publishes, looks anything up or writes a file:
    // each ends at once with status 78 and says to open "設定" (Settings) first.
    void notConfiguredRunsEndAtOnce_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("settings"); // empty: no Orvane.INI
        QTest::addColumn<QString>("why");
        const QByteArray placeholder =
            "[User]\r\nName=user\r\n[FTP]\r\nHostName=ftp.example.com\r\n"
            "[Address]\r\nSelectPublic=1\r\n";
        for (const QString argument : {"o", "c", "watch"}) {
            QTest::addRow("%s, empty folder", qPrintable(argument))
                << argument << QByteArray() << "Orvane.INI does not exist";
            QTest::addRow("%s, placeholder host", qPrintable(argument))
                << argument << placeholder << "the host ftp.example.com is a placeholder";
        }
    }
    void notConfiguredRunsEndAtOnce() {
        QFETCH(QString, argument);
        QFETCH(QByteArray, settings);
        QFETCH(QString, why);
        TAppDirectory app;
        if (!settings.isEmpty())
            app.WriteFile("Orvane.INI", settings);
        const QStringList before =
            QDir(app.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        const TRunResult run = app.Run({argument}, 10000);
        QVERIFY2(run.finished, "the run did not end at once");
        QCOMPARE(run.exitCode, 78);
        QVERIFY2(run.standardError.contains(QStringLiteral("Not configured yet (")),
                 qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains(why), qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains(QStringLiteral("Open Settings first")),
                 qPrintable(run.standardError));
        QCOMPARE(QDir(app.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        if (argument == "watch")
            QVERIFY2(run.standardError.contains("the watch stops"), qPrintable(run.standardError));
    }

    // A program installed where the user cannot write (run as an ordinary user): its files
    // go to ~/.local/share/orvane/, made 0700 at the first run, never beside the program.
    void installedProgramUsesTheUserDataFolder() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        QTemporaryDir installed;
        const QString bin = installed.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), bin + "/orvane"));
        QVERIFY(QFile::setPermissions(bin + "/orvane",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(::chmod(bin.toLocal8Bit().constData(), 0555) == 0);

        TAppDirectory app;
        app.UseProgram(bin + "/orvane");
        app.UseLauncher({Unprivileged()});
        app.LeaveFolderToTheProgram();
        const QString folder = app.HomePath() + "/.local/share/orvane";

        // The first run: nothing set up yet; the folder is made for "設定" to fill.
        TRunResult run = app.Run({"o"}, 20000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 78);
        QVERIFY2(run.standardError.contains(folder + "/Orvane.INI"), qPrintable(run.standardError));
        QCOMPARE(ModeOf(folder), 0700);
        QCOMPARE(ModeOf(app.HomePath() + "/.local"), 0700);
        QCOMPARE(ModeOf(app.HomePath() + "/.local/share"), 0700);

        // Set up: the page goes out and every file of the run lands in the folder.
        QVERIFY(WritePublishingSetup(folder, server));

        run = app.Run({"o"}, 60000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(folder + "/ip.html"));
        QVERIFY(QFileInfo::exists(folder + "/LastPublish.txt"));
        QVERIFY(server.FileExists("upload/ip.html"));
        QCOMPARE(QDir(bin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"orvane"});
        QCOMPARE(QDir(app.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        QVERIFY(::chmod(bin.toLocal8Bit().constData(), 0755) == 0);
    }

    // The menu entry starts the window program itself. Without ORVANE_DIR it keeps the
    // folder that `orvane` would have handed over: bin/'s for a copy run where it was
    // unpacked, the user's data folder for an installed one; none of its files lands beside
    // the window program.
    void windowProgramStartedDirectlyKeepsTheLaunchersFolder_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("unpacked copy") << false;
        QTest::newRow("installed copy") << true;
    }
    void windowProgramStartedDirectlyKeepsTheLaunchersFolder() {
        QFETCH(bool, installed);
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        QTemporaryDir tree;
        const QString bin = tree.filePath("bin");
        const QString helpers = tree.filePath("libexec/orvane");
        const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                QFileDevice::ExeOther;
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(helpers));
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), bin + "/orvane"));
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_WINDOW_EXECUTABLE), helpers + "/orvane"));
        QVERIFY(QFile::setPermissions(bin + "/orvane", executable));
        QVERIFY(QFile::setPermissions(helpers + "/orvane", executable));

        TAppDirectory app;
        app.UseProgram(helpers + "/orvane");
        app.LeaveFolderToTheProgram();
        const QString folder = installed ? app.HomePath() + "/.local/share/orvane" : bin;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WritePublishingSetup(folder, server));
        const QStringList folders{bin, helpers, tree.filePath("libexec")};
        if (installed) {
            app.UseLauncher({Unprivileged()});
            for (const QString& path : folders) // where the user cannot write
                QVERIFY(::chmod(path.toLocal8Bit().constData(), 0555) == 0);
        }

        QProcessEnvironment display;
        display.insert("DISPLAY", ":orvane-test");
        display.insert("QT_QPA_PLATFORM", "offscreen");
        const TRunResult run = app.Run({"o"}, 60000, display);
        for (const QString& path : folders)
            ::chmod(path.toLocal8Bit().constData(), 0755);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.standardError));
        QVERIFY(QFileInfo::exists(folder + "/ip.html"));
        QVERIFY(QFileInfo::exists(folder + "/LastPublish.txt"));
        QVERIFY(server.FileExists("upload/ip.html"));
        QCOMPARE(QDir(helpers).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"orvane"});
        QCOMPARE(QDir(app.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // A run as root whose HOME names a user's home (sudo -E, a script that sets HOME) makes
    // the missing data folder as that user, who owns the nearest folder that exists, so
    // that the user's own runs and window can use it. In root's own home it is root's.
    void rootRunMakesTheDataFolderAsItsOwner_data() {
        QTest::addColumn<bool>("usersHome");
        QTest::newRow("a user's home") << true;
        QTest::newRow("root's own home") << false;
    }
    void rootRunMakesTheDataFolderAsItsOwner() {
        if (::geteuid() != 0)
            QSKIP("needs root, as connection scripts often run");
        QFETCH(bool, usersHome);
        constexpr uid_t nobody = 65534;
        TAppDirectory app;
        const QString home = app.HomePath();
        // Installed under the home's own prefix: root may write anywhere else, so a folder
        // elsewhere would count as a build folder.
        const QString bin = home + "/.local/bin";
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), bin + "/orvane"));
        if (usersHome) {
            for (const QString& path : {home, home + "/.local"})
                QVERIFY(::chown(path.toLocal8Bit().constData(), nobody, nobody) == 0);
        }
        app.UseProgram(bin + "/orvane");
        app.LeaveFolderToTheProgram();

        const TRunResult run = app.Run({"o"}, 20000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 78);
        const QString folder = home + "/.local/share/orvane";
        QVERIFY2(run.standardError.contains(folder + "/Orvane.INI"), qPrintable(run.standardError));
        const uid_t owner = usersHome ? nobody : 0;
        for (const QString& path : {home + "/.local/share", folder}) {
            struct stat info {};
            QVERIFY2(::stat(path.toLocal8Bit().constData(), &info) == 0, qPrintable(path));
            QVERIFY2(info.st_uid == owner && info.st_gid == owner, qPrintable(path));
            QCOMPARE(int(info.st_mode & 07777), 0700);
        }
    }

    // A folder whose owner has no account cannot be taken over: a run as root stops before it
    // touches the folder and says why in the locale's language (Orvane.INI is not read yet).
    void rootRunRefusesAFolderOfNoAccount_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::newRow("English") << "en"
                                 << "orvane: the application folder belongs to uid 54321, which "
                                    "has no user account; a run as root does not work in it.";
        QTest::newRow("Japanese")
            << "ja"
            << "orvane: アプリケーションフォルダは uid 54321 のものですが、そのユーザーアカウントが"
               "ありません。root としての実行はこのフォルダでは動きません.";
    }
    void rootRunRefusesAFolderOfNoAccount() {
        if (::geteuid() != 0)
            QSKIP("needs root, as connection scripts often run");
        QFETCH(QString, language);
        QFETCH(QString, reason);
        constexpr uid_t noAccount = 54321;
        if (::getpwuid(noAccount) != nullptr)
            QSKIP("uid 54321 has an account on this machine");
        TAppDirectory app;
        const QStringList before =
            QDir(app.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(::chown(app.Path().toLocal8Bit().constData(), noAccount, noAccount) == 0);

        QProcessEnvironment locale;
        locale.insert("LANGUAGE", language);
        const TRunResult run = app.Run({"o"}, 20000, locale);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.standardError.trimmed(), reason);
        QCOMPARE(QDir(app.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
};

ORVANE_TEST(ApplicationFolderTest)
#include "application_folder_test.moc"
