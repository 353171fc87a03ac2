#pragma once

#include "framework/component.h"
#include "framework/memory_stream.h"
#include "framework/notify_window.h"
#include "net/inet_address.h"
#include "net/sockets.h"
#include "net/tcpip_errors.h"
#include "net/trace.h"

#include <cstdint>
#include <memory>
#include <string>

// Result of SocketState.
enum t_socket_state : uint8_t {
    tsock_none = 0,         // the socket value is -1
    tsock_notconnected = 1, // the socket exists but has no peer
    tsock_connected = 2,    // the socket has a peer
    tsock_error = 3,        // the peer cannot be asked for any other reason
};

// Posted to WindowHandle for events of a socket registered with WSAAsyncSelect.
inline constexpr uint32_t WM_SOCKET_NOTIFY = WM_USER + 0x100;

// Base of the TCP/IP client components: one socket, a hidden notification window whose
// messages reach the virtual WndProc, a data stream and a fixed transfer buffer.
//
// The socket primitives (CreateSocket ... CloseSocket, ReadData, WriteData) never raise:
// they report through the socket variable (-1: none), counts, EndOfStream and the trace.
// Login raises ETcpIpError / ESocketError.
//
// A subclass that overrides Logout must call it from its own destructor (after unsetting
// OnTrace): the base destructor can only reach T_TcpIp::Logout.
class T_TcpIp : public TComponent {
public:
    static constexpr int BufferSize = 0x7F00; // 32,512 bytes

    explicit T_TcpIp(TComponent* owner);
    ~T_TcpIp() override;

    // --- fields, in their declaration order ---
    std::unique_ptr<TNotifyWindow> WindowHandle; // delivers to the virtual WndProc
    winsock::SOCKET Socket = winsock::INVALID_SOCKET;
    std::string Hostname;
    TTraceProc OnTrace;
    uint16_t RemotePort = 0;
    uint32_t RemoteAddress = 0xFFFFFFFFu; // network order; all bits set: none (or IPv6)
    bool EndOfStream = false;             // one flag for every socket of the component
    bool DataReady = false;               // set by WndProc on a read notification
    std::unique_ptr<TMemoryStream> Stream;
    std::unique_ptr<uint8_t[]> Buffer; // BufferSize bytes, for the component's lifetime
    bool WaitByMessages = false;       // ReadData waits by processing messages
    bool Connected = false;
    // The address of either family that Login connected to (or tried last); RemoteAddress
    // holds the same when it is an IPv4 address.
    TInetAddress RemoteInetAddress;

    // --- virtual operations, in their slot order ---
    // The notification window's handler: WM_SOCKET_NOTIFY with FD_READ sets DataReady,
    // whatever the error half says. (The sockets layer posts FD_READ for a peer's close and
    // for socket errors too, so a wait never outlasts the connection.)
    virtual void WndProc(TMessage& message);
    // CloseSocket(socket); socket := CreateSocket(); ConnectSocket(socket, port, address).
    // The IPv4 form calls the other one.
    virtual void OpenConnection(winsock::SOCKET& socket, uint16_t port, uint32_t address);
    virtual void OpenConnection(winsock::SOCKET& socket, uint16_t port,
                                const TInetAddress& address);
    // Login, then read everything the peer sends into Stream (position 0 afterwards).
    virtual void Action();
    // Sends text + CR LF on Socket, then traces text at ttrace_command.
    virtual void SendCommand(const std::string& text);
    // Resolves Hostname (ResolveHostAddresses: IPv6 and IPv4) and connects Socket to
    // RemotePort at its addresses in turn until one takes the connection. ETcpIpError
    // "Couldn't resolve hostname <Hostname>", ESocketError with the socket error of the last
    // failed connection.
    virtual void Login();
    // Closes Socket; Connected := false. Never raises.
    virtual void Logout();
    // EndOfStream, or the socket is not connected.
    virtual bool Eof(winsock::SOCKET socket);

    // --- socket primitives ---
    // A new blocking TCP socket of the family (WSA_AF_INET or WSA_AF_INET6), or -1. No trace.
    winsock::SOCKET CreateSocket(uint16_t family = winsock::WSA_AF_INET);
    // Connects; on a refusal or failure closes the socket (variable -1) and traces the
    // failure. Would-block (notification mode) leaves the socket to finish in the background.
    void ConnectSocket(winsock::SOCKET& socket, uint16_t port, uint32_t address);
    void ConnectSocket(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address);
    // Replaces the variable by a new socket of the address's family bound to address:port
    // and listening (backlog 2); -1 when bind or listen fails. The traces name the port
    // bound (the system's choice for port 0).
    void BindAndListen(winsock::SOCKET& socket, uint16_t port, uint32_t address);
    void BindAndListen(winsock::SOCKET& socket, uint16_t port, const TInetAddress& address);
    // The accepted socket, or -1; peer receives the 16-byte peer record (of an IPv4 socket)
    // or the peer's address of either family (unchanged when nothing was accepted).
    winsock::SOCKET AcceptConnection(winsock::SOCKET listening, winsock::SOCKADDR_IN& peer);
    winsock::SOCKET AcceptConnection(winsock::SOCKET listening, TInetAddress& peer);
    t_socket_state SocketState(winsock::SOCKET socket);
    // Closes and traces when the variable is not -1; the variable becomes -1.
    void CloseSocket(winsock::SOCKET& socket);

    // --- reading and writing ---
    // Receives up to size bytes (buffer may be null: the bytes are then discarded). Returns
    // with count > 0, or at end of stream (count 0 or -1, EndOfStream true).
    void ReadData(winsock::SOCKET socket, void* buffer, int size, int& count);
    // One line without CR and LF; empty at end of stream (an unterminated last line is lost).
    std::string ReadLine(winsock::SOCKET socket);
    // Sends every byte (waiting for a non-blocking socket to take more while the
    // connection lasts); traces the count handed in unless the send failed.
    void WriteData(winsock::SOCKET socket, const void* data, int count);
    void WriteString(winsock::SOCKET socket, const std::string& text);

protected:
    // Calls OnTrace when it is set. Callers guard the composition of the text themselves:
    // if (OnTrace) Trace(trace_text::..., ttrace_socket);
    void Trace(const std::string& text, TTraceLevel level);

private:
    // accept() with its trace: the accepted socket, or -1; record holds the peer's record.
    winsock::SOCKET AcceptRecord(winsock::SOCKET listening, winsock::SOCKADDR_STORAGE& record);
    // ReadData's wait with WaitByMessages: processes messages until DataReady.
    void WaitForReadNotification(winsock::SOCKET socket);
};
