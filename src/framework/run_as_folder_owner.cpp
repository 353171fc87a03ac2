#include "framework/run_as_folder_owner.h"

#include "framework/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsFolderOf(const char* path, uid_t uid) {
    struct stat info {};
    return path != nullptr && path[0] == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == uid;
}

// Root's environment names root's folders and bus; the user's run gets the user's.
void TakeUsersEnvironment(const passwd& user) {
    if (!IsFolderOf(std::getenv("HOME"), user.pw_uid))
        ::setenv("HOME", user.pw_dir, 1);
    ::setenv("USER", user.pw_name, 1);
    ::setenv("LOGNAME", user.pw_name, 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        if (!IsFolderOf(std::getenv(name), user.pw_uid))
            ::unsetenv(name);
    }
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const std::string runtime = "/run/user/" + std::to_string(user.pw_uid);
        if (IsFolderOf(runtime.c_str(), user.pw_uid))
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Root's session bus and SSH agent are not the user's to use.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("SSH_AUTH_SOCK");
}

std::string Failed(const std::string& step) {
    return "a run as root could not take the identity of the application folder's owner (" + step +
           ": " + std::strerror(errno) + "); nothing was done";
}

std::optional<std::string> BecomeUser(uid_t uid) {
    passwd entry{};
    passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr)
        return "the application folder belongs to uid " + std::to_string(uid) +
               ", which has no user account; a run as root does not work in it";
    const gid_t gid = user->pw_gid;
    if (::initgroups(user->pw_name, gid) != 0)
        return Failed("initgroups");
    if (::setgid(gid) != 0)
        return Failed("setgid");
    if (::setuid(uid) != 0)
        return Failed("setuid");
    if (::getuid() != uid || ::geteuid() != uid || ::getgid() != gid || ::getegid() != gid)
        return Failed("the identity did not change");
    if (::setuid(0) == 0 || ::setgid(0) == 0) {
        errno = EPERM;
        return Failed("root could be regained");
    }
    // The change of identity made the process undumpable, which would keep the user from
    // debugging a process that now holds nothing but the user's own.
    (void)::prctl(PR_SET_DUMPABLE, 1);
    TakeUsersEnvironment(*user);
    return std::nullopt;
}

} // namespace

std::optional<std::string> TakeFolderOwnersIdentity(const std::string& folder) {
    const int descriptor = OpenFolderForFiles(folder);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    if ((::geteuid() == 0 || ::getuid() == 0) && info.st_uid != 0) {
        if (std::optional<std::string> reason = BecomeUser(info.st_uid)) {
            ::close(descriptor);
            return reason;
        }
    }
    KeepFolderOpen(folder, descriptor);
    return std::nullopt;
}
