/*
 * Reads the arguments without acting on them. UsageErrorIn rejects unknown dash options and
 * near-misses of "watch", InformationRequested picks --help or --version, SetPasswordRequested
 * spots --set-password, and PageRequestedBy applies the O/C rule. The option checks scan every
 * argument, while the page choice and the command check read only argv[1], so later words can
 * break the usage but never change the page. All texts pass through TrText under the
 * "command_line" context, except the version line.
 */
#include "app/cli/command_line.h"

#include "framework/ascii.h"
#include "framework/translated_text.h"

#include <array>

namespace command_line {

namespace {

// Only these exact spellings count: "-H" and "--HELP" are unknown options.
bool IsHelp(std::string_view argument) {
    return argument == "-h" || argument == "--help";
}
bool IsVersion(std::string_view argument) {
    return argument == "-V" || argument == "--version";
}
bool IsSetPassword(std::string_view argument) {
    return argument == "--set-password";
}

// "-o", "-C", "-open": the page words that scripts have always been able to write with a dash.
bool IsPageOption(std::string_view argument) {
    // A lone "-" is too short to be a page option, so UsageErrorIn reports it as unknown.
    if (argument.size() < 2 || argument[0] != '-')
        return false;
    const std::string_view word = argument.substr(1);
    // Only these three words pass, compared ignoring ASCII case: "-O" and "-OPEN" are page
    // options, "-close" and "-opened" are not. The dash form then goes through PageRequestedBy
    // like any word, so "-C" finds its C and asks for the close page.
    constexpr std::array<std::string_view, 3> pageWords{"o", "c", "open"};
    for (const std::string_view pageWord : pageWords)
        if (AsciiEqualIgnoringCase(word, pageWord))
            return true;
    return false;
}

bool IsKnownOption(std::string_view argument) {
    return IsHelp(argument) || IsVersion(argument) || IsSetPassword(argument) ||
           IsPageOption(argument);
}

// A word that begins like the one command word without being it.
bool StartsLikeACommand(std::string_view word) {
    // Only the first five letters are compared, ignoring case, so "WATCH", "Watch" and "watchx"
    // are caught. "watc" is shorter and falls to the O/C rule: it holds a c, so it asks for the
    // close page.
    constexpr std::string_view command = "watch";
    // word != command is case-sensitive, so only lowercase "watch" is let through as the command.
    return word != command && word.size() >= command.size() &&
           AsciiEqualIgnoringCase(word.substr(0, command.size()), command);
}

} // namespace

// The letter can sit anywhere in the word: "foo" asks for the open page, "/c" for the close page,
// and "help" (no dash, neither letter) for none.
TPageRequest PageRequestedBy(std::string_view argument) {
    if (argument.find_first_of("oO") != std::string_view::npos)
        return TPageRequest::OpenPage;
    if (argument.find_first_of("cC") != std::string_view::npos)
        return TPageRequest::ClosePage;
    return TPageRequest::None;
}

// With no arguments (argc 1), the result is None, as for a word with neither letter.
TPageRequest PageRequestedBy(int argc, char** argv) {
    return argc >= 2 ? PageRequestedBy(argv[1]) : TPageRequest::None;
}

std::optional<std::string> UsageErrorIn(int argc, char** argv) {
    // Options are checked in every position, so "orvane watch --verbose" is an error even though
    // later words are otherwise ignored. An empty argument and any word without a dash pass this
    // check.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.empty() && argument[0] == '-' && !IsKnownOption(argument))
            return FillIn(TrText("command_line", "unknown option '%1'"), {argument});
    }
    // Only argv[1] is checked for a near-miss of the command; "orvane o watchx" passes, since
    // later words are ignored.
    if (argc >= 2 && StartsLikeACommand(argv[1]))
        return FillIn(TrText("command_line", "unknown command '%1' (did you mean 'watch'?)"),
                      {argv[1]});
    return std::nullopt;
}

std::optional<std::string> InformationRequested(int argc, char** argv) {
    // Every position is scanned, so "o --help" returns the usage too.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (IsHelp(argument))
            return UsageText();
        if (IsVersion(argument))
            return VersionText();
    }
    return std::nullopt;
}

// Any position counts, so "o --set-password" asks for it as well.
bool SetPasswordRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (IsSetPassword(argv[i]))
            return true;
    return false;
}

// The raw string keeps the column layout and ends with a line break; UsageText's body begins with
// one more, which leaves a blank line between the two parts.
std::string SynopsisText() {
    return TrText("command_line", R"(Usage: orvane            open the window
       orvane o | c     publish the open or the close page and exit
       orvane watch     publish the open page whenever the address changes
       orvane --set-password
                        store the FTP password read from standard input
       orvane --help | --version
)");
}

// ORVANE_VERSION must expand to a string literal for this concatenation; the line does not go
// through TrText.
std::string VersionText() {
    return "orvane " ORVANE_VERSION "\n";
}

// The synopsis and the body are translated separately, so a usage error can print the synopsis
// alone while --help prints both joined.
std::string UsageText() {
    return SynopsisText() + TrText("command_line", R"(
Orvane fills the chosen Internet address, the date, the time and a free text
into an HTML template, writes ip.html and uploads it over FTP, FTPS or SFTP.

Arguments:
  An argument that starts with "-" is an option: one of those below, or a
  page option, "-" followed by o, c or open in any letter case (-o, -C,
  -open), which counts as the word after the dash. Any other option is a
  usage error (status 2, this usage on stderr).
  The first word chooses what to do: "watch" starts the address watch; a
  word that starts like it ("watchx", "WATCH") is a usage error; any other
  word that contains O (o, /o, open) publishes the open page, else one that
  contains C (c, /c, C) the close page ("close" contains an O: it publishes
  the open page); a word with neither opens the window. Later words are
  ignored.

Address watch (orvane watch, the systemd user unit orvane-watch.service):
  Every [Watch] IntervalMinutes (default 5) it takes the address the window
  would choose and, when it differs from the address last published, runs
  orvane o. Failures are tried again after 30 seconds, doubling up to the
  interval; a page that went out with status 3 or 4 counts as published and
  is tried again only when the address changes; a log-in that the server
  refuses (530) stops it with status 77.
  The record of the last publish is LastPublish.txt in the application
  directory.

After every unattended run, [Unattended] AfterPublish in Orvane.INI names a
command to run (no shell: words split at blanks, quotes '...' and "..."),
with ORVANE_RESULT (published | failed; failed for status 4 too),
ORVANE_ADDRESS, ORVANE_PAGE (open | close) and ORVANE_MESSAGE in its
environment. A failed run without a display also sends a desktop
notification when a session bus answers; orvane watch sends one per outage,
replaced at every try and by "published again" when it ends.

Options:
  -h, --help      print this help and exit
  -V, --version   print the version and exit
  --set-password  read the FTP password from standard input (up to the first
                  line break, at most 4096 bytes) and store it as the dialog's
                  OK does: in the keyring when it answers, and always in the
                  encrypted copy

Exit status of an unattended run:
  0    the page was published (or the remote file name is empty); without a
       display, one line on stderr says which page, address and server
  1    the run failed; the reason is on stderr (with a display: in the error
       box, and the window stays open)
  2    a usage error (the reason and the usage on stderr), or no display
       and the arguments ask for no unattended run
  3    the page was published, but what followed failed (the log-out, the
       template's save, a PublicUrl check that cannot run); the reason is
       on stderr
  4    the page went out, but the server does not serve what was sent (the
       read-back over FTP or the fetch from the public address differs)
  77   the server refused the log-in (530); orvane watch stops with it too
  78   not configured yet: no Orvane.INI, or its host is still the placeholder
       ftp.example.com; nothing was published or looked up (open 設定 in the
       window first); orvane watch stops with it too
  124  no display, and the run did not finish within its deadline
       ([Unattended] DeadlineSeconds in Orvane.INI, default 120)

Environment:
  ORVANE_DIR       the application directory: Orvane.INI, open.html,
                   close.html, ip.html and LastPublish.txt (default: for an
                   installed program $XDG_DATA_HOME/orvane, that is
                   ~/.local/share/orvane; for a copy run from its build or
                   unpacked folder, the executable's folder)
  DISPLAY, WAYLAND_DISPLAY
                   without either, only unattended runs start, without any
                   window, with errors on stderr
  DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR
                   the session bus of the desktop keyring that holds the FTP
                   password; without one, or when the keyring is locked and
                   there is no display to ask for its unlocking, the password
                   comes from its encrypted copy in $XDG_CONFIG_HOME/orvane/
  XDG_CONFIG_HOME  default ~/.config
  ORVANE_DEBUG=1   let Qt's and GLib's own diagnostics through to stderr
  LANGUAGE, LC_ALL, LC_MESSAGES, LANG
                   the run's language (Japanese or English); [UI] Language=ja|en
                   in Orvane.INI comes first, except for this help

See orvane(1).
)");
}

} // namespace command_line
