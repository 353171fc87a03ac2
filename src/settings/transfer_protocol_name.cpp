#include "settings/transfer_protocol_name.h"

#include "framework/ascii.h"

#include <algorithm>

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

std::optional<TTransferProtocol> ProtocolFromName(std::string_view name) {
    if (EqualIgnoringCase(name, "FTP"))
        return TTransferProtocol::Ftp;
    if (EqualIgnoringCase(name, "SFTP"))
        return TTransferProtocol::Sftp;
    return std::nullopt;
}

const char* ProtocolName(TTransferProtocol protocol) {
    return protocol == TTransferProtocol::Sftp ? "SFTP" : "FTP";
}
