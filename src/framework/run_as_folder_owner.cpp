#include "framework/run_as_folder_owner.h"

#include "framework/application_dir.h"
#include "framework/file_io.h"
#include "framework/translated_text.h"

#include <algorithm>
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

TIdentityRefusal Failed(const char* step) {
    return {QT_TRANSLATE_NOOP("RunAsFolderOwner",
                              "a run as root could not take the identity of the application "
                              "folder's owner (%1: %2); nothing was done"),
            step, std::strerror(errno)};
}

std::optional<TIdentityRefusal> BecomeUser(uid_t uid) {
    passwd entry{};
    passwd* user = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr)
        return TIdentityRefusal{QT_TRANSLATE_NOOP("RunAsFolderOwner",
                                                  "the application folder belongs to uid %1, "
                                                  "which has no user account; a run as root "
                                                  "does not work in it"),
                                std::to_string(uid),
                                {}};
    const gid_t gid = user->pw_gid;
    if (::initgroups(user->pw_name, gid) != 0)
        return Failed("initgroups");
    if (::setgid(gid) != 0)
        return Failed("setgid");
    if (::setuid(uid) != 0)
        return Failed("setuid");
    if (::getuid() != uid || ::geteuid() != uid || ::getgid() != gid || ::getegid() != gid)
        return Failed(QT_TRANSLATE_NOOP("RunAsFolderOwner", "the identity did not change"));
    if (::setuid(0) == 0 || ::setgid(0) == 0) {
        errno = EPERM;
        return Failed(QT_TRANSLATE_NOOP("RunAsFolderOwner", "root could be regained"));
    }
    // The change of identity made the process undumpable, which would keep the user from
    // debugging a process that now holds nothing but the user's own.
    (void)::prctl(PR_SET_DUMPABLE, 1);
    TakeUsersEnvironment(*user);
    return std::nullopt;
}

// Becomes the owner of the opened folder when root runs and the folder is another user's.
// Nothing when the run may go on (also when the owner cannot be read: the run's own reads
// then report what is wrong), otherwise the reason.
std::optional<TIdentityRefusal> BecomeOwnerOf(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || (::geteuid() != 0 && ::getuid() != 0) ||
        info.st_uid == 0)
        return std::nullopt;
    return BecomeUser(info.st_uid);
}

// The nearest folder on the path of a missing one that exists, opened; -1 when none can be
// opened for another reason than that it is missing.
int OpenNearestExistingParent(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            return -1;
        folder.resize(std::max<size_t>(slash, 1));
        if (const int descriptor = OpenFolderForFiles(folder); descriptor >= 0 || errno != ENOENT)
            return descriptor;
        if (folder == "/")
            return -1;
    }
}

} // namespace

std::string TIdentityRefusal::Text() const {
    // System call names and numbers have no entry and stay as they are.
    return FillIn(TrText("RunAsFolderOwner", Pattern),
                  {TrText("RunAsFolderOwner", First.c_str()), Second});
}

std::optional<TIdentityRefusal> TakeFolderOwnersIdentity(const std::string& folder) {
    const int descriptor = OpenFolderForFiles(folder);
    if (descriptor < 0)
        return std::nullopt;
    if (std::optional<TIdentityRefusal> reason = BecomeOwnerOf(descriptor)) {
        ::close(descriptor);
        return reason;
    }
    KeepFolderOpen(folder, descriptor);
    return std::nullopt;
}

std::optional<TIdentityRefusal> TakeApplicationFolderOwnersIdentity() {
    const std::string folder = ProgramDirectory();
    struct stat info {};
    if (!ProgramDirectoryIsUserData() || ::stat(folder.c_str(), &info) == 0 || errno != ENOENT)
        return TakeFolderOwnersIdentity(folder);
    if (const int parent = OpenNearestExistingParent(folder); parent >= 0) {
        const std::optional<TIdentityRefusal> reason = BecomeOwnerOf(parent);
        ::close(parent);
        if (reason)
            return reason;
    }
    // The user's environment, which the run may have taken now, chooses the folder.
    const std::string own = ProgramDirectory();
    MakePrivateFolders(own);
    return TakeFolderOwnersIdentity(own);
}
