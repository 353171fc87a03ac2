/*
 * Encodes a STUN Binding request and reads the mapped address out of a Binding success response,
 * both in network byte order. The response must echo the magic cookie and the request's
 * transaction id before its attributes are walked. An XOR-mapped address is preferred over a plain
 * mapped one.
 */
#include "net/discovery/stun_message.h"

#include <arpa/inet.h>
#include <cstdint>

namespace {

constexpr uint16_t BindingRequest = 0x0001;
constexpr uint16_t BindingSuccess = 0x0101;
constexpr uint32_t MagicCookie = 0x2112A442;
constexpr uint16_t MappedAddress = 0x0001;
constexpr uint16_t XorMappedAddress = 0x0020;
constexpr size_t HeaderSize = 20;

uint16_t Read16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

uint32_t Read32(std::string_view bytes, size_t at) {
    return uint32_t{Read16(bytes, at)} << 16 | Read16(bytes, at + 2);
}

// The address of a (XOR-)MAPPED-ADDRESS value: reserved byte, family, port, address. The
// XOR form masks the address with the cookie, followed for IPv6 by the transaction id.
std::optional<std::string> AddressValue(std::string_view value, bool masked,
                                        const TStunTransactionId& id) {
    if (value.size() < 8)
        return std::nullopt;
    const auto family = static_cast<unsigned char>(value[1]);
    // Family 0x01 means 4 address bytes and 0x02 means 16. These must follow the 4-byte lead, so
    // the value needs 8 bytes for IPv4 and 20 for IPv6; the port is never read.
    const size_t length = family == 0x01 ? 4 : family == 0x02 ? 16 : 0;
    if (length == 0 || value.size() < 4 + length)
        return std::nullopt;
    unsigned char mask[16];
    // The mask is the cookie's four bytes followed by the transaction id, so an IPv4 address is
    // XORed with the cookie alone. For example, its first byte 0x21 turns a stored 0xE1 into 0xC0.
    for (int i = 0; i < 4; ++i)
        mask[i] = static_cast<unsigned char>(MagicCookie >> (24 - 8 * i));
    for (int i = 0; i < 12; ++i)
        mask[4 + i] = id[i];
    unsigned char address[16];
    for (size_t i = 0; i < length; ++i)
        address[i] = static_cast<unsigned char>(value[4 + i]) ^ (masked ? mask[i] : 0);
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(length == 4 ? AF_INET : AF_INET6, address, text, sizeof text) == nullptr)
        return std::nullopt;
    return std::string(text);
}

} // namespace

std::string StunBindingRequest(const TStunTransactionId& id) {
    // Bytes 2 and 3 hold the message length and stay zero, because the request carries no
    // attributes.
    std::string request(HeaderSize, '\0');
    request[0] = static_cast<char>(BindingRequest >> 8);
    request[1] = static_cast<char>(BindingRequest & 0xFF);
    for (int i = 0; i < 4; ++i)
        request[4 + i] = static_cast<char>(MagicCookie >> (24 - 8 * i));
    for (size_t i = 0; i < id.size(); ++i)
        request[8 + i] = static_cast<char>(id[i]);
    return request;
}

std::optional<std::string> StunMappedAddress(std::string_view response,
                                             const TStunTransactionId& id) {
    if (response.size() < HeaderSize || Read16(response, 0) != BindingSuccess ||
        Read32(response, 4) != MagicCookie)
        return std::nullopt;
    for (size_t i = 0; i < id.size(); ++i) {
        if (static_cast<unsigned char>(response[8 + i]) != id[i])
            return std::nullopt;
    }
    // The message length in bytes 2 and 3 bounds the attribute walk; any bytes past it in the
    // datagram are ignored.
    const size_t end = HeaderSize + Read16(response, 2);
    if (end > response.size())
        return std::nullopt;
    std::optional<std::string> classic;
    for (size_t at = HeaderSize; at + 4 <= end;) {
        const uint16_t type = Read16(response, at);
        const size_t length = Read16(response, at + 2);
        if (at + 4 + length > end)
            return std::nullopt;
        const std::string_view value = response.substr(at + 4, length);
        // The first XOR-MAPPED-ADDRESS decides at once, even when its value does not parse. A
        // plain MAPPED-ADDRESS is kept only as a fallback.
        if (type == XorMappedAddress)
            return AddressValue(value, true, id);
        if (type == MappedAddress && !classic)
            classic = AddressValue(value, false, id);
        // Example: a length of 8 advances 12 bytes, and a length of 5 also advances 12 bytes.
        at += 4 + (length + 3) / 4 * 4; // attributes are padded to four bytes
    }
    return classic;
}
