#pragma once

// An application directory for runs of the built program as a connection script runs it:
// settings and templates in a temporary folder, no display, no session bus.
#include "support/ftp_test_servers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace orvane_test {

struct TRunResult {
    int exitCode = -1;
    bool finished = false;
    QString standardOutput;
    QString standardError;
};

// A run's stderr without the one line in which a successful run says what it published
// ("orvane: published the open page (...) to ftp://...", or that nothing was sent), for
// tests that check that nothing else was said; UnattendedRunTest checks the line itself.
inline QString WithoutPublishedLine(const QString& standardError) {
    QStringList lines = standardError.split('\n');
    const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& text) {
        return text.startsWith("orvane: published the ") ||
               text.startsWith("orvane: nothing was sent");
    });
    if (line != lines.end())
        lines.erase(line);
    return lines.join('\n');
}

// The environment that makes the dynamic loader name every file it loads, in files of
// trace's (one a process).
inline QProcessEnvironment TraceLoadedFiles(const QTemporaryDir& trace) {
    QProcessEnvironment environment;
    environment.insert("LD_DEBUG", "files");
    environment.insert("LD_DEBUG_OUTPUT", trace.filePath("ld"));
    return environment;
}

// What the loader wrote under TraceLoadedFiles(trace).
inline QByteArray LoadedFiles(const QTemporaryDir& trace) {
    QByteArray loaded;
    for (const QString& name : QDir(trace.path()).entryList({"ld.*"}, QDir::Files)) {
        QFile file(trace.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            loaded += file.readAll();
    }
    return loaded;
}

// One application directory with its settings and templates.
class TAppDirectory {
public:
    TAppDirectory() { QDir().mkpath(configDir_.path()); }

    QString Path() const { return dir_.path(); }
    // The folder of the encrypted password store that a run uses.
    std::string PasswordStoreFolder() const { return configDir_.filePath("orvane/").toStdString(); }
    std::string SettingsPath() const { return FilePath("Orvane.INI").toStdString(); }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    // The HOME of the runs (its .ssh/known_hosts, for instance).
    QString HomePath() const { return home_.path(); }

    void WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(FilePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const {
        QFile file(FilePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Orvane.INI for the host and port; the password as a clear-text key, which the load
    // takes when no credential store holds one. The servers speak plain FTP: Encryption=None,
    // so that no run warns of a refused TLS.
    void WriteSettings(const QString& host, uint16_t port, const std::string& user,
                       const std::string& password, const QString& directory,
                       const QString& remoteFile, const QString& extra = {}) const {
        const QString ini = QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n"
                                           "[FTP]\r\nPort=%3\r\nHostName=%4\r\n"
                                           "Encryption=None\r\n"
                                           "[File]\r\nDirectory=%5\r\nRemoteFile=%6\r\n%7")
                                .arg(QString::fromStdString(user), QString::fromStdString(password))
                                .arg(port)
                                .arg(host, directory, remoteFile, extra);
        WriteFile("Orvane.INI", ini.toUtf8());
    }

    // Settings for the test account of a real server (at its address, 127.0.0.1 or ::1),
    // uploading into its "upload" folder.
    void WriteSettingsFor(const TRealFtpServer& server,
                          const QString& remoteFile = "ip.html") const {
        WriteSettings(QString::fromStdString(server.Host()), server.Port(), server.Username(),
                      server.Password(), "upload", remoteFile);
    }

    // Runs this program file instead of the built one (a copy elsewhere, say).
    void UseProgram(const QString& program) { program_ = program; }
    // Runs the program through a launcher (its command line, before the program's).
    void UseLauncher(const QStringList& launcher) { launcher_ = launcher; }
    // Leaves ORVANE_DIR unset, so that the program chooses its folder itself.
    void LeaveFolderToTheProgram() { setFolder_ = false; }

    // The program as a script runs it: no display and no session bus, unless `extra`
    // (variables set on top) names them. A fileSizeLimit (bytes) makes every larger write
    // fail as a full disk does. `standardInput` is the whole of the program's standard input.
    TRunResult Run(const QStringList& arguments, int timeoutMs = 60000,
                   const QProcessEnvironment& extra = {}, rlim_t fileSizeLimit = 0,
                   const QByteArray& standardInput = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert(extra);
        if (setFolder_)
            environment.insert("ORVANE_DIR", Path());
        else
            environment.remove("ORVANE_DIR");
        environment.remove("XDG_DATA_HOME");
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", configDir_.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        if (fileSizeLimit > 0) {
            process.setChildProcessModifier([fileSizeLimit] {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
            });
        }
        if (launcher_.isEmpty())
            process.start(program_, arguments);
        else
            process.start(launcher_.first(), launcher_.mid(1) + QStringList{program_} + arguments);
        TRunResult result;
        result.finished = process.waitForStarted(10000);
        if (result.finished) {
            process.write(standardInput);
            process.closeWriteChannel();
        }
        result.finished = result.finished && process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
        result.standardError = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QString program_ = QStringLiteral(ORVANE_EXECUTABLE);
    QStringList launcher_;
    bool setFolder_ = true;
    QTemporaryDir dir_;
    QTemporaryDir home_;
    QDir configDir_{home_.filePath("config")};
};

} // namespace orvane_test
