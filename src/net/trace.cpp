/*
 * Builds the socket-level trace messages as plain strings and sends nothing itself. Each overload
 * that takes a uint32_t address wraps it with TInetAddress::FromV4 and forwards to the
 * TInetAddress overload, so both address forms come out the same way through ToTraceString.
 */
#include "net/trace.h"

#include "net/inet_address.h"
#include "net/ip_misc.h"

namespace trace_text {

// Numbers go through std::to_string of an unsigned or int value: decimal, no grouping,
// no leading zeros; ports are uint16_t and so never print negative.

std::string ConnectionOpened(uint16_t port, uint32_t address, int socket) {
    // The four IPv4 overloads (ConnectionOpened, ConnectionFailed, SocketBound, BindFailed) only
    // forward, so any change to a message's wording belongs in its TInetAddress overload.
    return ConnectionOpened(port, TInetAddress::FromV4(address), socket);
}

std::string ConnectionOpened(uint16_t port, const TInetAddress& address, int socket) {
    // For example, port 21 and socket 5 give "Opened output socket 21 to host " followed by the
    // address text and then " successfully; ID 5".
    return "Opened output socket " + std::to_string(port) + " to host " + address.ToTraceString() +
           " successfully; ID " + std::to_string(socket);
}

std::string ConnectionFailed(uint16_t port, uint32_t address) {
    return ConnectionFailed(port, TInetAddress::FromV4(address));
}

std::string ConnectionFailed(uint16_t port, const TInetAddress& address) {
    return "Failed to open output socket " + std::to_string(port) + " to host " +
           address.ToTraceString();
}

std::string SocketBound(uint16_t port, uint32_t address) {
    return SocketBound(port, TInetAddress::FromV4(address));
}

std::string SocketBound(uint16_t port, const TInetAddress& address) {
    return "Bound to socket " + std::to_string(port) + " for local ip " + address.ToTraceString();
}

std::string BindFailed(uint16_t port, uint32_t address) {
    return BindFailed(port, TInetAddress::FromV4(address));
}

std::string BindFailed(uint16_t port, const TInetAddress& address) {
    // The bind and connect messages differ only in their fixed words: "for local ip" names the
    // local address, "to host" names the remote one.
    return "Failed to bind socket " + std::to_string(port) + " for local ip " +
           address.ToTraceString();
}

std::string SocketListening(uint16_t port, int socket) {
    return "Set input socket " + std::to_string(port) + " to listening mode sucessfully; ID " +
           std::to_string(socket);
}

std::string ListenFailed(uint16_t port) {
    return "Failed to set input socket " + std::to_string(port) + " to listening mode";
}

std::string ConnectionAccepted(int listeningSocket, int newSocket) {
    // Both IDs are plain ints, so a listening socket 3 that yields socket 7 reads "...socket ID 3;
    // generated socket ID 7".
    return "Incoming connection found on socket ID " + std::to_string(listeningSocket) +
           "; generated socket ID " + std::to_string(newSocket);
}

std::string NothingToAccept(int listeningSocket) {
    return "No incoming connection found on socket ID " + std::to_string(listeningSocket);
}

std::string SocketClosed(int socket) {
    return "Closed socket ID " + std::to_string(socket);
}

std::string BytesReceived(int count, int socket) {
    // The count is an int, so a value of -1 would print as "Received -1 bytes".
    return "Received " + std::to_string(count) + " bytes on socket ID " + std::to_string(socket);
}

std::string BytesSent(int count, int socket) {
    return "Sent " + std::to_string(count) + " bytes on socket ID " + std::to_string(socket);
}

} // namespace trace_text
