#include "app/cli/headless_run.h"

#include "app/cli/command_line.h"
#include "app/cli/unattended_aftermath.h"
#include "app/core/address_hand_over.h"
#include "app/core/run_language.h"
#include "app/core/unattended_publish.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/qt_diagnostics.h"
#include "framework/translated_text.h"
#include "framework/watchdog.h"
#include "settings/ini_file.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <cstdlib>
#include <sys/stat.h>

namespace headless {

namespace {

// Forgets XDG_RUNTIME_DIR when it names no folder, as a hook's /run/user/<uid> at boot
// does before the user's session has made it: no session bus lives there, and Qt, which
// would try to create it, reports the refusal on stderr as a critical message.
void ForgetMissingRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)))
        ::unsetenv("XDG_RUNTIME_DIR");
}

// Ends the process when the run outlives its deadline. The run may be blocked in a socket
// call that only the server could end, so the watch ends the process from its own thread,
// after telling why on stderr.
TWatchdog WatchDeadline(std::chrono::seconds deadline) {
    const std::string message =
        ProgramName() + ": " +
        FillIn(TrText("headless", "the unattended run did not finish within %1 seconds "
                                  "(Unattended/DeadlineSeconds in Orvane.INI); giving up."),
               {std::to_string(deadline.count())});
    return TWatchdog(deadline, [message] {
        WriteLineToStandardError(message);
        std::_Exit(DeadlineExitStatus);
    });
}

// The one line of a successful run, for the log that a connection script or the watch's
// journal keeps: what went where ("orvane: published the open page (192.0.2.5) to
// ftp://ftp.example.org:21/public_html/ip.html").
std::string PublishedLine(const TPublishResult& result) {
    if (result.Destination.empty())
        return ProgramName() + ": " +
               TrText("headless", "nothing was sent (the remote file name is empty)");
    const bool open = result.Record.Page == TPublishedPage::Open;
    const std::string& address = result.Record.Address;
    const std::string text =
        address.empty() ? (open ? TrText("headless", "published the open page to %2")
                                : TrText("headless", "published the close page to %2"))
                        : (open ? TrText("headless", "published the open page (%1) to %2")
                                : TrText("headless", "published the close page (%1) to %2"));
    return ProgramName() + ": " + FillIn(text, {address, result.Destination});
}

} // namespace

int Run(int argc, char** argv) {
    ForgetMissingRuntimeDirectory();
    QuietenQtDiagnostics();
    const QCoreApplication application(argc, argv);
    const std::string settingsFile = ProgramDirectory() + "Orvane.INI";
    // One reading of the settings for the whole run, the AfterPublish command's included.
    const TIniRunSnapshot settingsOfTheRun(settingsFile);
    InstallRunLanguage(settingsFile);
    const TPageRequest page = command_line::PageRequestedBy(argc, argv);
    if (page == TPageRequest::None) {
        WriteLineToStandardError(
            "orvane: " + TrText("headless", "no display (DISPLAY and WAYLAND_DISPLAY are unset). "
                                            "Without one, only unattended runs work: orvane o "
                                            "(open page) or orvane c (close page); orvane --help "
                                            "tells more."));
        return NoDisplayExitStatus;
    }
    SetErrorBoxHook(WriteErrorToStandardError);
    TPublishResult result;
    {
        const TWatchdog deadline = WatchDeadline(ReadUnattendedDeadline(settingsFile));
        TUnattendedEnvironment environment;
        if (const char* handed = std::getenv(HandedAddressVariable))
            environment.GivenAddress = HandedAddress(handed);
        result = PublishUnattended(page, environment);
    }
    if (result.ExitStatus == PublishedExitStatus)
        WriteLineToStandardError(PublishedLine(result));
    // The run is over; the AfterPublish command has a time limit of its own.
    AfterUnattendedRun(result.Record, settingsFile, true);
    return result.ExitStatus;
}

} // namespace headless
