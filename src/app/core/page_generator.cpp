#include "app/core/page_generator.h"

#include <optional>

namespace {

// A placeholder's value, asked for on its first occurrence and kept for the others.
class TCachedValue {
public:
    explicit TCachedValue(const std::function<std::string()>& source) : source_(source) {}
    const std::string& Get() {
        if (!value_)
            value_ = source_ ? source_() : std::string();
        return *value_;
    }

private:
    const std::function<std::string()>& source_;
    std::optional<std::string> value_;
};

} // namespace

std::string ExpandTemplate(std::string_view source, const TPlaceholderValues& values) {
    TCachedValue date(values.Date);
    TCachedValue time(values.Time);
    TCachedValue address(values.Address);
    TCachedValue freeText(values.FreeText);
    std::string result;
    result.reserve(source.size() + 64);
    size_t i = 0;
    while (i < source.size()) {
        const size_t percent = source.find('%', i);
        if (percent == std::string_view::npos) {
            result.append(source.substr(i));
            break;
        }
        result.append(source.substr(i, percent - i));
        if (percent + 1 == source.size())
            break; // a trailing "%" is dropped
        const char letter = source[percent + 1];
        switch (letter) {
        case 'D':
            result += date.Get();
            break;
        case 'I':
            result += address.Get();
            break;
        case 'S':
            result += freeText.Get();
            break;
        case 'T':
            result += time.Get();
            break;
        default:
            result += letter; // also the lead byte of a double-byte character
            break;
        }
        i = percent + 2;
    }
    return result;
}
