#include "net/sftp/host_key_fingerprint.h"

#include "framework/ascii.h"

#include <cctype>

namespace {

constexpr std::string_view Label = "SHA256:";
constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 32 bytes are 256 bits: 42 whole base64 digits and one holding the last 4 bits.
constexpr size_t DigestDigits = 43;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsWithLabel(std::string_view text) {
    return text.size() >= Label.size() &&
           AsciiEqualIgnoringCase(text.substr(0, Label.size()), Label);
}

// The digits of a 32-byte digest: 43 of the alphabet, the last one with its two low bits
// clear (they lie beyond the digest's 256 bits).
bool IsDigestText(std::string_view digits) {
    if (digits.size() != DigestDigits)
        return false;
    for (char c : digits) {
        if (Alphabet.find(c) == std::string_view::npos)
            return false;
    }
    return (Alphabet.find(digits.back()) & 0x3) == 0;
}

} // namespace

std::string FormatHostKeySha256(std::string_view digest) {
    std::string text(Label);
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += Alphabet[(bits >> count) & 0x3f];
        }
    }
    if (count > 0)
        text += Alphabet[(bits << (6 - count)) & 0x3f];
    return text;
}

std::optional<std::string> NormalizeHostKeySha256(std::string_view text) {
    text = Trimmed(text);
    if (text.empty())
        return std::string();
    // A line of `ssh-keygen -lf`: the key's bits, the fingerprint, a comment, the type.
    if (const size_t space = text.find(' '); space != std::string_view::npos) {
        const std::string_view bits = text.substr(0, space);
        for (char c : bits) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        }
        text = Trimmed(text.substr(space + 1));
        text = text.substr(0, text.find_first_of(" \t"));
        if (!StartsWithLabel(text))
            return std::nullopt;
    }
    if (StartsWithLabel(text))
        text.remove_prefix(Label.size());
    if (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (!IsDigestText(text))
        return std::nullopt;
    return std::string(Label) + std::string(text);
}
