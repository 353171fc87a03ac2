#include "app/core/line_breaks.h"

#include "app/core/word_scan.h"

#include <bit>

namespace {

// The end of the run of bytes from `i` that are copied as they are: up to the next CR or LF
// (or, in Shift_JIS, the next lead byte, whose second byte is stepped over with it).
size_t PlainRunEnd(std::string_view bytes, size_t i, TTemplateEncoding encoding) {
    if (encoding != TTemplateEncoding::ShiftJis)
        return NextBreakByte(bytes, i);
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' || byte == '\n' || IsLeadByte(byte, encoding))
            return i;
        ++i;
    }
    return i;
}

// Whether every CR and LF byte is part of a CR LF pair (the usual case: a file that Orvane
// saved, and every page it generates from one).
bool AllBreaksAreCrLf(std::string_view bytes) {
    size_t i = 0;
    bool afterCr = false; // the byte before i is a CR
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time: each LF byte right after a CR byte and each CR right before an
        // LF, where the byte after another is the next higher one.
        for (; i + 8 <= bytes.size(); i += 8) {
            const uint64_t word = word_scan::Word(bytes, i);
            const uint64_t cr = word_scan::ByteMask(word, '\r');
            const uint64_t lf = word_scan::ByteMask(word, '\n');
            if (lf != ((cr << 8) | (afterCr ? 0x80u : 0u)))
                return false;
            afterCr = (cr >> 63) != 0;
        }
    }
    for (; i < bytes.size(); ++i) {
        if (afterCr != (bytes[i] == '\n'))
            return false;
        afterCr = bytes[i] == '\r';
    }
    return !afterCr;
}

} // namespace

std::string NormaliseLineBreaks(std::string text, TTemplateEncoding encoding) {
    // In Shift_JIS a second byte may be a CR or LF byte that is no break: the long way.
    if (encoding != TTemplateEncoding::ShiftJis && AllBreaksAreCrLf(text))
        return text;
    const std::string_view bytes = text;
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 16);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t end = PlainRunEnd(bytes, i, encoding);
        result.append(bytes.substr(i, end - i));
        i = end;
        if (i == bytes.size())
            break;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' || byte == '\n') {
            result += "\r\n";
            i += (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        } else { // a lead byte and its second byte (a lead byte at the very end alone)
            const size_t length = i + 1 < bytes.size() ? 2 : 1;
            result.append(bytes.substr(i, length));
            i += length;
        }
    }
    return result;
}

std::string AsCrLfLines(std::string text) {
    if (!AllBreaksAreCrLf(text))
        text = NormaliseLineBreaks(std::move(text), TTemplateEncoding::Utf8);
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    return text;
}
