/*
 * Implements a TCP client component over the winsock layer. Login resolves Hostname and tries each
 * address through OpenConnection, which closes, creates and connects the socket; Action then
 * drains the connection into Stream with ReadData until Eof. The socket primitives report failure
 * through the socket variable, counts and the shared EndOfStream flag instead of raising, and they
 * restore the socket error after their own cleanup so callers can still read it. On a would-block,
 * ReadData waits either by polling the socket or, with WaitByMessages, by running the Qt event
 * loop until WndProc or a readiness check sets DataReady.
 */
#include "net/tcpip.h"

#include "framework/translated_text.h"
#include "net/async_select.h"
#include "net/ip_misc.h"
#include "net/socket_wait.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>
#include <poll.h>

namespace {

// How often a message wait looks at a socket that no notification covers.
constexpr int UnwatchedSocketCheckMs = 50;

} // namespace

// The notification window calls the virtual WndProc through this, so a subclass's override
// receives the messages; Buffer is allocated once with BufferSize bytes and every Action reuses
// it.
T_TcpIp::T_TcpIp(TComponent* owner)
    : TComponent(owner), WindowHandle(std::make_unique<TNotifyWindow>(
                             [this](TMessage& message) { WndProc(message); })),
      Stream(std::make_unique<TMemoryStream>()), Buffer(std::make_unique<uint8_t[]>(BufferSize)) {}

T_TcpIp::~T_TcpIp() {
    // Unset first, so the close done by Logout neither composes nor sends a trace while the
    // component is being destroyed.
    OnTrace = nullptr;
    if (Socket != winsock::INVALID_SOCKET) {
        try {
            Logout();
        } catch (const std::exception&) {
            // Destruction goes on; the buffer, stream and window are released all the same.
        }
    }
}

void T_TcpIp::Trace(const std::string& text, TTraceLevel level) {
    if (OnTrace)
        OnTrace(text, level);
}

// --- virtual operations ---

void T_TcpIp::WndProc(TMessage& message) {
    // Only read events count; any other event posted for the socket leaves DataReady as it was.
    if (message.Msg == WM_SOCKET_NOTIFY &&
        winsock::WSAGetSelectEvent(message.LParam) == winsock::FD_READ)
        DataReady = true;
}

void T_TcpIp::OpenConnection(winsock::SOCKET& socket, uint16_t port, uint32_t address) {
    OpenConnection(socket, port, TInetAddress::FromV4(address));
}

void T_TcpIp::OpenConnection(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address) {
    // Any socket the variable already held is closed first, so calling this on a connected
    // variable replaces the connection instead of leaving the old one open.
    CloseSocket(socket);
    socket = CreateSocket(address.Family());
    ConnectSocket(socket, port, address);
}

void T_TcpIp::Action() {
    Login();
    // Cleared only after Login, so a login that raises leaves the previous contents in Stream.
    Stream->Clear();
    // The loop ends when recv reported an end or an error (EndOfStream), or when getpeername no
    // longer finds a peer; a zero count is skipped rather than written.
    while (!Eof(Socket)) {
        int count = 0;
        ReadData(Socket, Buffer.get(), BufferSize, count);
        if (count > 0)
            Stream->Write(Buffer.get(), static_cast<size_t>(count));
    }
    Stream->SetPosition(0);
}

void T_TcpIp::SendCommand(const std::string& text) {
    // CR LF is appended here, so callers pass the bare command; the trace shows the command
    // without the terminator, once WriteData has returned.
    WriteString(Socket, text + "\r\n");
    Trace(text, ttrace_command);
}

void T_TcpIp::Login() {
    // Logging in while connected drops the old connection first.
    if (Connected)
        Logout();
    const std::vector<TInetAddress> addresses = ResolveHostAddresses(Hostname);
    // Reset before the lookup, so a failed resolution leaves no address from an earlier login.
    RemoteAddress = INADDR_NONE;
    if (addresses.empty())
        throw ETcpIpError("Couldn't resolve hostname " + Hostname);
    // A name may stand for several addresses (IPv6 and IPv4 of one host): the first that
    // takes the connection serves.
    int error = 0;
    for (const TInetAddress& address : addresses) {
        RemoteInetAddress = address;
        RemoteAddress = address.V4();
        OpenConnection(Socket, RemotePort, address);
        // ConnectSocket sets Socket to -1 on failure and restores that failure's socket error, so
        // the code read below belongs to this address; a would-block in notification mode keeps
        // the socket and counts as success.
        if (Socket != winsock::INVALID_SOCKET)
            break;
        error = winsock::WSAGetLastError();
    }
    // Once every address has failed, error holds the last attempt's code, and the message names
    // the host and port, e.g. RemotePort 21 gives "port 21".
    if (Socket == winsock::INVALID_SOCKET)
        throw ESocketError(error, FillIn(TrText("T_TcpIp", "connecting to %1 port %2"),
                                         {Hostname, std::to_string(RemotePort)}));
    // EndOfStream is shared by every socket of the component, so the end of an earlier connection
    // must not make the new one look finished.
    EndOfStream = false;
    Connected = true;
}

void T_TcpIp::Logout() {
    CloseSocket(Socket);
    Socket = winsock::INVALID_SOCKET;
    Connected = false;
}

bool T_TcpIp::Eof(winsock::SOCKET socket) {
    // SocketState asks getpeername, so a socket that is still connecting in the background, or has
    // no peer, counts as at end.
    return EndOfStream || SocketState(socket) != tsock_connected;
}

// --- socket primitives ---

winsock::SOCKET T_TcpIp::CreateSocket(uint16_t family) {
    return winsock::socket(family, winsock::WSA_SOCK_STREAM, 0);
}

void T_TcpIp::ConnectSocket(winsock::SOCKET& socket, uint16_t port, uint32_t address) {
    ConnectSocket(socket, port, TInetAddress::FromV4(address));
}

void T_TcpIp::ConnectSocket(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address) {
    const winsock::SOCKADDR_STORAGE target = address.Record(port);
    // Without a socket there is nothing to connect; the error of its creation stands.
    if (socket != winsock::INVALID_SOCKET &&
        winsock::connect(socket, &target, address.RecordLength()) == 0) {
        if (OnTrace)
            Trace(trace_text::ConnectionOpened(port, address, socket), ttrace_socket);
        return;
    }
    const int error = winsock::WSAGetLastError();
    // A would-block counts as progress only when a socket exists; otherwise the error from socket
    // creation takes the failure path.
    if (socket != winsock::INVALID_SOCKET && error == winsock::WSAEWOULDBLOCK)
        return; // notification mode: the connection completes in the background
    // The variable becomes -1, which is how OpenConnection and Login learn of the failure.
    CloseSocket(socket);
    if (OnTrace)
        Trace(trace_text::ConnectionFailed(port, address), ttrace_socket);
    // The close and the trace must not hide why the connection failed.
    winsock::WSASetLastError(error);
}

void T_TcpIp::BindAndListen(winsock::SOCKET& socket, uint16_t port, uint32_t address) {
    BindAndListen(socket, port, TInetAddress::FromV4(address));
}

void T_TcpIp::BindAndListen(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address) {
    // The previous socket is closed first, so a failed bind or listen leaves the variable at -1,
    // not at the old socket.
    CloseSocket(socket);
    socket = CreateSocket(address.Family());
    const winsock::SOCKADDR_STORAGE local = address.Record(port);
    if (socket == winsock::INVALID_SOCKET ||
        winsock::bind(socket, &local, address.RecordLength()) != 0) {
        if (OnTrace)
            Trace(trace_text::BindFailed(port, address), ttrace_socket);
        CloseSocket(socket);
        return;
    }
    // Port 0 asks the system for a free port: the trace names the one actually bound.
    winsock::SOCKADDR_STORAGE bound;
    int length = sizeof bound;
    // If getsockname fails, the requested port is traced instead, which is 0 for a port the system
    // chose.
    const uint16_t boundPort =
        winsock::getsockname(socket, &bound, &length) == 0 ? TInetAddress::PortOf(bound) : port;
    if (OnTrace)
        Trace(trace_text::SocketBound(boundPort, address), ttrace_socket);
    if (winsock::listen(socket, 2) != 0) {
        CloseSocket(socket);
        if (OnTrace)
            Trace(trace_text::ListenFailed(boundPort), ttrace_socket);
        return;
    }
    if (OnTrace)
        Trace(trace_text::SocketListening(boundPort, socket), ttrace_socket);
}

winsock::SOCKET T_TcpIp::AcceptRecord(winsock::SOCKET listening,
                                      winsock::SOCKADDR_STORAGE& record) {
    int length = sizeof record;
    const winsock::SOCKET accepted = winsock::accept(listening, &record, &length);
    if (OnTrace)
        Trace(accepted == winsock::INVALID_SOCKET
                  ? trace_text::NothingToAccept(listening)
                  : trace_text::ConnectionAccepted(listening, accepted),
              ttrace_socket);
    return accepted;
}

winsock::SOCKET T_TcpIp::AcceptConnection(winsock::SOCKET listening, winsock::SOCKADDR_IN& peer) {
    winsock::SOCKADDR_STORAGE record;
    const winsock::SOCKET accepted = AcceptRecord(listening, record);
    const std::optional<TInetAddress> address = TInetAddress::FromRecord(record);
    // Only an IPv4 peer fits the 16-byte record. For an IPv6 peer, a failed accept or a record
    // FromRecord cannot read, peer keeps its old value.
    if (accepted != winsock::INVALID_SOCKET && address && !address->IsV6()) {
        peer.sin_addr = address->V4();
        // The port is converted back to network order, as sin_port holds it.
        peer.sin_port = winsock::htons(TInetAddress::PortOf(record));
    }
    return accepted;
}

winsock::SOCKET T_TcpIp::AcceptConnection(winsock::SOCKET listening, TInetAddress& peer) {
    winsock::SOCKADDR_STORAGE record;
    const winsock::SOCKET accepted = AcceptRecord(listening, record);
    // peer changes only when something was accepted and FromRecord could read its record.
    if (accepted != winsock::INVALID_SOCKET)
        if (const std::optional<TInetAddress> address = TInetAddress::FromRecord(record))
            peer = *address;
    return accepted;
}

t_socket_state T_TcpIp::SocketState(winsock::SOCKET socket) {
    if (socket == winsock::INVALID_SOCKET)
        return tsock_none;
    winsock::SOCKADDR_STORAGE peer;
    int length = sizeof peer;
    if (winsock::getpeername(socket, &peer, &length) == 0)
        return tsock_connected;
    // Any other failure of getpeername reports tsock_error.
    return winsock::WSAGetLastError() == winsock::WSAENOTCONN ? tsock_notconnected : tsock_error;
}

void T_TcpIp::CloseSocket(winsock::SOCKET& socket) {
    if (socket == winsock::INVALID_SOCKET)
        return;
    // The value is kept for the trace, because the variable is cleared before the trace is
    // composed.
    const winsock::SOCKET closed = socket;
    winsock::closesocket(closed);
    // Clearing the variable makes a second CloseSocket on it do nothing.
    socket = winsock::INVALID_SOCKET;
    if (OnTrace)
        Trace(trace_text::SocketClosed(closed), ttrace_socket);
}

// --- reading and writing ---

void T_TcpIp::ReadData(winsock::SOCKET socket, void* buffer, int size, int& count) {
    std::unique_ptr<char[]> scratch;
    char* target = static_cast<char*>(buffer);
    // A null buffer gets a scratch buffer of the same size, freed on return, so the received bytes
    // are read and then discarded.
    if (target == nullptr && size > 0) {
        scratch = std::make_unique<char[]>(static_cast<size_t>(size));
        target = scratch.get();
    }
    // The loop ends only with bytes received or with EndOfStream set. For example, recv returns an
    // error with would-block, the wait runs, EndOfStream is cleared and recv is tried again.
    do {
        count = winsock::recv(socket, target, size, 0);
        if (count > 0) {
            if (OnTrace)
                Trace(trace_text::BytesReceived(count, socket), ttrace_socket);
        } else if (count == 0) {
            EndOfStream = true;
        } else if (winsock::WSAGetLastError() == winsock::WSAEWOULDBLOCK) {
            if (WaitByMessages) {
                // Cleared before waiting, so a notification left over from earlier data does not
                // end this wait at once.
                DataReady = false;
                WaitForReadNotification(socket);
            } else {
                // Receiving again at once would spin the processor; waiting for readability
                // gives the same outcome.
                socket_wait::UntilReadable(socket);
            }
            // A wait also returns when the peer has gone; the next recv then gives 0 or an error
            // and sets EndOfStream.
            EndOfStream = false;
        } else {
            // Any other error ends the read with count holding recv's error result.
            EndOfStream = true;
        }
    } while (!EndOfStream && count <= 0);
}

void T_TcpIp::WaitForReadNotification(winsock::SOCKET socket) {
    if (QCoreApplication::instance() == nullptr) {
        // No event loop to deliver notifications: wait on the socket itself.
        socket_wait::UntilReadable(socket);
        // DataReady is set as a notification would set it, so callers see the same state after
        // either path.
        DataReady = true;
        return;
    }
    // A socket without a read registration gets no notification; a timer wakes the loop
    // now and then so that its readiness (or its end) is seen all the same.
    QTimer wakeUp;
    // The timer has no handler; its timeouts only make processEvents return about every 50 ms, and
    // it stops when wakeUp goes out of scope.
    wakeUp.start(UnwatchedSocketCheckMs);
    while (!DataReady) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A socket registered for FD_READ is left to WndProc; only an unregistered socket is
        // checked directly.
        if (!DataReady && !winsock::async_select::IsWatchedFor(socket, winsock::FD_READ) &&
            socket_wait::ReadableNow(socket))
            DataReady = true;
    }
}

std::string T_TcpIp::ReadLine(winsock::SOCKET socket) {
    std::string line;
    // One byte per ReadData call, so no byte past the LF is taken from the socket.
    for (;;) {
        char byte = 0;
        int count = 0;
        ReadData(socket, &byte, 1, count);
        // An end or an error before the LF drops the partial line.
        if (count <= 0)
            return std::string();
        if (byte == '\n')
            return line;
        // CR is dropped anywhere in the line, not only before the LF: "a\rb\n" gives "ab".
        if (byte != '\r')
            line += byte;
        if (Eof(socket))
            return std::string();
    }
}

void T_TcpIp::WriteData(winsock::SOCKET socket, const void* data, int count) {
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    bool failed = false;
    // sent counts the bytes handed over so far; each send starts at that offset with the
    // remainder.
    do {
        const int n = winsock::send(socket, bytes + sent, count - sent, 0);
        if (n > 0) {
            sent += n;
        } else if (n == 0 && sent < count) {
            failed = true; // a stream socket that takes nothing cannot go on
        } else if (n == winsock::SOCKET_ERROR &&
                   winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK) {
            failed = true;
        }
        // A non-blocking socket took only part: wait until it takes more. A peer that has
        // gone makes the socket "ready" too, and the next send reports the failure.
        if (!failed && sent < count) {
            pollfd entry{socket, POLLOUT, 0};
            // A timeout of -1 waits without limit.
            socket_wait::Poll(&entry, 1, -1);
        }
    } while (!failed && sent < count);
    // The trace reports count, the total asked for, and only when every byte went out.
    if (!failed && OnTrace)
        Trace(trace_text::BytesSent(count, socket), ttrace_socket);
}

void T_TcpIp::WriteString(winsock::SOCKET socket, const std::string& text) {
    WriteData(socket, text.data(), static_cast<int>(text.size()));
}
