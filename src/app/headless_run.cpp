#include "app/headless_run.h"

#include "app/command_line.h"
#include "app/unattended_publish.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/qt_diagnostics.h"
#include "framework/watchdog.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <cstdlib>

namespace headless {

namespace {

// Ends the process when the run outlives its deadline. The run may be blocked in a socket
// call that only the server could end, so the watch ends the process from its own thread,
// after telling why on stderr.
TWatchdog WatchDeadline(std::chrono::seconds deadline) {
    const std::string message = ApplicationTitle() + ": the unattended run did not finish within " +
                                std::to_string(deadline.count()) +
                                " seconds (Unattended/DeadlineSeconds in Orvane.INI); giving up.";
    return TWatchdog(deadline, [message] {
        WriteLineToStandardError(message);
        std::_Exit(DeadlineExitStatus);
    });
}

} // namespace

int Run(int argc, char** argv) {
    const std::optional<TPublishedPage> page = UnattendedPage(argc > 1 ? argv[1] : "");
    if (!page) {
        WriteLineToStandardError("orvane: no display (DISPLAY and WAYLAND_DISPLAY are unset). "
                                 "Without one, only unattended runs work: orvane o (open page) "
                                 "or orvane c (close page).");
        return NoDisplayExitStatus;
    }
    QuietenQtDiagnostics();
    const QCoreApplication application(argc, argv);
    SetErrorBoxHook(WriteErrorToStandardError);
    const TWatchdog deadline =
        WatchDeadline(ReadUnattendedDeadline(ProgramDirectory() + "Orvane.INI"));
    return PublishUnattended(*page).ExitStatus;
}

} // namespace headless
