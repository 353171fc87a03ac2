/*
 * Builds the identity text of an address entry and finds the row that matches a remembered
 * identity: the same text first, otherwise the first row whose identity differs only in its last
 * word, the address. The router identity matches only itself, and entries without identity are
 * never found this way.
 */
#include "app/core/address_identity.h"

#include "net/discovery/address_kind.h"

namespace {

constexpr const char* RouterIdentity = "router";

// No kind gives "none"; Other and any value not listed fall through to "other".
const char* KindWord(std::optional<TAddressKind> kind) {
    if (!kind)
        return "none";
    switch (*kind) {
    case TAddressKind::PublicIPv4:
        return "public";
    case TAddressKind::PrivateIPv4:
        return "private";
    case TAddressKind::SharedIPv4:
        return "shared";
    case TAddressKind::Loopback:
        return "loopback";
    case TAddressKind::LinkLocal:
        return "link-local";
    case TAddressKind::GlobalIPv6:
        return "global";
    case TAddressKind::UniqueLocalIPv6:
        return "unique-local";
    case TAddressKind::DsLiteIPv4:
        return "ds-lite";
    case TAddressKind::BenchmarkIPv4:
        return "benchmark";
    case TAddressKind::Other:
        break;
    }
    return "other";
}

// The identity without its last word, the address.
std::string WithoutAddress(const std::string& identity) {
    const size_t space = identity.rfind(' ');
    return space == std::string::npos ? identity : identity.substr(0, space);
}

} // namespace

std::string EntryIdentity(const TAddressEntry& entry) {
    if (entry.Origin.PublicSource)
        return RouterIdentity;
    if (entry.Origin.InterfaceName.empty())
        return {};
    // Any colon in the address counts as IPv6.
    const bool ipv6 = entry.Address.find(':') != std::string::npos;
    return "interface " + entry.Origin.InterfaceName + (ipv6 ? " IPv6 " : " IPv4 ") +
           KindWord(ClassifyAddress(entry.Address)) + " " + entry.Address;
}

int RowOfIdentity(const std::vector<TAddressEntry>& entries, const std::string& identity) {
    if (identity.empty())
        return -1;
    // Example: remembered "interface eth0 IPv6 global 2001:db8::10" with no such entry now, but an
    // eth0 IPv6 global entry with another address at row 2, gives row 2.
    int sameKind = -1;
    for (size_t row = 0; row < entries.size(); ++row) {
        const std::string candidate = EntryIdentity(entries[row]);
        if (candidate.empty())
            continue;
        if (candidate == identity)
            return static_cast<int>(row);
        // Only the first same-kind row is kept, and an exact match later in the list still wins
        // over it.
        if (sameKind < 0 && identity != RouterIdentity &&
            WithoutAddress(candidate) == WithoutAddress(identity))
            sameKind = static_cast<int>(row);
    }
    return sameKind;
}

bool ChoosesTheRouter(const std::string& identity) {
    return identity == RouterIdentity;
}
