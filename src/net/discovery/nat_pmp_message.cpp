/*
 * Builds the NAT-PMP public-address request and reads the gateway's reply into a TAddressAnswer:
 * the dotted quad on success, otherwise a translated reason.
 */
#include "net/discovery/nat_pmp_message.h"

#include "framework/translated_text.h"

#include <arpa/inet.h>
#include <cstdint>

namespace {

constexpr size_t ReplySize = 12;
constexpr unsigned char PublicAddressReply = 128;

unsigned Byte(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

} // namespace

std::string NatPmpPublicAddressRequest() {
    return std::string(2, '\0');
}

TAddressAnswer NatPmpPublicAddress(std::string_view reply) {
    // Byte 0 is the version, which must be 0; byte 1 must be 128, the reply to opcode 0.
    if (reply.size() < 4 || Byte(reply, 0) != 0 || Byte(reply, 1) != PublicAddressReply)
        return {false, TrText("AddressDiscovery",
                              "NAT-PMP: the gateway's reply is no public-address reply")};
    // Bytes 2 and 3 are the result code, high byte first. They are read before the length check so
    // that a short refusal still reports its code.
    const unsigned result = Byte(reply, 2) << 8 | Byte(reply, 3);
    if (result != 0)
        return {false, FillIn(TrText("AddressDiscovery",
                                     "NAT-PMP: the gateway refused the request (result code %1)"),
                              {std::to_string(result)})};
    if (reply.size() < ReplySize)
        return {false, FillIn(TrText("AddressDiscovery",
                                     "NAT-PMP: the gateway's reply is cut short (%1 bytes)"),
                              {std::to_string(reply.size())})};
    char text[INET_ADDRSTRLEN] = {};
    // Bytes 8 to 11 hold the address in network order, as inet_ntop expects; bytes 4 to 7 are not
    // read.
    const unsigned char address[4] = {
        static_cast<unsigned char>(reply[8]), static_cast<unsigned char>(reply[9]),
        static_cast<unsigned char>(reply[10]), static_cast<unsigned char>(reply[11])};
    inet_ntop(AF_INET, address, text, sizeof text);
    return {true, text};
}
