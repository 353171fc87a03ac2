#pragma once

// An Internet address of either family, IPv4 or IPv6, without a port: what the network code
// keeps of a host it talks to, a socket's own end or its peer. Converts to and from the
// sockets layer's records and to text. Never raises.

#include "net/sockets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TInetAddress {
public:
    // 0.0.0.0.
    TInetAddress() = default;

    // An IPv4 address in network order.
    static TInetAddress FromV4(uint32_t networkOrder);
    // An IPv6 address, its 16 bytes in network order; scope for link-local addresses.
    static TInetAddress FromV6(const uint8_t (&bytes)[16], uint32_t scopeId = 0);
    // A dotted quad (IsDottedQuad) or an IPv6 address in its text form, which may stand in
    // brackets ("[::1]"). Nothing else: names and the classic short IPv4 forms give nullopt.
    static std::optional<TInetAddress> ParseLiteral(std::string_view text);
    // The address of a record that the sockets layer filled (accept, getpeername,
    // getsockname); nullopt for a family other than IPv4 and IPv6.
    static std::optional<TInetAddress> FromRecord(const winsock::SOCKADDR_STORAGE& record);
    // The port of such a record, in host order (either family keeps it right after the
    // family field).
    static uint16_t PortOf(const winsock::SOCKADDR_STORAGE& record);

    bool IsV6() const { return v6_; }
    // The sockets layer's family: WSA_AF_INET or WSA_AF_INET6.
    uint16_t Family() const { return v6_ ? winsock::WSA_AF_INET6 : winsock::WSA_AF_INET; }
    // The IPv4 address in network order; INADDR_NONE (all bits set) for an IPv6 address.
    uint32_t V4() const;
    const std::array<uint8_t, 16>& Bytes() const { return bytes_; }
    uint32_t ScopeId() const { return scopeId_; }

    // The record for connect and bind, with the port in host order; RecordLength() is the
    // length to pass with it.
    winsock::SOCKADDR_STORAGE Record(uint16_t port) const;
    int RecordLength() const;

    // IPv4 as a dotted quad, IPv6 in its shortest form (RFC 5952: "::1", "2001:db8::10").
    std::string ToString() const;
    // As in traces and messages: IPv6 in brackets ("[::1]"), so that a port after it reads
    // clearly; IPv4 as ToString.
    std::string ToTraceString() const;

    // Same family and address (the scope counts for IPv6).
    bool operator==(const TInetAddress& other) const = default;

private:
    bool v6_ = false;
    // IPv4: the first four bytes, network order; the rest zero.
    std::array<uint8_t, 16> bytes_{};
    uint32_t scopeId_ = 0;
};
