#include "net/ftp.h"

#include "framework/application.h"
#include "framework/number_rule.h"
#include "framework/secret_memory.h"
#include "framework/translated_text.h"
#include "net/async_select.h"
#include "net/ftp_parsing.h"
#include "net/ip_misc.h"
#include "net/socket_wait.h"
#include "net/tls_session.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <utility>

namespace {

// Raised where a listing outgrows its limit, turned into the error at the transfer's top.
struct TListingTooLong {};

using winsock::INVALID_SOCKET;

constexpr long DataEvents = winsock::FD_READ | winsock::FD_WRITE | winsock::FD_CONNECT;

// How long one slice of a wait lasts before messages and OnWaiting get their turn.
constexpr int WaitSliceMs = 20;
// How much a control connection read takes at once.
constexpr int ControlReadSize = 4096;

std::optional<TInetAddress> AddressOf(winsock::SOCKET socket, bool peer) {
    winsock::SOCKADDR_STORAGE record;
    int length = sizeof record;
    const int result = peer ? winsock::getpeername(socket, &record, &length)
                            : winsock::getsockname(socket, &record, &length);
    return result == 0 ? TInetAddress::FromRecord(record) : std::nullopt;
}

uint16_t LocalPort(winsock::SOCKET socket) {
    winsock::SOCKADDR_STORAGE record;
    int length = sizeof record;
    return winsock::getsockname(socket, &record, &length) == 0 ? TInetAddress::PortOf(record) : 0;
}

void SetNonBlocking(winsock::SOCKET socket) {
    uint32_t on = 1;
    winsock::ioctlsocket(socket, winsock::WSA_FIONBIO, &on);
}

// Commands sent while an earlier one is still unanswered must not wait for its
// acknowledgement (Nagle's rule): each write of the control connection goes out at once.
void SendWithoutDelay(winsock::SOCKET socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The verb of a command line (or of the first of several), for the errors of its waits.
std::string VerbOf(const std::string& command) {
    return command.substr(0, command.find_first_of(" \r\n"));
}

const char* TransferNoun(t_ftp_mode kind) {
    switch (kind) {
    case tftp_upload:
        return QT_TRANSLATE_NOOP("T_FTP", "upload");
    case tftp_getdir:
        return QT_TRANSLATE_NOOP("T_FTP", "directory listing");
    default:
        return QT_TRANSLATE_NOOP("T_FTP", "download");
    }
}

} // namespace

T_FTP::T_FTP(TComponent* owner)
    : T_TcpIp(owner), directoryList_(std::make_unique<TStringList>()),
      listingStream_(std::make_unique<TMemoryStream>()) {}

T_FTP::~T_FTP() {
    OnTrace = nullptr;
    OnWaiting = nullptr;
    // Logout closes both connections on every path, also when it fails.
    if (Connected) {
        try {
            Logout();
        } catch (const std::exception&) {
            // Destruction raises nothing.
        }
    }
}

void T_FTP::SetPhase(TTransferPhase phase) {
    phase_ = phase;
    if (phase == TTransferPhase::Preparing) {
        // A handler failure that an earlier transfer left behind is not this one's.
        deferredError_ = nullptr;
    }
}

// --- control connection ---------------------------------------------------------------------

void T_FTP::ApplyBusyRule() {
    if (Busy())
        throw EProtocolBusy();
}

void T_FTP::LoginOnDemand() {
    if (!Connected)
        Login();
}

void T_FTP::RequireNoLineBreak(const std::string& argument, const char* what) {
    // A line break would end the command early and let the rest pass as a command of its own.
    if (ftp_parsing::HasLineBreak(argument))
        throw EProtocolError("FTP",
                             FillIn(TrText("T_FTP", "The %1 holds a line break (CR or LF); "
                                                    "nothing was sent to the server"),
                                    {TrText("T_FTP", what)}),
                             501);
}

void T_FTP::OpenConnection(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address) {
    CloseSocket(socket);
    socket = CreateSocket(address.Family());
    ConnectWithin(socket, port, address,
                  {QT_TRANSLATE_NOOP("T_FTP", "Connecting to %1 port %2"), address.ToTraceString(),
                   std::to_string(port)});
}

void T_FTP::Login() {
    RequireNoLineBreak(Username, QT_TRANSLATE_NOOP("T_FTP", "user name"));
    RequireNoLineBreak(Password, QT_TRANSLATE_NOOP("T_FTP", "password"));
    RemotePort = Port;
    if (Connected) {
        // The running log-in ends first. A server that has dropped it meanwhile (an idle
        // time-out, too many failed passwords) answers QUIT with an error or not at all;
        // Logout closes the connection all the same, and the new log-in does not depend on it.
        try {
            Logout();
        } catch (const ETcpIpError&) {
        }
    }
    // A new log-in may reach another server.
    epsvRefused_ = LeaveOutExtendedPassive;
    epsvTaken_.reset();
    tlsAccepted_.reset();
    bool askForTls = Encryption == TFtpEncryption::Required ||
                     (Encryption == TFtpEncryption::IfOffered && !LeaveOutTlsOffer);
    // At most twice: a server that hangs up on AUTH TLS is met again without it (IfOffered).
    for (;;) {
        controlInput_.clear();
        lastCommand_.clear();
        {
            // The host's addresses are tried in turn within one time limit, so that an
            // address that swallows the connect does not multiply the wait.
            const TOneTimeLimit limit(*this);
            T_TcpIp::Login();
        }
        controlSocket_ = Socket;
        Socket = INVALID_SOCKET;
        SendWithoutDelay(controlSocket_);

        ReadReply();
        if (!askForTls)
            break;
        const TTlsOutcome outcome = SecureControlConnection();
        tlsAccepted_ = outcome == TTlsOutcome::Secured;
        if (outcome != TTlsOutcome::ConnectionClosed)
            break;
        askForTls = false;
        if (OnTrace)
            Trace("The server closed the connection on AUTH TLS: connecting again without "
                  "encryption",
                  ttrace_socket);
    }
    // The user name alone: a server that refuses it gets no password.
    Exchange("USER " + Username);
    // PASS alone too: a server may delay a refusal (pyftpdlib waits seconds) and answer a
    // command sent after it first, which would put that reply in the refusal's place.
    TakeReplyOf(SendPassword());
    // Logged in. The settings of the session go out now, and their replies are read with the
    // next command's (no round trip of their own): the server takes them in order before
    // that command, whose read judges their replies first, so that a refusal is raised as
    // theirs before anything else happens.
    if (controlTls_) {
        // RFC 4217: no buffer size for TLS, and every data connection protected.
        SendDue("PBSZ 0", TReplyRule::Success);
        SendDue("PROT P", TReplyRule::Success);
    }
    SendDue("TYPE I", TReplyRule::Success);
    FlushCommands();
}

uint64_t T_FTP::SendPassword() {
    // The password goes to the server only: the trace gets a fixed stand-in, and every
    // buffer that holds it is wiped, whatever happens meanwhile.
    std::string pass;
    pass.reserve(Password.size() + 7);
    pass.append("PASS ").append(Password).append("\r\n");
    const TWipeOnExit wipe{pass};
    QueueCommandLine(pass);
    if (OnTrace)
        Trace("PASS ******", ttrace_command);
    return Enqueue("PASS", TReplyRule::Success, 0);
}

// --- TLS ----------------------------------------------------------------------------------

T_FTP::TTlsOutcome T_FTP::SecureControlConnection() {
    const uint64_t auth = SendDue("AUTH TLS", TReplyRule::Caller);
    try {
        TakeReplyOf(auth);
    } catch (const EProtocolError& error) {
        // 999: the server hung up (or sent a line without end); the connection is closed.
        if (error.Code != 999 || Connected)
            throw;
        if (Encryption == TFtpEncryption::Required)
            FailTlsRefused(error.Message);
        return TTlsOutcome::ConnectionClosed;
    }
    if (replyCode_ >= 400) {
        if (Encryption == TFtpEncryption::Required)
            FailTlsRefused(std::to_string(replyCode_) + " " + replyText_);
        if (OnTrace)
            Trace("AUTH TLS refused: going on without encryption", ttrace_socket);
        return TTlsOutcome::Refused;
    }
    if (replyCode_ != 234) {
        const std::string message =
            FillIn(TrText("T_FTP", "The server answered AUTH TLS with %1 instead of 234; the "
                                   "connection was closed"),
                   {std::to_string(replyCode_) + " " + replyText_});
        DropConnections();
        throw ETlsError(message);
    }
    if (!controlInput_.empty()) {
        // Whatever came after 234 came in clear, yet would be read as if it had come over
        // TLS: a reply slipped in by someone between us and the server.
        DropConnections();
        throw ETlsError(TrText("T_FTP", "The server sent more after agreeing to AUTH TLS, "
                                        "before the TLS handshake; the connection was closed"));
    }
    try {
        controlTls_ = std::make_unique<TTlsSession>(controlSocket_,
                                                    TTlsPeerCheck{Hostname, CertificateSha256, {}});
        RunHandshake(*controlTls_, controlSocket_,
                     {QT_TRANSLATE_NOOP("T_FTP", "TLS handshake on the control connection")});
    } catch (const ETcpIpError&) {
        // A server that failed the check gets nothing more, not even a close_notify.
        DropConnections();
        throw;
    }
    if (OnTrace)
        TraceHandshake(*controlTls_, "control connection");
    return TTlsOutcome::Secured;
}

void T_FTP::FailTlsRefused(const std::string& why) {
    const std::string message =
        FillIn(TrText("T_FTP", "The server refused TLS (%1); encryption is required, so the "
                               "log-in was not attempted and the connection was closed"),
               {why});
    DropConnections();
    throw ETlsError(message);
}

void T_FTP::RunHandshake(TTlsSession& session, winsock::SOCKET socket, const TWaitStep& step) {
    for (;;) {
        if (session.Handshake() == TTlsWant::Nothing)
            return;
        pollfd entry{socket, session.PollEvents(), 0};
        Await(&entry, 1, step);
    }
}

void T_FTP::TraceHandshake(const TTlsSession& session, const char* connection) {
    Trace(std::string("TLS on the ") + connection + ": " + session.Protocol() + ", " +
              session.Cipher() + (session.Resumed() ? ", session resumed" : ", new session"),
          ttrace_socket);
}

void T_FTP::SecureDataConnection() {
    try {
        dataTls_ = std::make_unique<TTlsSession>(Socket, *controlTls_);
        RunHandshake(*dataTls_, Socket,
                     {QT_TRANSLATE_NOOP("T_FTP", "TLS handshake on the data connection")});
    } catch (const ETlsError&) {
        dataTls_.reset();
        CloseSocket(Socket);
        SetPhase(TTransferPhase::Closing);
        // The server fails the transfer on its side; its reply ends it here (and keeps the
        // control connection in step), but the TLS failure is the reason to report.
        try {
            ReadFinalReply();
        } catch (const ETcpIpError&) {
        }
        if (phase_ == TTransferPhase::Completing)
            SetPhase(TTransferPhase::Idle);
        throw;
    }
    if (OnTrace)
        TraceHandshake(*dataTls_, "data connection");
}

void T_FTP::CloseDataTls() {
    // close_notify needs room in the socket's buffer, which the last data may still fill. A
    // server that has replied already takes nothing more.
    pollfd writable[2] = {{Socket, POLLOUT, 0}, {controlSocket_, POLLIN, 0}};
    if (Await(writable, 2, {QT_TRANSLATE_NOOP("T_FTP", "Sending the end of the data")}) == 1)
        return;
    dataTls_->Shutdown();
    winsock::shutdown(Socket, winsock::SD_SEND);
    // Read through TLS up to the server's end: the session ticket the server sent when this
    // connection was resumed is in there, and the next data connection may need it.
    for (;;) {
        pollfd entries[2] = {{Socket, POLLIN, 0}, {controlSocket_, POLLIN, 0}};
        if (!HasBufferedInput(Socket) &&
            Await(entries, 2,
                  {QT_TRANSLATE_NOOP("T_FTP", "Waiting for the end of the data connection")}) == 1)
            return;
        char block[ControlReadSize];
        try {
            if (dataTls_->Read(block, sizeof block) == 0 || dataTls_->Want() == TTlsWant::Write)
                return;
        } catch (const ETlsError&) {
            return; // the data went out; the final reply says whether the server took them
        }
    }
}

int T_FTP::ReceiveOn(winsock::SOCKET socket, TTlsSession* tls, char* data, int length,
                     short& waitEvents) {
    waitEvents = 0;
    if (tls == nullptr) {
        const int count = winsock::recv(socket, data, length, 0);
        if (count < 0 && winsock::WSAGetLastError() == winsock::WSAEWOULDBLOCK)
            waitEvents = POLLIN;
        return count;
    }
    const int count = tls->Read(data, length);
    if (count < 0)
        waitEvents = tls->PollEvents();
    return count;
}

int T_FTP::SendOn(winsock::SOCKET socket, TTlsSession* tls, const char* data, int length,
                  short& waitEvents) {
    waitEvents = 0;
    if (tls == nullptr) {
        const int count = winsock::send(socket, data, length, 0);
        if (count < 0 && winsock::WSAGetLastError() == winsock::WSAEWOULDBLOCK)
            waitEvents = POLLOUT;
        return count;
    }
    const int count = tls->Write(data, length);
    if (count < 0)
        waitEvents = tls->PollEvents();
    return count;
}

void T_FTP::ControlSend(const std::string& text) {
    if (!controlTls_) {
        WriteString(controlSocket_, text);
        return;
    }
    size_t sent = 0;
    while (sent < text.size()) {
        short waitEvents = 0;
        const int n = SendOn(controlSocket_, controlTls_.get(), text.data() + sent,
                             static_cast<int>(text.size() - sent), waitEvents);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        pollfd entry{controlSocket_, waitEvents != 0 ? waitEvents : short(POLLOUT), 0};
        Await(&entry, 1, {QT_TRANSLATE_NOOP("T_FTP", "Sending %1"), VerbOf(text)});
    }
    if (OnTrace)
        Trace(trace_text::BytesSent(static_cast<int>(text.size()), controlSocket_), ttrace_socket);
}

int T_FTP::ControlReceive(char* data, int length, short& waitEvents) {
    return ReceiveOn(controlSocket_, controlTls_.get(), data, length, waitEvents);
}

bool T_FTP::HasBufferedInput(int fd) const {
    if (fd == INVALID_SOCKET)
        return false;
    // A line read in part is no reply yet: the wait for its rest sleeps in poll.
    if (fd == controlSocket_)
        return controlInput_.find('\n') != std::string::npos ||
               (controlTls_ && controlTls_->Pending() > 0);
    return fd == Socket && dataTls_ && dataTls_->Pending() > 0;
}

void T_FTP::Logout() {
    // Whatever ABOR or QUIT brings, the connections are closed: a server that has gone away
    // must not keep the component "connected" for every later Logout and Login to trip on.
    std::exception_ptr failure;
    try {
        if (Busy())
            Abort();
        if (Connected && controlSocket_ != INVALID_SOCKET) {
            // QUIT's reply is read: the server has then taken every command before it.
            Exchange("QUIT");
            if (controlTls_)
                controlTls_->Shutdown();
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    DropConnections();
    T_TcpIp::Logout();
    if (failure)
        std::rethrow_exception(failure);
}

void T_FTP::SendCommand(const std::string& text) {
    SendDue(text, TReplyRule::Success);
    FlushCommands();
}

void T_FTP::ChangeDir(const std::string& directory, bool transferFollows) {
    ApplyBusyRule();
    RequireNoLineBreak(directory, QT_TRANSLATE_NOOP("T_FTP", "directory name"));
    LoginOnDemand();
    const uint64_t cwd = SendDue("CWD " + directory, TReplyRule::Success);
    // The server takes the CWD before the passive command, which only opens a data port;
    // the transfer command waits for the CWD's success, so nothing lands in another folder.
    if (transferFollows)
        SendPassiveAhead();
    TakeReplyOf(cwd);
}

void T_FTP::Abort() {
    if (!Busy())
        return;
    // The transfer's final reply, already here: the server is done with the transfer, and
    // an ABOR would only bring a reply of its own for a later read to trip on.
    if (!finalReplyRead_ && phase_ != TTransferPhase::Completing &&
        (HasBufferedInput(controlSocket_) || socket_wait::ReadableNow(controlSocket_))) {
        ReceiveReply();
        finalReplyRead_ = true;
    }
    if (finalReplyRead_ || phase_ == TTransferPhase::Completing) {
        dataTls_.reset();
        CloseSocket(Socket);
        SetPhase(TTransferPhase::Idle);
        return;
    }
    const uint64_t abort = SendDue("ABOR", TReplyRule::Caller);
    FlushCommands();
    // The server closes the data connection on ABOR; ours goes now, so that neither side
    // waits for the other.
    dataTls_.reset();
    CloseSocket(Socket);
    TakeReplyOf(abort);
    if (replyCode_ == 426) {
        // The transfer was cut off; ABOR's own reply follows.
        ReceiveReply();
    } else if (replyCode_ >= 200 && replyCode_ < 300) {
        TakeAbortReplyAfterSuccess();
        return;
    }
    RaiseFailureReply();
    SetPhase(TTransferPhase::Idle);
}

void T_FTP::TakeAbortReplyAfterSuccess() {
    // A success first is either the transfer's final reply, which crossed ABOR on the wire
    // (ABOR's own 225 or 226 then follows, RFC 959 section 4.1.3), or ABOR's only reply from
    // a server that answers it once. NOOP's 200 marks the end, so neither case waits for a
    // reply that never comes.
    SetPhase(TTransferPhase::Idle);
    const uint64_t noop = SendDue("NOOP", TReplyRule::Void);
    ReceiveReply();
    if (replyCode_ == 200) {
        dueReplies_.pop_front(); // this was NOOP's
        return;
    }
    const int32_t abortCode = replyCode_;
    const std::string abortText = replyText_;
    TakeReplyOf(noop);
    if (abortCode >= 400)
        FailReply(abortText, abortCode);
}

// --- replies still due ----------------------------------------------------------------------

void T_FTP::QueueCommandLine(const std::string& line) {
    // Grown by hand, so that no freed block keeps a copy of a password queued before.
    if (controlOutput_.capacity() < controlOutput_.size() + line.size()) {
        std::string grown;
        grown.reserve(std::max(controlOutput_.capacity() * 2, controlOutput_.size() + line.size()));
        grown.append(controlOutput_);
        WipeSecret(controlOutput_);
        controlOutput_.swap(grown);
    }
    controlOutput_.append(line);
}

uint64_t T_FTP::Enqueue(const std::string& verb, TReplyRule rule, int32_t expected) {
    const uint64_t ticket = nextTicket_++;
    dueReplies_.push_back({ticket, verb, rule, expected});
    lastCommand_ = verb;
    return ticket;
}

uint64_t T_FTP::SendDue(const std::string& text, TReplyRule rule, int32_t expected) {
    QueueCommandLine(text + "\r\n");
    if (OnTrace)
        Trace(text, ttrace_command);
    return Enqueue(VerbOf(text), rule, expected);
}

void T_FTP::FlushCommands() {
    if (controlOutput_.empty())
        return;
    const TWipeOnExit wipe{controlOutput_};
    // One write for the whole flight: one segment (one TLS record) for the server, and no
    // wait of a later command for the acknowledgement of an earlier one.
    ControlSend(controlOutput_);
}

void T_FTP::TakeReplyOf(uint64_t ticket) {
    while (!dueReplies_.empty() && dueReplies_.front().Ticket <= ticket) {
        const TDueReply entry = std::move(dueReplies_.front());
        dueReplies_.pop_front();
        lastCommand_ = entry.Verb;
        ReceiveReply();
        JudgeReply(entry);
    }
}

void T_FTP::Exchange(const std::string& text) {
    TakeReplyOf(SendDue(text, TReplyRule::Success));
}

void T_FTP::JudgeReply(const TDueReply& entry) {
    switch (entry.Rule) {
    case TReplyRule::Success:
        if (replyCode_ >= 400)
            FailReply(replyText_, replyCode_);
        break;
    case TReplyRule::Exactly:
        // A success of another kind (a 350 where the command is done, a 2xx where more is
        // due) means the server and we no longer agree about the command. The message names
        // the command, since a rename takes two.
        if (replyCode_ != entry.Expected)
            FailReply(FillIn(replyCode_ >= 400 ? TrText("T_FTP", "%1 refused: %2")
                                               : TrText("T_FTP", "Unexpected reply to %1: %2"),
                             {entry.Verb, std::to_string(replyCode_) + " " + replyText_}),
                      replyCode_);
        break;
    case TReplyRule::Caller:
    case TReplyRule::Void:
        break;
    }
}

void T_FTP::FailReply(const std::string& message, int32_t code) {
    for (TDueReply& due : dueReplies_)
        due.Rule = TReplyRule::Void;
    throw EProtocolError("FTP", message, code);
}

void T_FTP::SendPassiveAhead() {
    if (Passive)
        passiveAhead_ = SendDue(epsvRefused_ ? "PASV" : "EPSV", TReplyRule::Caller);
}

uint64_t T_FTP::PassiveCommand(const char* verb) {
    const uint64_t ahead = std::exchange(passiveAhead_, 0);
    for (const TDueReply& due : dueReplies_)
        if (due.Ticket == ahead && due.Rule == TReplyRule::Caller && due.Verb == verb)
            return ahead;
    return SendDue(verb, TReplyRule::Caller);
}

void T_FTP::DropConnections() {
    // The sessions go without a word: a connection dropped on a failure gets nothing more.
    dataTls_.reset();
    controlTls_.reset();
    CloseSocket(Socket);
    CloseSocket(controlSocket_);
    controlInput_.clear();
    WipeSecret(controlOutput_);
    dueReplies_.clear();
    passiveAhead_ = 0;
    Connected = false;
    WaitByMessages = false;
    SetPhase(TTransferPhase::Idle);
}

// --- waits --------------------------------------------------------------------------------

int T_FTP::Await(pollfd* entries, nfds_t count, const TWaitStep& step,
                 const std::function<bool()>& until) {
    using Clock = std::chrono::steady_clock;
    const bool pumping = Async;
    const bool sliced = pumping || static_cast<bool>(OnWaiting);
    const std::chrono::milliseconds limit = TimeLimit();
    auto lastProgress = limitStart_.value_or(Clock::now());
    uint64_t progressMark = bytesMoved_;
    for (;;) {
        if (pumping) {
            ProcessMessages();
            RethrowDeferredError();
        }
        if (OnWaiting)
            OnWaiting();
        if (until && until())
            return -1;
        // A reply already read ahead makes the control connection ready; the entries before
        // it still get their look (a poll that does not wait), since they take precedence.
        bool readAhead = false;
        for (nfds_t i = 0; i < count; ++i)
            readAhead = readAhead || HasBufferedInput(entries[i].fd);

        int sliceMs = -1;
        if (limit.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                lastProgress + limit - Clock::now());
            sliceMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        if (sliced)
            sliceMs = sliceMs < 0 ? WaitSliceMs : std::min(sliceMs, WaitSliceMs);
        if (readAhead)
            sliceMs = 0;
        const int ready = socket_wait::Poll(entries, count, sliceMs);
        if (ready < 0)
            return 0; // poll itself failed: the caller's next call reports the socket's state
        for (nfds_t i = 0; i < count; ++i)
            if (entries[i].revents != 0 || HasBufferedInput(entries[i].fd))
                return static_cast<int>(i);

        if (bytesMoved_ != progressMark) {
            progressMark = bytesMoved_;
            lastProgress = Clock::now();
        }
        if (limit.count() > 0 && Clock::now() - lastProgress >= limit)
            FailTimedOut(step);
    }
}

std::chrono::milliseconds T_FTP::TimeLimit() const {
    if (TimeoutMilliseconds > 0)
        return std::chrono::milliseconds(TimeoutMilliseconds);
    return std::chrono::seconds(std::max(TimeoutSeconds, 0));
}

void T_FTP::FailTimedOut(const TWaitStep& step) {
    // A reply that comes late could no longer be told from the reply to the next command.
    DropConnections();
    throw ETimeoutError(FillIn(TrText("T_FTP", step.Text), {step.First, step.Second}), TimeLimit());
}

// --- replies ------------------------------------------------------------------------------

T_FTP::TWaitStep T_FTP::ReplyStep() const {
    if (lastCommand_.empty())
        return {QT_TRANSLATE_NOOP("T_FTP", "Waiting for the server's greeting")};
    return {QT_TRANSLATE_NOOP("T_FTP", "Waiting for the reply to %1"), lastCommand_};
}

std::string T_FTP::ReadReplyLine() {
    // Reads in blocks and keeps what follows the line for the next one; the connection's
    // end (not the end of a data connection) ends the reply.
    if (controlSocket_ == INVALID_SOCKET)
        FailClosedConnection();
    short waitEvents = POLLIN;
    for (;;) {
        const size_t end = controlInput_.find('\n');
        const std::string_view pending =
            std::string_view(controlInput_)
                .substr(0, end == std::string::npos ? controlInput_.size() : end);
        // Every byte counts but the CR of the line's end: a line of CRs is no short line.
        const size_t length = pending.size() - (end != std::string::npos && end > 0 &&
                                                controlInput_[end - 1] == '\r');
        if (length > MaxReplyLineLength)
            FailOverlongReply();
        if (end != std::string::npos) {
            std::string line(pending);
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            controlInput_.erase(0, end + 1);
            return line;
        }
        pollfd entry{controlSocket_, waitEvents, 0};
        if (!controlTls_ || controlTls_->Pending() == 0)
            Await(&entry, 1, ReplyStep());
        char block[ControlReadSize];
        int count = 0;
        try {
            count = ControlReceive(block, sizeof block, waitEvents);
        } catch (const ETlsError&) {
            // A broken record or a reset under TLS: no later reply could be trusted.
            DropConnections();
            throw;
        }
        if (count > 0) {
            if (OnTrace)
                Trace(trace_text::BytesReceived(count, controlSocket_), ttrace_socket);
            controlInput_.append(block, static_cast<size_t>(count));
            replyBegun_ = true;
            waitEvents = POLLIN;
        } else if (count == 0 || waitEvents == 0) {
            FailClosedConnection(); // a cut-off line is dropped with the connection
        }
    }
}

void T_FTP::FailOverlongReply() {
    // The rest of the line is still on its way and no later reply could be told from it:
    // the control connection is of no further use.
    const std::string message =
        FillIn(TrText("T_FTP", "The server sent a reply line longer than %1 bytes; the connection "
                               "was closed"),
               {std::to_string(MaxReplyLineLength)});
    replyCode_ = 999;
    replyText_ = message;
    DropConnections();
    throw EProtocolError("FTP", message, 999);
}

void T_FTP::FailClosedConnection() {
    const std::string message =
        controlSocket_ == INVALID_SOCKET ? TrText("T_FTP", "Not connected to the server")
        : !lastCommand_.empty()
            ? FillIn(TrText("T_FTP", "The server closed the connection (no reply to %1)"),
                     {lastCommand_})
        : replyBegun_ ? TrText("T_FTP", "The server closed the connection (during its greeting)")
                      : TrText("T_FTP", "The server closed the connection (before its greeting)");
    replyCode_ = 999;
    replyText_ = message;
    DropConnections();
    throw EProtocolError("FTP", message, 999);
}

void T_FTP::ReceiveReply() {
    FlushCommands();
    // The whole reply, every line of a multi-line one, comes within one time limit.
    const TOneTimeLimit limit(*this);
    replyBegun_ = !controlInput_.empty();
    std::string line = ReadReplyLine();
    if (OnTrace)
        Trace(line, ttrace_reply);
    replyCode_ = ftp_parsing::ReplyCodeOf(line);
    replyText_ = ftp_parsing::ReplyTextOf(line);
    replyLines_.assign(1, line);
    if (!ftp_parsing::StartsMultiLineReply(line))
        return;
    const std::string first = line;
    do {
        line = ReadReplyLine();
        if (OnTrace)
            Trace(line, ttrace_reply);
        // Past the lines kept, each line takes the last place: the reply's end stays last.
        if (replyLines_.size() < MaxReplyLinesKept)
            replyLines_.push_back(line);
        else
            replyLines_.back() = line;
    } while (!ftp_parsing::EndsMultiLineReply(line, first));
}

void T_FTP::RaiseFailureReply() {
    if (replyCode_ >= 400)
        FailReply(replyText_, replyCode_);
}

void T_FTP::ReadReply() {
    // A void reply belongs to no one: with nothing else due, the next reply to come is read.
    const bool ownDue = !dueReplies_.empty() && dueReplies_.back().Rule != TReplyRule::Void;
    if (!dueReplies_.empty())
        TakeReplyOf(dueReplies_.back().Ticket);
    if (!ownDue)
        ReceiveReply();
    RaiseFailureReply();
}

void T_FTP::ReadFinalReply() {
    ReceiveReply();
    SetPhase(replyCode_ >= 400 ? TTransferPhase::Idle : TTransferPhase::Completing);
    RaiseFailureReply();
}

// --- data connection ------------------------------------------------------------------------

std::optional<TInetAddress> T_FTP::ControlPeerAddress() {
    return AddressOf(controlSocket_, true);
}

TInetAddress T_FTP::ControlLocalAddress() {
    return AddressOf(controlSocket_, false).value_or(TInetAddress::FromV4(LocalHostAddress()));
}

void T_FTP::ConnectWithin(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address,
                          const TWaitStep& step) {
    if (socket == INVALID_SOCKET)
        return; // the error of the socket's creation stands
    // Non-blocking, so that the connect can be waited for within the time limit.
    SetNonBlocking(socket);
    const winsock::SOCKADDR_STORAGE target = address.Record(port);
    int error = 0;
    if (winsock::connect(socket, &target, address.RecordLength()) != 0) {
        error = winsock::WSAGetLastError();
        if (error == winsock::WSAEWOULDBLOCK) {
            pollfd entry{socket, POLLOUT, 0};
            Await(&entry, 1, step);
            // A failed connect reports its error to the next receive.
            char byte = 0;
            error = SocketState(socket) == tsock_connected   ? 0
                    : winsock::recv(socket, &byte, 1, 0) < 0 ? winsock::WSAGetLastError()
                                                             : winsock::WSAECONNREFUSED;
        }
    }
    if (error == 0) {
        if (OnTrace)
            Trace(trace_text::ConnectionOpened(port, address, socket), ttrace_socket);
        return;
    }
    CloseSocket(socket);
    if (OnTrace)
        Trace(trace_text::ConnectionFailed(port, address), ttrace_socket);
    winsock::WSASetLastError(error); // the close and the trace must not hide why
}

void T_FTP::OpenDataConnection() {
    // A data connection that a failed transfer left open goes now.
    CloseSocket(Socket);
    if (Passive)
        OpenPassiveDataConnection();
    else
        OpenActiveDataConnection();
    if (Async && Socket != INVALID_SOCKET)
        winsock::WSAAsyncSelect(Socket, WindowHandle.get(), WM_DATA_NOTIFY, DataEvents);
}

void T_FTP::OpenPassiveDataConnection() {
    const std::optional<TInetAddress> server = ControlPeerAddress();
    std::optional<uint16_t> port;
    if (!epsvRefused_)
        port = AskExtendedPassive();
    const bool extended = !epsvRefused_;
    if (!extended) {
        port = AskPassive(server);
        if (!port)
            return; // the server's reply to the transfer command decides
    }
    // The data go to the server we talk to: EPSV names no address, and PASV's may be one
    // that cannot be reached, or one that would send the data elsewhere (see AskPassive).
    const TInetAddress dataHost = server     ? *server
                                  : extended ? RemoteInetAddress
                                             : TInetAddress::FromV4(RemoteAddress);
    if (extended) {
        RemoteInetAddress = dataHost;
        RemoteAddress = dataHost.V4();
    }
    Socket = CreateSocket(dataHost.Family());
    ConnectWithin(Socket, *port, dataHost,
                  {QT_TRANSLATE_NOOP("T_FTP", "Opening the data connection")});
    if (Socket == INVALID_SOCKET) {
        // Nobody listens where the server pointed: a transfer command now would only make
        // the server wait for a connection that never comes.
        const int error = winsock::WSAGetLastError();
        throw ESocketError(error, FillIn(TrText("T_FTP", "opening the data connection to %1 port "
                                                         "%2 (%3)"),
                                         {dataHost.ToTraceString(), std::to_string(*port),
                                          extended ? "EPSV" : "PASV"}));
    }
}

std::optional<uint16_t> T_FTP::AskExtendedPassive() {
    TakeReplyOf(PassiveCommand("EPSV"));
    if (replyCode_ >= 500 && replyCode_ < 600 && Connected) {
        // Not understood or not allowed: PASV serves this log-in, without asking again.
        epsvRefused_ = true;
        epsvTaken_ = false;
        if (OnTrace)
            Trace("EPSV refused; PASV for the rest of this log-in", ttrace_socket);
        return std::nullopt;
    }
    RaiseFailureReply();
    if (replyCode_ != 229)
        FailReply(replyText_, replyCode_);
    epsvTaken_ = true;
    const std::optional<uint16_t> port = ftp_parsing::ParseExtendedPassiveReply(replyText_);
    if (!port)
        FailReply(FillIn(TrText("T_FTP", "The reply to EPSV names no port: %1"), {replyText_}),
                  replyCode_);
    return port;
}

std::optional<uint16_t> T_FTP::AskPassive(const std::optional<TInetAddress>& server) {
    TakeReplyOf(PassiveCommand("PASV"));
    RaiseFailureReply();
    if (replyCode_ != 227)
        FailReply(replyText_, replyCode_);
    const ftp_parsing::TPassiveTarget target = ftp_parsing::ParsePassiveReply(replyText_);
    RemoteAddress = target.Address;
    RemoteInetAddress = TInetAddress::FromV4(RemoteAddress);
    if (target.Port && server && *server != RemoteInetAddress && OnTrace)
        Trace("PASV address " + AddressToString(RemoteAddress) +
                  " differs from the server's; using " + server->ToTraceString(),
              ttrace_socket);
    return target.Port;
}

void T_FTP::OpenActiveDataConnection() {
    // Listen where the server already reaches us (the control connection's own address),
    // on a port of the system's choosing.
    const TInetAddress local = ControlLocalAddress();
    BindAndListen(Socket, 0, local);
    if (Socket == INVALID_SOCKET)
        return; // nothing to announce; the server's reply to the transfer command decides
    const uint16_t port = LocalPort(Socket);
    if (OnTrace)
        Trace("Listening for the data connection on " + local.ToTraceString() + " port " +
                  std::to_string(port),
              ttrace_socket);
    // PORT carries IPv4 addresses only; on IPv4 it is what every server understands.
    if (local.IsV6())
        Exchange("EPRT " + ftp_parsing::ExtendedPortArgument(local, port));
    else
        Exchange("PORT " + ftp_parsing::PortArgument(local.V4(), port));
}

bool T_FTP::AcceptFromServer() {
    TInetAddress peer;
    winsock::SOCKET incoming = AcceptConnection(Socket, peer);
    if (incoming == INVALID_SOCKET)
        return false;
    if (peer != ControlPeerAddress()) {
        // Only the server may deliver or take the data; anyone else is turned away.
        if (OnTrace)
            Trace("Refused data connection from " + peer.ToTraceString() +
                      ": not the server's address",
                  ttrace_socket);
        CloseSocket(incoming);
        return false;
    }
    CloseSocket(Socket); // the listening socket
    Socket = incoming;
    SetNonBlocking(Socket);
    return true;
}

bool T_FTP::AwaitDataConnection() {
    // A passive connection was made at its set-up; one that failed there is gone.
    if (Socket == INVALID_SOCKET || Passive)
        return Socket != INVALID_SOCKET;
    // Wait for the server's connection, but also for the control connection: a server that
    // cannot connect says so there (425), and nobody would ever connect. A server that
    // connects and finishes at once makes both ready: its connection goes first.
    for (;;) {
        pollfd entries[2] = {{Socket, POLLIN, 0}, {controlSocket_, POLLIN, 0}};
        if (Await(entries, 2, {QT_TRANSLATE_NOOP("T_FTP", "Waiting for the data connection")}) ==
            1) {
            if (OnTrace)
                Trace(trace_text::NothingToAccept(Socket), ttrace_socket);
            return false;
        }
        if (AcceptFromServer())
            return true;
    }
}

void T_FTP::EndDataConnection() {
    if (Socket != INVALID_SOCKET) {
        if (dataTls_) {
            // An upload ends with close_notify, without which servers take the file as cut
            // off; a download's end was the server's, answered as politely as it goes.
            if (transferKind_ == tftp_upload && dataTls_->HandshakeDone())
                CloseDataTls();
            else
                dataTls_->Shutdown();
            dataEndedWithoutCloseNotify_ = dataTls_->Closed() == TTlsClose::PlainEof;
            dataTls_.reset();
        }
        winsock::shutdown(Socket, winsock::SD_SEND); // for an upload this ends the file
        CloseSocket(Socket);
    }
    SetPhase(TTransferPhase::Closing);
}

void T_FTP::RethrowDeferredError() {
    if (deferredError_) {
        std::exception_ptr error = deferredError_;
        deferredError_ = nullptr;
        std::rethrow_exception(error);
    }
}

// --- data ---------------------------------------------------------------------------------

bool T_FTP::ReceiveChunk() {
    short waitEvents = 0;
    int count = 0;
    try {
        count = ReceiveOn(Socket, dataTls_.get(), reinterpret_cast<char*>(Buffer.get()), BufferSize,
                          waitEvents);
    } catch (const ETlsError& error) {
        // As a failed receive: the data connection is of no further use, the final reply
        // tells whether the server got what it sent.
        if (OnTrace)
            Trace(error.Message, ttrace_socket);
        dataTls_.reset(); // a failed session sends nothing more, not even close_notify
        count = -1;
    }
    if (count < 0 && waitEvents != 0)
        return true; // nothing there after all
    if (count > 0) {
        if (OnTrace)
            Trace(trace_text::BytesReceived(count, Socket), ttrace_socket);
        if (transferKind_ == tftp_download && DownloadSink) {
            DownloadSink(std::string_view(reinterpret_cast<const char*>(Buffer.get()),
                                          static_cast<size_t>(count)));
        } else {
            TMemoryStream& target = transferKind_ == tftp_getdir ? *listingStream_ : *Stream;
            if (transferKind_ == tftp_getdir && target.Size() + count > MaxListingBytes)
                throw TListingTooLong{};
            MakeRoom(target, count);
            target.Write(Buffer.get(), static_cast<size_t>(count));
        }
        bytesMoved_ += static_cast<uint64_t>(count);
    }
    if (OnDataReceived)
        OnDataReceived(this, transferKind_, count);
    return count > 0;
}

void T_FTP::MakeRoom(TMemoryStream& target, int count) {
    // Doubling steps keep the copies of growing few; the announced size caps a step, so an
    // honest size is met exactly, and a false one costs no more than twice what has arrived.
    const int64_t needed = target.Size() + count;
    if (needed <= target.Capacity())
        return;
    int64_t room = std::max(needed, target.Capacity() * 2);
    if (size_ >= needed)
        room = std::min<int64_t>(room, size_);
    target.Reserve(room);
}

void T_FTP::ReceiveData() {
    // Synchronously the component receives; in notification mode WndProc does, and this
    // only waits for the end. Either way the control connection is watched: a server may
    // fail the transfer while keeping the data connection open.
    // Without an event loop no notification comes: the component then receives itself.
    const bool notified = Async && winsock::async_select::IsWatchedFor(Socket, winsock::FD_READ);
    bool replied = false;
    while (phase_ == TTransferPhase::Moving) {
        pollfd entries[2] = {{Socket, POLLIN, 0}, {controlSocket_, POLLIN, 0}};
        pollfd* watched = notified ? entries + 1 : entries;
        const nfds_t count = (notified ? 0 : 1) + (replied ? 0 : 1);
        const int ready = Await(watched, count, {QT_TRANSLATE_NOOP("T_FTP", "Waiting for data")},
                                [this] { return phase_ != TTransferPhase::Moving; });
        if (ready < 0)
            break;
        if (watched + ready == entries) {
            if (!ReceiveChunk())
                EndDataConnection();
            continue;
        }
        // The server spoke before the data ended: a failure ends the transfer now; a
        // success still lets the rest of the data arrive.
        ReceiveReply();
        replied = true;
        finalReplyRead_ = true;
        if (replyCode_ >= 400) {
            CloseSocket(Socket);
            SetPhase(TTransferPhase::Idle);
            RaiseFailureReply();
        }
    }
    if (replied)
        SetPhase(TTransferPhase::Completing);
    else
        ReadFinalReply();
}

bool T_FTP::SendAll(const uint8_t* bytes, size_t count) {
    size_t sent = 0;
    while (sent < count) {
        short waitEvents = 0;
        int n = 0;
        try {
            n = SendOn(Socket, dataTls_.get(), reinterpret_cast<const char*>(bytes + sent),
                       static_cast<int>(count - sent), waitEvents);
        } catch (const ETlsError& error) {
            if (OnTrace)
                Trace(error.Message, ttrace_socket);
            dataTls_.reset(); // a failed session sends nothing more, not even close_notify
            return false;
        }
        if (n > 0) {
            sent += static_cast<size_t>(n);
            bytesMoved_ += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && waitEvents == 0)
            return false; // the connection failed: the final reply tells why
        if (waitEvents == 0)
            waitEvents = POLLOUT;
        pollfd entries[2] = {{Socket, waitEvents, 0}, {controlSocket_, POLLIN, 0}};
        if (Await(entries, 2, {QT_TRANSLATE_NOOP("T_FTP", "Sending data")}) == 1)
            return false; // the server spoke before it took everything: its reply tells why
    }
    return true;
}

bool T_FTP::SendChunk() {
    const size_t n = Stream->Read(Buffer.get(), BufferSize);
    if (n == 0 || !SendAll(Buffer.get(), n))
        return false;
    if (OnTrace)
        Trace(trace_text::BytesSent(static_cast<int>(n), Socket), ttrace_socket);
    return true;
}

void T_FTP::SendDataAhead() {
    // Plain passive uploads only: a TLS data connection's handshake waits for the preliminary
    // reply, and an active one does not exist yet.
    if (!Passive || controlTls_ || Socket == INVALID_SOCKET)
        return;
    FlushCommands();
    Stream->SetPosition(0);
    const size_t n = Stream->Read(Buffer.get(), BufferSize);
    short waitEvents = 0;
    const int sent = n == 0 ? 0
                            : SendOn(Socket, nullptr, reinterpret_cast<const char*>(Buffer.get()),
                                     static_cast<int>(n), waitEvents);
    if (sent <= 0)
        return; // nothing taken now: the transfer sends it after the preliminary reply
    sentAhead_ = static_cast<size_t>(sent);
    bytesMoved_ += sentAhead_;
    if (OnTrace)
        Trace(trace_text::BytesSent(sent, Socket), ttrace_socket);
}

void T_FTP::SendData() {
    while (SendChunk()) {
    }
    EndDataConnection();
    ReadFinalReply();
}

// --- transfers ----------------------------------------------------------------------------

bool T_FTP::PrepareTransfer(const std::string& argument, const char* what) {
    ApplyBusyRule();
    RequireNoLineBreak(argument, what);
    LoginOnDemand();
    return !argument.empty();
}

void T_FTP::Transfer(t_ftp_mode kind, const std::string& command) {
    try {
        RunTransfer(kind, command);
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();
    } catch (const TListingTooLong&) {
        FailListingTooLong();
    }
}

void T_FTP::FailListingTooLong() {
    DropConnections();
    throw ETcpIpError(FillIn(TrText("T_FTP", "The listing is longer than %1 bytes "
                                             "(MaxListingBytes); the connection was closed"),
                             {std::to_string(MaxListingBytes)}));
}

void T_FTP::FailOutOfMemory() {
    // The bytes keep coming and there is no room for them: the transfer cannot go on.
    const std::string message =
        FillIn(TrText("T_FTP", "Not enough memory for the %1 (%2 bytes moved); the connection was "
                               "closed"),
               {TrText("T_FTP", TransferNoun(transferKind_)), std::to_string(bytesMoved_)});
    DropConnections();
    throw ETcpIpError(message);
}

void T_FTP::RunTransfer(t_ftp_mode kind, const std::string& command) {
    transferKind_ = kind;
    bytesMoved_ = 0;
    sentAhead_ = 0;
    dataEndedWithoutCloseNotify_ = false;
    finalReplyRead_ = false;
    SetPhase(TTransferPhase::Preparing);
    try {
        OpenDataConnection();
        if (kind == tftp_getdir)
            Exchange("TYPE A");
        const uint64_t transfer = SendDue(command, TReplyRule::Success);
        if (kind == tftp_upload)
            SendDataAhead();
        TakeReplyOf(transfer);
    } catch (...) {
        // Refused before any data: nothing of this transfer runs on the server.
        if (phase_ == TTransferPhase::Preparing) {
            CloseSocket(Socket);
            SetPhase(TTransferPhase::Idle);
        }
        throw;
    }
    SetPhase(TTransferPhase::Connecting);
    StartMoving();
    if (!AwaitDataConnection()) {
        // No data connection: the server's reply tells why (or ends an empty transfer).
        CloseSocket(Socket);
        SetPhase(TTransferPhase::Closing);
        ReadFinalReply();
    } else {
        if (controlTls_)
            SecureDataConnection();
        SetPhase(TTransferPhase::Moving);
        if (kind == tftp_upload)
            SendData();
        else
            ReceiveData();
    }
    FinishTransfer();
}

void T_FTP::StartMoving() {
    switch (transferKind_) {
    case tftp_download:
        Stream->Clear();
        // The announced size saves the copies of growing step by step, but only up to a
        // modest amount: the claim is the server's, the memory ours.
        if (size_ > 0)
            Stream->Reserve(std::min(size_, MaxReservedDownloadSize));
        break;
    case tftp_upload:
        size_ = static_cast<int32_t>(Stream->Size());
        Stream->SetPosition(static_cast<int64_t>(sentAhead_));
        break;
    case tftp_getdir:
        listingStream_->Clear();
        break;
    }
}

void T_FTP::FinishTransfer() {
    // The final reply has been read: whatever happens here, the transfer is over.
    struct TOver {
        T_FTP& ftp;
        ~TOver() {
            if (ftp.phase_ == TTransferPhase::Completing)
                ftp.SetPhase(TTransferPhase::Idle);
        }
    } over{*this};
    switch (transferKind_) {
    case tftp_download:
        // Many servers end a TLS data connection without close_notify, and the final reply
        // vouches for the data; but fewer bytes than SIZE announced, on a connection that
        // just stopped, is a cut that anyone on the way could have made.
        if (dataEndedWithoutCloseNotify_ && sizeFromServer_ && size_ > 0 &&
            static_cast<int64_t>(bytesMoved_) < size_) // also what went to DownloadSink
            throw ETcpIpError(FillIn(TrText("T_FTP", "The download of %1 ended after %2 of the "
                                                     "%3 bytes that SIZE announced, without TLS's "
                                                     "close_notify: it was cut off"),
                                     {URI, std::to_string(bytesMoved_), std::to_string(size_)}));
        Stream->SetPosition(0);
        break;
    case tftp_upload:
        break;
    case tftp_getdir:
        Exchange("TYPE I");
        listingStream_->SetPosition(0);
        directoryList_->Clear();
        ftp_parsing::SplitListing(
            std::string_view(reinterpret_cast<const char*>(listingStream_->Memory()),
                             static_cast<size_t>(listingStream_->Size())),
            *directoryList_);
        listingStream_->Clear();
        break;
    }
    if (OnActionComplete)
        OnActionComplete(this, transferKind_);
}

void T_FTP::Download() {
    if (!PrepareTransfer(URI, QT_TRANSLATE_NOOP("T_FTP", "file name")))
        return;
    // A refused SIZE leaves the size unknown; the download goes on.
    TakeReplyOf(SendDue("SIZE " + URI, TReplyRule::Caller));
    size_ = replyCode_ < 400 ? TryStrToInt(replyText_).value_or(0) : 0;
    sizeFromServer_ = true;
    Transfer(tftp_download, "RETR " + URI);
}

void T_FTP::Upload() {
    if (!PrepareTransfer(URI, QT_TRANSLATE_NOOP("T_FTP", "file name")))
        return;
    Transfer(tftp_upload, "STOR " + URI);
}

void T_FTP::GetDirectory(const std::string& mask) {
    if (!PrepareTransfer(mask, QT_TRANSLATE_NOOP("T_FTP", "file mask")))
        return;
    Transfer(tftp_getdir, "LIST " + mask);
}

void T_FTP::Action() {
    Login();
    if (Mode != tftp_upload)
        Stream->Clear();
    switch (Mode) {
    case tftp_download:
        Download();
        break;
    case tftp_upload:
        Upload();
        break;
    case tftp_getdir:
        GetDirectory(".");
        break;
    }
    Logout();
}

void T_FTP::WndProc(TMessage& message) {
    if (message.Msg != WM_DATA_NOTIFY) {
        T_TcpIp::WndProc(message);
        return;
    }
    // A notification may still be queued for a socket that has been closed since (or for
    // the listening socket that an accept replaced): only the current one counts. Uploads
    // and the connection's set-up are driven by the transfer's own waits.
    const auto socket = static_cast<winsock::SOCKET>(message.WParam);
    if (Socket == INVALID_SOCKET || socket != Socket ||
        winsock::WSAGetSelectEvent(message.LParam) != winsock::FD_READ ||
        phase_ != TTransferPhase::Moving || transferKind_ == tftp_upload ||
        !(socket_wait::ReadableNow(Socket) || HasBufferedInput(Socket)))
        return;
    // The handler runs inside the event loop, where no exception may pass: a failure of
    // an event handler or the trace is kept and raised by the transfer's next wait.
    try {
        // Bytes that TLS has decrypted already bring no notification of their own, and TLS
        // takes one record (16 KiB) from the socket per read while the next notification
        // waits for the event loop's next pass: so this drains what is there, bounded, so
        // that the window still repaints during a fast download.
        constexpr int MostChunksPerNotification = 64;
        for (int chunk = 0; phase_ == TTransferPhase::Moving; ++chunk) {
            if (!ReceiveChunk()) {
                EndDataConnection();
                break;
            }
            if (!HasBufferedInput(Socket) &&
                (chunk + 1 >= MostChunksPerNotification || !socket_wait::ReadableNow(Socket)))
                break;
        }
    } catch (...) {
        if (!deferredError_)
            deferredError_ = std::current_exception();
    }
}

// --- file operations ----------------------------------------------------------------------

void T_FTP::PrepareFileCommand(std::initializer_list<TNamedArgument> names) {
    ApplyBusyRule();
    for (const auto& [name, what] : names) {
        // An empty argument would make another command of it ("DELE" alone) than the one
        // the caller takes for done.
        if (name.empty())
            throw EProtocolError(
                "FTP",
                FillIn(TrText("T_FTP", "The %1 is empty; nothing was sent to the server"),
                       {TrText("T_FTP", what)}),
                501);
        RequireNoLineBreak(name, what);
    }
    LoginOnDemand();
}

void T_FTP::RunFileCommand(const std::string& command, int32_t expected) {
    TakeReplyOf(SendDue(command, TReplyRule::Exactly, expected));
}

void T_FTP::Rename(const std::string& from, const std::string& to, bool transferFollows) {
    PrepareFileCommand({{from, QT_TRANSLATE_NOOP("T_FTP", "file name")},
                        {to, QT_TRANSLATE_NOOP("T_FTP", "new file name")}});
    // Both commands go out together, a round trip less: RFC 959 has RNTO follow RNFR at
    // once, a server takes them in order, and one that does not take the RNFR answers the
    // RNTO 503 (out of sequence) without renaming anything; the RNFR's refusal is raised. A
    // transfer's passive command after them only opens a data port, whatever they did.
    SendDue("RNFR " + from, TReplyRule::Exactly, 350);
    const uint64_t renameTo = SendDue("RNTO " + to, TReplyRule::Exactly, 250);
    if (transferFollows)
        SendPassiveAhead();
    TakeReplyOf(renameTo);
}

void T_FTP::Delete(const std::string& name) {
    PrepareFileCommand({{name, QT_TRANSLATE_NOOP("T_FTP", "file name")}});
    RunFileCommand("DELE " + name, 250);
}

std::optional<int64_t> T_FTP::FileSize(const std::string& name) {
    PrepareFileCommand({{name, QT_TRANSLATE_NOOP("T_FTP", "file name")}});
    TakeReplyOf(SendDue("SIZE " + name, TReplyRule::Caller));
    // The command is not known: the size is not known either, which is no failure.
    if (replyCode_ == 500 || replyCode_ == 502 || replyCode_ == 504)
        return std::nullopt;
    RaiseFailureReply();
    const std::optional<int64_t> size =
        replyCode_ == 213 ? ftp_parsing::ParseSizeReply(replyText_) : std::nullopt;
    if (!size)
        FailReply(FillIn(TrText("T_FTP", "Unexpected reply to %1: %2"), {"SIZE", replyText_}),
                  replyCode_);
    return size;
}

std::optional<std::vector<std::string>> T_FTP::Features() {
    ApplyBusyRule();
    LoginOnDemand();
    TakeReplyOf(SendDue("FEAT", TReplyRule::Caller));
    if (replyCode_ >= 400 && Connected)
        return std::nullopt;
    RaiseFailureReply();
    if (replyLines_.size() < 2)
        return std::vector<std::string>();
    return std::vector<std::string>(replyLines_.begin() + 1, replyLines_.end() - 1);
}

std::optional<ftp_parsing::TFileHashReply> T_FTP::FileSha256(const std::string& name,
                                                             ftp_parsing::TFtpHashCommand command) {
    using ftp_parsing::TFtpHashCommand;
    PrepareFileCommand({{name, QT_TRANSLATE_NOOP("T_FTP", "file name")}});
    // A refusal on a connection that stays up is an answer; a lost connection raises.
    const auto refused = [this](const std::string& line) {
        TakeReplyOf(SendDue(line, TReplyRule::Caller));
        if (replyCode_ >= 400 && !Connected)
            RaiseFailureReply();
        return replyCode_ >= 400;
    };
    if (command == TFtpHashCommand::SelectThenHash) {
        if (refused("OPTS HASH SHA-256") || replyCode_ != 200)
            return std::nullopt;
    }
    const bool xsha256 = command == TFtpHashCommand::Xsha256;
    if (refused((xsha256 ? "XSHA256 " : "HASH ") + name) || replyCode_ != (xsha256 ? 250 : 213))
        return std::nullopt;
    // A multi-line reply ("Computing ...") carries the digest on its last line.
    const std::string text = ftp_parsing::ReplyTextOf(replyLines_.back());
    std::optional<ftp_parsing::TFileHashReply> hash =
        xsha256 ? ftp_parsing::ParseXsha256Reply(text) : ftp_parsing::ParseHashReply(text);
    if (!hash || hash->Algorithm != "SHA-256" || hash->Hex.size() != 64)
        return std::nullopt;
    return hash;
}

void T_FTP::DownloadSized(int64_t size) {
    if (!PrepareTransfer(URI, QT_TRANSLATE_NOOP("T_FTP", "file name")))
        return;
    size_ = static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max()));
    sizeFromServer_ = false; // the caller's figure, which may be a bound rather than a size
    Transfer(tftp_download, "RETR " + URI);
}
