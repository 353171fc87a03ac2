/*
 * Builds the posix-rename request and reads the server's status reply in SSH wire format, where
 * integers are big-endian 32-bit values and each string is a 4-byte length followed by its bytes.
 * The helpers append or consume one field at a time, and TakeU32 moves the view forward so that
 * successive calls walk a body field by field.
 */
#include "net/sftp/sftp_packets.h"

namespace sftp_packets {

namespace {

void PutU32(std::string& out, uint32_t value) {
    // Most significant byte first, so 0x00000102 appends the bytes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

void PutString(std::string& out, std::string_view text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

bool TakeU32(std::string_view& in, uint32_t& value) {
    if (in.size() < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(4);
    return true;
}

} // namespace

std::string PosixRenameRequest(uint32_t id, std::string_view from, std::string_view to) {
    std::string body;
    body += static_cast<char>(FxpExtended);
    PutU32(body, id);
    PutString(body, PosixRenameExtension);
    PutString(body, from);
    PutString(body, to);
    std::string packet;
    // The length counts only the body from the type byte onward, not the 4 bytes of the length
    // field.
    PutU32(packet, static_cast<uint32_t>(body.size()));
    return packet + body;
}

std::optional<TStatusReply> ParseStatusReply(std::string_view body) {
    if (body.empty() || static_cast<uint8_t>(body.front()) != FxpStatus)
        return std::nullopt;
    body.remove_prefix(1);
    TStatusReply reply;
    uint32_t length = 0;
    if (!TakeU32(body, reply.Id) || !TakeU32(body, reply.Code))
        return std::nullopt;
    // A body that ends right after the code is accepted, and the message stays empty.
    if (body.empty())
        return reply;
    // A stated length running past the end fails the whole parse rather than giving a shortened
    // message.
    if (!TakeU32(body, length) || body.size() < length)
        return std::nullopt;
    reply.Message = std::string(body.substr(0, length));
    return reply;
}

} // namespace sftp_packets
