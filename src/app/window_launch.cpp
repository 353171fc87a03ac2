/*
 * Decides whether a display is there, then replaces the process with the window program found
 * relative to this executable, passing the application folder on through ORVANE_DIR.
 */
#include "app/window_launch.h"

#include "framework/application.h"
#include "framework/application_dir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// An empty value counts as unset.
bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The folder of the running program file, with its trailing "/".
std::string ExecutableDirectory() {
    char program[PATH_MAX];
    // readlink writes no terminating zero; one byte is held back and the path is built from its n
    // bytes.
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (n <= 0)
        return "./";
    const std::string path(program, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

bool DisplayAvailable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

int ExecWindowProgram(char** argv) {
    // Set before execv so that the window program takes the folder this process resolved, rather
    // than deciding it from its own location.
    if (!EnvironmentSet("ORVANE_DIR"))
        ::setenv("ORVANE_DIR", ProgramDirectory().c_str(), 1);
    const std::string window = ExecutableDirectory() + "../libexec/orvane/orvane";
    ::execv(window.c_str(), argv);
    // execv returns only when it failed, and errno then says why.
    WriteLineToStandardError("orvane: the window program " + window +
                             " cannot be started: " + std::strerror(errno));
    return 1;
}
