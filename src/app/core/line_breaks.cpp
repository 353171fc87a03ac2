#include "app/core/line_breaks.h"

std::string NormaliseLineBreaks(std::string_view bytes, TTemplateEncoding encoding) {
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 16);
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(byte, encoding) && i + 1 < bytes.size()) {
            result.append(bytes.substr(i, 2));
            i += 2;
        } else if (byte == '\r' || byte == '\n') {
            result += "\r\n";
            i += (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        } else {
            result += static_cast<char>(byte);
            ++i;
        }
    }
    return result;
}
