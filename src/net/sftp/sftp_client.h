#pragma once

#include "net/sftp/sftp_packets.h"
#include "net/tcpip_errors.h"
#include "net/trace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The server's host key was refused: unknown to known_hosts and not pinned, changed, or not
// the pinned one. Nothing has been sent to authenticate. Fingerprint is the key's, in the
// form the pin takes ("SHA256:...").
class EHostKeyError : public ETcpIpError {
public:
    EHostKeyError(const std::string& message, std::string fingerprint)
        : ETcpIpError(message), Fingerprint(std::move(fingerprint)) {}
    std::string Fingerprint;
};

// The SFTP client (SFTP version 3 over SSH, on libssh): one connection, one SFTP session, and
// the file operations a publish needs, each run to its end before it returns.
//
// Login connects to Hostname (an address literal of either family, bare or in brackets, or a
// name and its addresses in turn) at Port, runs the SSH handshake and checks the server's host
// key BEFORE anything that authenticates is sent:
// - with HostKeySha256 set, the key must have that fingerprint; known_hosts is not asked;
// - otherwise KnownHostsFile, when set, must hold it for the host (as "[host]:port" for a
//   port other than 22); when not set, ~/.ssh/known_hosts of $HOME or the system's
//   /etc/ssh/ssh_known_hosts must. An unknown key and a changed one raise EHostKeyError with its
//   fingerprint.
// It then authenticates, in this order, by what is there: the keys of the session's ssh-agent
// (when SSH_AUTH_SOCK is set), the private key in KeyFile (Password, when not empty, being
// its passphrase; the password itself then never goes to the server), else Password. A
// server that takes none raises EProtocolError with code 530, as FTP's refused log-in, so that
// callers treat both alike.
//
// Every wait (connect, handshake, each request and each block of a transfer) is bounded by
// TimeoutSeconds (0: no limit): ETimeoutError names the step, and the connection is closed.
// A failed request raises EProtocolError with the SFTP status code; a connection that breaks
// raises ETcpIpError saying so, and is closed. One trace line per step (ttrace_reply), never a
// password, a passphrase or a key.
class TSftpClient {
public:
    static constexpr int DefaultTimeoutSeconds = 60;
    // The size of each write and read request.
    static constexpr size_t BlockSize = 32 * 1024;

    TSftpClient();
    ~TSftpClient();
    TSftpClient(const TSftpClient&) = delete;
    TSftpClient& operator=(const TSftpClient&) = delete;

    std::string Hostname;
    uint16_t Port = 22;
    std::string Username;
    std::string Password;
    std::string KeyFile;
    // The pinned fingerprint in the canonical form of NormalizeHostKeySha256; empty: none.
    std::string HostKeySha256;
    std::string KnownHostsFile;
    int TimeoutSeconds = DefaultTimeoutSeconds;
    TTraceProc OnTrace;
    // Called after each block a Store has sent, with the bytes sent so far.
    std::function<void(int64_t sent)> OnProgress;

    // ~/.ssh/known_hosts under $HOME (the account's home when HOME is unset).
    static std::string DefaultKnownHostsFile();

    // Connects, checks the host key, authenticates and starts SFTP in the account's home
    // folder. A connected client logs out first.
    void Login();
    // Ends the session and closes the connection. Never raises.
    void Logout();
    bool Connected() const;
    // The host key's fingerprint of the last handshake; empty before one.
    const std::string& HostKeyFingerprint() const { return hostKeyFingerprint_; }

    // The folder that relative names are taken in: the server's path of `directory`, taken
    // from the current folder (an empty text stays there). It must be a folder.
    void ChangeDir(const std::string& directory);
    const std::string& CurrentDirectory() const { return directory_; }

    // Creates or truncates the file and writes the bytes (mode 0644); the server's answer to
    // the file's close confirms them.
    void Store(const std::string& name, std::string_view bytes);
    // Puts `from` in the place of `to`, replacing a file there: in one step with the server's
    // posix-rename@openssh.com; where the server lacks it or refuses it as unsupported or not
    // permitted, `to` is removed first and the trace says so (visitors may then miss the file
    // for a moment).
    void Rename(const std::string& from, const std::string& to);
    // The file's size as the server's stat reports it.
    int64_t FileSize(const std::string& name);
    // The file's first `limit` bytes, or all of them when it is shorter.
    std::string Fetch(const std::string& name, size_t limit);
    // As Fetch, each block handed to the sink as it is read instead of kept: the client holds
    // one block at a time. What the sink raises ends the read (the file closed) and goes on
    // to the caller.
    void Fetch(const std::string& name, size_t limit,
               const std::function<void(std::string_view block)>& sink);
    void Delete(const std::string& name);

private:
    struct TSession;

    void Connect();
    void VerifyHostKey();
    void Authenticate();
    void StartSftp();
    // The server's status reply to posix-rename@openssh.com; raises when none comes.
    sftp_packets::TStatusReply PosixRename(const std::string& from, const std::string& to);
    std::string PathOf(const std::string& name) const;
    void Trace(const std::string& text) const;
    // Raises the failure of `step`: the time limit's, the connection's, or the server's status.
    [[noreturn]] void Fail(const std::string& step);
    void RequireConnected(const char* what) const;

    std::unique_ptr<TSession> session_;
    std::string directory_;
    std::string hostKeyFingerprint_;
};
