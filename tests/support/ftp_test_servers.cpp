/*
 * Starts and stops the FTP servers the client tests talk to, and supplies the loopback socket
 * helpers they rely on. A TRealFtpServer first lays out its tree in its own temporary folder and
 * copies any TLS files there. It then either launches the pyftpdlib script, which announces the
 * port it took, or writes a vsftpd or ProFTPD config naming a port from FreeLoopbackPort and
 * launches the binary on it. Either way the server counts as up only once WaitForGreeting reads a
 * line starting with "220", and Stop terminates the process, killing it if it lingers.
 * TRealServerPool keeps one started server per kind, family and TLS flag, while TSilentListener,
 * PatternBytes and OpenDescriptorCount serve tests that need a mute peer, checkable bytes or a
 * descriptor count.
 */
#include "support/ftp_test_servers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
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

// Bounds both the wait for a process to start and the wait for its first line or greeting, so a
// start can take up to twice this long.
constexpr int StartTimeoutMs = 15000;
// Applied twice by Stop: once after SIGTERM and once more after SIGKILL.
constexpr int StopTimeoutMs = 5000;
// How many fresh ports StartOnConfiguredPort tries before giving up on a server that does not
// greet.
constexpr int ConfiguredPortAttempts = 5;

// An IPv4 loopback address with port and address in network byte order; port 0 lets bind pick a
// free port.
sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// 127.0.0.1 or ::1 with the port, and the length of the record.
socklen_t LoopbackAddress(TLoopback loopback, uint16_t port, sockaddr_storage& address) {
    // The whole storage is zeroed first, so the bytes past the copied record are zero, and the
    // returned length is what bind or connect must be given.
    address = sockaddr_storage{};
    if (loopback == TLoopback::Ipv4) {
        const sockaddr_in v4 = LoopbackAddress(port);
        std::memcpy(&address, &v4, sizeof v4);
        return sizeof v4;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_addr = in6addr_loopback;
    std::memcpy(&address, &v6, sizeof v6);
    return sizeof v6;
}

// The socket family that matches the address LoopbackAddress builds for the same value.
int FamilyOf(TLoopback loopback) {
    return loopback == TLoopback::Ipv4 ? AF_INET : AF_INET6;
}

// An owned descriptor, closed on every path.
class TFd {
public:
    // A negative value, as a failed socket() returns, is held but never closed, so the result of
    // socket() can be wrapped unchecked.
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
    // Slices of at most 200 ms let the loop notice a process that has exited instead of sleeping
    // through the whole timeout.
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        // Gives up with an empty result when time runs out or the process has ended without a
        // complete line.
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return {};
        process.waitForReadyRead(std::min(left, 200));
    }
    // trimmed() strips the line end and surrounding blanks, so "PORT 2121\n" comes back as "PORT
    // 2121".
    return process.readLine().trimmed();
}

// Joins the caller's description, Qt's last error for the process and everything the process has
// written to stderr so far.
QString ProcessFailure(QProcess& process, const QString& what) {
    return what + QStringLiteral(": ") + process.errorString() + QStringLiteral("; stderr: ") +
           QString::fromUtf8(process.readAllStandardError());
}

// A config's passive port range: `format` with the lowest and the highest of the ports;
// empty without ports.
QString PortRangeLines(const std::vector<uint16_t>& ports, const char* format) {
    // The range runs from the smallest to the largest port, so {40010, 40012, 40011} gives 40010
    // and 40012, gaps included.
    if (ports.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(ports.begin(), ports.end());
    return QString::fromLatin1(format).arg(*lowest).arg(*highest);
}

// A server left behind by a test process that died would hold its port and tree forever.
void StopWithParent(QProcess& process) {
    // The modifier runs in the child between fork and exec; PR_SET_PDEATHSIG makes the kernel send
    // it SIGTERM when its parent goes away.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Truncates any earlier content, so the file holds exactly `bytes` afterwards.
bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0644);
    // Reports success only when every byte was written; the chmod's result does not count.
    return written == static_cast<qint64>(bytes.size());
}

} // namespace

// A non-empty ORVANE_TEST_PYTHON wins over the interpreter compiled in; an empty variable counts
// as unset.
QString TestPython() {
    const QByteArray configured = qgetenv("ORVANE_TEST_PYTHON");
    return configured.isEmpty() ? QStringLiteral(ORVANE_TEST_PYTHON)
                                : QString::fromLocal8Bit(configured);
}

QString SupportDirectory() {
    return QStringLiteral(ORVANE_TEST_SUPPORT_DIR);
}

std::optional<QByteArray> StartSupportScript(QProcess& process, const QString& script,
                                             const QStringList& arguments, const QString& what,
                                             QString* error,
                                             const std::optional<QByteArray>& input) {
    // Set before start(), since the modifier only takes effect for a process started afterwards.
    StopWithParent(process);
    // The script is found in the support folder and run by the interpreter, with the caller's
    // arguments after its path.
    process.start(TestPython(), QStringList{SupportDirectory() + "/" + script} + arguments);
    if (!process.waitForStarted(StartTimeoutMs)) {
        *error = ProcessFailure(process, what + " did not start");
        return std::nullopt;
    }
    // Writing and then closing the channel hands the whole input over and signals its end; without
    // input, standard input stays open.
    if (input) {
        process.write(*input);
        process.closeWriteChannel();
    }
    // The first line is the script's announcement, such as pyftpdlib's "PORT n"; a script that
    // exits or stays silent past the timeout yields nothing.
    const QByteArray line = ReadProcessLine(process, StartTimeoutMs);
    if (line.isEmpty()) {
        *error = ProcessFailure(process, what + " printed nothing");
        return std::nullopt;
    }
    return line;
}

QString LoopbackHost(TLoopback loopback) {
    return loopback == TLoopback::Ipv4 ? QStringLiteral("127.0.0.1") : QStringLiteral("::1");
}

QString ServerKindName(TRealServerKind kind) {
    switch (kind) {
    case TRealServerKind::PyFtpdlib:
        return QStringLiteral("pyftpdlib");
    case TRealServerKind::Vsftpd:
        return QStringLiteral("vsftpd");
    case TRealServerKind::Proftpd:
        return QStringLiteral("proftpd");
    }
    // Reached only by a value outside the enum's three members.
    return {};
}

TRealFtpServer::TRealFtpServer(TRealServerKind kind, QStringList bannerLines, TLoopback loopback)
    : kind_(kind), bannerLines_(std::move(bannerLines)), loopback_(loopback) {}

// Stopping on destruction ends the server process before the temporary folder is removed along
// with its members.
TRealFtpServer::~TRealFtpServer() {
    Stop();
}

// Every served path is built under "root" inside the temporary folder that PrepareTree lays out.
std::string TRealFtpServer::Root() const {
    return (tempDir_.path() + "/root").toStdString();
}

std::string TRealFtpServer::Username() const {
    // pyftpdlib gets these credentials on its command line; vsftpd and ProFTPD take the anonymous
    // "ftp" account with any password.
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
    // QTemporaryDir creates its folder at construction, so an invalid one means there is nowhere
    // to lay out the tree.
    if (!tempDir_.isValid()) {
        *error = QStringLiteral("no temporary folder: ") + tempDir_.errorString();
        return false;
    }
    // vsftpd and ProFTPD drop to the "ftp" account after their chroot: the tree must be
    // open to it.
    const QString base = tempDir_.path();
    ::chmod(base.toLocal8Bit().constData(), 0755);
    QDir dir(base);
    // "empty" is not served; vsftpd's secure_chroot_dir names it.
    if (!dir.mkpath("root/upload") || !dir.mkpath("root/readonly") || !dir.mkpath("empty")) {
        *error = QStringLiteral("cannot make the served tree under ") + base;
        return false;
    }
    for (const char* sub : {"root", "root/upload", "root/readonly", "empty"})
        ::chmod((base + "/" + sub).toLocal8Bit().constData(), 0755);
    // pyftpdlib runs as the test's own user, which already owns the tree; only the servers that
    // switch to "ftp" need the upload folder handed over.
    if (kind_ != TRealServerKind::PyFtpdlib) {
        const passwd* ftpUser = ::getpwnam("ftp");
        if (ftpUser == nullptr) {
            *error = QStringLiteral("the anonymous account \"ftp\" does not exist");
            return false;
        }
        // chown to another account needs root, which is why a failure here points at missing
        // rights.
        if (::chown((base + "/root/upload").toLocal8Bit().constData(), ftpUser->pw_uid,
                    ftpUser->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand the upload folder to \"ftp\" (not root?)");
            return false;
        }
    }
    return true;
}

QString TRealFtpServer::TlsCertificatePath() const {
    return tempDir_.path() + "/tls-certificate.pem";
}

QString TRealFtpServer::TlsKeyPath() const {
    return tempDir_.path() + "/tls-key.pem";
}

bool TRealFtpServer::CopyTlsFiles(QString* error) {
    // Each pair maps a file given by the test to its copy in the server's folder.
    for (const auto& [from, to] : {std::pair{tls_->CertificateFile, TlsCertificatePath()},
                                   std::pair{tls_->KeyFile, TlsKeyPath()}}) {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            *error = QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to;
            return false;
        }
    }
    ::chmod(TlsCertificatePath().toLocal8Bit().constData(), 0644);
    ::chmod(TlsKeyPath().toLocal8Bit().constData(), 0600);
    return true;
}

bool TRealFtpServer::Start(QString* error) {
    // With a null error, the reason goes to this local string, so every callee may write *error
    // unconditionally.
    QString ignored;
    if (error == nullptr)
        error = &ignored;
    // The tree and any TLS copies must be in place before a server starts, because the configs and
    // arguments name their paths.
    if (!PrepareTree(error))
        return false;
    if (tls_ && !CopyTlsFiles(error))
        return false;
    switch (kind_) {
    case TRealServerKind::PyFtpdlib:
        // pyftpdlib picks its own port and announces it; the other two are handed one through
        // their config file.
        return StartPyFtpdlib(error);
    case TRealServerKind::Vsftpd:
        return StartOnConfiguredPort(QStringLiteral(ORVANE_TEST_VSFTPD), {},
                                     &TRealFtpServer::VsftpdConfig, error);
    case TRealServerKind::Proftpd:
        // -n: in the foreground; -q: no start-up chatter on the terminal.
        return StartOnConfiguredPort(QStringLiteral(ORVANE_TEST_PROFTPD), {"-n", "-q", "-c"},
                                     &TRealFtpServer::ProftpdConfig, error);
    }
    return false;
}

bool TRealFtpServer::StartPyFtpdlib(QString* error) {
    QStringList arguments{"--root",     QString::fromStdString(Root()),
                          "--user",     QString::fromStdString(Username()),
                          "--password", QString::fromStdString(Password()),
                          "--host",     QString::fromStdString(Host())};
    for (const QString& line : bannerLines_)
        arguments << "--banner" << line;
    if (tls_) {
        arguments << "--certfile" << TlsCertificatePath() << "--keyfile" << TlsKeyPath();
        if (tls_->Required)
            arguments << "--tls-required";
    }
    // Unlike the range the other servers get, pyftpdlib receives every port, joined with commas,
    // as in "40010,40011".
    if (!passivePorts_.empty()) {
        QStringList ports;
        for (uint16_t port : passivePorts_)
            ports << QString::number(port);
        arguments << "--passive-ports" << ports.join(',');
    }
    process_ = std::make_unique<QProcess>();
    const std::optional<QByteArray> line =
        StartSupportScript(*process_, "pyftpd_server.py", arguments, "pyftpdlib", error);
    // A missing line already carries a reason from StartSupportScript; only a line without the
    // "PORT " prefix needs one written here.
    if (!line || !line->startsWith("PORT ")) {
        if (line)
            *error = QStringLiteral("pyftpdlib announced no port: ") + *line;
        Stop();
        return false;
    }
    // The digits after "PORT " are the port the script bound, for example "PORT 2121" gives 2121.
    port_ = static_cast<uint16_t>(line->mid(5).toUInt());
    // Announcing a port does not prove the server answers, so the start also waits for its
    // greeting before succeeding.
    if (!WaitForGreeting(port_, StartTimeoutMs, loopback_)) {
        *error = ProcessFailure(*process_, "pyftpdlib does not greet");
        Stop();
        return false;
    }
    return true;
}

QString TRealFtpServer::VsftpdConfig(uint16_t port) const {
    QString tls;
    if (tls_) {
        // Its default cipher list names one that OpenSSL 3 no longer offers.
        const QString forced = tls_->Required ? QStringLiteral("YES") : QStringLiteral("NO");
        tls = QStringLiteral("ssl_enable=YES\n"
                             "rsa_cert_file=%1\n"
                             "rsa_private_key_file=%2\n"
                             "ssl_ciphers=HIGH\n"
                             "ssl_sslv2=NO\n"
                             "ssl_sslv3=NO\n"
                             "ssl_tlsv1=YES\n"
                             "allow_anon_ssl=YES\n"
                             "force_anon_logins_ssl=%3\n"
                             "force_anon_data_ssl=%3\n"
                             "force_local_logins_ssl=%3\n"
                             "force_local_data_ssl=%3\n"
                             "require_ssl_reuse=YES\n")
                  .arg(TlsCertificatePath(), TlsKeyPath(), forced);
    }
    // On IPv4 PASV announces 127.0.0.1; on IPv6 the client uses EPSV, which names no address.
    const QString listening = loopback_ == TLoopback::Ipv4
                                  ? QStringLiteral("listen=YES\n"
                                                   "listen_ipv6=NO\n"
                                                   "listen_address=127.0.0.1\n"
                                                   "pasv_address=127.0.0.1\n")
                                  : QStringLiteral("listen=NO\n"
                                                   "listen_ipv6=YES\n"
                                                   "listen_address6=::1\n");
    // An empty passive list leaves the range out, so vsftpd picks its passive ports itself.
    const QString passive = PortRangeLines(passivePorts_, "pasv_min_port=%1\npasv_max_port=%2\n");
    // %1 becomes the port and every %2 the temporary folder, so the root, the chroot folder and
    // the log all stay inside it.
    return (tls + listening + passive +
            QStringLiteral("listen_port=%1\n"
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
                           "use_localtime=NO\n"))
        .arg(port)
        .arg(tempDir_.path());
}

QString TRealFtpServer::ProftpdConfig(uint16_t port) const {
    // The modules come from Debian's packages, unpacked beside proftpd-core: mod_tls from
    // proftpd-mod-crypto, mod_digest from proftpd-core itself.
    const QString modules = QDir::cleanPath(
        QFileInfo(QStringLiteral(ORVANE_TEST_PROFTPD)).absolutePath() + "/../lib/proftpd");
    // Left empty unless EnableHashCommands was called, so mod_digest is loaded only on request.
    QString digest;
    if (hashDefault_)
        digest = QStringLiteral("<IfModule mod_dso.c>\n"
                                "  ModulePath %1\n"
                                "  LoadModule mod_digest.c\n"
                                "</IfModule>\n"
                                "DigestDefaultAlgorithm %2\n")
                     .arg(modules, *hashDefault_ == THashDefault::Sha256 ? "sha256" : "sha1");
    QString tls;
    if (tls_) {
        // mod_tls insists on resumed data sessions unless told otherwise; the certificates
        // the tests make carry EC keys.
        tls = QStringLiteral("<IfModule mod_dso.c>\n"
                             "  ModulePath %1\n"
                             "  LoadModule mod_tls.c\n"
                             "</IfModule>\n"
                             "TLSEngine on\n"
                             "TLSLog %2/proftpd-tls.log\n"
                             "TLSProtocol TLSv1.2 TLSv1.3\n"
                             "TLSECCertificateFile %3\n"
                             "TLSECCertificateKeyFile %4\n"
                             "TLSVerifyClient off\n"
                             "TLSRenegotiate none\n"
                             "TLSRequired %5\n")
                  .arg(modules, tempDir_.path(), TlsCertificatePath(), TlsKeyPath(),
                       tls_->Required ? "on" : "off");
    }
    // Empty without passive ports, which leaves the range to ProFTPD.
    const QString passive = PortRangeLines(passivePorts_, "PassivePorts %1 %2\n");
    // Standalone in the foreground, everything under the test's folder, the anonymous
    // account "ftp" chrooted to the served tree; readonly refuses every write.
    return QStringLiteral("ServerName \"Orvane test\"\n"
                          "ServerType standalone\n"
                          "UseIPv6 %3\n"
                          "DefaultAddress %4\n"
                          "SocketBindTight on\n"
                          "Port %1\n"
                          "User nobody\n"
                          "Group nogroup\n"
                          "PidFile %2/proftpd.pid\n"
                          "ScoreboardFile %2/proftpd.scoreboard\n"
                          "DelayTable none\n"
                          "WtmpLog off\n"
                          "UseReverseDNS off\n"
                          "ControlsEngine off\n"
                          "SystemLog %2/proftpd.log\n"
                          "TransferLog none\n"
                          "RequireValidShell off\n"
                          "AuthOrder mod_auth_unix.c\n"
                          "<Anonymous %2/root>\n"
                          "  User ftp\n"
                          "  Group nogroup\n"
                          "  UserAlias anonymous ftp\n"
                          // A published page replaces the last one, by STOR or by RNTO.
                          "  AllowOverwrite on\n"
                          "  <Directory %2/root/readonly>\n"
                          "    <Limit WRITE>\n"
                          "      DenyAll\n"
                          "    </Limit>\n"
                          "  </Directory>\n"
                          "</Anonymous>\n")
               .arg(port)
               .arg(tempDir_.path())
               .arg(loopback_ == TLoopback::Ipv4 ? "off" : "on")
               .arg(QString::fromStdString(Host())) +
           passive + tls + digest;
}

// `config` is the member that writes the file's text for a given port, so each attempt can rewrite
// the file with a new port.
bool TRealFtpServer::StartOnConfiguredPort(const QString& program, QStringList arguments,
                                           QString (TRealFtpServer::*config)(uint16_t) const,
                                           QString* error) {
    const QString name = ServerKindName(kind_);
    // The file is named after the kind, for example "vsftpd.conf" or "proftpd.conf" in the
    // temporary folder.
    const QString configPath = tempDir_.path() + "/" + name + ".conf";
    // Appended once before the loop, so ProFTPD runs as "-n -q -c <path>" and vsftpd with the path
    // alone.
    arguments << configPath;
    // The server takes a configured port; another process may grab it between our probe
    // and the server's bind, so a server that exits at once is tried again on another port.
    for (int attempt = 0; attempt < ConfiguredPortAttempts; ++attempt) {
        // The probed port is only free for a moment; the greeting check below tells whether the
        // server really got it.
        port_ = FreeLoopbackPort(loopback_);
        if (!WriteFile(configPath, (this->*config)(port_).toStdString())) {
            *error = QStringLiteral("cannot write ") + configPath;
            return false;
        }
        // Servers refuse a config file that others may write.
        ::chmod(configPath.toLocal8Bit().constData(), 0600);
        // A new QProcess per attempt, since Stop after a failed attempt destroys the last one.
        process_ = std::make_unique<QProcess>();
        StopWithParent(*process_);
        process_->start(program, arguments);
        // A program that cannot even be launched fails at once; trying another port would not
        // help.
        if (!process_->waitForStarted(StartTimeoutMs)) {
            *error = ProcessFailure(*process_, name + " did not start");
            process_.reset();
            return false;
        }
        // Success leaves port_ holding the port written into the config.
        if (WaitForGreeting(port_, StartTimeoutMs, loopback_))
            return true;
        *error = ProcessFailure(*process_,
                                name + QStringLiteral(" does not greet on port %1").arg(port_));
        // The failed server is terminated before the next try; after the last attempt the reason
        // from that attempt stays in *error.
        Stop();
    }
    return false;
}

void TRealFtpServer::Stop() {
    if (!process_)
        return;
    // terminate() sends SIGTERM; a process that has not ended within the stop timeout gets SIGKILL
    // and one more wait.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(StopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(StopTimeoutMs);
        }
    }
    // Afterwards process_ is null, so a second Stop, as the destructor's, returns at once.
    process_.reset();
}

TRealFtpServer* TRealServerPool::Get(TRealServerKind kind, TLoopback loopback,
                                     const std::optional<TServerTls>& tls) {
    // Only whether TLS is given enters the key, so a later call with other TLS files gets the
    // server started first for that key.
    auto& server = servers_[{kind, loopback, tls.has_value()}];
    if (!server) {
        auto started = std::make_unique<TRealFtpServer>(kind, QStringList{}, loopback);
        if (tls)
            started->EnableTls(*tls);
        QString error;
        if (!started->Start(&error)) {
            qWarning("%s: %s", qPrintable(ServerKindName(kind)), qPrintable(error));
            // operator[] has left an empty entry for the key, so the next Get with the same key
            // tries to start the server again.
            return nullptr;
        }
        server = std::move(started);
    }
    return server.get();
}

TSilentListener::TSilentListener() {
    // Port 0 lets the kernel choose; a failure at any step leaves port_ at 0, which tells the test
    // the listener is unusable.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 0) != 0)
        return;
    // getsockname reports the port the kernel picked for the bind to port 0.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

TSilentListener::~TSilentListener() {
    // The backlog's own connections stay open until here, so the queue stays full for the
    // listener's whole life.
    for (int filler : fillers_)
        ::close(filler);
    if (fd_ >= 0)
        ::close(fd_);
}

bool TSilentListener::FillBacklog() {
    // A backlog of 0 holds one connection; a few more make sure the queue is full, and the
    // last ones are non-blocking, since the system no longer completes them.
    const sockaddr_in address = LoopbackAddress(port_);
    for (int i = 0; i < 3; ++i) {
        // connect on a non-blocking socket returns at once, so its result is not checked.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        // Kept even when the connect does not complete, so the destructor closes it.
        fillers_.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::usleep(50 * 1000);
    }
    return true;
}

void TSilentListener::AcceptAndClose(int timeoutMs) {
    // Readable on a listening socket means a completed connection is queued; with none before the
    // timeout, nothing is accepted.
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMs) == 1) {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0)
            ::close(peer);
    }
}

bool TSilentListener::ConnectionWaiting() const {
    // A timeout of 0 makes the check immediate, without waiting.
    pollfd waiting{fd_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
}

std::string PatternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // The seed is mixed into the starting state, so each seed gives its own stream; seed 0 starts
    // from state 1.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Each byte comes from the high bits of the next state; with seed 0 the first state is
        // 1103527590 and the first byte 131 (0x83).
        bytes[i] = static_cast<char>(state >> 23);
    }
    return bytes;
}

bool WaitForGreeting(uint16_t port, int timeoutMs, TLoopback loopback, std::string_view greeting) {
    QElapsedTimer timer;
    timer.start();
    // Each round opens a new connection, since a server still starting refuses connects; refused
    // rounds pause 50 ms before retrying.
    while (timer.elapsed() < timeoutMs) {
        TFd fd(::socket(FamilyOf(loopback), SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_storage address;
        const socklen_t length = LoopbackAddress(loopback, port, address);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            std::string received;
            // Reads until a newline arrives or the overall time runs out, polling in 200 ms
            // slices.
            while (timer.elapsed() < timeoutMs && received.find('\n') == std::string::npos) {
                pollfd waiter{fd.get(), POLLIN, 0};
                if (::poll(&waiter, 1, 200) <= 0)
                    continue;
                char chunk[256];
                const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
                // A closed or failed connection ends this round with whatever has arrived so far.
                if (n <= 0)
                    break;
                received.append(chunk, static_cast<size_t>(n));
            }
            // Only the prefix counts, so "220 ready\r\n" matches the default greeting; a partial
            // line without its end is compared too.
            if (received.starts_with(greeting))
                return true;
        }
        ::usleep(50 * 1000);
    }
    return false;
}

uint16_t FreeLoopbackPort(TLoopback loopback) {
    // Binding port 0 makes the kernel assign a free port; the socket is closed on return, which
    // frees the port again.
    TFd fd(::socket(FamilyOf(loopback), SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address;
    socklen_t length = LoopbackAddress(loopback, 0, address);
    // 0 stands for failure, since the kernel never assigns port 0.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return 0;
    length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    // Both families keep the port at the same place.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::vector<uint16_t> FreeLoopbackPortRange(size_t count) {
    const auto bindable = [](uint16_t port) {
        TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_storage address;
        const socklen_t length = LoopbackAddress(TLoopback::Ipv4, port, address);
        return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
    };
    // A count of 0 skips the loop and returns an empty range; otherwise up to 50 starting ports
    // are tried.
    for (int attempt = 0; attempt < 50 && count > 0; ++attempt) {
        const uint16_t first = FreeLoopbackPort();
        // The range must end at 65535 or below: first 65534 with count 3 would need 65536, so that
        // start is skipped.
        if (first == 0 || first + count - 1 > 65535)
            continue;
        std::vector<uint16_t> ports{first};
        // Extends the run one port at a time: from 40000 with count 3 it tests 40001 and 40002,
        // and a busy 40002 leaves two ports and forces another attempt.
        while (ports.size() < count && bindable(static_cast<uint16_t>(first + ports.size())))
            ports.push_back(static_cast<uint16_t>(first + ports.size()));
        if (ports.size() == count)
            return ports;
    }
    return {};
}

int OpenDescriptorCount() {
    // Each entry under /proc/self/fd is one open descriptor; without /proc the count is -1.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips "." and "..", the only entries there that start with a dot.
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the directory stream's own descriptor
}

} // namespace orvane_test
