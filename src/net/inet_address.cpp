/*
 * Implements TInetAddress on one 16-byte buffer and a family flag. The factory functions fill the
 * buffer: an IPv4 address takes its first four bytes in network order, and every reader reads them
 * back from there. Texts come in through inet_pton, after IsDottedQuad has screened IPv4, and
 * sockets-layer records come in by their family field. Addresses go out as a record with a port
 * through Record, or as text through ToString, which hands IPv4 to AddressToString and IPv6 to
 * inet_ntop.
 */
#include "net/inet_address.h"

#include "net/ip_misc.h"

#include <arpa/inet.h>
#include <cstring>

TInetAddress TInetAddress::FromV4(uint32_t networkOrder) {
    TInetAddress address;
    std::memcpy(address.bytes_.data(), &networkOrder, sizeof networkOrder);
    return address;
}

TInetAddress TInetAddress::FromV6(const uint8_t (&bytes)[16], uint32_t scopeId) {
    TInetAddress address;
    address.v6_ = true;
    std::memcpy(address.bytes_.data(), bytes, sizeof bytes);
    address.scopeId_ = scopeId;
    return address;
}

std::optional<TInetAddress> TInetAddress::ParseLiteral(std::string_view text) {
    // IPv4 is screened first, so inet_pton only ever sees four decimal parts of 0 to 255; a text
    // that is not a dotted quad and has no ":" is refused below.
    if (IsDottedQuad(text)) {
        in_addr v4{};
        if (::inet_pton(AF_INET, std::string(text).c_str(), &v4) != 1)
            return std::nullopt;
        return FromV4(v4.s_addr);
    }
    // "[::1]" becomes "::1" and "[]" becomes empty, which the next check refuses; a lone "[" or
    // "]" stays, and inet_pton rejects it.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // The longest IPv6 text (an IPv4 tail included) has 45 characters.
    if (text.empty() || text.size() > 45 || text.find(':') == std::string_view::npos)
        return std::nullopt;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, std::string(text).c_str(), &v6) != 1)
        return std::nullopt;
    uint8_t bytes[16];
    std::memcpy(bytes, v6.s6_addr, sizeof bytes);
    // The scope stays 0 here, since a literal gives none.
    return FromV6(bytes);
}

std::optional<TInetAddress> TInetAddress::FromRecord(const winsock::SOCKADDR_STORAGE& record) {
    if (record.ss_family == winsock::WSA_AF_INET) {
        winsock::SOCKADDR_IN v4;
        // The bytes are copied into the family's own view rather than read through a cast of the
        // storage record.
        std::memcpy(static_cast<void*>(&v4), &record, sizeof v4);
        return FromV4(v4.sin_addr);
    }
    if (record.ss_family == winsock::WSA_AF_INET6) {
        winsock::SOCKADDR_IN6 v6;
        std::memcpy(static_cast<void*>(&v6), &record, sizeof v6);
        return FromV6(v6.sin6_addr, v6.sin6_scope_id);
    }
    return std::nullopt;
}

uint16_t TInetAddress::PortOf(const winsock::SOCKADDR_STORAGE& record) {
    uint16_t port = 0;
    // The first two bytes of ss_data follow the family field in both families and hold the port in
    // network order, hence ntohs.
    std::memcpy(&port, record.ss_data, sizeof port);
    return winsock::ntohs(port);
}

uint32_t TInetAddress::V4() const {
    // An IPv6 address has no IPv4 form, so the all-bits "no address" value is returned instead.
    if (v6_)
        return INADDR_NONE;
    uint32_t address;
    std::memcpy(&address, bytes_.data(), sizeof address);
    return address;
}

winsock::SOCKADDR_STORAGE TInetAddress::Record(uint16_t port) const {
    winsock::SOCKADDR_STORAGE record;
    if (v6_) {
        winsock::SOCKADDR_IN6 v6;
        v6.sin6_port = winsock::htons(port);
        std::memcpy(v6.sin6_addr, bytes_.data(), sizeof v6.sin6_addr);
        v6.sin6_scope_id = scopeId_;
        std::memcpy(static_cast<void*>(&record), &v6, sizeof v6);
    } else {
        winsock::SOCKADDR_IN v4;
        v4.sin_port = winsock::htons(port);
        // V4 reads back the four network-order bytes that FromV4 stored.
        v4.sin_addr = V4();
        std::memcpy(static_cast<void*>(&record), &v4, sizeof v4);
    }
    return record;
}

int TInetAddress::RecordLength() const {
    return v6_ ? static_cast<int>(sizeof(winsock::SOCKADDR_IN6))
               : static_cast<int>(sizeof(winsock::SOCKADDR_IN));
}

std::string TInetAddress::ToString() const {
    if (!v6_)
        return AddressToString(V4());
    char text[INET6_ADDRSTRLEN] = {};
    in6_addr v6{};
    std::memcpy(v6.s6_addr, bytes_.data(), sizeof v6.s6_addr);
    // If inet_ntop fails, the unspecified address "::" stands in as the text.
    if (::inet_ntop(AF_INET6, &v6, text, sizeof text) == nullptr)
        return "::";
    return text;
}

std::string TInetAddress::ToTraceString() const {
    if (!v6_)
        return ToString();
    std::string text = ToString();
    // Brackets are added only around IPv6, because its colons would otherwise run into a ":port"
    // written after it.
    text.insert(text.begin(), '[');
    text += ']';
    return text;
}
