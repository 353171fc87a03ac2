// The boot-time connection script: the user saved the password in the settings dialog while
// the desktop keyring answered (gnome-keyring in a private D-Bus session); later the built
// program publishes with no session bus at all, as that user and, like the README's
// NetworkManager hook, as root through runuser. Both runs log in to a real FTP server on
// 127.0.0.1 that accepts only the saved password.
//
// Run as root (CI), the user is "nobody", and everything the user runs is copied into a
// scratch folder that nobody may read, so that the build folder's permissions do not
// matter. Run as anyone else, the user is the caller, and the runuser case is skipped.
#include "e2e/app_directory.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

namespace {

constexpr const char* SystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* UnprivilegedUser = "nobody";
// The dialog saves Encryption=IfOffered, and pyftpdlib here speaks no TLS: each run says so.
const QString ClearTextWarningLine = QStringLiteral(
    "orvane: the server refused TLS (AUTH TLS), so the password and the page went in clear text "
    "(Encryption=IfOffered); set Encryption=Required once the server speaks TLS\n");

struct TRunResult {
    int exitCode = -1;
    QString standardError;
};

TRunResult RunProcess(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, int timeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    TRunResult result;
    result.exitCode =
        finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool ChangeOwner(const QString& path, uid_t uid, gid_t gid) {
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return false;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool changed =
            entry.isDir() ? ChangeOwner(entry.filePath(), uid, gid)
                          : ::chown(QFile::encodeName(entry.filePath()).constData(), uid, gid) == 0;
        if (!changed)
            return false;
    }
    return true;
}

bool CopyExecutable(const QString& from, const QString& to) {
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
}

} // namespace

class BootTimePasswordTest : public QObject {
    Q_OBJECT

    TRealFtpServer server_{TRealServerKind::PyFtpdlib};
    QTemporaryDir scratch_;
    bool asRoot_ = ::geteuid() == 0;
    uid_t uid_ = ::geteuid();
    gid_t gid_ = ::getegid();

    QString Bin(const QString& name) const { return scratch_.filePath("bin/" + name); }
    QString Home() const { return scratch_.filePath("home"); }
    QString AppDir() const { return scratch_.filePath("app"); }

    // What a script of the user starts with: no display, no session bus, no runtime folder.
    QProcessEnvironment UserEnvironment() const {
        QProcessEnvironment environment;
        environment.insert("PATH", SystemPath);
        environment.insert("LANG", "C.UTF-8");
        environment.insert("HOME", Home());
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            environment.insert(name, qEnvironmentVariable(name));
        environment.insert("LSAN_OPTIONS", "suppressions=" + Bin("lsan.supp"));
        return environment;
    }

    // The command as the user: through runuser when the test runs as root, with the
    // environment handed over by env(1) since runuser keeps only part of it.
    TRunResult RunAsUser(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int timeoutMs = 60000) const {
        if (!asRoot_)
            return RunProcess(program, arguments, environment, timeoutMs);
        QStringList command{"-u", UnprivilegedUser, "--", "env", "-i"};
        for (const QString& name : environment.keys())
            command << name + "=" + environment.value(name);
        command << program << arguments;
        return RunProcess("runuser", command, QProcessEnvironment::systemEnvironment(), timeoutMs);
    }

    QByteArray Published() const {
        return QByteArray::fromStdString(server_.FileBytes("upload/ip.html"));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(server_.Start(&error), qPrintable(error));
        QVERIFY(scratch_.isValid());
        if (asRoot_) {
            const passwd* user = ::getpwnam(UnprivilegedUser);
            QVERIFY2(user, "no user nobody");
            uid_ = user->pw_uid;
            gid_ = user->pw_gid;
            QVERIFY(QFile::setPermissions(scratch_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ExeOwner | QFile::ReadOther |
                                                               QFile::ExeOther));
        }

        const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
        QVERIFY(QDir(scratch_.path()).mkpath("bin"));
        QVERIFY(CopyExecutable(ORVANE_EXECUTABLE, Bin("orvane")));
        QVERIFY(CopyExecutable(SAVE_SETTINGS_HELPER, Bin("save_settings_through_dialog")));
        QVERIFY(CopyExecutable(source + "/tests/support/run-with-keyring.sh",
                               Bin("run-with-keyring.sh")));
        QVERIFY(QFile::copy(source + "/tests/lsan.supp", Bin("lsan.supp")));
        QVERIFY(QFile::setPermissions(Bin("lsan.supp"), QFile::ReadOwner | QFile::ReadOther));

        QVERIFY(QDir(scratch_.path()).mkpath("home"));
        QVERIFY(QDir(scratch_.path()).mkpath("app"));
        for (const auto& [name, text] : {std::pair{"open.html", "<p>open %I</p>\r\n"},
                                         std::pair{"close.html", "<p>closed</p>\r\n"}}) {
            QFile page(QDir(AppDir()).filePath(name));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(text);
        }
        QVERIFY(ChangeOwner(Home(), uid_, gid_));
        QVERIFY(ChangeOwner(AppDir(), uid_, gid_));
        QVERIFY(
            QFile::setPermissions(Home(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The user saves in the dialog while the keyring answers; the helper checks that the
        // keyring took the password.
        QProcessEnvironment session = UserEnvironment();
        session.insert("ORVANE_DIR", AppDir());
        session.insert("ORVANE_KEYRING_HOME", Home());
        session.insert("QT_QPA_PLATFORM", "offscreen");
        const TRunResult saved =
            RunAsUser(Bin("run-with-keyring.sh"),
                      {Bin("save_settings_through_dialog"), "127.0.0.1",
                       QString::number(server_.Port()), QString::fromStdString(server_.Username()),
                       QString::fromStdString(server_.Password()), "upload", "ip.html"},
                      session);
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.standardError));
    }

    // The copy beside the keyring entry: the user's alone, and no clear text.
    void passwordCopyIsPrivateAndSealed() {
        const QDir folder(Home() + "/.config/orvane");
        const QFileInfoList entries = folder.entryInfoList({"ftp-password-*.bin"}, QDir::Files);
        QCOMPARE(entries.size(), 1);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(entries[0].filePath()).constData(), &info), 0);
        QCOMPARE(info.st_uid, uid_);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QFile copy(entries[0].filePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(!copy.readAll().contains(QByteArray::fromStdString(server_.Password())));
        QFile settings(QDir(AppDir()).filePath("Orvane.INI"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains(QByteArray::fromStdString(server_.Password())));
    }

    // A script of the user's own (cron @reboot, a ppp hook run as the user): no session bus.
    void publishesAsTheUserWithoutSession() {
        QProcessEnvironment environment = UserEnvironment();
        environment.insert("ORVANE_DIR", AppDir());
        const TRunResult run = RunAsUser(Bin("orvane"), {"o"}, environment);
        QCOMPARE(orvane_test::WithoutPublishedLine(run.standardError), ClearTextWarningLine);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(Published().startsWith("<p>open "), Published().constData());
    }

    // The README's NetworkManager hook: root switches to the user with runuser, naming the
    // user's runtime folder, which at boot does not exist. HOME is named as well, since
    // nobody's home in passwd (/nonexistent) stands for the user's real one.
    void publishesFromRootThroughRunuser() {
        if (!asRoot_)
            QSKIP("runuser needs root");
        QProcessEnvironment environment = UserEnvironment();
        environment.remove("HOME");
        const QString runtime = QStringLiteral("/run/user/%1").arg(uid_);
        QVERIFY2(!QFile::exists(runtime + "/bus"), "the user has a session bus here");
        const TRunResult run =
            RunProcess("runuser",
                       {"-u", UnprivilegedUser, "--", "env", "ORVANE_DIR=" + AppDir(),
                        "XDG_RUNTIME_DIR=" + runtime, "HOME=" + Home(), Bin("orvane"), "c"},
                       environment);
        QCOMPARE(orvane_test::WithoutPublishedLine(run.standardError), ClearTextWarningLine);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(Published(), QByteArray("<p>closed</p>\r\n"));
    }

    // The keyring answers but its collection is locked (a logout with lingering): the run
    // asks nobody to unlock it, takes the encrypted copy at once and says nothing about it
    // on stderr. The bound on the run is far below the minute a prompt would be waited for.
    void lockedKeyringDoesNotStallARun() {
        QFile page(QDir(AppDir()).filePath("open.html"));
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write("<p>keyring locked %I</p>\r\n");
        page.close();
        QVERIFY(ChangeOwner(AppDir(), uid_, gid_));
        const QString lockAndRun = QStringLiteral(
            "dbus-send --session --print-reply --dest=org.freedesktop.secrets "
            "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
            "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null || exit 90\n"
            "status=0; \"$0\" o || status=$?\n"
            "dbus-send --session --print-reply --dest=org.freedesktop.secrets "
            "/org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get "
            "string:org.freedesktop.Secret.Collection string:Locked | grep -q true || exit 91\n"
            "exit $status\n");
        QProcessEnvironment session = UserEnvironment();
        session.insert("ORVANE_DIR", AppDir());
        session.insert("ORVANE_KEYRING_HOME", Home());
        const TRunResult run = RunAsUser(Bin("run-with-keyring.sh"),
                                         {"sh", "-c", lockAndRun, Bin("orvane")}, session, 30000);
        QCOMPARE(orvane_test::WithoutPublishedLine(run.standardError), ClearTextWarningLine);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(Published().startsWith("<p>keyring locked "), Published().constData());
    }
};

ORVANE_TEST(BootTimePasswordTest)
#include "boot_time_password_test.moc"
