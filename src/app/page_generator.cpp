/*
 * Scans the template byte by byte, replacing each two-byte placeholder and copying every other
 * byte.
 */
#include "app/page_generator.h"

std::string ExpandTemplate(std::string_view source, const TPlaceholderValues& values) {
    std::string result;
    result.reserve(source.size() + 64);
    size_t i = 0;
    while (i < source.size()) {
        const char byte = source[i];
        if (byte != '%') {
            result += byte;
            ++i;
            continue;
        }
        if (i + 1 == source.size())
            break; // a trailing "%" is dropped
        const char letter = source[i + 1];
        // For example "a%Db%%c%" with a date of "1/2" gives "a1/2b%c": %D inserts the date, %%
        // gives %, and the trailing % is dropped. A missing Date or Time function inserts nothing.
        switch (letter) {
        case 'D':
            if (values.Date)
                result += values.Date();
            break;
        case 'I':
            result += values.Address;
            break;
        case 'S':
            result += values.FreeText;
            break;
        case 'T':
            if (values.Time)
                result += values.Time();
            break;
        default:
            result += letter; // also the lead byte of a double-byte character
            break;
        }
        i += 2;
    }
    return result;
}
