#pragma once

#include "net/discovery/address_lookup.h"

#include <optional>
#include <string>

// A client socket whose every step ends by a deadline: for the short exchanges of the
// public-address lookups, which must never outlive their bound. Raw POSIX descriptors,
// closed by the destructor. IPv4 only: every lookup that uses it asks for the public IPv4
// address, and an answer that came over IPv6 would tell another address.
class TDeadlineSocket {
public:
    // Resolves host (a dotted quad, or a name looked up for IPv4 addresses only) and connects
    // a socket of the given type (SOCK_STREAM or SOCK_DGRAM) to its first address that
    // answers before connectBy (by default the deadline); every later step ends by the
    // deadline.
    TDeadlineSocket(const std::string& host, const std::string& port, int type, TDeadline deadline,
                    std::optional<TDeadline> connectBy = std::nullopt);
    ~TDeadlineSocket();
    TDeadlineSocket(const TDeadlineSocket&) = delete;
    TDeadlineSocket& operator=(const TDeadlineSocket&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Sends all bytes; false on failure or when the deadline passes.
    bool Send(const std::string& bytes);
    // Waits until the socket is readable or until, whichever comes first, `until` or the
    // deadline; then reads what is there (one datagram, or what a stream has). nullopt on
    // time-out or failure; an empty string when a stream's peer has closed.
    std::optional<std::string> Receive(TDeadline until);

private:
    TDeadline deadline_;
    int fd_ = -1;
};
