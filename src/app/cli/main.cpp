// Program start. --help and --version are answered first, without a display. Without a
// display (a connection script), only unattended runs are possible: they run here, in a Qt
// Core application, report errors on stderr and end with an exit status within a deadline.
// With a display, the window program takes over. Each path speaks the run's language
// (run_language.h) from its first line on.
#include "app/cli/address_watch.h"
#include "app/cli/command_line.h"
#include "app/cli/headless_run.h"
#include "app/cli/window_launch.h"
#include "app/core/run_language.h"
#include "framework/application_dir.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (command_line::InformationRequested(argc, argv)) {
        // Asked again once the translation is there: the usage is in the run's language.
        const QCoreApplication application(argc, argv);
        InstallRunLanguage(ProgramDirectory() + "Orvane.INI");
        const std::optional<std::string> text = command_line::InformationRequested(argc, argv);
        const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "watch")
        return address_watch::RunAddressWatch(argc, argv);
    if (!DisplayAvailable())
        return headless::Run(argc, argv);
    return ExecWindowProgram(argv);
}
