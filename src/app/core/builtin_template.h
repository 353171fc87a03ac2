#pragma once

#include <string>

// The page template the editor holds until a template file is loaded over it: an HTML page
// of 19 lines, each ending with CR LF, in UTF-8, that publishes the address twice (%I). Its
// words are in the run's language.
std::string BuiltinTemplate();
