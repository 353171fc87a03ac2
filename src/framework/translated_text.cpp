/*
 * Looks up Qt translations as UTF-8 std::string and fills numbered placeholders in one
 * left-to-right pass.
 */
#include "framework/translated_text.h"

#include <QCoreApplication>

std::string TrText(const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Example: "%2 of %1" with {"a","b"} gives "b of a". "%3" with two values stays literal,
        // because index 2 is out of range.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t index = size_t(pattern[i + 1] - '1');
            if (index < values.size()) {
                filled += *(values.begin() + index);
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}
