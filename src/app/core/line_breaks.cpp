#include "app/core/line_breaks.h"

#include "app/core/word_scan.h"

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
    for (size_t i = NextBreakByte(bytes, 0); i < bytes.size(); i = NextBreakByte(bytes, i)) {
        if (bytes[i] == '\n' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            return false;
        i += 2;
    }
    return true;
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
