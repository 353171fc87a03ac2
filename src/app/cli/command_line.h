#pragma once

#include "app/core/page_request.h"

#include <optional>
#include <string>
#include <string_view>

// What the command line asks of the program. The options a Linux user expects (--help,
// --version) are checked first and answered without a window, a display or a publish;
// words keep their old meaning: the first one chooses an unattended run by the O/C rule,
// the rest are ignored.
//
// The rule, as --help states it:
// - an argument that starts with "-" is an option: -h/--help, -V/--version,
//   --set-password, or a page option: "-" followed by o, c or open in any letter case
//   (-o, -C, -open), which counts as the word after the dash. Any other is a usage error;
// - the first argument, when it is a word, is "watch", or a word that asks for a page by
//   the O/C rule; a word that starts like "watch" (any letter case) without being it
//   ("watchx", "WATCH") is a usage error, since it would otherwise publish a page;
// - later words are ignored.
namespace command_line {

// The O/C rule of the connection scripts: an argument that contains "o" or "O" asks for the
// open page; else one that contains "c" or "C" asks for the close page ("o", "/o", "open",
// "c", "/c", "-C"; "close" contains an O and so asks for the open page).
TPageRequest PageRequestedBy(std::string_view argument);

// The page that the arguments (argv[1] on) ask for: the first one's, by the O/C rule.
TPageRequest PageRequestedBy(int argc, char** argv);

// Why the arguments break the rule above ("unknown option '--config'"); nothing when they
// keep it. Checked before anything else runs.
std::optional<std::string> UsageErrorIn(int argc, char** argv);

// The text for stdout when some argument is -h/--help (the usage) or -V/--version (the
// version; the first of them wins); nothing when none is.
std::optional<std::string> InformationRequested(int argc, char** argv);

// Whether some argument is --set-password (the password is read from standard input).
bool SetPasswordRequested(int argc, char** argv);

// The synopsis lines of the usage, for a usage error on stderr.
std::string SynopsisText();
// The usage in the run's language; the version line is the same in every language.
std::string UsageText();
std::string VersionText();

} // namespace command_line
