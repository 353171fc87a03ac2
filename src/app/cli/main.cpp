// Program start. A usage error ends the run first, with status 2 and the synopsis on
// stderr. --help, --version and --set-password are answered next, without a display. Without a
// display (a connection script), only unattended runs are possible: they run here, in a Qt
// Core application, report errors on stderr and end with an exit status within a deadline.
// With a display, the window program takes over. Whatever runs, a run as root in a user's
// application folder first becomes that user (run_as_folder_owner.h).
#include "app/cli/address_watch.h"
#include "app/cli/command_line.h"
#include "app/cli/headless_run.h"
#include "app/cli/set_password.h"
#include "app/cli/window_launch.h"
#include "app/core/exit_status.h"
#include "framework/application.h"
#include "framework/run_as_folder_owner.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (const std::optional<std::string> error = command_line::UsageErrorIn(argc, argv)) {
        std::fprintf(stderr, "orvane: %s\n%s", error->c_str(),
                     command_line::SynopsisText().c_str());
        return UsageErrorExitStatus;
    }
    if (const std::optional<std::string> text = command_line::InformationRequested(argc, argv)) {
        const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const std::optional<std::string> refusal = TakeApplicationFolderOwnersIdentity()) {
        WriteLineToStandardError("orvane: " + *refusal + ".");
        return FailedExitStatus;
    }
    if (command_line::SetPasswordRequested(argc, argv))
        return set_password::RunSetPassword();
    if (argc >= 2 && std::string_view(argv[1]) == "watch")
        return address_watch::RunAddressWatch();
    if (!DisplayAvailable())
        return headless::Run(argc, argv);
    return ExecWindowProgram(argv);
}
