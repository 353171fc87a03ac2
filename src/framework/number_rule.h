#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The one text-to-integer conversion that settings, dialogs and replies share:
// leading blanks (code 32 only) skipped, then either "$" and hex digits whose value fits 32
// bits (leading zeros allowed), taken as a signed 32-bit value, or an optional sign and decimal
// digits within the signed 32-bit range. Nothing may follow the digits. Anything else gives no
// value; callers choose their own default.
std::optional<int32_t> TryStrToInt(std::string_view text);
