#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The SFTP (version 3) packets that libssh's client does not send itself: the OpenSSH
// extension "posix-rename@openssh.com", which renames over an existing name in one step, and
// the status reply the server answers it with.
namespace sftp_packets {

inline constexpr std::string_view PosixRenameExtension = "posix-rename@openssh.com";
inline constexpr uint8_t FxpExtended = 200;
inline constexpr uint8_t FxpStatus = 101;
inline constexpr uint32_t FxOk = 0;

// The whole packet, its length field first: SSH_FXP_EXTENDED, the request id, the extension's
// name, the old path and the new one (each string as a length and its bytes).
std::string PosixRenameRequest(uint32_t id, std::string_view from, std::string_view to);

struct TStatusReply {
    uint32_t Id = 0;
    uint32_t Code = 0;
    std::string Message;
};

// The packet's body after its length field (its type first). nullopt for another type or a
// body that ends inside a field; the language tag after the message may be missing, as some
// servers leave it out.
std::optional<TStatusReply> ParseStatusReply(std::string_view body);

} // namespace sftp_packets
