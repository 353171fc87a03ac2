#include "framework/application_dir.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

std::string& Directory() {
    static std::string directory;
    return directory;
}

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

std::string ProgramDirectory() {
    if (const char* overridden = std::getenv("ORVANE_DIR"); overridden && *overridden)
        return WithTrailingSeparator(overridden);
    return ExecutableDirectory();
}

std::string ExecutableDirectory() {
    char program[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (n <= 0)
        return "./";
    const std::string path(program, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

const std::string& ApplicationDirectory() {
    return Directory();
}

void SetApplicationDirectory(std::string directory) {
    Directory() = std::move(directory);
}
