#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Trace levels, ordered: a receiver that wants only the protocol dialogue takes the levels
// below ttrace_socket.
enum TTraceLevel : uint8_t {
    ttrace_command = 0, // a command line sent, without its line end
    ttrace_reply = 1,   // a reply line received, without its line end
    ttrace_socket = 2,  // a socket opened, bound, listening, accepted or closed; bytes moved
};

// The trace callback; an empty function is "unset".
using TTraceProc = std::function<void(const std::string& s, TTraceLevel level)>;

class TInetAddress;

// The socket-level trace texts. Ports print unsigned, IPv4 addresses as dotted quads, IPv6
// addresses in brackets ("[::1]"), socket IDs as the descriptor number. Compose them only
// when a trace callback is set.
namespace trace_text {

std::string ConnectionOpened(uint16_t port, uint32_t address, int socket);
std::string ConnectionOpened(uint16_t port, const TInetAddress& address, int socket);
std::string ConnectionFailed(uint16_t port, uint32_t address);
std::string ConnectionFailed(uint16_t port, const TInetAddress& address);
std::string SocketBound(uint16_t port, uint32_t address);
std::string SocketBound(uint16_t port, const TInetAddress& address);
std::string BindFailed(uint16_t port, uint32_t address);
std::string BindFailed(uint16_t port, const TInetAddress& address);
std::string SocketListening(uint16_t port, int socket);
std::string ListenFailed(uint16_t port);
std::string ConnectionAccepted(int listeningSocket, int newSocket);
std::string NothingToAccept(int listeningSocket);
std::string SocketClosed(int socket);
std::string BytesReceived(int count, int socket);
std::string BytesSent(int count, int socket);

} // namespace trace_text
