/*
 * Decides from two environment variables whether a display is there, and hands the run to the
 * window program from the helper folder, setting ORVANE_DIR so that both programs take the same
 * application folder.
 */
#include "app/cli/window_launch.h"

#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/helper_module.h"
#include "framework/translated_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// An empty value counts as unset, so DISPLAY= does not send the run to the window program.
bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool DisplayAvailable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

int ExecWindowProgram(char** argv) {
    // A nonempty ORVANE_DIR from the caller is kept; the overwrite flag applies only when it is
    // unset or empty.
    if (!EnvironmentSet("ORVANE_DIR"))
        ::setenv("ORVANE_DIR", ProgramDirectory().c_str(), 1);
    const std::string window = HelperFolder() + "orvane";
    ::execv(window.c_str(), argv);
    WriteLineToStandardError(
        "orvane: " + FillIn(TrText("window_launch", "the window program %1 cannot be started: %2"),
                            {window, std::strerror(errno)}));
    // Reached only when execv failed, since success replaces the process.
    return 1;
}

void TakeLaunchersApplicationFolder() {
    if (EnvironmentSet("ORVANE_DIR") || ProgramDirectoryIsUserData())
        return;
    const std::filesystem::path launcherFolder =
        std::filesystem::path(ExecutableDirectory() + ORVANE_BIN_DIR_FROM_HELPER)
            .lexically_normal();
    ::setenv("ORVANE_DIR", launcherFolder.c_str(), 1);
}
