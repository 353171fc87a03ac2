// Program start. A usage error ends the run first, with status 2 and the synopsis on
// stderr. --help, --version and --set-password are answered next, without a display. Without a
// display (a connection script), only unattended runs are possible: they run here, in a Qt
// Core application, report errors on stderr and end with an exit status within a deadline.
// With a display, the window program takes over. Whatever runs, a run as root in a user's
// application folder first becomes that user (run_as_folder_owner.h). Each path speaks the
// run's language (run_language.h) from its first line on.
#include "app/cli/address_watch.h"
#include "app/cli/command_line.h"
#include "app/cli/headless_run.h"
#include "app/cli/set_password.h"
#include "app/cli/window_launch.h"
#include "app/core/exit_status.h"
#include "app/core/run_language.h"
#include "framework/application.h"
#include "framework/run_as_folder_owner.h"
#include "framework/secret_memory.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A usage error, --help and --version, answered before any file is read (a run as root has
// not yet become the folder's owner): in the locale's language, since [UI] Language would
// need Orvane.INI.
int AnswerArguments(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    InstallLocaleLanguage();
    if (const std::optional<std::string> error = command_line::UsageErrorIn(argc, argv)) {
        std::fprintf(stderr, "orvane: %s\n%s", error->c_str(),
                     command_line::SynopsisText().c_str());
        return UsageErrorExitStatus;
    }
    if (const std::optional<std::string> text = command_line::InformationRequested(argc, argv)) {
        const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (command_line::UsageErrorIn(argc, argv) || command_line::InformationRequested(argc, argv))
        return AnswerArguments(argc, argv);
    RefuseCoreDumps(); // a run may come to hold the password
    if (const std::optional<TIdentityRefusal> refusal = TakeApplicationFolderOwnersIdentity()) {
        // In the locale's language, as for --help: the run stops before Orvane.INI is read.
        const QCoreApplication application(argc, argv);
        InstallLocaleLanguage();
        WriteLineToStandardError("orvane: " + refusal->Text() + ".");
        return FailedExitStatus;
    }
    if (command_line::SetPasswordRequested(argc, argv))
        return set_password::RunSetPassword(argc, argv);
    if (argc >= 2 && std::string_view(argv[1]) == "watch")
        return address_watch::RunAddressWatch(argc, argv);
    if (!DisplayAvailable())
        return headless::Run(argc, argv);
    return ExecWindowProgram(argv);
}
