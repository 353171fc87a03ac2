/*
 * Copies text byte by byte, replacing control bytes with hex escapes. The C1 range is recognised
 * in its two-byte UTF-8 form.
 */
#include "framework/visible_text.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned char byte) {
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0x0F];
}

} // namespace

std::string VisibleText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool kept = byte == '\t' || (keepLineBreaks && byte == '\n');
        // Example: ESC (0x1B) becomes "\x1B". A line feed stays only when keepLineBreaks is set.
        if ((byte < 0x20 && !kept) || byte == 0x7F) {
            out += "\\x";
            AppendHexByte(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += "\\u00";
            AppendHexByte(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}
