#pragma once

#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Scans of a template's or page's bytes sixteen at a time (a byte loop costs a large page
// tens of milliseconds). Each returns the position of the first byte from `i` that it looks
// for, or the size when there is none.

namespace block_scan {

constexpr size_t BlockSize = 16;

// Bit k set when byte i + k of the block from `i` is `byte`.
inline uint32_t Matches(std::string_view bytes, size_t i, char byte) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
#else
    uint32_t mask = 0;
    for (size_t k = 0; k < BlockSize; ++k)
        mask |= static_cast<uint32_t>(bytes[i + k] == byte) << k;
    return mask;
#endif
}

// Bit k set when byte i + k of the block from `i` is not ASCII (0x80 or above).
inline uint32_t NonAscii(std::string_view bytes, size_t i) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))));
#else
    uint32_t mask = 0;
    for (size_t k = 0; k < BlockSize; ++k)
        mask |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k]) >= 0x80) << k;
    return mask;
#endif
}

} // namespace block_scan

// The next byte from `i` that is not ASCII (0x80 or above).
inline size_t NextNonAsciiByte(std::string_view bytes, size_t i) {
    for (; i + block_scan::BlockSize <= bytes.size(); i += block_scan::BlockSize)
        if (const uint32_t found = block_scan::NonAscii(bytes, i))
            return i + static_cast<size_t>(__builtin_ctz(found));
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// The next CR or LF byte from `i`.
inline size_t NextBreakByte(std::string_view bytes, size_t i) {
    for (; i + block_scan::BlockSize <= bytes.size(); i += block_scan::BlockSize)
        if (const uint32_t found =
                block_scan::Matches(bytes, i, '\r') | block_scan::Matches(bytes, i, '\n'))
            return i + static_cast<size_t>(__builtin_ctz(found));
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
        ++i;
    return i;
}
