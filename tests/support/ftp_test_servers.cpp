#include "support/ftp_test_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <csignal>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane_test {

namespace {

constexpr int StartTimeoutMs = 15000;
constexpr int StopTimeoutMs = 5000;
constexpr int VsftpdPortAttempts = 5;

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// An owned descriptor, closed on every path.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads one line from the process's standard output, waiting at most timeoutMs.
QByteArray ReadProcessLine(QProcess& process, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return {};
        process.waitForReadyRead(std::min(left, 200));
    }
    return process.readLine().trimmed();
}

QString ProcessFailure(QProcess& process, const QString& what) {
    return what + QStringLiteral(": ") + process.errorString() + QStringLiteral("; stderr: ") +
           QString::fromUtf8(process.readAllStandardError());
}

// A server left behind by a test process that died would hold its port and tree forever.
void StopWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0644);
    return written == static_cast<qint64>(bytes.size());
}

} // namespace

QString TestPython() {
    const QByteArray configured = qgetenv("ORVANE_TEST_PYTHON");
    return configured.isEmpty() ? QStringLiteral(ORVANE_TEST_PYTHON)
                                : QString::fromLocal8Bit(configured);
}

QString SupportDirectory() {
    return QStringLiteral(ORVANE_TEST_SUPPORT_DIR);
}

QString ServerKindName(TRealServerKind kind) {
    return kind == TRealServerKind::PyFtpdlib ? QStringLiteral("pyftpdlib")
                                              : QStringLiteral("vsftpd");
}

TRealFtpServer::TRealFtpServer(TRealServerKind kind, QStringList bannerLines)
    : kind_(kind), bannerLines_(std::move(bannerLines)) {}

TRealFtpServer::~TRealFtpServer() {
    Stop();
}

std::string TRealFtpServer::Root() const {
    return (tempDir_.path() + "/root").toStdString();
}

std::string TRealFtpServer::Username() const {
    return kind_ == TRealServerKind::PyFtpdlib ? "orvane" : "ftp";
}

std::string TRealFtpServer::Password() const {
    return kind_ == TRealServerKind::PyFtpdlib ? "secret" : "guest@orvane.x";
}

bool TRealFtpServer::PutFile(const std::string& relativePath, const std::string& bytes) const {
    return WriteFile(QString::fromStdString(Root() + "/" + relativePath), bytes);
}

std::string TRealFtpServer::FileBytes(const std::string& relativePath) const {
    QFile file(QString::fromStdString(Root() + "/" + relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool TRealFtpServer::FileExists(const std::string& relativePath) const {
    return QFile::exists(QString::fromStdString(Root() + "/" + relativePath));
}

bool TRealFtpServer::PrepareTree(QString* error) {
    if (!tempDir_.isValid()) {
        *error = QStringLiteral("no temporary folder: ") + tempDir_.errorString();
        return false;
    }
    // vsftpd drops to the "ftp" account after its chroot: the tree must be open to it.
    const QString base = tempDir_.path();
    ::chmod(base.toLocal8Bit().constData(), 0755);
    QDir dir(base);
    if (!dir.mkpath("root/upload") || !dir.mkpath("root/readonly") || !dir.mkpath("empty")) {
        *error = QStringLiteral("cannot make the served tree under ") + base;
        return false;
    }
    for (const char* sub : {"root", "root/upload", "root/readonly", "empty"})
        ::chmod((base + "/" + sub).toLocal8Bit().constData(), 0755);
    if (kind_ == TRealServerKind::Vsftpd) {
        const passwd* ftpUser = ::getpwnam("ftp");
        if (ftpUser == nullptr) {
            *error = QStringLiteral("vsftpd's anonymous account \"ftp\" does not exist");
            return false;
        }
        if (::chown((base + "/root/upload").toLocal8Bit().constData(), ftpUser->pw_uid,
                    ftpUser->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand the upload folder to \"ftp\" (not root?)");
            return false;
        }
    }
    return true;
}

bool TRealFtpServer::Start(QString* error) {
    QString ignored;
    if (error == nullptr)
        error = &ignored;
    if (!PrepareTree(error))
        return false;
    return kind_ == TRealServerKind::PyFtpdlib ? StartPyFtpdlib(error) : StartVsftpd(error);
}

bool TRealFtpServer::StartPyFtpdlib(QString* error) {
    QStringList arguments{SupportDirectory() + "/pyftpd_server.py", "--root",
                          QString::fromStdString(Root()),           "--user",
                          QString::fromStdString(Username()),       "--password",
                          QString::fromStdString(Password())};
    for (const QString& line : bannerLines_)
        arguments << "--banner" << line;
    process_ = std::make_unique<QProcess>();
    StopWithParent(*process_);
    process_->start(TestPython(), arguments);
    if (!process_->waitForStarted(StartTimeoutMs)) {
        *error = ProcessFailure(*process_, "pyftpdlib did not start");
        process_.reset();
        return false;
    }
    const QByteArray line = ReadProcessLine(*process_, StartTimeoutMs);
    if (!line.startsWith("PORT ")) {
        *error = ProcessFailure(*process_, "pyftpdlib announced no port");
        Stop();
        return false;
    }
    port_ = static_cast<uint16_t>(line.mid(5).toUInt());
    if (!WaitForGreeting(port_, StartTimeoutMs)) {
        *error = ProcessFailure(*process_, "pyftpdlib does not greet");
        Stop();
        return false;
    }
    return true;
}

bool TRealFtpServer::StartVsftpd(QString* error) {
    const QString base = tempDir_.path();
    // vsftpd takes a configured port; another process may grab it between our probe and
    // vsftpd's bind, so a server that exits at once is tried again on another port.
    for (int attempt = 0; attempt < VsftpdPortAttempts; ++attempt) {
        port_ = FreeLoopbackPort();
        const QString config = QStringLiteral("listen=YES\n"
                                              "listen_ipv6=NO\n"
                                              "listen_address=127.0.0.1\n"
                                              "listen_port=%1\n"
                                              "background=NO\n"
                                              "anonymous_enable=YES\n"
                                              "local_enable=NO\n"
                                              "write_enable=YES\n"
                                              "anon_upload_enable=YES\n"
                                              "anon_other_write_enable=YES\n"
                                              "anon_mkdir_write_enable=NO\n"
                                              "anon_umask=022\n"
                                              "anon_root=%2/root\n"
                                              "allow_writeable_chroot=YES\n"
                                              "chown_uploads=NO\n"
                                              "pasv_enable=YES\n"
                                              "pasv_address=127.0.0.1\n"
                                              "port_enable=YES\n"
                                              "connect_from_port_20=NO\n"
                                              "seccomp_sandbox=NO\n"
                                              "isolate=NO\n"
                                              "isolate_network=NO\n"
                                              "secure_chroot_dir=%2/empty\n"
                                              "xferlog_enable=NO\n"
                                              "syslog_enable=NO\n"
                                              "vsftpd_log_file=%2/vsftpd.log\n"
                                              "dirmessage_enable=NO\n"
                                              "use_localtime=NO\n")
                                   .arg(port_)
                                   .arg(base);
        const QString configPath = base + "/vsftpd.conf";
        if (!WriteFile(configPath, config.toStdString())) {
            *error = QStringLiteral("cannot write ") + configPath;
            return false;
        }
        // vsftpd refuses a config file that others may write.
        ::chmod(configPath.toLocal8Bit().constData(), 0600);
        process_ = std::make_unique<QProcess>();
        StopWithParent(*process_);
        process_->start(QStringLiteral(ORVANE_TEST_VSFTPD), {configPath});
        if (!process_->waitForStarted(StartTimeoutMs)) {
            *error = ProcessFailure(*process_, "vsftpd did not start");
            process_.reset();
            return false;
        }
        if (WaitForGreeting(port_, StartTimeoutMs))
            return true;
        *error = ProcessFailure(*process_,
                                QStringLiteral("vsftpd does not greet on port %1").arg(port_));
        Stop();
    }
    return false;
}

void TRealFtpServer::Stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(StopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(StopTimeoutMs);
        }
    }
    process_.reset();
}

std::string PatternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 23);
    }
    return bytes;
}

bool WaitForGreeting(uint16_t port, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = LoopbackAddress(port);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            std::string received;
            while (timer.elapsed() < timeoutMs && received.find('\n') == std::string::npos) {
                pollfd waiter{fd.get(), POLLIN, 0};
                if (::poll(&waiter, 1, 200) <= 0)
                    continue;
                char chunk[256];
                const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                received.append(chunk, static_cast<size_t>(n));
            }
            if (received.rfind("220", 0) == 0)
                return true;
        }
        ::usleep(50 * 1000);
    }
    return false;
}

uint16_t FreeLoopbackPort() {
    TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 0;
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int OpenDescriptorCount() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the directory stream's own descriptor
}

} // namespace orvane_test
