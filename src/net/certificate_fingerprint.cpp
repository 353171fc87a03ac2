/*
 * Turns typed fingerprint text into 64 lower-case hex digits, and turns that form back into
 * colon-separated upper-case pairs for display. Normalizing skips separators, lowers each letter
 * and rejects anything else. Display accepts only the canonical form and passes any other text
 * through.
 */
#include "net/certificate_fingerprint.h"

#include "framework/ascii.h"

namespace {

constexpr size_t DigitCount = 64;
constexpr std::string_view OpensslLabel = "sha256 fingerprint";

bool IsSeparator(char c) {
    return c == ':' || c == ' ' || c == '\t' || c == '-' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> NormalizeCertificateSha256(std::string_view text) {
    if (Trimmed(text).empty())
        return std::string(); // a cleared field: no fingerprint
    // What `openssl x509 -fingerprint -sha256` prints: the label, "=", the colon form.
    if (const size_t equals = text.find('='); equals != std::string_view::npos) {
        if (!AsciiEqualIgnoringCase(Trimmed(text.substr(0, equals)), OpensslLabel))
            return std::nullopt;
        text.remove_prefix(equals + 1);
    }
    std::string digits;
    digits.reserve(DigitCount);
    for (const char c : text) {
        if (IsSeparator(c))
            continue;
        const char lower = AsciiLower(c);
        // A 65th digit is rejected at once. Separators are skipped, so "AB:cd" yields "abcd".
        if (!IsHexDigit(lower) || digits.size() == DigitCount)
            return std::nullopt;
        digits += lower;
    }
    if (digits.size() != DigitCount)
        return std::nullopt;
    return digits;
}

std::string DisplayCertificateSha256(std::string_view sha256) {
    if (sha256.size() != DigitCount)
        return std::string(sha256);
    for (const char c : sha256)
        if (!IsHexDigit(c))
            return std::string(sha256);
    std::string shown;
    // 32 pairs plus 31 colons: 64 / 2 * 3 - 1 = 95 characters.
    shown.reserve(DigitCount / 2 * 3 - 1);
    for (size_t i = 0; i < DigitCount; i += 2) {
        if (i != 0)
            shown += ':';
        shown += AsciiUpper(sha256[i]);
        shown += AsciiUpper(sha256[i + 1]);
    }
    return shown;
}
