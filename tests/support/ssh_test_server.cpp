/*
 * Brings up sshd as an SFTP server for tests. Start makes host and client keys with ssh-keygen in
 * a temporary folder, writes a config pointing sshd at that folder, and launches run-sshd.sh with
 * the folder, the password and sshd, moving to a new port until sshd greets. Stop and SignalAll
 * reach the wrapper and every process below it through /proc, so session processes are hit too.
 * The file helpers work under Root(), which the config hands to internal-sftp with -d. AddConfig
 * and SetSftpOptions only take effect before Start, because Config is written there.
 */
#include "support/ssh_test_server.h"

#include "support/ftp_test_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane_test {

namespace {

// One bound covers each ssh-keygen run and each start or stop of the wrapper; the greeting wait is
// shorter; five ports are tried before Start gives up.
constexpr int StepTimeoutMs = 15000;
constexpr int GreetingTimeoutMs = 10000;
constexpr int StartAttempts = 5;

// The PIDs of a process's children, grandchildren and so on.
std::vector<pid_t> Descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::vector<pid_t> pending{pid};
    // Bounded: a session tree of sshd is a handful of processes.
    for (int round = 0; round < 64 && !pending.empty(); ++round) {
        // Depth-first: the last pending PID is expanded next. Its children file lists the children
        // of the process's main thread as space-separated PIDs.
        const pid_t parent = pending.back();
        pending.pop_back();
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        pid_t child = 0;
        while (children >> child) {
            found.push_back(child);
            pending.push_back(child);
        }
    }
    return found;
}

// The first two fields of a public key file: its type and its base64.
std::string PublicKeyFields(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A line "ssh-ed25519 AAAA... orvane-test" yields "ssh-ed25519 AAAA..." with the comment
    // dropped. A file with fewer than two fields yields an empty string, which MakeKeys treats as
    // a failure.
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    if (fields.size() < 2)
        return {};
    return (fields[0] + ' ' + fields[1]).toStdString();
}

} // namespace

bool WriteTextFile(const QString& path, const std::string& text) {
    // The parent folder is made first, so PutFile can write into new subfolders of Root().
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure, not only a failed open.
    return file.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

TSshTestServer::TSshTestServer() = default;

TSshTestServer::~TSshTestServer() {
    Stop();
}

std::string TSshTestServer::KeyFile() const {
    return dir_.filePath("client_ed25519").toStdString();
}

std::string TSshTestServer::LockedKeyFile() const {
    return dir_.filePath("client_locked").toStdString();
}

std::string TSshTestServer::UnauthorizedKeyFile() const {
    return dir_.filePath("client_unauthorized").toStdString();
}

std::string TSshTestServer::Root() const {
    return dir_.filePath("root").toStdString();
}

std::string TSshTestServer::KnownHostsLine(const std::string& host) const {
    return "[" + host + "]:" + std::to_string(port_) + " " + hostKeyLine_ + "\n";
}

std::string TSshTestServer::OtherKeyKnownHostsLine(const std::string& host) const {
    return "[" + host + "]:" + std::to_string(port_) + " " + otherKeyLine_ + "\n";
}

bool TSshTestServer::Run(const QString& program, const QStringList& arguments, QString* error,
                         QByteArray* output) {
    QProcess process;
    process.start(program, arguments);
    // A failure to start, a timeout, a crash or a non-zero exit all end here. The message carries
    // the command line and the tool's stderr.
    if (!process.waitForStarted(StepTimeoutMs) || !process.waitForFinished(StepTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + " " + arguments.join(' ') + " failed: " + process.errorString() + "; " +
                 QString::fromUtf8(process.readAllStandardError());
        // Kills a tool that is still running after a timeout, so it does not outlive the call.
        process.kill();
        process.waitForFinished(StepTimeoutMs);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool TSshTestServer::MakeKeys(QString* error) {
    const auto keygen = [&](const QString& name, const QString& passphrase) {
        // -N sets the passphrase; an empty one makes an unlocked key.
        return Run("ssh-keygen",
                   {"-q", "-t", "ed25519", "-N", passphrase, "-C", "orvane-test", "-f",
                    dir_.filePath(name)},
                   error);
    };
    // The short-circuit stops at the first failing key and leaves that failure's message in error.
    if (!keygen("host_ed25519", "") || !keygen("other_host_ed25519", "") ||
        !keygen("client_ed25519", "") ||
        !keygen("client_locked", QString::fromStdString(KeyPassphrase())) ||
        !keygen("client_unauthorized", ""))
        return false;
    QByteArray listing;
    if (!Run("ssh-keygen", {"-l", "-E", "sha256", "-f", dir_.filePath("host_ed25519.pub")}, error,
             &listing))
        return false;
    // ssh-keygen -l prints "256 SHA256:... orvane-test (ED25519)", so the second field is the
    // fingerprint.
    const QList<QByteArray> fields = listing.trimmed().split(' ');
    if (fields.size() < 2 || !fields[1].startsWith("SHA256:")) {
        *error = "ssh-keygen -lf printed " + QString::fromUtf8(listing);
        return false;
    }
    hostKeySha256_ = fields[1].toStdString();
    hostKeyLine_ = PublicKeyFields(dir_.filePath("host_ed25519.pub"));
    otherKeyLine_ = PublicKeyFields(dir_.filePath("other_host_ed25519.pub"));
    // Only the unlocked and the locked client keys are authorized; client_unauthorized is left out
    // so that the server refuses it.
    const std::string authorized = PublicKeyFields(dir_.filePath("client_ed25519.pub")) + "\n" +
                                   PublicKeyFields(dir_.filePath("client_locked.pub")) + "\n";
    if (hostKeyLine_.empty() || otherKeyLine_.empty() ||
        !WriteTextFile(dir_.filePath("authorized_keys"), authorized)) {
        *error = "the public keys could not be read or written";
        return false;
    }
    return true;
}

QString TSshTestServer::Config() const {
    // %1 is the port on both addresses, %2 the temporary folder and %3 the SFTP options;
    // extraConfig_ comes after all built-in lines.
    return QStringLiteral("ListenAddress 127.0.0.1:%1\n"
                          "ListenAddress [::1]:%1\n"
                          "HostKey %2/host_ed25519\n"
                          "PidFile %2/sshd.pid\n"
                          "AuthorizedKeysFile %2/authorized_keys\n"
                          "StrictModes no\n"
                          "UsePAM no\n"
                          "PermitRootLogin yes\n"
                          "PasswordAuthentication yes\n"
                          "KbdInteractiveAuthentication no\n"
                          "PubkeyAuthentication yes\n"
                          "LogLevel DEBUG1\n"
                          "MaxStartups 50\n"
                          "Subsystem sftp internal-sftp -d %2/root %3\n")
               .arg(port_)
               .arg(dir_.path(), sftpOptions_) +
           extraConfig_;
}

bool TSshTestServer::Start(QString* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder";
        return false;
    }
    // sshd reads its keys and config only when no one else may write them.
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
    // Keys are made once, before the loop; each attempt only rewrites the config for its new port.
    if (!MakeKeys(error))
        return false;
    QDir().mkpath(dir_.filePath("root/public_html"));
    const QString configPath = dir_.filePath("sshd_config");
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        // Each attempt takes a fresh port, because one that was free a moment ago may be taken
        // before sshd binds it.
        port_ = FreeLoopbackPort();
        if (!WriteTextFile(configPath, Config().toStdString())) {
            *error = "cannot write " + configPath;
            return false;
        }
        ::chmod(configPath.toLocal8Bit().constData(), 0600);
        // The old log is removed so that Log and the error text show only this attempt.
        QFile::remove(dir_.filePath("sshd.log"));
        process_ = std::make_unique<QProcess>();
        // The wrapper receives SIGTERM when the test process dies.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Logged to stderr, which C leaves unbuffered: each line is in the file as it happens
        // (sshd's own log file is buffered, so a test could read it before the lines came).
        process_->setStandardErrorFile(dir_.filePath("sshd.log"));
        process_->start(SupportDirectory() + "/run-sshd.sh",
                        {dir_.path(), QString::fromStdString(Password()), "/usr/sbin/sshd", "-D",
                         "-e", "-f", configPath});
        // A wrapper that cannot start is not retried, since a new port would not help.
        if (!process_->waitForStarted(StepTimeoutMs)) {
            *error = "sshd did not start: " + process_->errorString();
            process_.reset();
            return false;
        }
        // pid_ is the wrapper's PID, the root of the tree that SignalAll walks.
        pid_ = static_cast<pid_t>(process_->processId());
        // Only the IPv4 address is probed for the "SSH-" banner. A miss ends this attempt, and its
        // log goes into the reason.
        if (WaitForGreeting(port_, GreetingTimeoutMs, TLoopback::Ipv4, "SSH-"))
            return true;
        *error = QStringLiteral("sshd does not greet on port %1: ").arg(port_) + Log();
        // Stop clears process_ and pid_ before the next attempt. After the last attempt, error
        // holds that attempt's reason.
        Stop();
    }
    return false;
}

void TSshTestServer::Stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        const pid_t pid = static_cast<pid_t>(process_->processId());
        // Descendants are signalled while the wrapper still runs, because once it ends they no
        // longer appear under its PID.
        for (pid_t child : Descendants(pid))
            ::kill(child, SIGTERM);
        process_->terminate();
        // SIGKILL follows when SIGTERM has not ended the wrapper within the step timeout.
        if (!process_->waitForFinished(StepTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(StepTimeoutMs);
        }
    }
    process_.reset();
    pid_ = 0;
}

void TSshTestServer::SignalAll(int signal) {
    // There is nothing to signal before Start or after Stop, when pid_ is 0.
    if (pid_ <= 0)
        return;
    // Children are signalled first and the wrapper last, so SIGSTOP freezes the whole tree.
    for (pid_t child : Descendants(pid_))
        ::kill(child, signal);
    ::kill(pid_, signal);
}

bool TSshTestServer::PutFile(const std::string& relativePath, const std::string& bytes) const {
    return WriteTextFile(QString::fromStdString(Root() + "/" + relativePath), bytes);
}

std::string TSshTestServer::FileBytes(const std::string& relativePath) const {
    // A missing file gives an empty string.
    std::ifstream file(Root() + "/" + relativePath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool TSshTestServer::FileExists(const std::string& relativePath) const {
    return QFileInfo::exists(QString::fromStdString(Root() + "/" + relativePath));
}

uint64_t TSshTestServer::FileInode(const std::string& relativePath) const {
    struct stat status {};
    // Returns 0 when stat fails, as it does for a missing file.
    if (::stat((Root() + "/" + relativePath).c_str(), &status) != 0)
        return 0;
    return status.st_ino;
}

QString TSshTestServer::Log() const {
    QFile file(dir_.filePath("sshd.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whole log is read on each call.
    return QString::fromUtf8(file.readAll());
}

} // namespace orvane_test
