#pragma once

// Case mapping of the ASCII letters alone, whatever the locale: every other byte (digits,
// signs, the bytes of a multi-byte character) stays as it is.

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
