#pragma once

#include "framework/memory_stream.h"
#include "framework/string_list.h"
#include "net/ftp_parsing.h"
#include "net/tcpip.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

class TTlsSession;

// The kind of an FTP transfer.
enum t_ftp_mode : uint8_t {
    tftp_download = 0, // fetch the remote file URI into Stream
    tftp_upload = 1,   // store Stream as the remote file URI
    tftp_getdir = 2,   // list a remote directory into DirectoryList
};

class T_FTP;

// Fired after every receive on the data connection: bytes is the count received, 0 at the
// end of the data, -1 after a receive error.
using TDataTransferProc = std::function<void(TComponent* Sender, t_ftp_mode mode, int32_t bytes)>;
// Fired when a transfer has finished (while Busy is still set).
using TFTPActionCompleteProc = std::function<void(TComponent* Sender, t_ftp_mode mode)>;
// Called between the slices of every wait (about every 20 ms), e.g. to let a window repaint.
// It must not start another operation on the component.
using TWaitingProc = std::function<void()>;

// Posted to WindowHandle for events of the data connection in notification mode.
inline constexpr uint32_t WM_DATA_NOTIFY = WM_USER + 0x101;

// Whether the connections run TLS (explicit FTPS: AUTH TLS on the control connection, then
// PBSZ 0 and PROT P, and TLS on every data connection).
enum class TFtpEncryption : uint8_t {
    None,      // plain FTP: nothing is encrypted, no AUTH is sent
    IfOffered, // AUTH TLS; a server that refuses it is used in clear. Once AUTH TLS has
               // succeeded nothing falls back to clear text
    Required,  // AUTH TLS or nothing: a refusal fails before the user name is sent
};

// The life of one transfer, in order. A transfer moves forward through these phases only
// (SetPhase is the one place that changes it) and ends in Idle, also on every failure
// after which the server no longer counts it as running.
enum class TTransferPhase : uint8_t {
    Idle,       // no transfer: the control connection takes commands
    Preparing,  // data connection set up (EPSV/PASV/EPRT/PORT), transfer command sent, not yet
                // accepted
    Connecting, // preliminary reply read: waiting for the data connection (Busy from here on)
    Moving,     // the data connection is up and the bytes move
    Closing,    // the data have ended and their connection is closed: the final reply is due
    Completing, // the final reply reported success: the mode's own ending runs
};

// The FTP client (RFC 959): a control connection for commands and replies, and one data
// connection per transfer, driven synchronously or, with Async set, by socket notifications
// while the component waits. The server may be reached over IPv4 or IPv6 (RFC 2428):
// passive transfers ask EPSV first and fall back to PASV for the rest of the log-in once a
// server refuses it (5xx), or send PASV at once for a server known to refuse it
// (LeaveOutExtendedPassive); active transfers announce themselves with EPRT on IPv6 and with
// PORT on IPv4. Data connections go to, and are taken from, the control peer's address only.
//
// With Encryption other than None the log-in asks for TLS (AUTH TLS) after the greeting and,
// once the server agrees, runs everything over it: the user name and password, every reply,
// and each data connection (PBSZ 0 and PROT P after the log-in; a data connection's handshake
// starts after the preliminary reply to its transfer command and resumes the control
// connection's session). Once AUTH TLS has succeeded nothing is sent in clear.
//
// Replies still due. A command may go out before the reply to the one before it has come
// (RFC 959 section 5.4 asks the client to wait; this client does not wait only where the
// server's processing in order makes the outcome the same, see each caller). Every command
// sent leaves its reply due, in the order sent; a read of a command's reply first takes the
// replies of every command sent before it, each judged by its own rule, so that a failure
// among them is raised as that command's failure (its verb and the server's code and text).
// Raising a reply's failure voids every reply still due: those commands were sent on the
// assumption that it succeeds, so their replies are read by the next read (ABOR's, QUIT's,
// the next operation's) and dropped, never raised and never taken for another command's. A
// failure that closes the connections (DropConnections) forgets them. While a transfer runs
// nothing is due but its own final reply.
//
// Failures raise ETcpIpError and its subclasses. Every operation that needs the server
// refuses to start while a transfer is running (EProtocolBusy) and logs in when the
// component is not connected. Every wait (connect, reply, data, accept) is bounded by
// TimeoutSeconds: ETimeoutError names the step, and the connections are closed, since a
// late reply could no longer be told from the next one.
class T_FTP : public T_TcpIp {
public:
    // The password sent for an anonymous log-in until the user sets one.
    static constexpr const char* AnonymousPassword = "guest@orvane.x";
    // The longest reply line read; a longer one ends the connection (code 999).
    static constexpr size_t MaxReplyLineLength = 64 * 1024;
    // The most lines of one reply that ReplyLines keeps: a longer multi-line reply is read to
    // its end (and traced), but only its first lines and its last one are kept, so that a
    // server cannot fill the memory with one endless reply.
    static constexpr size_t MaxReplyLinesKept = 1000;
    // The most a download reserves in advance for the size that SIZE announces; beyond it
    // the stream grows as the bytes come (in doubling steps, never past the announced size),
    // so that a server's claim cannot exhaust memory.
    static constexpr int32_t MaxReservedDownloadSize = 8 * 1024 * 1024;
    // The time limit of each wait until the user sets one.
    static constexpr int DefaultTimeoutSeconds = 60;
    static constexpr int64_t DefaultMaxListingBytes = 64 * 1024 * 1024;

    explicit T_FTP(TComponent* owner);
    ~T_FTP() override;

    // --- properties (Hostname and OnTrace come from T_TcpIp) ---
    std::string URI;
    std::string Password = AnonymousPassword;
    std::string Username = "ftp";
    bool Passive = true;
    uint16_t Port = 21;
    t_ftp_mode Mode = tftp_download;
    TDataTransferProc OnDataReceived;
    // When set, a download's bytes go to it as they arrive (before OnDataReceived), instead
    // of into Stream, which then stays empty. What it raises ends the transfer as
    // OnDataReceived's exceptions do.
    std::function<void(std::string_view bytes)> DownloadSink;
    TFTPActionCompleteProc OnActionComplete;
    bool Async = false;
    // The time limit of each single wait, in seconds; 0 or less: no limit. Moving bytes
    // counts as progress, so a long transfer that keeps going never times out.
    int TimeoutSeconds = DefaultTimeoutSeconds;
    // When positive, the time limit of each wait in milliseconds instead of TimeoutSeconds:
    // tests of the limit need not wait whole seconds.
    int TimeoutMilliseconds = 0;
    // The most a listing (GetDirectory) holds in memory; a longer one ends the transfer with
    // an error that names this limit, and the connections are closed.
    int64_t MaxListingBytes = DefaultMaxListingBytes;
    TWaitingProc OnWaiting;
    // Plain FTP until the settings say otherwise (the settings file's default is IfOffered).
    TFtpEncryption Encryption = TFtpEncryption::None;
    // IfOffered only: the log-in sends no AUTH TLS and goes on in clear at once, as for a
    // server known to refuse it (TlsAccepted then tells nothing).
    bool LeaveOutTlsOffer = false;
    // Passive transfers send PASV directly, without asking EPSV first, as for a server known
    // to refuse EPSV (ExtendedPassiveTaken then tells nothing).
    bool LeaveOutExtendedPassive = false;
    // The SHA-256 fingerprint of the server certificate the user trusts, as 64 lower-case hex
    // digits; empty: the system's trust store and the host name decide.
    std::string CertificateSha256;

    // --- read access ---
    int32_t ReplyCode() const { return replyCode_; }
    const std::string& ReplyText() const { return replyText_; }
    // Every line of the last reply as it came (one for a single-line reply), at most
    // MaxReplyLinesKept: the first ones and the last.
    const std::vector<std::string>& ReplyLines() const { return replyLines_; }
    int32_t Size() const { return size_; }
    const TStringList& DirectoryList() const { return *directoryList_; }
    bool Busy() const { return phase_ >= TTransferPhase::Connecting; }
    TTransferPhase Phase() const { return phase_; }
    t_ftp_mode TransferKind() const { return transferKind_; }
    winsock::SOCKET ControlSocket() const { return controlSocket_; }
    // Whether the control connection runs TLS (AUTH TLS succeeded on the current log-in).
    bool Encrypted() const { return controlTls_ != nullptr; }
    // What the last log-in's AUTH TLS found: true when the server took it, false when it
    // refused it or hung up on it (IfOffered then went on in clear); nothing when none was
    // asked.
    std::optional<bool> TlsAccepted() const { return tlsAccepted_; }

    // --- control connection ---
    // Connects to Hostname at Port and logs in: greeting, USER, PASS, TYPE I. A connected
    // component first logs out (QUIT). With Encryption set, AUTH TLS and the handshake come
    // before USER, PBSZ 0 and PROT P after PASS. USER's and PASS's replies are read in turn
    // (a refused user name gets no password; a refused PASS raises). PBSZ 0, PROT P and
    // TYPE I are then sent with their replies left due: the next command's read takes them
    // first and raises a refusal among them as that command's failure (the server's code and
    // text) before anything else happens; Logout's QUIT does the same. So after Login,
    // ReplyCode and ReplyText are PASS's. A server that refuses AUTH TLS (a 4xx or 5xx
    // reply, or closing the connection) is used in clear with IfOffered (after closing, on a
    // new connection without AUTH); with Required the log-in raises ETlsError before the user
    // name is sent, and the connection is closed. A failed handshake or certificate check
    // raises ETlsError / ECertificateError and closes the connection; nothing more is sent.
    void Login() override;
    // Ends a running transfer (Abort), sends QUIT and closes both connections.
    void Logout() override;
    // One command line on the control connection (over TLS once it runs), traced at
    // ttrace_command, sent at once with any queued before it; its reply stays due (ReadReply).
    void SendCommand(const std::string& text) override;
    // Reads one (possibly multi-line) reply into ReplyCode and ReplyText: the reply of the
    // command sent last (the replies due before it are taken first, each judged by its own
    // rule), or with none due the next that comes (the greeting). A code of 400 or more
    // raises EProtocolError. A control connection that ends first raises EProtocolError 999
    // saying so (and the connections are closed).
    void ReadReply();
    // CWD; its refusal raises EProtocolError with the server's code and text. With
    // transferFollows (passive mode) the next transfer's EPSV (PASV once EPSV was refused)
    // goes out with the CWD and its reply stays due for that transfer; it never goes further
    // than opening the server's data port, and the transfer command itself is sent only after
    // the CWD's success has been read.
    void ChangeDir(const std::string& directory, bool transferFollows = false);
    // Ends a running transfer (a no-op when none runs) and leaves no reply unread. A final
    // reply of the transfer that has come already (read, buffered or readable) ends it
    // without ABOR. Otherwise ABOR goes out and the data connection is closed: 426 (the
    // transfer cut off) is followed by ABOR's own reply; a success first is followed by
    // NOOP, whose 200 marks the end (ABOR's own reply comes before it when the transfer had
    // ended as ABOR crossed it). Only ABOR's own refusal raises (EProtocolError with the
    // server's code and text); the transfer's final reply, whatever it says, does not, since
    // the caller gave the transfer up.
    void Abort();

    // --- data transfers ---
    // SIZE, then RETR into Stream. Over TLS, a data connection that ends without close_notify
    // before the bytes that SIZE announced raises ETcpIpError: the download was cut off.
    void Download();
    void Upload();
    void GetDirectory(const std::string& mask);
    // Login, the transfer that Mode names, Logout.
    void Action() override;
    // WM_DATA_NOTIFY drives the data connection in notification mode.
    void WndProc(TMessage& message) override;
    // The control connection's set-up: a connect bounded by TimeoutSeconds. The addresses
    // that Login tries in turn share that one limit.
    using T_TcpIp::OpenConnection;
    void OpenConnection(winsock::SOCKET& socket, uint16_t port,
                        const TInetAddress& address) override;
    // Whether PASV serves this log-in directly: the server refused EPSV during it, or
    // LeaveOutExtendedPassive left EPSV out from its start.
    bool ExtendedPassiveRefused() const { return epsvRefused_; }
    // What this log-in's EPSV found: true when the server answered it with 229, false when it
    // refused it (5xx); nothing when none was asked.
    std::optional<bool> ExtendedPassiveTaken() const { return epsvTaken_; }

    // --- what the server offers ---
    // The feature lines of the FEAT reply (RFC 2389: the lines between its first and last,
    // each with its leading blank; those that ReplyLines keeps); nothing when the server
    // refuses FEAT (a 4xx or 5xx reply on a connection that stays up).
    std::optional<std::vector<std::string>> Features();
    // The server's SHA-256 of a remote file by `command` (never None, and one that takes the
    // name: ftp_parsing::HashCommandTakesName; SelectThenHash sends OPTS HASH SHA-256 first).
    // Nothing when the server refuses a command, or its reply is no SHA-256 (another algorithm, a
    // malformed text): the caller then reads the file. Raises as every file operation for a lost
    // connection or a time-out.
    std::optional<ftp_parsing::TFileHashReply> FileSha256(const std::string& name,
                                                          ftp_parsing::TFtpHashCommand command);

    // --- file operations ---
    // Each refuses to start while a transfer runs (EProtocolBusy), refuses an empty name or
    // one with a line break (EProtocolError 501, nothing sent) and logs in on demand. A
    // reply other than the one named raises EProtocolError with the server's code and text.
    //
    // Renames a remote file: RNFR from (350), RNTO to (250), both sent at once (RNTO is
    // answered 503 by a server that refused the RNFR; the RNFR's refusal is raised). With
    // transferFollows the next transfer's passive command goes with them, as ChangeDir's.
    void Rename(const std::string& from, const std::string& to, bool transferFollows = false);
    // Deletes a remote file: DELE (250).
    void Delete(const std::string& name);
    // The size in bytes of a remote file: SIZE (213). Nothing when the server does not know
    // the command (500, 502, 504); any other refusal (550: no such file) raises.
    std::optional<int64_t> FileSize(const std::string& name);
    // Download of URI without a SIZE of its own, for a caller that knows the size to expect:
    // `size` (0: unknown) only sizes the stream's first reservation, as in Download.
    void DownloadSized(int64_t size);

private:
    void SetPhase(TTransferPhase phase);

    // A wait's name for its time-out message: a text of the context T_FTP (marked with
    // QT_TRANSLATE_NOOP) whose %1 and %2 take the values. It is put into the run's language
    // only when the wait times out, so that no wait of a transfer pays for a translation.
    struct TWaitStep {
        const char* Text;
        std::string First = {};
        std::string Second = {};
    };

    // --- TLS ---
    enum class TTlsOutcome : uint8_t { Secured, Refused, ConnectionClosed };
    // AUTH TLS and the control connection's handshake. Refused: the server said no and the
    // connection goes on in clear; ConnectionClosed: the server hung up on AUTH (the caller
    // connects again). Raises when Required forbids going on, or the handshake fails.
    TTlsOutcome SecureControlConnection();
    [[noreturn]] void FailTlsRefused(const std::string& why);
    // Runs a session's handshake to its end, each wait for `step` bounded by the time limit.
    void RunHandshake(TTlsSession& session, winsock::SOCKET socket, const TWaitStep& step);
    void TraceHandshake(const TTlsSession& session, const char* connection);
    // The data connection's TLS, after the preliminary reply: a failed handshake closes the
    // connection, lets the server's final reply end the transfer, and raises the TLS error.
    void SecureDataConnection();
    // Upload end under TLS: close_notify once the socket takes it, then the server's end of
    // the connection (whatever TLS records still come), so that closing discards nothing
    // the server has yet to read. Bounded; a reply on the control connection ends it.
    void CloseDataTls();

    // --- the bytes of a connection: through its TLS session when it has one, else plain ---
    // Receives up to `length` bytes: the count, 0 at the connection's end, -1 when nothing
    // has come yet (waitEvents then names what to poll for) or the receive failed (the
    // socket error stands; waitEvents 0).
    int ReceiveOn(winsock::SOCKET socket, TTlsSession* tls, char* data, int length,
                  short& waitEvents);
    // Sends up to `length` bytes: the count taken, or -1 as ReceiveOn.
    int SendOn(winsock::SOCKET socket, TTlsSession* tls, const char* data, int length,
               short& waitEvents);
    // The control connection's pair: a command line out, a block of reply bytes in.
    void ControlSend(const std::string& text);
    int ControlReceive(char* data, int length, short& waitEvents);
    // Bytes that a read on the descriptor returns without waiting: reply text read ahead,
    // or bytes a TLS session has decrypted already (poll sees neither).
    bool HasBufferedInput(int fd) const;
    void ApplyBusyRule();
    void LoginOnDemand();
    // The start of every transfer: the busy rule, the argument's check, log-in on demand.
    // False when the argument is empty, so that nothing more is sent. `what` names the
    // argument in the messages: a text of the context T_FTP (QT_TRANSLATE_NOOP).
    bool PrepareTransfer(const std::string& argument, const char* what);
    void RequireNoLineBreak(const std::string& argument, const char* what);

    // The whole life of a transfer after its preparation: the data connection's set-up, the
    // transfer command, the data, the final reply and the mode's ending.
    void Transfer(t_ftp_mode kind, const std::string& command);
    void RunTransfer(t_ftp_mode kind, const std::string& command);
    void StartMoving();
    void FinishTransfer();
    // Abort's rest after a success came first: NOOP as the end mark (see Abort).
    void TakeAbortReplyAfterSuccess();

    // --- waits ---
    // The one wait of the component: polls the entries until one is ready and returns its
    // index; -1 when `until` holds first. Between slices it lets messages through
    // (notification mode) and calls OnWaiting. Raises ETimeoutError for `step` when the time
    // limit passes without bytes moving.
    int Await(pollfd* entries, nfds_t count, const TWaitStep& step,
              const std::function<bool()>& until = {});
    [[noreturn]] void FailTimedOut(const TWaitStep& step);
    // The time limit of a wait; zero: none.
    std::chrono::milliseconds TimeLimit() const;

    // --- replies still due (see the class comment) ---
    // How a reply is judged when it is taken.
    enum class TReplyRule : uint8_t {
        Success, // below 400, else EProtocolError with the server's text and code
        Exactly, // the code Expected, else "%1 refused: ..." or "Unexpected reply to %1: ..."
        Caller,  // the reader judges it (a reply of several meanings, such as EPSV's); taken
                 // by another command's read, it is dropped
        Void,    // a failure before it cancelled its step: read and dropped
    };
    struct TDueReply {
        uint64_t Ticket;
        std::string Verb;
        TReplyRule Rule;
        int32_t Expected;
    };
    // Queues a command line (traced) and leaves its reply due; the ticket names it for
    // TakeReplyOf. The queued lines go out together before the next reply is read.
    uint64_t SendDue(const std::string& text, TReplyRule rule, int32_t expected = 0);
    // The PASS line, as SendDue (the trace gets a stand-in; every buffer that held it is
    // wiped).
    uint64_t SendPassword();
    void QueueCommandLine(const std::string& line);
    uint64_t Enqueue(const std::string& verb, TReplyRule rule, int32_t expected);
    // Sends the queued command lines in one write.
    void FlushCommands();
    // Reads the replies due up to the ticket's, in order, judging each by its rule; the
    // ticket's reply stays in ReplyCode and ReplyText. A ticket no longer due (taken, or
    // forgotten with the connection) reads nothing.
    void TakeReplyOf(uint64_t ticket);
    // Sends a command and reads its reply, which must be below 400.
    void Exchange(const std::string& text);
    void JudgeReply(const TDueReply& entry);
    // Raises a reply's failure: voids every reply still due, then throws.
    [[noreturn]] void FailReply(const std::string& message, int32_t code);
    // The transfer's passive command: the one ChangeDir or Rename sent ahead when it is still
    // due as it was sent, else a new one.
    uint64_t PassiveCommand(const char* verb);
    void SendPassiveAhead();

    // --- replies ---
    // Reads a reply into ReplyCode and ReplyText without judging its code.
    void ReceiveReply();
    void RaiseFailureReply();
    std::string ReadReplyLine();
    TWaitStep ReplyStep() const;
    // The final reply of the transfer: whatever it says, the server no longer runs it.
    void ReadFinalReply();
    [[noreturn]] void FailOverlongReply();
    [[noreturn]] void FailClosedConnection();
    [[noreturn]] void FailOutOfMemory();
    [[noreturn]] void FailListingTooLong();
    void DropConnections();

    // --- data connection ---
    // The control connection's two ends; nullopt when the system cannot tell.
    std::optional<TInetAddress> ControlPeerAddress();
    // The local end, or the machine's own address when the system cannot tell.
    TInetAddress ControlLocalAddress();
    // The data connection's set-up, up to the transfer command: EPSV or PASV and a connect
    // under way, or EPRT or PORT and a listening socket.
    void OpenDataConnection();
    void OpenPassiveDataConnection();
    // EPSV: the port to connect to; nullopt when the server refuses it (5xx), which makes
    // this log-in use PASV. Raises for any other failure and for a 229 without a port.
    std::optional<uint16_t> AskExtendedPassive();
    // PASV: the port to connect to; nullopt when the reply names none.
    std::optional<uint16_t> AskPassive(const std::optional<TInetAddress>& server);
    void OpenActiveDataConnection();
    // Starts a connect and waits for it within the time limit (for `step`). On failure the
    // socket is closed (-1) and WSAGetLastError tells why.
    void ConnectWithin(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address,
                       const TWaitStep& step);
    // The one wait for the data connection: the passive connect completes or the server's
    // active connection is accepted. False when there is none to wait for, or the server
    // speaks on the control connection first (it could not connect).
    bool AwaitDataConnection();
    bool AcceptFromServer();
    // The data have ended (or can no longer be sent): the connection closes at once, since
    // some servers send the final reply only then.
    void EndDataConnection();
    void RethrowDeferredError();

    // --- data ---
    bool ReceiveChunk();
    void MakeRoom(TMemoryStream& target, int count);
    bool SendChunk();
    bool SendAll(const uint8_t* bytes, size_t count);
    // The upload's first bytes, sent with the transfer command instead of after its
    // preliminary reply (a round trip less): what the socket takes at once, on a plain
    // passive data connection that is already open. The server reads the data connection
    // only once it runs the command; one that refuses the command closes it unread.
    void SendDataAhead();
    void ReceiveData();
    void SendData();

    int32_t replyCode_ = 0;
    std::string replyText_;
    std::vector<std::string> replyLines_;
    winsock::SOCKET controlSocket_ = winsock::INVALID_SOCKET;
    // Bytes read from the control connection but not yet taken as reply lines.
    std::string controlInput_;
    // The verb of the command whose reply is awaited, for the errors of its reply's wait.
    std::string lastCommand_;
    // Command lines queued but not yet sent (wiped once sent: PASS may be among them).
    std::string controlOutput_;
    // The replies still due, oldest first, and the ticket of the next command sent.
    std::deque<TDueReply> dueReplies_;
    uint64_t nextTicket_ = 1;
    // The passive command sent ahead for the next transfer (0: none).
    uint64_t passiveAhead_ = 0;
    // Whether a byte of the reply being read has come (a greeting cut off midway).
    bool replyBegun_ = false;
    // The transfer's TLS data connection ended without close_notify (a plain TCP end).
    bool dataEndedWithoutCloseNotify_ = false;
    // The transfer's final reply was read while its data still moved (the server spoke
    // first): an Abort then has nothing to end on the server.
    bool finalReplyRead_ = false;
    // Whether size_ is what the server's SIZE said (Download), not the caller's figure.
    bool sizeFromServer_ = false;
    TTransferPhase phase_ = TTransferPhase::Idle;
    t_ftp_mode transferKind_ = tftp_download;
    std::unique_ptr<TStringList> directoryList_;
    int32_t size_ = 0;
    std::unique_ptr<TMemoryStream> listingStream_;
    // Counts the bytes moved, so that a wait sees progress made meanwhile.
    uint64_t bytesMoved_ = 0;
    // The upload's bytes that went out with the transfer command (SendDataAhead).
    size_t sentAhead_ = 0;
    // Notification mode: a failure inside WndProc, raised by the transfer's next wait.
    std::exception_ptr deferredError_;
    // PASV from now on: EPSV was answered with 5xx during this log-in, or left out
    // (LeaveOutExtendedPassive).
    bool epsvRefused_ = false;
    std::optional<bool> epsvTaken_;
    std::optional<bool> tlsAccepted_;
    // The start of one time limit shared by several waits: while Login tries the host's
    // addresses in turn, and while a reply's lines come in (bytes that trickle in, an endless
    // multi-line reply, count no progress). Waits outside such a scope start their own.
    std::optional<std::chrono::steady_clock::time_point> limitStart_;
    struct TOneTimeLimit {
        T_FTP& ftp;
        bool outermost;
        explicit TOneTimeLimit(T_FTP& owner) : ftp(owner), outermost(!owner.limitStart_) {
            if (outermost)
                ftp.limitStart_ = std::chrono::steady_clock::now();
        }
        ~TOneTimeLimit() {
            if (outermost)
                ftp.limitStart_.reset();
        }
    };

    // --- file operations ---
    // The start of every file operation: the busy rule, the names' checks (all of them
    // before anything is sent), log-in on demand.
    struct TNamedArgument {
        const std::string& name;
        const char* what; // a text of the context T_FTP, as PrepareTransfer's
    };
    void PrepareFileCommand(std::initializer_list<TNamedArgument> names);
    // Sends the command and reads its reply, which must carry `expected`.
    void RunFileCommand(const std::string& command, int32_t expected);

    // The TLS sessions of the control connection (from AUTH TLS to the connection's end) and
    // of the current data connection.
    std::unique_ptr<TTlsSession> controlTls_;
    std::unique_ptr<TTlsSession> dataTls_;
};
