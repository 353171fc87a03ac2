/*
 * Maps each TFtpEncryption value to its INI spelling and back through the one Names table, so both
 * directions agree.
 */
#include "settings/ftp_encryption_name.h"

#include "framework/ascii.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Each of the three values and each spelling appears once, so a lookup in either direction finds
// at most one entry.
constexpr std::array<std::pair<TFtpEncryption, const char*>, 3> Names = {{
    {TFtpEncryption::Required, "Required"},
    {TFtpEncryption::IfOffered, "IfOffered"},
    {TFtpEncryption::None, "None"},
}};

} // namespace

std::optional<TFtpEncryption> EncryptionFromName(std::string_view name) {
    for (const auto& [encryption, spelling] : Names)
        if (AsciiEqualIgnoringCase(name, spelling))
            return encryption;
    return std::nullopt;
}

const char* EncryptionName(TFtpEncryption encryption) {
    for (const auto& [value, spelling] : Names)
        if (value == encryption)
            return spelling;
    return "Required"; // no other value exists; the safe choice if one ever did
}
