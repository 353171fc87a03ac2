#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The addresses of the machine's network interfaces, as the kernel's routing socket
// (rtnetlink) reports them, and the choice of those worth publishing.

struct TInterfaceAddress {
    int InterfaceIndex = 0;
    std::string InterfaceName;
    bool InterfaceUp = false; // the interface's IFF_UP flag
    bool Carrier = false;     // IFF_LOWER_UP: the link has carrier (a cable, a peer)
    bool IPv6 = false;
    std::string Text;     // dotted quad, or the IPv6 text form (RFC 5952)
    int PrefixLength = 0; // of the subnet the address is in
    // The kernel's address flags (IFA_F_TEMPORARY, IFA_F_DEPRECATED, IFA_F_TENTATIVE, ...).
    uint32_t Flags = 0;
};

// Every IPv4 and IPv6 address of every interface, ordered by interface index and, within an
// interface, in the kernel's order. nullopt when the routing socket cannot be opened or does
// not answer within a second; the caller then falls back on another source.
std::optional<std::vector<TInterfaceAddress>> InterfaceAddresses();

// The addresses to offer for publishing, as texts, from the list above (a pure function):
// first the IPv4 addresses of interfaces that are up and have carrier (what `ip -br addr`
// shows as DOWN or NO-CARRIER is left out), loopback ones left out; then their
// global and unique-local IPv6 addresses, leaving out temporary (privacy), deprecated,
// tentative and duplicate ones, which change or expire. Only when that gives nothing are
// the IPv4 loopback addresses offered.
std::vector<std::string> PublishableAddresses(const std::vector<TInterfaceAddress>& addresses);

// Whether an IPv4 address lies in a subnet that one of the machine's interfaces (up, with
// carrier) is directly connected to, loopback excepted: a host that can be reached without a
// router, such as the router itself (a pure function over the list above).
bool OnLinkIPv4(const std::string& address, const std::vector<TInterfaceAddress>& addresses);
