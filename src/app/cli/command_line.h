#pragma once

#include "app/core/page_request.h"

#include <optional>
#include <string>
#include <string_view>

// What the command line asks of the program. The options a Linux user expects (--help,
// --version) are checked first and answered without a window, a display or a publish;
// every other argument keeps its old meaning: the first one chooses an unattended run by
// the O/C rule, the rest are ignored.
namespace command_line {

// The O/C rule of the connection scripts: an argument that contains "o" or "O" asks for the
// open page; else one that contains "c" or "C" asks for the close page ("o", "/o", "open",
// "c", "/c", "-C"; "close" contains an O and so asks for the open page).
TPageRequest PageRequestedBy(std::string_view argument);

// The page that the arguments (argv[1] on) ask for: the first one's, by the O/C rule.
TPageRequest PageRequestedBy(int argc, char** argv);

// The text for stdout when some argument is -h/--help (the usage) or -V/--version (the
// version; the first of them wins); nothing when none is.
std::optional<std::string> InformationRequested(int argc, char** argv);

// The usage in the run's language; the version line is the same in every language.
std::string UsageText();
std::string VersionText();

} // namespace command_line
