#include "settings/ftp_encryption_name.h"

#include "framework/ascii.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TFtpEncryption, const char*>, 3> Names = {{
    {TFtpEncryption::Required, "Required"},
    {TFtpEncryption::IfOffered, "IfOffered"},
    {TFtpEncryption::None, "None"},
}};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

std::optional<TFtpEncryption> EncryptionFromName(std::string_view name) {
    for (const auto& [encryption, spelling] : Names)
        if (EqualIgnoringCase(name, spelling))
            return encryption;
    return std::nullopt;
}

const char* EncryptionName(TFtpEncryption encryption) {
    for (const auto& [value, spelling] : Names)
        if (value == encryption)
            return spelling;
    return "Required"; // no other value exists; the safe choice if one ever did
}
