#include "net/ftp.h"

#include "framework/application.h"
#include "framework/number_rule.h"
#include "net/ftp_parsing.h"
#include "net/ip_misc.h"
#include "net/socket_wait.h"

#include <poll.h>

namespace {

using winsock::INVALID_SOCKET;

constexpr long DataEvents =
    winsock::FD_READ | winsock::FD_WRITE | winsock::FD_ACCEPT | winsock::FD_CONNECT;

// How long one pass of a notification-mode wait sleeps before it lets messages through again.
constexpr int MessagePumpIntervalMs = 20;

// Sets a flag for a scope and puts its old value back on every way out.
class TFlagScope {
public:
    TFlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~TFlagScope() { flag_ = saved_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

uint32_t AddressOf(winsock::SOCKET socket, bool peer) {
    winsock::SOCKADDR_IN record;
    int length = sizeof record;
    const int result = peer ? winsock::getpeername(socket, &record, &length)
                            : winsock::getsockname(socket, &record, &length);
    return result == 0 ? record.sin_addr : INADDR_NONE;
}

} // namespace

T_FTP::T_FTP(TComponent* owner)
    : T_TcpIp(owner), directoryList_(std::make_unique<TStringList>()),
      listingStream_(std::make_unique<TMemoryStream>()) {}

T_FTP::~T_FTP() {
    OnTrace = nullptr;
    if (Connected) {
        try {
            Logout();
        } catch (const std::exception&) {
            // Destruction raises nothing.
        }
    }
    // Logout closes everything even when it fails; this only covers what nothing else could.
    CloseDataQuietly();
    if (controlSocket_ != INVALID_SOCKET) {
        winsock::closesocket(controlSocket_);
        controlSocket_ = INVALID_SOCKET;
    }
}

// --- control connection ---------------------------------------------------------------------

void T_FTP::ApplyBusyRule() {
    if (busy_)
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
                             std::string("The ") + what +
                                 " holds a line break (CR or LF); nothing was sent to the server",
                             501);
}

void T_FTP::Login() {
    RequireNoLineBreak(Username, "user name");
    RequireNoLineBreak(Password, "password");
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
    T_TcpIp::Login();
    controlSocket_ = Socket;
    Socket = INVALID_SOCKET;

    ReadReply();
    SendCommand("USER " + Username);
    ReadReply();
    // The password goes to the server only: the trace gets a fixed stand-in.
    WriteString(controlSocket_, "PASS " + Password + "\r\n");
    if (OnTrace)
        Trace("PASS ******", ttrace_command);
    ReadReply();
    SendCommand("TYPE I");
    ReadReply();
}

void T_FTP::Logout() {
    // Whatever ABOR or QUIT brings, the connections are closed: a server that has gone away
    // must not keep the component "connected" for every later Logout and Login to trip on.
    std::exception_ptr failure;
    try {
        if (busy_)
            Abort();
        if (Connected && controlSocket_ != INVALID_SOCKET) {
            SendCommand("QUIT");
            ReadReply();
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (Connected) {
        CloseDataQuietly();
        Socket = controlSocket_;
        controlSocket_ = INVALID_SOCKET;
    }
    controlNotifies_ = false;
    busy_ = false;
    WaitByMessages = false;
    T_TcpIp::Logout();
    if (failure)
        std::rethrow_exception(failure);
}

void T_FTP::SendCommand(const std::string& text) {
    WriteString(controlSocket_, text + "\r\n");
    if (OnTrace)
        Trace(text, ttrace_command);
}

std::string T_FTP::ReadReplyLine() {
    // Like ReadLine, but bounded, and ended only by this connection's own end: EndOfStream
    // also reports the end of a data connection, which must not cut a reply short.
    if (controlSocket_ == INVALID_SOCKET)
        return std::string(); // no connection: read like one that has ended, never wait
    const bool pumped = WaitByMessages && controlNotifies_;
    std::string line;
    for (;;) {
        // A socket left non-blocking by a notification-mode transfer would make ReadData
        // retry at once; waiting for readability first gives the same bytes without that.
        if (!pumped)
            WaitUntilReadable(controlSocket_);
        char byte = 0;
        int count = 0;
        ReadData(controlSocket_, &byte, 1, count);
        if (count <= 0)
            return std::string(); // the connection has ended; a cut-off line is dropped
        if (byte == '\n')
            return line;
        if (byte == '\r')
            continue;
        if (line.size() >= MaxReplyLineLength)
            FailOverlongReply();
        line += byte;
    }
}

void T_FTP::FailOverlongReply() {
    // The rest of the line is still on its way and no later reply could be told from it:
    // the control connection is of no further use.
    const std::string message = "The server sent a reply line longer than " +
                                std::to_string(MaxReplyLineLength) +
                                " bytes; the connection was closed";
    replyCode_ = 999;
    replyText_ = message;
    DropConnections();
    throw EProtocolError("FTP", message, 999);
}

void T_FTP::DropConnections() {
    CloseSocket(Socket);
    CloseSocket(controlSocket_);
    controlNotifies_ = false;
    Connected = false;
    busy_ = false;
    WaitByMessages = false;
}

void T_FTP::ReadReply() {
    std::string line = ReadReplyLine();
    if (OnTrace)
        Trace(line, ttrace_reply);
    replyCode_ = ftp_parsing::ReplyCodeOf(line);
    replyText_ = ftp_parsing::ReplyTextOf(line);
    while (ftp_parsing::ContinuesReply(line)) {
        line = ReadReplyLine();
        if (OnTrace)
            Trace(line, ttrace_reply);
    }
    if (replyCode_ >= 400)
        throw EProtocolError("FTP", replyText_, replyCode_);
}

void T_FTP::ChangeDir(const std::string& directory) {
    ApplyBusyRule();
    RequireNoLineBreak(directory, "directory name");
    LoginOnDemand();
    SendCommand("CWD " + directory);
    ReadReply();
}

void T_FTP::Abort() {
    if (!busy_)
        return;
    SendCommand("ABOR");
    try {
        ReadReply();
    } catch (const EProtocolError&) {
        // 426: the transfer was cut off; the server's closing reply follows.
        if (replyCode_ != 426)
            throw;
        ReadReply();
    }
    busy_ = false;
}

// --- data connection ------------------------------------------------------------------------

uint32_t T_FTP::ControlPeerAddress() {
    return AddressOf(controlSocket_, true);
}

uint32_t T_FTP::ControlLocalAddress() {
    const uint32_t local = AddressOf(controlSocket_, false);
    return local != INADDR_NONE ? local : LocalHostAddress();
}

bool T_FTP::IsFromServer(const winsock::SOCKADDR_IN& peer) {
    return peer.sin_addr == ControlPeerAddress();
}

void T_FTP::RegisterData(long events) {
    winsock::WSAAsyncSelect(Socket, WindowHandle.get(), WM_DATA_NOTIFY, events);
}

void T_FTP::RegisterControl(long events) {
    winsock::WSAAsyncSelect(controlSocket_, WindowHandle.get(), WM_SOCKET_NOTIFY, events);
    controlNotifies_ = (events & winsock::FD_READ) != 0;
}

void T_FTP::OpenDataConnection() {
    // A data connection that a failed transfer left open goes now.
    CloseSocket(Socket);
    dataEnded_ = false;
    // A handler failure that an earlier transfer's failure reply overtook belongs to that
    // transfer; this one must not raise it.
    deferredError_ = nullptr;
    if (Passive)
        OpenPassiveDataConnection();
    else
        OpenActiveDataConnection();
    if (Async && Socket != INVALID_SOCKET)
        RegisterData(DataEvents);
}

void T_FTP::OpenPassiveDataConnection() {
    SendCommand("PASV");
    ReadReply();
    if (replyCode_ != 227)
        throw EProtocolError("FTP", replyText_, replyCode_);
    const ftp_parsing::TPassiveTarget target = ftp_parsing::ParsePassiveReply(replyText_);
    RemoteAddress = target.Address;
    if (!target.Port)
        return; // the server's reply to the transfer command decides

    // A server behind address translation may announce an address that cannot be reached
    // (or one that would send the data elsewhere): the data go to the server we talk to.
    uint32_t dataHost = RemoteAddress;
    const uint32_t server = ControlPeerAddress();
    if (server != INADDR_NONE && server != RemoteAddress) {
        dataHost = server;
        if (OnTrace)
            Trace("PASV address " + AddressToString(RemoteAddress) +
                      " differs from the server's; using " + AddressToString(server),
                  ttrace_socket);
    }
    Socket = CreateSocket();
    if (Async && Socket != INVALID_SOCKET)
        RegisterData(DataEvents); // non-blocking from here: the connect returns at once
    ConnectSocket(Socket, *target.Port, dataHost);
}

void T_FTP::OpenActiveDataConnection() {
    // Listen where the server already reaches us (the control connection's own address),
    // on a port of the system's choosing.
    const uint32_t local = ControlLocalAddress();
    BindAndListen(Socket, 0, local);
    if (Socket == INVALID_SOCKET)
        return; // nothing to announce; the server's reply to the transfer command decides
    const uint16_t port = winsock::ntohs(AddressPort(Socket));
    if (OnTrace)
        Trace("Listening for the data connection on " + AddressToString(local) + " port " +
                  std::to_string(port),
              ttrace_socket);
    SendCommand("PORT " + ftp_parsing::PortArgument(local, port));
    ReadReply();
}

uint16_t T_FTP::AddressPort(winsock::SOCKET socket) {
    winsock::SOCKADDR_IN record;
    int length = sizeof record;
    return winsock::getsockname(socket, &record, &length) == 0 ? record.sin_port : 0;
}

bool T_FTP::AcceptFromServer() {
    winsock::SOCKADDR_IN peer;
    winsock::SOCKET incoming = AcceptConnection(Socket, peer);
    if (incoming == INVALID_SOCKET)
        return false;
    if (!IsFromServer(peer)) {
        // Only the server may deliver or take the data; anyone else is turned away.
        if (OnTrace)
            Trace("Refused data connection from " + AddressToString(peer.sin_addr) +
                      ": not the server's address",
                  ttrace_socket);
        CloseSocket(incoming);
        return false;
    }
    CloseSocket(Socket); // the listening socket
    Socket = incoming;
    return true;
}

void T_FTP::AcceptDataConnection() {
    if (Socket == INVALID_SOCKET)
        return;
    // Wait for the server's connection, but also for the control connection: a server that
    // cannot connect says so there (425), and nobody would ever connect.
    for (;;) {
        pollfd entries[2] = {{Socket, POLLIN, 0}, {controlSocket_, POLLIN, 0}};
        if (PollSockets(entries, 2, -1) < 0)
            return;
        if (entries[0].revents != 0) {
            if (AcceptFromServer())
                return;
            continue;
        }
        if (entries[1].revents != 0) {
            if (OnTrace)
                Trace(trace_text::NothingToAccept(Socket), ttrace_socket);
            return;
        }
    }
}

bool T_FTP::WaitForDataConnection() {
    // Notification mode: a passive connect may still be under way, and in active mode
    // WndProc accepts the server's connection when it arrives. Writing before either would
    // lose the bytes.
    for (;;) {
        RethrowDeferredError();
        if (Socket == INVALID_SOCKET)
            return false;
        if (SocketState(Socket) == tsock_connected)
            return true;
        pollfd entries[2] = {{Socket, POLLIN | POLLOUT, 0}, {controlSocket_, POLLIN, 0}};
        PollSockets(entries, 2, 0);
        if (entries[1].revents != 0)
            return false; // the server spoke first: it cannot connect, or it has gone
        if ((entries[0].revents & (POLLERR | POLLHUP)) != 0 &&
            SocketState(Socket) != tsock_connected)
            return false; // the connect failed
        ProcessMessages();
        PollSockets(entries, 2, MessagePumpIntervalMs);
    }
}

void T_FTP::RethrowDeferredError() {
    if (deferredError_) {
        std::exception_ptr error = deferredError_;
        deferredError_ = nullptr;
        std::rethrow_exception(error);
    }
}

void T_FTP::CloseDataQuietly() {
    if (Socket != INVALID_SOCKET) {
        winsock::closesocket(Socket);
        Socket = INVALID_SOCKET;
    }
}

void T_FTP::ShutdownAndCloseData() {
    if (Socket == INVALID_SOCKET)
        return;
    winsock::shutdown(Socket, winsock::SD_SEND);
    CloseDataQuietly();
}

// --- chunks -------------------------------------------------------------------------------

bool T_FTP::SendChunk() {
    if (Socket == INVALID_SOCKET)
        return false;
    const size_t n = Stream->Read(Buffer.get(), BufferSize);
    if (n > 0)
        WriteData(Socket, Buffer.get(), static_cast<int>(n));
    return n > 0;
}

bool T_FTP::ReceiveChunk() {
    if (Socket == INVALID_SOCKET)
        return false;
    int count = 0;
    ReadData(Socket, Buffer.get(), BufferSize, count);
    if (count > 0) {
        TMemoryStream& target = transferKind_ == tftp_getdir ? *listingStream_ : *Stream;
        target.Write(Buffer.get(), static_cast<size_t>(count));
    }
    if (OnDataReceived)
        OnDataReceived(this, transferKind_, count);
    return count > 0;
}

void T_FTP::FinishDownload() {
    while (ReceiveChunk()) {
    }
    EndOfStream = false;
    ShutdownAndCloseData();
    Stream->SetPosition(0);
    if (OnActionComplete)
        OnActionComplete(this, transferKind_);
    busy_ = false;
}

void T_FTP::FinishUpload() {
    while (SendChunk()) {
    }
    EndOfStream = false;
    ShutdownAndCloseData(); // for the server this ends the file
    WaitByMessages = true;
    ReadReply();
    WaitByMessages = false;
    if (OnActionComplete)
        OnActionComplete(this, transferKind_);
    busy_ = false;
}

void T_FTP::FinishListing() {
    EndOfStream = false;
    while (ReceiveChunk()) {
    }
    EndOfStream = false;
    ShutdownAndCloseData();
    SendCommand("TYPE I");
    ReadReply();
    listingStream_->SetPosition(0);
    directoryList_->Clear();
    ftp_parsing::SplitListing(
        std::string_view(reinterpret_cast<const char*>(listingStream_->Memory()),
                         static_cast<size_t>(listingStream_->Size())),
        *directoryList_);
    listingStream_->Clear();
    if (OnActionComplete)
        OnActionComplete(this, transferKind_);
    busy_ = false;
}

// --- transfers ----------------------------------------------------------------------------

void T_FTP::ReceiveUntilFinalReply() {
    if (!Async) {
        while (ReceiveChunk()) {
        }
        EndOfStream = false;
        ReadReply();
        return;
    }
    // The data arrive through WndProc while the reply wait lets messages through.
    RegisterControl(winsock::FD_READ);
    EndOfStream = false;
    WaitByMessages = true;
    ReadReply();
    WaitByMessages = false;
    RegisterControl(0);
    RethrowDeferredError();
    // A server may connect and finish before WndProc saw the connection (pyftpdlib connects
    // on PORT already): what it sent waits in the pending connection.
    if (!Passive)
        AcceptPendingDataConnection();
}

void T_FTP::AcceptPendingDataConnection() {
    while (Socket != INVALID_SOCKET && SocketState(Socket) != tsock_connected &&
           ReadableNow(Socket)) {
        if (AcceptFromServer())
            return;
    }
}

bool T_FTP::PrepareTransfer(const std::string& argument, const char* what) {
    ApplyBusyRule();
    RequireNoLineBreak(argument, what);
    LoginOnDemand();
    return !argument.empty();
}

void T_FTP::BeginDataPhase(t_ftp_mode kind) {
    // In active mode the server connects only once it has the transfer command.
    if (!Async && !Passive)
        AcceptDataConnection();
    transferKind_ = kind;
    busy_ = true;
}

void T_FTP::Download() {
    if (!PrepareTransfer(URI, "file name"))
        return;
    SendCommand("SIZE " + URI);
    try {
        ReadReply();
        size_ = TryStrToInt(replyText_).value_or(0);
    } catch (const EProtocolError&) {
        if (!Connected)
            throw; // the control connection itself failed
        size_ = 0;
    }
    OpenDataConnection();
    SendCommand("RETR " + URI);
    ReadReply();
    BeginDataPhase(tftp_download);
    Stream->Clear();
    // The announced size saves the copies of growing step by step; a size beyond reason
    // is not taken on trust (the stream then grows as the bytes come).
    if (size_ > 0 && size_ <= MaxReservedDownloadSize)
        Stream->Reserve(size_);
    ReceiveUntilFinalReply();
    FinishDownload();
}

void T_FTP::Upload() {
    if (!PrepareTransfer(URI, "file name"))
        return;
    OpenDataConnection();
    SendCommand("STOR " + URI);
    ReadReply();
    BeginDataPhase(tftp_upload);
    size_ = static_cast<int32_t>(Stream->Size());
    Stream->SetPosition(0);
    if (!Async) {
        while (SendChunk()) {
        }
        FinishUpload();
        return;
    }
    RegisterControl(winsock::FD_READ);
    if (!WaitForDataConnection())
        CloseSocket(Socket); // nothing to write to: the server's reply tells why
    FinishUpload();
    RegisterControl(0);
    RethrowDeferredError();
}

void T_FTP::GetDirectory(const std::string& mask) {
    if (!PrepareTransfer(mask, "file mask"))
        return;
    OpenDataConnection();
    SendCommand("TYPE A");
    ReadReply();
    SendCommand("LIST " + mask);
    ReadReply();
    BeginDataPhase(tftp_getdir);
    listingStream_->Clear();
    ReceiveUntilFinalReply();
    FinishListing();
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
    // the listening socket that an accept replaced): only the current one counts.
    const auto socket = static_cast<winsock::SOCKET>(message.WParam);
    if (Socket == INVALID_SOCKET || socket != Socket)
        return;
    // The handler runs inside the event loop, where no exception may pass: a failure of
    // an event handler or the trace is kept and raised by the transfer when its wait ends.
    try {
        switch (winsock::WSAGetSelectEvent(message.LParam)) {
        case winsock::FD_READ:
            if (busy_ && !dataEnded_ &&
                (transferKind_ == tftp_download || transferKind_ == tftp_getdir) &&
                ReadableNow(Socket)) {
                // Ready data never make ReadData wait; a nested message wait for the data
                // socket could only be ended by the control connection.
                TFlagScope noMessageWait(WaitByMessages, false);
                dataEnded_ = !ReceiveChunk();
            }
            break;
        case winsock::FD_WRITE:
            if (busy_ && transferKind_ == tftp_upload && !sendingChunk_) {
                TFlagScope sending(sendingChunk_, true);
                SendChunk();
            }
            break;
        case winsock::FD_ACCEPT:
            if (ReadableNow(Socket))
                AcceptFromServer();
            break;
        default:
            break;
        }
    } catch (...) {
        if (!deferredError_)
            deferredError_ = std::current_exception();
    }
}
