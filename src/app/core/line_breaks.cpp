#include "app/core/line_breaks.h"

#include "app/core/block_scan.h"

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
    using block_scan::BlockSize;
    size_t i = 0;
    bool afterCr = false; // the byte before i is a CR
    // A block at a time: each LF right after a CR, each CR right before an LF.
    for (; i + BlockSize <= bytes.size(); i += BlockSize) {
        const uint32_t cr = block_scan::Matches(bytes, i, '\r');
        const uint32_t lf = block_scan::Matches(bytes, i, '\n');
        if (lf != (((cr << 1) | (afterCr ? 1u : 0u)) & 0xFFFFu))
            return false;
        afterCr = (cr >> (BlockSize - 1)) != 0;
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
