#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Scans of a template's or page's bytes eight at a time (a plain byte loop costs a large
// page tens of milliseconds). Each returns the position of the first byte from `i` that it
// looks for, or the size when there is none.

namespace word_scan {

inline uint64_t Word(std::string_view bytes, size_t i) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    return word;
}

// Whether any of the word's eight bytes is `byte`.
inline bool HoldsByte(uint64_t word, unsigned char byte) {
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    const uint64_t x = word ^ (ones * byte);
    return ((x - ones) & ~x & highs) != 0;
}

// The high bit of each of the word's bytes that is `byte`, and nothing else (exact: no
// carry runs from one byte into the next).
inline uint64_t ByteMask(uint64_t word, unsigned char byte) {
    constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t x = word ^ (0x0101010101010101u * byte);
    return ~(((x & lows) + lows) | x | lows);
}

} // namespace word_scan

// The next byte from `i` that is not ASCII (0x80 or above).
inline size_t NextNonAsciiByte(std::string_view bytes, size_t i) {
    while (i + 8 <= bytes.size() && (word_scan::Word(bytes, i) & 0x8080808080808080u) == 0)
        i += 8;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// The next CR or LF byte from `i`.
inline size_t NextBreakByte(std::string_view bytes, size_t i) {
    while (i + 8 <= bytes.size()) {
        const uint64_t word = word_scan::Word(bytes, i);
        if (word_scan::HoldsByte(word, '\r') || word_scan::HoldsByte(word, '\n'))
            break;
        i += 8;
    }
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
        ++i;
    return i;
}
