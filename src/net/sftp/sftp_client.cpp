/*
 * Implements TSftpClient on libssh. Login creates a TSession and runs Connect, VerifyHostKey,
 * Authenticate and StartSftp in that order, and drops the session if any of them throws. Each file
 * operation first checks Connected and resolves its name against directory_ through PathOf. It
 * then runs every blocking libssh call through TSession::Limited, which arms the session's
 * TWaitLimit on the socket for that one call. On failure, Fail turns the session's state into the
 * exception to throw: a timeout or a lost connection also drops the session, while an SFTP status
 * leaves it usable. Rename prefers the posix-rename extension, which PosixRename sends straight on
 * the SFTP channel, and otherwise removes the target and then renames.
 */
#include "net/sftp/sftp_client.h"

#include "framework/translated_text.h"
#include "net/inet_address.h"
#include "net/ip_misc.h"
#include "net/sftp/host_key_fingerprint.h"
#include "net/sftp/sftp_packets.h"
#include "net/sftp/wait_limit.h"
#include "net/socket_wait.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Request ids of the packets this client sends itself, far above those libssh counts up
// from 1 within a session.
constexpr uint32_t OwnRequestIdBase = 0xfff00000u;
// The most a status reply may take; a longer one is no status reply.
constexpr uint32_t MaxStatusReplyLength = 64 * 1024;

// Used by StatusText for texts shown to the user; AsIs below keeps the untranslated text for
// traces.
std::string Translated(const char* text) {
    return TrText("TSftpClient", text);
}

std::string AsIs(const char* text) {
    return text;
}

// The status's name, in the run's language for messages, as it is for the trace.
std::string StatusText(int code, std::string (*say)(const char*) = Translated) {
    // A code not listed here falls to the default, so code 42 reads "SFTP status 42".
    switch (code) {
    case SSH_FX_EOF:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "end of file"));
    case SSH_FX_NO_SUCH_FILE:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "no such file"));
    case SSH_FX_PERMISSION_DENIED:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "permission denied"));
    case SSH_FX_FAILURE:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "the server's operation failed"));
    case SSH_FX_BAD_MESSAGE:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "bad message"));
    case SSH_FX_OP_UNSUPPORTED:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "operation not supported"));
    case SSH_FX_FILE_ALREADY_EXISTS:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "file already exists"));
    case SSH_FX_NO_SUCH_PATH:
        return say(QT_TRANSLATE_NOOP("TSftpClient", "no such path"));
    default:
        return FillIn(say(QT_TRANSLATE_NOOP("TSftpClient", "SFTP status %1")),
                      {std::to_string(code)});
    }
}

// The host as known_hosts names it: an IPv6 literal without its brackets.
std::string KnownHostsName(const std::string& host) {
    // "[::1]" becomes "::1"; the size > 2 test leaves "[]" as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// The system's socket address (libssh takes a descriptor of the system's own, not one of the
// sockets layer).
socklen_t SystemRecord(const TInetAddress& address, uint16_t port, sockaddr_storage& record) {
    // Connect passes a zero-initialized record, so every field not set here stays zero.
    if (address.IsV6()) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(record);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(&v6.sin6_addr, address.Bytes().data(), 16);
        v6.sin6_scope_id = address.ScopeId();
        // The returned length tells connect how much of the storage record belongs to the family.
        return sizeof v6;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(record);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    // V4() is already in network order, so no htonl is needed.
    v4.sin_addr.s_addr = address.V4();
    return sizeof v4;
}

// Items are joined with ", " and the last one with " and ": {"a", "b", "c"} gives "a, b and c",
// one item stays as it is, and no items give "".
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0                  ? std::string()
                 : i + 1 == items.size() ? TrText("TSftpClient", " and ")
                                         : TrText("TSftpClient", ", ")) +
                items[i];
    return text;
}

} // namespace

// Owns one connection's resources: the socket, the SSH session, the SFTP session on top of it, the
// time limit and the next id for the client's own requests.
struct TSftpClient::TSession {
    explicit TSession(int seconds) : limit(seconds) {}
    ~TSession() {
        // Closing the session and the disconnect write to the server too: a server that has
        // stopped reading holds them no longer than any other wait.
        limit.Arm(fd);
        // The SFTP session is freed before the SSH session it runs on.
        if (sftp)
            sftp_free(sftp);
        if (ssh) {
            if (ssh_is_connected(ssh))
                ssh_disconnect(ssh);
            ssh_free(ssh);
        }
        limit.Disarm();
        // A socket given to libssh (SSH_OPTIONS_FD) stays its owner's to close.
        if (fd >= 0)
            ::close(fd);
    }
    // Runs a blocking call of libssh under the time limit.
    template <typename Call> auto Limited(Call call) {
        // The limit is on only while the call runs; afterwards, limit.Expired() tells a timeout
        // from any other failure, as Fail, Connect and Authenticate ask it.
        limit.Arm(fd);
        auto result = call();
        limit.Disarm();
        return result;
    }

    TWaitLimit limit;
    // Stays -1 until Connect keeps a connected socket; Connect's check after its loop and the
    // destructor both test for that.
    int fd = -1;
    ssh_session ssh = nullptr;
    sftp_session sftp = nullptr;
    // PosixRename takes one id per request; starting at OwnRequestIdBase keeps these ids clear of
    // libssh's own.
    uint32_t nextRequestId = OwnRequestIdBase;
};

TSftpClient::TSftpClient() = default;

TSftpClient::~TSftpClient() {
    // The trace handler is cleared first, so the Logout that follows traces nothing while the
    // client is being destroyed.
    OnTrace = nullptr;
    Logout();
}

std::string TSftpClient::DefaultKnownHostsFile() {
    // HOME is used if it is set and non-empty, otherwise the account's home directory; when
    // neither gives one, the result is "/.ssh/known_hosts".
    std::string home;
    if (const char* value = std::getenv("HOME"); value && *value)
        home = value;
    else if (const passwd* account = getpwuid(getuid()); account && account->pw_dir)
        home = account->pw_dir;
    return home + "/.ssh/known_hosts";
}

bool TSftpClient::Connected() const {
    // Only a session whose SFTP subsystem StartSftp has stored counts as connected; a session that
    // got through the SSH handshake alone does not.
    return session_ && session_->sftp;
}

void TSftpClient::Trace(const std::string& text) const {
    if (OnTrace)
        OnTrace(text, ttrace_reply);
}

void TSftpClient::RequireConnected(const char* what) const {
    if (!Connected())
        throw ETcpIpError(FillIn(TrText("TSftpClient", "%1: the SFTP client is not logged in"),
                                 {TrText("TSftpClient", what)}));
}

// With directory_ "/home/u", "a.txt" gives "/home/u/a.txt"; with "/" it gives "/a.txt"; an empty
// directory_ leaves the name as it is; an absolute name is always kept unchanged.
std::string TSftpClient::PathOf(const std::string& name) const {
    if (!name.empty() && name.front() == '/')
        return name;
    if (directory_.empty() || directory_ == "/")
        return directory_ + name;
    return directory_ + "/" + name;
}

void TSftpClient::Fail(const std::string& step) {
    const int seconds = TimeoutSeconds;
    // The limit is switched off first, so the wait cannot run out while the error is being
    // examined; Expired still reports whether it ran out during the failed call.
    if (session_)
        session_->limit.Disarm();
    if (session_ && session_->limit.Expired()) {
        // A timed-out session is dropped: the client is no longer Connected, and the next
        // operation needs a new Login.
        session_.reset();
        throw ETimeoutError(step, seconds);
    }
    // Without an SSH session there is no error text to ask for, so only the step is named.
    if (!session_ || !session_->ssh)
        throw ETcpIpError(FillIn(TrText("TSftpClient", "%1 failed"), {step}));
    if (!ssh_is_connected(session_->ssh) || !session_->sftp) {
        // The error text is copied before reset frees the SSH session that holds it.
        const std::string reason = ssh_get_error(session_->ssh);
        session_.reset();
        throw ETcpIpError(
            reason.empty()
                ? FillIn(TrText("TSftpClient", "%1 failed: the connection to the server was lost"),
                         {step})
                : FillIn(TrText("TSftpClient",
                                "%1 failed: the connection to the server was lost (%2)"),
                         {step, reason}));
    }
    // The connection is still up, so the SFTP status is the error, and the session stays for
    // further operations.
    const int code = sftp_get_error(session_->sftp);
    throw EProtocolError(
        "SFTP", FillIn(TrText("TSftpClient", "%1 failed: %2"), {step, StatusText(code)}), code);
}

void TSftpClient::Login() {
    // Any earlier session is closed before the new one is set up.
    Logout();
    session_ = std::make_unique<TSession>(TimeoutSeconds);
    try {
        Connect();
        VerifyHostKey();
        Authenticate();
        StartSftp();
    } catch (...) {
        session_.reset();
        throw;
    }
}

void TSftpClient::Connect() {
    // The addresses are tried in the order the resolver gave them; the first one that connects is
    // used, and the rest are skipped.
    const std::vector<TInetAddress> addresses = ResolveHostAddresses(Hostname);
    if (addresses.empty())
        throw ETcpIpError("Couldn't resolve hostname " + Hostname);
    // The addresses tried in turn share one time limit, as one wait.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(TimeoutSeconds);
    std::string failures;
    for (const TInetAddress& address : addresses) {
        const std::string where = address.ToTraceString() + " port " + std::to_string(Port);
        // The socket is non-blocking, so connect returns at once and the wait below can be held to
        // the remaining time limit.
        const int fd = ::socket(address.IsV6() ? AF_INET6 : AF_INET,
                                SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // A socket that cannot be created ends Connect at once, without trying the remaining
        // addresses.
        if (fd < 0)
            throw ETcpIpError("Error creating socket (" + std::string(std::strerror(errno)) + ")");
        sockaddr_storage record{};
        const socklen_t length = SystemRecord(address, Port, record);
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&record), length) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd entry{fd, POLLOUT, 0};
                int waitMs = -1;
                // The wait is what is left of the shared limit. With TimeoutSeconds 10 and 7 s
                // spent on a first address, the second waits 3000 ms; once the limit is spent it
                // waits 0 ms. Without a limit (0 or less), waitMs stays -1 and the wait is
                // unbounded.
                if (TimeoutSeconds > 0) {
                    const auto left = limit - (std::chrono::steady_clock::now() - start);
                    waitMs = static_cast<int>(std::max<int64_t>(
                        0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
                }
                // A wait that runs out or fails throws a timeout for the whole connect; the
                // remaining addresses are not tried.
                if (socket_wait::Poll(&entry, 1, waitMs) <= 0) {
                    ::close(fd);
                    throw ETimeoutError(FillIn(TrText("TSftpClient", "Connecting to %1"), {where}),
                                        TimeoutSeconds);
                }
                socklen_t errorLength = sizeof error;
                // Once the socket is writable, SO_ERROR holds the outcome of the connect: 0 means
                // it connected.
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            ::close(fd);
            failures += (failures.empty() ? "" : "; ") + where + ": " + std::strerror(error);
            continue;
        }
        // libssh's calls block on the socket themselves. Its packets are small and each waits
        // for an answer: Nagle's delay would hold many of them back for a round of acks.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        session_->fd = fd;
        Trace("SFTP: connected to " + where);
        break;
    }
    // Every address failed with a connect error, and the message lists each one.
    if (session_->fd < 0)
        throw ETcpIpError(
            FillIn(TrText("TSftpClient", "Connecting to %1 failed (%2)"), {Hostname, failures}));

    ssh_session ssh = ssh_new();
    if (!ssh)
        throw ETcpIpError(TrText("TSftpClient", "The SSH session could not be set up"));
    // The session is stored at once, so the destructor frees it if any later step throws.
    session_->ssh = ssh;
    const std::string host = KnownHostsName(Hostname);
    const unsigned int port = Port;
    const std::string knownHosts =
        KnownHostsFile.empty() ? DefaultKnownHostsFile() : KnownHostsFile;
    const int verbosity = SSH_LOG_NOLOG;
    const bool processConfig = false;
    // libssh's own limit only backs ours up (TWaitLimit ends each wait and names it), so it
    // lies well beyond ours; without a limit of ours, it allows a day.
    const long timeout = TimeoutSeconds > 0 ? 2L * TimeoutSeconds + 5 : 24L * 60 * 60;
    // Copied into a socket_t because SSH_OPTIONS_FD takes a pointer to that type.
    socket_t fd = session_->fd;
    // The user's ~/.ssh/config is not read: the settings alone say where and how to connect.
    if (ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_USER, Username.c_str()) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_FD, &fd) != SSH_OK ||
        // A file named explicitly is the only one asked: the machine's own list stays out.
        (!KnownHostsFile.empty() &&
         ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.c_str()) != SSH_OK))
        throw ETcpIpError(FillIn(TrText("TSftpClient", "The SSH session could not be set up (%1)"),
                                 {ssh_get_error(ssh)}));
    const std::string step = FillIn(TrText("TSftpClient", "The SSH handshake with %1"), {Hostname});
    if (session_->Limited([&] { return ssh_connect(ssh); }) != SSH_OK) {
        // A handshake that ran into the limit is reported as a timeout; any other failure carries
        // libssh's error text.
        if (session_->limit.Expired())
            throw ETimeoutError(
                FillIn(TrText("TSftpClient", "Waiting for the SSH handshake with %1"), {Hostname}),
                TimeoutSeconds);
        throw ETcpIpError(
            FillIn(TrText("TSftpClient", "%1 failed (%2)"), {step, ssh_get_error(ssh)}));
    }
}

void TSftpClient::VerifyHostKey() {
    ssh_session ssh = session_->ssh;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(ssh, &key) != SSH_OK)
        throw ETcpIpError(TrText("TSftpClient", "The server sent no host key"));
    unsigned char* hash = nullptr;
    size_t length = 0;
    const int hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length);
    // The type's name is read before the key is freed on the next line.
    const std::string type = ssh_key_type_to_char(ssh_key_type(key));
    ssh_key_free(key);
    if (hashed != SSH_OK)
        throw ETcpIpError(TrText("TSftpClient", "The server's host key could not be read"));
    // The fingerprint is kept even when the check below refuses the key, and each EHostKeyError
    // carries it.
    hostKeyFingerprint_ =
        FormatHostKeySha256(std::string_view(reinterpret_cast<const char*>(hash), length));
    ssh_clean_pubkey_hash(&hash);
    const std::string shown = hostKeyFingerprint_ + " (" + type + ")";

    // A pin takes the place of known_hosts: a match is accepted without asking the file, and a
    // mismatch is refused.
    if (!HostKeySha256.empty()) {
        // The comparison is exact, so only a pin in the canonical form that NormalizeHostKeySha256
        // gives can match.
        if (hostKeyFingerprint_ != HostKeySha256)
            throw EHostKeyError(
                FillIn(TrText("TSftpClient", "The host key of %1 is %2, not the pinned %3; "
                                             "nothing was sent. If the server's key has "
                                             "changed, check the new one and pin it"),
                       {Hostname, shown, HostKeySha256}),
                hostKeyFingerprint_);
        Trace("SFTP: host key accepted: " + shown + ", as pinned");
        return;
    }
    // Only SSH_KNOWN_HOSTS_OK accepts the key. Every other answer throws before Authenticate runs,
    // so no credentials reach an unverified server.
    switch (ssh_session_is_known_server(ssh)) {
    case SSH_KNOWN_HOSTS_OK:
        Trace("SFTP: host key accepted: " + shown + ", as known_hosts holds it");
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        throw EHostKeyError(
            FillIn(TrText("TSftpClient", "The host key of %1 has CHANGED: it is now %2, which "
                                         "known_hosts does not hold for it; nothing was sent. "
                                         "Someone may be impersonating the server. If you know "
                                         "the key was changed, check the new one and pin it"),
                   {Hostname, shown}),
            hostKeyFingerprint_);
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        throw EHostKeyError(
            FillIn(TrText("TSftpClient", "The host key of %1 is unknown: %2; nothing was sent. "
                                         "Check it on the server (ssh-keygen -lf on its host "
                                         "key) and pin it, or add it to known_hosts"),
                   {Hostname, shown}),
            hostKeyFingerprint_);
    default:
        throw EHostKeyError(
            FillIn(TrText("TSftpClient", "The host key of %1 could not be checked against "
                                         "known_hosts (%2); nothing was sent"),
                   {Hostname, ssh_get_error(ssh)}),
            hostKeyFingerprint_);
    }
}

void TSftpClient::Authenticate() {
    ssh_session ssh = session_->ssh;
    std::vector<std::string> tried;
    // Success returns true; an error throws, as a timeout when the limit ran out; any other result
    // (such as denied or partial) records the method and returns false so the next way is tried.
    const auto outcome = [&](int result, const std::string& method) {
        if (result == SSH_AUTH_SUCCESS) {
            Trace("SFTP: authenticated as " + Username + " by " + method);
            return true;
        }
        if (result == SSH_AUTH_ERROR) {
            if (session_->limit.Expired())
                throw ETimeoutError(FillIn(TrText("TSftpClient", "Authenticating by %1"), {method}),
                                    TimeoutSeconds);
            throw ETcpIpError(FillIn(TrText("TSftpClient", "Authenticating by %1 failed (%2)"),
                                     {method, ssh_get_error(ssh)}));
        }
        tried.push_back(method);
        return false;
    };
    // The agent is tried only when SSH_AUTH_SOCK names a socket.
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (agent && *agent &&
        outcome(session_->Limited([&] { return ssh_userauth_agent(ssh, nullptr); }),
                TrText("TSftpClient", "a key of the ssh-agent")))
        return;
    // With a key file set, Password serves only as the key's passphrase and is never sent as a
    // password.
    if (!KeyFile.empty()) {
        ssh_key key = nullptr;
        // A key that cannot be read throws at once; no other way of logging in is tried after it.
        if (ssh_pki_import_privkey_file(KeyFile.c_str(),
                                        Password.empty() ? nullptr : Password.c_str(), nullptr,
                                        nullptr, &key) != SSH_OK)
            throw ETcpIpError(FillIn(
                Password.empty()
                    ? TrText("TSftpClient", "The key file %1 cannot be read (a key with a "
                                            "passphrase needs it saved as the password)")
                    : TrText("TSftpClient", "The key file %1 cannot be read (or the passphrase "
                                            "saved as the password is wrong)"),
                {KeyFile}));
        const int result =
            session_->Limited([&] { return ssh_userauth_publickey(ssh, nullptr, key); });
        // The key is freed whatever the attempt's result.
        ssh_key_free(key);
        if (outcome(result, FillIn(TrText("TSftpClient", "the key %1"), {KeyFile})))
            return;
    } else if (!Password.empty()) {
        if (outcome(session_->Limited(
                        [&] { return ssh_userauth_password(ssh, nullptr, Password.c_str()); }),
                    TrText("TSftpClient", "password")))
            return;
    }
    // Code 530 goes with the refusal; the message lists the ways the server refused, such as "a
    // key of the ssh-agent and password".
    throw EProtocolError(
        "SFTP",
        tried.empty()
            ? FillIn(TrText("TSftpClient", "The server refused the log-in as "
                                           "%1 (no key and no password to "
                                           "offer)"),
                     {Username})
            : FillIn(TrText("TSftpClient", "The server refused the log-in as %1 (tried %2)"),
                     {Username, Joined(tried)}),
        530);
}

void TSftpClient::StartSftp() {
    ssh_session ssh = session_->ssh;
    sftp_session sftp = session_->Limited([&] { return sftp_new(ssh); });
    // session_->sftp is still null here, so Fail reports libssh's error and drops the session.
    if (!sftp)
        Fail(TrText("TSftpClient", "Starting SFTP"));
    session_->sftp = sftp;
    if (session_->Limited([&] { return sftp_init(sftp); }) != SSH_OK) {
        // A session that never started has no status to give.
        sftp_free(sftp);
        // With sftp null again, Fail takes its connection-lost branch and drops the whole session.
        session_->sftp = nullptr;
        Fail(TrText("TSftpClient", "Starting SFTP"));
    }
    // The server resolves "." to its start folder, which becomes directory_, the base for every
    // relative name in PathOf.
    char* home = session_->Limited([&] { return sftp_canonicalize_path(sftp, "."); });
    if (!home)
        Fail(TrText("TSftpClient", "Asking for the home folder"));
    directory_ = home;
    // The string is copied into directory_ before libssh's copy is freed.
    ssh_string_free_char(home);
    Trace("SFTP: session started in " + directory_);
}

void TSftpClient::Logout() {
    if (!session_)
        return;
    // Read before the reset, because Connected looks at the session.
    const bool wasConnected = Connected();
    session_.reset();
    directory_.clear();
    if (wasConnected)
        Trace("SFTP: logged out");
}

void TSftpClient::ChangeDir(const std::string& directory) {
    // The text is only marked for translation here; RequireConnected translates it when it throws.
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Changing the folder"));
    // An empty name keeps the current folder, and nothing is sent.
    if (directory.empty())
        return;
    const std::string step =
        FillIn(TrText("TSftpClient", "Changing to the folder %1"), {directory});
    sftp_session sftp = session_->sftp;
    // The server resolves relative parts and ".." against directory_ through PathOf.
    char* resolved =
        session_->Limited([&] { return sftp_canonicalize_path(sftp, PathOf(directory).c_str()); });
    if (!resolved)
        Fail(step);
    const std::string path = resolved;
    ssh_string_free_char(resolved);
    // The resolved path must also be a folder; a file is refused with the code
    // SSH_FX_NO_SUCH_FILE.
    sftp_attributes attributes = session_->Limited([&] { return sftp_stat(sftp, path.c_str()); });
    if (!attributes)
        Fail(step);
    const bool folder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    if (!folder)
        throw EProtocolError(
            "SFTP", FillIn(TrText("TSftpClient", "%1 failed: %2 is no folder"), {step, path}),
            SSH_FX_NO_SUCH_FILE);
    // directory_ changes only after both checks have passed.
    directory_ = path;
    Trace("SFTP: changed to the folder " + directory_);
}

void TSftpClient::Store(const std::string& name, std::string_view bytes) {
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Storing a file"));
    const std::string step = FillIn(TrText("TSftpClient", "Storing %1"), {name});
    sftp_session sftp = session_->sftp;
    sftp_file file = session_->Limited(
        [&] { return sftp_open(sftp, PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); });
    if (!file)
        Fail(step);
    size_t sent = 0;
    // Empty bytes skip the loop, which leaves an empty file on the server.
    while (sent < bytes.size()) {
        // Blocks are at most BlockSize long: with a BlockSize of 32768, 100000 bytes go as 32768,
        // 32768, 32768 and 1696.
        const size_t block = std::min(BlockSize, bytes.size() - sent);
        const ssize_t written =
            session_->Limited([&] { return sftp_write(file, bytes.data() + sent, block); });
        // The handle is closed before Fail throws; the result of that close is ignored.
        if (written <= 0) {
            session_->Limited([&] { return sftp_close(file); });
            Fail(step);
        }
        sent += static_cast<size_t>(written);
        // OnProgress receives the running total of bytes sent so far, not the size of the block.
        if (OnProgress)
            OnProgress(static_cast<int64_t>(sent));
    }
    // A failed close fails the store as well.
    if (session_->Limited([&] { return sftp_close(file); }) != SSH_NO_ERROR)
        Fail(step);
    Trace("SFTP: stored " + name + " (" + std::to_string(bytes.size()) + " bytes)");
}

void TSftpClient::Rename(const std::string& from, const std::string& to) {
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Renaming a file"));
    // This reason goes into the trace when the non-atomic fallback below runs.
    std::string why = "the server lacks posix-rename@openssh.com";
    // The extension is used only if the server announced it with version "1".
    if (sftp_extension_supported(session_->sftp, sftp_packets::PosixRenameExtension.data(), "1")) {
        const sftp_packets::TStatusReply reply = PosixRename(from, to);
        if (reply.Code == sftp_packets::FxOk) {
            Trace("SFTP: renamed " + from + " to " + to + " (posix-rename@openssh.com)");
            return;
        }
        // A server may offer the extension and still refuse it (OpenSSH's sftp-server -P).
        const std::string message = reply.Message.empty() ? "" : " (" + reply.Message + ")";
        const std::string refusal = StatusText(static_cast<int>(reply.Code)) + message;
        // Only "unsupported" and "permission denied" lead to the fallback; any other refusal
        // throws with the server's code.
        if (reply.Code != SSH_FX_OP_UNSUPPORTED && reply.Code != SSH_FX_PERMISSION_DENIED)
            throw EProtocolError(
                "SFTP",
                FillIn(TrText("TSftpClient", "Renaming %1 to %2 failed: %3"), {from, to, refusal}),
                static_cast<int>(reply.Code));
        // AsIs keeps the status untranslated, because this text goes to the trace.
        why = "the server refused posix-rename@openssh.com: " +
              StatusText(static_cast<int>(reply.Code), AsIs) + message;
    }
    const std::string step = FillIn(TrText("TSftpClient", "Renaming %1 to %2"), {from, to});
    sftp_session sftp = session_->sftp;
    const std::string target = PathOf(to);
    // A missing target is no error; any other failure to remove it stops before the rename.
    if (session_->Limited([&] { return sftp_unlink(sftp, target.c_str()); }) != 0 &&
        sftp_get_error(sftp) != SSH_FX_NO_SUCH_FILE)
        Fail(step);
    if (session_->Limited(
            [&] { return sftp_rename(sftp, PathOf(from).c_str(), target.c_str()); }) != 0)
        Fail(step);
    Trace("SFTP: " + why + "; removed " + to + ", then renamed " + from + " to it (not atomic)");
}

sftp_packets::TStatusReply TSftpClient::PosixRename(const std::string& from,
                                                    const std::string& to) {
    // libssh sends no posix-rename itself: the request goes on the SFTP channel directly, and
    // its reply is read there before anything else is asked, so libssh's own requests and
    // replies never cross it.
    const std::string step = FillIn(TrText("TSftpClient", "Renaming %1 to %2"), {from, to});
    // The request is written on the channel that the SFTP session itself uses.
    ssh_channel channel = session_->sftp->channel;
    const uint32_t id = session_->nextRequestId++;
    const std::string request = sftp_packets::PosixRenameRequest(id, PathOf(from), PathOf(to));
    // One arming covers the whole write-and-read exchange. Fail switches the limit off on the
    // failure paths, and the Disarm after the read does so on success.
    session_->limit.Arm(session_->fd);
    // A channel read may return fewer bytes than asked, so it is repeated until count bytes have
    // arrived; 0 or a negative result gives false.
    const auto readExactly = [&](char* data, size_t count) {
        size_t done = 0;
        while (done < count) {
            const int read =
                ssh_channel_read(channel, data + done, static_cast<uint32_t>(count - done), 0);
            if (read <= 0)
                return false;
            done += static_cast<size_t>(read);
        }
        return true;
    };
    size_t written = 0;
    while (written < request.size()) {
        const int count = ssh_channel_write(channel, request.data() + written,
                                            static_cast<uint32_t>(request.size() - written));
        if (count <= 0)
            Fail(step);
        written += static_cast<size_t>(count);
    }
    char lengthField[4];
    if (!readExactly(lengthField, sizeof lengthField))
        Fail(step);
    uint32_t length = 0;
    // The length field is big-endian: bytes 00 00 00 1c give 28.
    for (char byte : lengthField)
        length = (length << 8) | static_cast<unsigned char>(byte);
    // The body is left unread, so the channel's stream is out of step and the session is dropped
    // rather than reused.
    if (length > MaxStatusReplyLength) {
        session_.reset();
        throw ETcpIpError(FillIn(
            TrText("TSftpClient", "%1 failed: the server's reply is no SFTP status"), {step}));
    }
    std::string body(length, '\0');
    if (!readExactly(body.data(), body.size()))
        Fail(step);
    session_->limit.Disarm();
    const std::optional<sftp_packets::TStatusReply> reply = sftp_packets::ParseStatusReply(body);
    // A reply that does not parse or carries another id also drops the session, since the stream
    // can no longer be trusted to line up.
    if (!reply || reply->Id != id) {
        session_.reset();
        throw ETcpIpError(
            FillIn(TrText("TSftpClient", "%1 failed: the server's reply is no SFTP status for it"),
                   {step}));
    }
    return *reply;
}

int64_t TSftpClient::FileSize(const std::string& name) {
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Asking for a file's size"));
    const std::string step = FillIn(TrText("TSftpClient", "Asking for the size of %1"), {name});
    sftp_session sftp = session_->sftp;
    sftp_attributes attributes =
        session_->Limited([&] { return sftp_stat(sftp, PathOf(name).c_str()); });
    if (!attributes)
        Fail(step);
    // The server may leave out the size attribute; size is read only to be returned when the flag
    // is set.
    const bool known = (attributes->flags & SSH_FILEXFER_ATTR_SIZE) != 0;
    const int64_t size = static_cast<int64_t>(attributes->size);
    sftp_attributes_free(attributes);
    if (!known)
        throw EProtocolError(
            "SFTP", FillIn(TrText("TSftpClient", "%1 failed: the server gives no size"), {step}),
            SSH_FX_OP_UNSUPPORTED);
    Trace("SFTP: " + name + " has " + std::to_string(size) + " bytes");
    return size;
}

std::string TSftpClient::Fetch(const std::string& name, size_t limit) {
    std::string bytes;
    // Every block is appended, so the result holds up to limit bytes of the file.
    Fetch(name, limit, [&bytes](std::string_view block) { bytes.append(block); });
    return bytes;
}

void TSftpClient::Fetch(const std::string& name, size_t limit,
                        const std::function<void(std::string_view block)>& sink) {
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Reading a file"));
    const std::string step = FillIn(TrText("TSftpClient", "Reading %1"), {name});
    sftp_session sftp = session_->sftp;
    sftp_file file =
        session_->Limited([&] { return sftp_open(sftp, PathOf(name).c_str(), O_RDONLY, 0); });
    if (!file)
        Fail(step);
    const auto buffer = std::make_unique<char[]>(BlockSize);
    size_t fetched = 0;
    // Reading stops at limit bytes without error, even when the file is longer; a limit of 0 opens
    // and closes the file without reading.
    while (fetched < limit) {
        const size_t block = std::min(BlockSize, limit - fetched);
        const ssize_t read =
            session_->Limited([&] { return sftp_read(file, buffer.get(), block); });
        if (read < 0) {
            session_->Limited([&] { return sftp_close(file); });
            Fail(step);
        }
        // A read of 0 bytes is the end of the file.
        if (read == 0)
            break;
        fetched += static_cast<size_t>(read);
        try {
            sink(std::string_view(buffer.get(), static_cast<size_t>(read)));
        } catch (...) {
            // An exception from the sink closes the handle and then passes on unchanged.
            session_->Limited([&] { return sftp_close(file); }); // the handle goes either way
            throw;
        }
    }
    // The result of the close is ignored once the data has been read.
    session_->Limited([&] { return sftp_close(file); });
    Trace("SFTP: read " + name + " (" + std::to_string(fetched) + " bytes)");
}

void TSftpClient::Delete(const std::string& name) {
    RequireConnected(QT_TRANSLATE_NOOP("TSftpClient", "Deleting a file"));
    const std::string step = FillIn(TrText("TSftpClient", "Deleting %1"), {name});
    sftp_session sftp = session_->sftp;
    // Any nonzero result fails the step, including a missing file.
    if (session_->Limited([&] { return sftp_unlink(sftp, PathOf(name).c_str()); }) != 0)
        Fail(step);
    Trace("SFTP: deleted " + name);
}
