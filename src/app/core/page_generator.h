#pragma once

#include <functional>
#include <string>
#include <string_view>

// What the placeholders of a page template stand for, as bytes in the template's encoding.
// Each is asked for at most once per page, and only when its placeholder occurs: the clock
// is read once, and a value that the page does not use can neither cost time nor fail (a
// free text that the template's encoding cannot hold blocks only a page that shows it).
struct TPlaceholderValues {
    std::function<std::string()> Date;     // %D
    std::function<std::string()> Time;     // %T
    std::function<std::string()> Address;  // %I; "???" when no address is selected
    std::function<std::string()> FreeText; // %S
};

// Expands the placeholders %D, %I, %S and %T of the template's bytes in one pass. "%" and
// any other byte give that byte alone; a "%" at the very end is dropped. Inserted values are
// never scanned again. An IPv6 address that %I puts right after a URL's "://" stands in
// brackets, as a URL's host must (telnet://[2001:db8::10]/); everywhere else %I gives the
// bare address.
std::string ExpandTemplate(std::string_view source, const TPlaceholderValues& values);
