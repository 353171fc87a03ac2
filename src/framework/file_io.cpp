#include "framework/file_io.h"

#include "framework/exception.h"
#include "framework/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RetryOnInterrupt(auto call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

// Writes every byte of a file that is flushed to disk at the end. A big file goes in
// slices, and each slice's write-back to disk starts as soon as it is written, so the disk
// works while the rest is copied and the closing flush waits for less.
bool WriteAllForFlush(int fd, std::string_view bytes) {
    constexpr size_t Slice = size_t{8} << 20;
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), Slice));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Only a start, and not for the last slice, which the flush takes at once; errors
        // are the flush's to report.
        if (static_cast<size_t>(n) < bytes.size())
            (void)::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
        offset += n;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether this process may follow the links of a folder with this owner: only when it runs
// as that owner (more rights than the owner must not be gained through the owner's links).
bool MayFollowLinksOf(const struct stat& folder) {
    return ::geteuid() == folder.st_uid;
}

std::string ForbiddenLinkReason(const struct stat& folder) {
    return "a symbolic link to a file that the folder's owner (uid " +
           std::to_string(folder.st_uid) + ") does not own";
}

// Reads to the end into the caller's buffer, sized once from the file's size (plus one
// byte, to see the end) and grown only when the file grew meanwhile. False, with the
// buffer's content undefined, when the file holds more than maxBytes; never more than
// maxBytes + 1 bytes are held.
bool ReadAll(int fd, size_t sizeHint, size_t maxBytes, const std::string& path,
             const TReadBuffer& buffer) {
    size_t room = std::min(sizeHint > 0 ? sizeHint + 1 : size_t{4096}, maxBytes + 1);
    char* data = buffer(room);
    size_t filled = 0;
    for (;;) {
        if (filled == room) {
            if (room > maxBytes) // the file grew meanwhile
                return false;
            room = std::min(room * 2, maxBytes + 1);
            data = buffer(room);
        }
        const ssize_t n = ::read(fd, data + filled, room - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError(path, SystemReason(errno));
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    if (filled > maxBytes)
        return false;
    buffer(filled);
    return true;
}

// Opens the file for reading as the link rule allows; raises EFOpenError otherwise.
int OpenForReading(const std::string& path) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0)
        throw EFOpenError(path, SystemReason(errno));
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_NOFOLLOW); });
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link: open what it names, then check the file actually opened, so that
        // a link changed meanwhile cannot slip through.
        fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags); });
        struct stat target {};
        if (fd >= 0 && !MayFollowLinksOf(folder) &&
            (::fstat(fd, &target) != 0 || target.st_uid != folder.st_uid)) {
            ::close(fd);
            throw EFOpenError(path, ForbiddenLinkReason(folder));
        }
    }
    if (fd < 0)
        throw EFOpenError(path, SystemReason(errno));
    return fd;
}

// Where a write must go for the path, as the link rule allows: the path itself, or the
// final target of a link. The reason when the rule forbids it.
std::string WriteTarget(const std::string& path, const struct stat& folder, std::string& failure) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    struct stat target {};
    const bool targetExists = ::stat(path.c_str(), &target) == 0;
    if (!MayFollowLinksOf(folder) && (!targetExists || target.st_uid != folder.st_uid)) {
        failure = ForbiddenLinkReason(folder);
        return {};
    }
    char resolved[PATH_MAX];
    if (targetExists && ::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path; // a dangling link of the owner's own is replaced by the file
}

// Gives the new file the owner and group it must have; only root may give files away, so
// anyone else keeps what the system gave.
bool SetOwner(int fd, uid_t owner, gid_t group) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    if ((info.st_uid == owner && info.st_gid == group) || ::fchown(fd, owner, group) == 0)
        return true;
    if (::geteuid() == 0)
        return false;
    (void)::fchown(fd, static_cast<uid_t>(-1), group); // a group of the user's own, at best
    return true;
}

// Makes the rename itself durable. Some file systems cannot sync a folder; the content is
// safe on disk already, so that is no failure.
void SyncFolder(const std::string& folder) {
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsAlphanumeric(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool ProcessGone(std::string_view pidText) {
    const long pid = std::strtol(std::string(pidText).c_str(), nullptr, 10);
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: the process lives, but belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Whether a folder entry is a temporary file that no running write will rename any more.
bool IsStaleTemporary(const std::string& folder, std::string_view entry,
                      std::initializer_list<std::string_view> names) {
    const size_t marker = entry.rfind(".tmp-");
    if (marker != std::string_view::npos) {
        // "<target>.tmp-<pid>-XXXXXX"
        const std::string_view rest = entry.substr(marker + 5);
        const size_t dash = rest.find('-');
        return dash != std::string_view::npos && rest.size() - dash - 1 == 6 &&
               IsAlphanumeric(rest.substr(dash + 1)) && IsDigits(rest.substr(0, dash)) &&
               ProcessGone(rest.substr(0, dash));
    }
    for (const std::string_view name : names) {
        if (entry.size() != name.size() + 7 || entry.substr(0, name.size()) != name ||
            entry[name.size()] != '.' || !IsAlphanumeric(entry.substr(name.size() + 1)))
            continue;
        struct stat info {};
        const std::string path = folder + "/" + std::string(entry);
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               std::time(nullptr) - info.st_mtime > 3600;
    }
    return false;
}

} // namespace

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    std::optional<std::string> bytes = ReadWholeFileUpTo(path, MaxWholeFileBytes);
    if (!bytes)
        throw EFOpenError(path, "too large");
    return std::move(*bytes);
}

bool ReadWholeFileUpTo(const std::string& path, size_t maxBytes, const TReadBuffer& buffer) {
    TFileDescriptor fd(OpenForReading(path));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        throw EFOpenError(path, SystemReason(errno));
    if (S_ISDIR(info.st_mode))
        throw EFOpenError(path, "a folder");
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(path, "not a regular file");
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return false;
    // The descriptor was opened without blocking (a FIFO must not hang the open); a regular
    // file reads the same either way.
    return ReadAll(fd.Get(), static_cast<size_t>(info.st_size), maxBytes, path, buffer);
}

std::optional<std::string> ReadWholeFileUpTo(const std::string& path, size_t maxBytes) {
    std::string bytes;
    const bool read = ReadWholeFileUpTo(path, maxBytes, [&bytes](size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    if (!read)
        return std::nullopt;
    return bytes;
}

void ReadWholeFileInto(const std::string& path, const TReadBuffer& buffer) {
    if (!ReadWholeFileUpTo(path, MaxWholeFileBytes, buffer))
        throw EFOpenError(path, "too large");
}

bool FileHoldsBytes(const std::string& path, std::string_view bytes) {
    try {
        const std::optional<std::string> held = ReadWholeFileUpTo(path, bytes.size());
        return held && *held == bytes;
    } catch (const Exception&) {
        return false;
    }
}

std::optional<std::string> WriteFileAtomicallyOrReason(const std::string& path,
                                                       std::string_view bytes) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0)
        return SystemReason(errno);
    std::string failure;
    const std::string target = WriteTarget(path, folder, failure);
    if (!failure.empty())
        return failure;

    const mode_t umaskBits = ::umask(0);
    ::umask(umaskBits);
    mode_t mode = 0666 & ~umaskBits;
    // A new file belongs to the owner of its folder, an existing one keeps its owner.
    struct stat owner {};
    if (::stat(FolderOf(target).c_str(), &owner) != 0)
        return SystemReason(errno);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return "a folder is in its place";
        if (::access(target.c_str(), W_OK) != 0)
            return SystemReason(errno);
        mode = existing.st_mode & 07777;
        owner = existing;
    }

    std::string temporary = TemporaryFilePattern(target);
    TFileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return SystemReason(errno);
    const auto fail = [&](int error) -> std::optional<std::string> {
        ::unlink(temporary.c_str());
        return SystemReason(error);
    };
    if (!SetOwner(fd.Get(), owner.st_uid, owner.st_gid))
        return fail(errno);
    if (!WriteAllForFlush(fd.Get(), bytes) || ::fchmod(fd.Get(), mode) != 0 ||
        ::fsync(fd.Get()) != 0)
        return fail(errno);
    if (!fd.Close())
        return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    SyncFolder(FolderOf(target));
    return std::nullopt;
}

bool TryWriteFileAtomically(const std::string& path, std::string_view bytes) {
    return !WriteFileAtomicallyOrReason(path, bytes);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    if (std::optional<std::string> reason = WriteFileAtomicallyOrReason(path, bytes))
        throw EFCreateError(path, *reason);
}

void WriteFileAtomicallyUnlessHeld(const std::string& path, std::string_view bytes) {
    if (!FileHoldsBytes(path, bytes))
        WriteFileAtomically(path, bytes);
}

std::string TemporaryFilePattern(const std::string& target) {
    return target + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
}

void RemoveStaleTemporaryFiles(const std::string& folder,
                               std::initializer_list<std::string_view> names) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (IsStaleTemporary(base, name, names))
            ::unlink((base + "/" + std::string(name)).c_str());
    }
}
