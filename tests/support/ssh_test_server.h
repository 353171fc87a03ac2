#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

// OpenSSH's sshd as a real SFTP server for the tests, started by the test on 127.0.0.1 and ::1
// and a free port, with a config, host keys and client keys made here (ssh-keygen), and stopped
// by its PID. The account is root with the password Password(), checked against a copy of the
// shadow file in a mount namespace of the server's own (run-sshd.sh), or with the client keys
// of authorized_keys. SFTP starts in Root(), which holds a folder "public_html". A server
// that does not come up is an error, never a skip.
namespace orvane_test {

class TSshTestServer {
public:
    TSshTestServer();
    ~TSshTestServer();
    TSshTestServer(const TSshTestServer&) = delete;
    TSshTestServer& operator=(const TSshTestServer&) = delete;

    // Before Start: extra lines for the config (for instance "PasswordAuthentication no").
    void AddConfig(const QString& lines) { extraConfig_ += lines + "\n"; }
    // Before Start: options of the SFTP server (internal-sftp), e.g. "-P posix-rename".
    void SetSftpOptions(const QString& options) { sftpOptions_ = options; }

    // Makes the keys and starts the server; false with a reason otherwise.
    bool Start(QString* error);
    void Stop();
    // SIGKILL to the server and every process of its sessions, at once; may be called from
    // any thread (Stop, on the test's thread, then collects the server).
    void KillAll() { SignalAll(SIGKILL); }
    // Sends `signal` to the server and every process of its sessions (SIGSTOP and SIGCONT
    // make a server that stops answering, and resume it).
    void SignalAll(int signal);

    uint16_t Port() const { return port_; }
    std::string Username() const { return "root"; }
    std::string Password() const { return "orvane-secret"; }
    // A private key without a passphrase, and one with KeyPassphrase(); both authorized.
    std::string KeyFile() const;
    std::string LockedKeyFile() const;
    std::string KeyPassphrase() const { return "orvane-key-passphrase"; }
    // A key that the server does not authorize.
    std::string UnauthorizedKeyFile() const;
    // The host key's fingerprint as `ssh-keygen -lf` prints it, and known_hosts lines for
    // `host` (127.0.0.1 or ::1) with this server's key, and with another key.
    const std::string& HostKeySha256() const { return hostKeySha256_; }
    std::string KnownHostsLine(const std::string& host) const;
    std::string OtherKeyKnownHostsLine(const std::string& host) const;

    std::string Root() const;
    bool PutFile(const std::string& relativePath, const std::string& bytes) const;
    std::string FileBytes(const std::string& relativePath) const;
    bool FileExists(const std::string& relativePath) const;
    // The inode of a served file (0 when there is none).
    uint64_t FileInode(const std::string& relativePath) const;
    // The server's log so far (LogLevel DEBUG1, the SFTP requests at INFO).
    QString Log() const;

private:
    bool Run(const QString& program, const QStringList& arguments, QString* error,
             QByteArray* output = nullptr);
    bool MakeKeys(QString* error);
    QString Config() const;

    QTemporaryDir dir_;
    QString extraConfig_;
    QString sftpOptions_;
    std::unique_ptr<QProcess> process_;
    uint16_t port_ = 0;
    pid_t pid_ = 0;
    std::string hostKeySha256_;
    std::string hostKeyLine_;
    std::string otherKeyLine_;
};

// Writes text into a file of a folder (made as needed); false on failure.
bool WriteTextFile(const QString& path, const std::string& text);

} // namespace orvane_test
