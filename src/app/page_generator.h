#pragma once

#include <functional>
#include <string>
#include <string_view>

// What the placeholders of a page template stand for, as bytes in the template's encoding.
struct TPlaceholderValues {
    std::function<std::string()> Date; // %D; asked anew for every occurrence
    std::function<std::string()> Time; // %T; asked anew for every occurrence
    std::string Address;               // %I; "???" when no address is selected
    std::string FreeText;              // %S
};

// Expands the placeholders %D, %I, %S and %T of the template's bytes. "%" and any other byte
// give that byte alone; a "%" at the very end is dropped. Inserted values are never scanned
// again.
std::string ExpandTemplate(std::string_view source, const TPlaceholderValues& values);
