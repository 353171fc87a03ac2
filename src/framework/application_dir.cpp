/*
 * Resolves the folder the application reads and writes: ORVANE_DIR when set, else the XDG user
 * data folder for an installed executable, else the executable's own folder.
 * InstalledProgramFolder decides from the folder and home alone, by system prefixes, the user's
 * .local prefix and writability. The file also keeps the process-wide directory string, which the
 * setter replaces and the getter returns by reference.
 */
#include "framework/application_dir.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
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

std::string HomeDirectory() {
    // HOME counts only when absolute; otherwise the password database is asked, and an empty
    // result makes UserDataDirectory give /.local/share/orvane/.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Overridden() {
    const char* overridden = std::getenv("ORVANE_DIR");
    return overridden && *overridden;
}

bool InstalledProgram() {
    return InstalledProgramFolder(ExecutableDirectory(), HomeDirectory());
}

} // namespace

std::string ProgramDirectory() {
    if (Overridden())
        return WithTrailingSeparator(std::getenv("ORVANE_DIR"));
    return InstalledProgram() ? UserDataDirectory() : ExecutableDirectory();
}

bool ProgramDirectoryIsUserData() {
    return !Overridden() && InstalledProgram();
}

std::string ExecutableDirectory() {
    char program[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (n <= 0)
        return "./";
    const std::string path(program, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

bool InstalledProgramFolder(const std::string& folder, const std::string& home) {
    // Root may write anywhere, so the prefixes decide for root as well.
    static constexpr std::array<std::string_view, 6> SystemPrefixes = {"/usr/",  "/opt/",  "/bin/",
                                                                       "/sbin/", "/snap/", "/app/"};
    for (const std::string_view prefix : SystemPrefixes)
        if (StartsWith(folder, prefix))
            return true;
    // With home /home/u, the folder /home/u/.local/bin/ matches the prefix /home/u/.local/.
    if (!home.empty() && StartsWith(folder, WithTrailingSeparator(home) + ".local/"))
        return true;
    // Last, a folder the user cannot write counts as installed; access() checks with the real user
    // ID.
    return ::access(folder.c_str(), W_OK) != 0;
}

std::string UserDataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string base = data && *data == '/'
                                 ? WithTrailingSeparator(data)
                                 : WithTrailingSeparator(HomeDirectory()) + ".local/share/";
    return base + "orvane/";
}

void MakePrivateFolders(const std::string& folder) {
    const std::string path = WithTrailingSeparator(folder);
    // Starts after the leading "/", so for /a/b it makes /a, then /a/b; an existing level passes,
    // and any other failure ends the loop.
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        if (::mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            return;
}

const std::string& ApplicationDirectory() {
    return Directory();
}

void SetApplicationDirectory(std::string directory) {
    Directory() = std::move(directory);
}
