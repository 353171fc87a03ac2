#include "app/core/page_generator.h"

#include "framework/prefault.h"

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

// The value a placeholder letter stands for; nullptr for a letter that is no placeholder.
TCachedValue* ValueFor(char letter, TCachedValue& date, TCachedValue& time, TCachedValue& address,
                       TCachedValue& freeText) {
    switch (letter) {
    case 'D':
        return &date;
    case 'I':
        return &address;
    case 'S':
        return &freeText;
    case 'T':
        return &time;
    default:
        return nullptr;
    }
}

// Whether the "%" at `percent` follows a URL's "://", where an IPv6 address must stand in
// brackets (telnet://[2001:db8::10]/).
bool FollowsUrlScheme(std::string_view source, size_t percent) {
    return percent >= 3 && source.substr(percent - 3, 3) == "://";
}

} // namespace

std::string ExpandTemplate(std::string_view source, const TPlaceholderValues& values) {
    TCachedValue date(values.Date);
    TCachedValue time(values.Time);
    TCachedValue address(values.Address);
    TCachedValue freeText(values.FreeText);
    // Two passes over the same "%" positions: the first sizes the page (and asks for each
    // value on its first occurrence), the second fills one buffer of that size.
    const auto expand = [&](auto&& emit) {
        size_t i = 0;
        while (i < source.size()) {
            const size_t percent = source.find('%', i);
            if (percent == std::string_view::npos) {
                emit(source.substr(i));
                return;
            }
            emit(source.substr(i, percent - i));
            if (percent + 1 == source.size())
                return; // a trailing "%" is dropped
            const char letter = source[percent + 1];
            if (TCachedValue* value = ValueFor(letter, date, time, address, freeText)) {
                const std::string_view text = value->Get();
                const bool bracketed = value == &address && FollowsUrlScheme(source, percent) &&
                                       text.find(':') != std::string_view::npos;
                if (bracketed)
                    emit(std::string_view("["));
                emit(text);
                if (bracketed)
                    emit(std::string_view("]"));
            } else
                emit(source.substr(percent + 1, 1)); // also the lead byte of a double-byte
                                                     // character
            i = percent + 2;
        }
    };
    size_t size = 0;
    expand([&](std::string_view part) { size += part.size(); });
    std::string result;
    result.reserve(size);
    PrefaultForWriting(result.data(), size);
    expand([&](std::string_view part) { result.append(part); });
    return result;
}
