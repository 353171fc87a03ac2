#pragma once

#include <string_view>

// The page template the editor holds until a template file is loaded over it: an HTML page
// of 19 lines, each ending with CR LF, in UTF-8, that publishes the address twice (%I).
std::string_view BuiltinTemplate();
