/*
 * Maps the two transfer protocols to and from their names in the settings file. Parsing ignores
 * letter case, and any protocol that is not SFTP is written as FTP.
 */
#include "settings/transfer_protocol_name.h"

#include "framework/ascii.h"

#include <algorithm>

namespace {} // namespace

std::optional<TTransferProtocol> ProtocolFromName(std::string_view name) {
    if (AsciiEqualIgnoringCase(name, "FTP"))
        return TTransferProtocol::Ftp;
    if (AsciiEqualIgnoringCase(name, "SFTP"))
        return TTransferProtocol::Sftp;
    return std::nullopt;
}

const char* ProtocolName(TTransferProtocol protocol) {
    return protocol == TTransferProtocol::Sftp ? "SFTP" : "FTP";
}
