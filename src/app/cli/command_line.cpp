#include "app/cli/command_line.h"

#include "framework/translated_text.h"

namespace command_line {

TPageRequest PageRequestedBy(std::string_view argument) {
    if (argument.find_first_of("oO") != std::string_view::npos)
        return TPageRequest::OpenPage;
    if (argument.find_first_of("cC") != std::string_view::npos)
        return TPageRequest::ClosePage;
    return TPageRequest::None;
}

TPageRequest PageRequestedBy(int argc, char** argv) {
    return argc >= 2 ? PageRequestedBy(argv[1]) : TPageRequest::None;
}

std::optional<std::string> InformationRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help")
            return UsageText();
        if (argument == "-V" || argument == "--version")
            return VersionText();
    }
    return std::nullopt;
}

std::string VersionText() {
    return "orvane " ORVANE_VERSION "\n";
}

std::string UsageText() {
    return TrText("command_line", R"(Usage: orvane            open the window
       orvane o | c     publish the open or the close page and exit
       orvane watch     publish the open page whenever the address changes
       orvane --help | --version

Orvane fills the chosen Internet address, the date, the time and a free text
into an HTML template, writes ip.html and uploads it over FTP.

Unattended runs (connection-up and connection-down scripts):
  The first argument chooses the page: one that contains O (o, /o, open, -O)
  publishes the open page; else one that contains C (c, /c, -C) publishes the
  close page. ("close" contains an O: it publishes the open page.)

Address watch (orvane watch, the systemd user unit orvane-watch.service):
  Every [Watch] IntervalMinutes (default 5) it takes the address the window
  would choose and, when it differs from the address last published, runs
  orvane o. Failures are tried again after 30 seconds, doubling up to the
  interval; a log-in that the server refuses (530) stops it with status 77.
  The record of the last publish is LastPublish.txt in the application
  directory.

After every unattended run, [Unattended] AfterPublish in Orvane.INI names a
command to run (no shell: words split at blanks, quotes '...' and "..."),
with ORVANE_RESULT (published | failed; failed for status 4 too),
ORVANE_ADDRESS, ORVANE_PAGE (open | close) and ORVANE_MESSAGE in its
environment. A failed run without a display also sends a desktop
notification when a session bus answers.

Options:
  -h, --help     print this help and exit
  -V, --version  print the version and exit

Exit status of an unattended run:
  0    the page was published (or the remote file name is empty)
  1    the run failed; the reason is on stderr (with a display: in the error
       box, and the window stays open)
  2    no display, and the arguments ask for no unattended run
  3    the page was published, but what followed failed (the log-out, the
       template's save); the reason is on stderr
  4    the page went out, but the server does not serve what was sent (the
       read-back over FTP or the fetch from the public address differs)
  77   the server refused the log-in (530); orvane watch stops with it too
  124  no display, and the run did not finish within its deadline
       ([Unattended] DeadlineSeconds in Orvane.INI, default 120)

Environment:
  ORVANE_DIR       the application directory: Orvane.INI, open.html,
                   close.html and ip.html (default: the executable's folder)
  DISPLAY, WAYLAND_DISPLAY
                   without either, only unattended runs start, on Qt's
                   offscreen platform, with errors on stderr
  DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR
                   the session bus of the desktop keyring that holds the FTP
                   password; without one, the password comes from its
                   encrypted copy in $XDG_CONFIG_HOME/orvane/
  XDG_CONFIG_HOME  default ~/.config
  ORVANE_DEBUG=1   let Qt's own diagnostics through to stderr

See orvane(1).
)");
}

} // namespace command_line
