#pragma once

#include <optional>
#include <string_view>

// What kind of address an address text is, and whether visitors from the Internet can reach
// it. Pure functions over the text; no lookup, no socket.

enum class TAddressKind {
    PublicIPv4,      // any IPv4 address outside the ranges below
    PrivateIPv4,     // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 (RFC 1918)
    SharedIPv4,      // 100.64.0.0/10, carrier-grade NAT (RFC 6598)
    Loopback,        // 127.0.0.0/8, ::1
    LinkLocal,       // 169.254.0.0/16, fe80::/10
    GlobalIPv6,      // any other unicast IPv6 address
    UniqueLocalIPv6, // fc00::/7
    // "this network", multicast, reserved and broadcast (0/8, 224/4, 240/4), the retired 6to4
    // relay anycast (192.88.99.0/24); ::, ff00::/8
    Other,
    DsLiteIPv4,    // 192.0.0.0/24, protocol assignments: the B4 address behind DS-Lite (RFC 6333)
    BenchmarkIPv4, // 198.18.0.0/15, network benchmarking (RFC 2544)
};

// The kind of a dotted quad or an IPv6 address text; nullopt when the text is neither. An
// IPv4-mapped IPv6 address (::ffff:a.b.c.d) has the kind of its IPv4 address. The
// documentation ranges (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24; 2001:db8::/32) stand
// for public addresses in examples and tests and count as such.
std::optional<TAddressKind> ClassifyAddress(std::string_view text);

// Whether a visitor on the Internet can reach an address of this kind: public IPv4 and
// global IPv6 only.
bool ReachableFromInternet(TAddressKind kind);
