/*
 * Classifies an address text by parsing it with inet_pton as IPv4, then as IPv6, and testing fixed
 * prefixes in order, with the first match winning. IPv4-mapped IPv6 addresses are reduced to their
 * IPv4 value and follow the IPv4 rules.
 */
#include "net/discovery/address_kind.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <string>

namespace {

TAddressKind ClassifyIPv4(uint32_t hostOrder) {
    const auto within = [hostOrder](uint32_t network, int prefixLength) {
        const uint32_t mask = prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - prefixLength);
        return (hostOrder & mask) == network;
    };
    if (within(0x7F000000u, 8))
        return TAddressKind::Loopback;
    if (within(0x0A000000u, 8) || within(0xAC100000u, 12) || within(0xC0A80000u, 16))
        return TAddressKind::PrivateIPv4;
    if (within(0x64400000u, 10))
        return TAddressKind::SharedIPv4;
    if (within(0xA9FE0000u, 16))
        return TAddressKind::LinkLocal;
    if (within(0xC0000000u, 24))
        return TAddressKind::DsLiteIPv4;
    if (within(0xC6120000u, 15))
        return TAddressKind::BenchmarkIPv4;
    if (within(0x00000000u, 8) || within(0xE0000000u, 3) || within(0xC0586300u, 24))
        return TAddressKind::Other;
    return TAddressKind::PublicIPv4;
}

TAddressKind ClassifyIPv6(const std::array<unsigned char, 16>& bytes) {
    static constexpr std::array<unsigned char, 12> MappedPrefix{0, 0, 0, 0, 0,    0,
                                                                0, 0, 0, 0, 0xFF, 0xFF};
    // Bytes 0 to 9 zero and bytes 10 and 11 0xFF mark ::ffff:a.b.c.d. Bytes 12 to 15 hold the IPv4
    // address in network order.
    if (std::equal(MappedPrefix.begin(), MappedPrefix.end(), bytes.begin())) {
        return ClassifyIPv4(uint32_t{bytes[12]} << 24 | uint32_t{bytes[13]} << 16 |
                            uint32_t{bytes[14]} << 8 | uint32_t{bytes[15]});
    }
    bool zeroUpTo15 = true;
    for (size_t i = 0; i < 15; ++i)
        zeroUpTo15 = zeroUpTo15 && bytes[i] == 0;
    if (zeroUpTo15 && bytes[15] == 1)
        return TAddressKind::Loopback;
    if (zeroUpTo15 && bytes[15] == 0)
        return TAddressKind::Other;
    if (bytes[0] == 0xFF)
        return TAddressKind::Other;
    // For fe80::/10 the first byte is 0xFE and the second byte's top two bits are 10, which spans
    // fe80 to febf.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80)
        return TAddressKind::LinkLocal;
    // For fc00::/7 the mask drops the low bit, so first bytes 0xFC and 0xFD both match.
    if ((bytes[0] & 0xFE) == 0xFC)
        return TAddressKind::UniqueLocalIPv6;
    return TAddressKind::GlobalIPv6;
}

} // namespace

std::optional<TAddressKind> ClassifyAddress(std::string_view text) {
    // inet_pton needs a NUL-terminated string, so the view is copied.
    const std::string terminated(text);
    in_addr v4{};
    if (inet_pton(AF_INET, terminated.c_str(), &v4) == 1)
        return ClassifyIPv4(ntohl(v4.s_addr));
    std::array<unsigned char, 16> v6{};
    if (inet_pton(AF_INET6, terminated.c_str(), v6.data()) == 1)
        return ClassifyIPv6(v6);
    return std::nullopt;
}

bool ReachableFromInternet(TAddressKind kind) {
    return kind == TAddressKind::PublicIPv4 || kind == TAddressKind::GlobalIPv6;
}
