#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// FTP servers that the FTP client's tests talk to, all on loopback (127.0.0.1, or ::1 where a
// test asks for IPv6) and a free port:
// real servers (pyftpdlib, vsftpd, ProFTPD) for everything a server does on its own, and a scripted
// fake peer for what no real server does on demand. Each is started by the test that needs
// it and stopped by its PID; a server that does not come up is an error, never a skip.
namespace orvane_test {

// The interpreter that has pyftpdlib (Debian's, whatever else the PATH offers).
QString TestPython();
// Folder of the support scripts.
QString SupportDirectory();
// Starts a script of the support folder under TestPython() with the arguments, ended with the
// test's process, and waits (bounded) for the first line it prints: that line without its
// end; nothing, with a reason that names `what` in *error, when it does not start or prints
// no line. `input`, when given, goes to its standard input, which is then closed (the other
// scripts run until their standard input closes).
std::optional<QByteArray> StartSupportScript(QProcess& process, const QString& script,
                                             const QStringList& arguments, const QString& what,
                                             QString* error,
                                             const std::optional<QByteArray>& input = {});

enum class TRealServerKind { PyFtpdlib, Vsftpd, Proftpd };

// Every kind, for tables of cases.
inline constexpr TRealServerKind AllRealServerKinds[] = {
    TRealServerKind::PyFtpdlib, TRealServerKind::Vsftpd, TRealServerKind::Proftpd};

QString ServerKindName(TRealServerKind kind);

// The loopback address a server listens on.
enum class TLoopback { Ipv4, Ipv6 };

// "127.0.0.1" or "::1".
QString LoopbackHost(TLoopback loopback);
// Explicit TLS on a real server (AUTH TLS, PBSZ, PROT): its certificate and private key as
// PEM files, and whether it insists on TLS for the log-in and for every data connection.
// vsftpd and ProFTPD also insist that each data connection resumes the control connection's
// TLS session (require_ssl_reuse; mod_tls's default), and take an upload as complete only
// after a clean TLS close.
struct TServerTls {
    QString CertificateFile;
    QString KeyFile;
    bool Required = true;
};

// A real FTP server serving a fresh folder tree:
//   Root()/upload    writable by the test account
//   Root()/readonly  listed and read, but every STOR into it is refused
// The account is "orvane"/"secret" on pyftpdlib and the anonymous "ftp" on vsftpd and
// ProFTPD (which accept any password; their local logins would need a system user of their
// own). vsftpd and ProFTPD need root: they chroot and change to the "ftp" account.
class TRealFtpServer {
public:
    explicit TRealFtpServer(TRealServerKind kind, QStringList bannerLines = {},
                            TLoopback loopback = TLoopback::Ipv4);
    ~TRealFtpServer();

    // Before Start: serve with TLS.
    void EnableTls(TServerTls tls) { tls_ = std::move(tls); }
    // Before Start: the ports PASV and EPSV may hand out (IPv4). vsftpd and ProFTPD take the
    // range from the smallest to the largest (see FreeLoopbackPortRange); pyftpdlib the list.
    void SetPassivePorts(std::vector<uint16_t> ports) { passivePorts_ = std::move(ports); }
    // Before Start, ProFTPD only: the hash commands of mod_digest (HASH, XSHA256 and their
    // kin, announced in FEAT), with SHA-256 as HASH's selected algorithm or SHA-1 (the
    // module's default).
    enum class THashDefault { Sha1, Sha256 };
    void EnableHashCommands(THashDefault algorithm) { hashDefault_ = algorithm; }

    TRealFtpServer(const TRealFtpServer&) = delete;
    TRealFtpServer& operator=(const TRealFtpServer&) = delete;

    // Starts the server and waits (bounded) until it greets. False with a reason otherwise.
    bool Start(QString* error);
    void Stop();

    TRealServerKind Kind() const { return kind_; }
    // The address it listens on, as a settings file or Hostname names it ("::1").
    std::string Host() const { return LoopbackHost(loopback_).toStdString(); }
    uint16_t Port() const { return port_; }
    std::string Root() const;
    std::string Username() const;
    std::string Password() const;

    // Puts a file into the served tree, readable by the server.
    bool PutFile(const std::string& relativePath, const std::string& bytes) const;
    // The bytes of a file in the served tree (empty when there is none).
    std::string FileBytes(const std::string& relativePath) const;
    bool FileExists(const std::string& relativePath) const;

private:
    bool PrepareTree(QString* error);
    bool StartPyFtpdlib(QString* error);
    // vsftpd and ProFTPD: a config file naming a free port, tried again on another port
    // when the server does not come up.
    bool StartOnConfiguredPort(const QString& program, QStringList arguments,
                               QString (TRealFtpServer::*config)(uint16_t port) const,
                               QString* error);
    QString VsftpdConfig(uint16_t port) const;
    QString ProftpdConfig(uint16_t port) const;
    // The certificate and key, copied into the server's folder (servers that drop their
    // rights read them there).
    bool CopyTlsFiles(QString* error);
    QString TlsCertificatePath() const;
    QString TlsKeyPath() const;

    TRealServerKind kind_;
    QStringList bannerLines_;
    TLoopback loopback_;
    std::optional<TServerTls> tls_;
    std::vector<uint16_t> passivePorts_;
    std::optional<THashDefault> hashDefault_;
    QTemporaryDir tempDir_;
    std::unique_ptr<QProcess> process_;
    uint16_t port_ = 0;
};

// The real servers a test class shares: each is started on its first use and stopped with
// the pool (or by Clear); each test uses files of its own.
class TRealServerPool {
public:
    // The server of the kind on the loopback family, serving with `tls` when given (one
    // server per kind, family, and TLS or not); nullptr, with a warning, when it does not
    // start.
    TRealFtpServer* Get(TRealServerKind kind, TLoopback loopback = TLoopback::Ipv4,
                        const std::optional<TServerTls>& tls = std::nullopt);
    void Clear() { servers_.clear(); }

private:
    std::map<std::tuple<TRealServerKind, TLoopback, bool>, std::unique_ptr<TRealFtpServer>>
        servers_;
};

// A server that never says a word: a socket listening on 127.0.0.1 that accepts nothing.
// The system completes connections to it all the same (into the backlog), so a client's
// connect succeeds and its wait for the greeting begins.
class TSilentListener {
public:
    TSilentListener();
    ~TSilentListener();
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;
    // 0 when the socket could not be set up.
    uint16_t Port() const { return port_; }
    // Fills the backlog with connections of its own, so that the system answers no further
    // connect: a client's connect then waits for good.
    bool FillBacklog();
    // Accepts one connection within the time and closes it at once: a server that hangs up
    // before its greeting.
    void AcceptAndClose(int timeoutMs);
    // Whether a connection has come in (the system completed it; nobody accepted it).
    bool ConnectionWaiting() const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// One byte string of the given size with a pattern that shows misplaced or lost bytes.
std::string PatternBytes(size_t size, uint32_t seed = 1);

// Waits (bounded) until something on 127.0.0.1:port (or ::1) sends a line beginning with
// `greeting` (an FTP server's "220", an SSH server's "SSH-").
bool WaitForGreeting(uint16_t port, int timeoutMs, TLoopback loopback = TLoopback::Ipv4,
                     std::string_view greeting = "220");

// A port on 127.0.0.1 (or ::1) that nothing listened on a moment ago.
uint16_t FreeLoopbackPort(TLoopback loopback = TLoopback::Ipv4);
// `count` consecutive ports on 127.0.0.1 that nothing listened on a moment ago, for servers
// that take their passive ports as a range; empty when no such run was found.
std::vector<uint16_t> FreeLoopbackPortRange(size_t count);

// How many descriptors the process holds open.
int OpenDescriptorCount();

} // namespace orvane_test
