#include "framework/file_io.h"

#include "framework/exception.h"
#include "framework/file_descriptor.h"
#include "framework/prefault.h"
#include "framework/translated_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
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

// How far a replacing write goes: both flush to disk (the content, then the rename), or the
// rename alone (atomic against the process's own end, not against a power loss).
enum class TReplaceDurability { FlushedToDisk, RenameOnly };

// Writes every byte of a file. A big file goes in slices; when the file is flushed to disk
// at the end (FlushedToDisk), each slice's write-back starts as soon as it is written, so
// the disk works while the rest is copied and the closing flush waits for less.
bool WriteAllForFlush(int fd, std::string_view bytes, TReplaceDurability durability) {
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
        if (durability == TReplaceDurability::FlushedToDisk &&
            static_cast<size_t>(n) < bytes.size())
            (void)::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
        offset += n;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A descriptor that closes itself when it owns what it holds; one that is borrowed (a folder
// kept open for the process) stays open.
class TDescriptor {
public:
    TDescriptor() = default;
    TDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    TDescriptor(TDescriptor&& other) noexcept : fd_(other.fd_), owned_(other.owned_) {
        other.fd_ = -1;
    }
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(owned_, other.owned_);
        return *this;
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() {
        if (owned_ && fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_ = -1;
    bool owned_ = false;
};

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The folders kept open for the process, by their path as given.
struct TKeptFolders {
    std::mutex lock;
    std::map<std::string, int> descriptors;
};

TKeptFolders& KeptFolders() {
    static TKeptFolders folders;
    return folders;
}

// Opens a folder for operations relative to it: readable when it may be (a listing and a
// flush need that), otherwise for lookups alone.
int OpenFolderAt(int base, const std::string& folder) {
    int fd = RetryOnInterrupt(
        [&] { return ::openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0 && errno == EACCES)
        fd = RetryOnInterrupt(
            [&] { return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    return fd;
}

// The folder of a path, as a descriptor: the one kept open for it, or one opened now for a
// single operation; invalid (errno set) when it cannot be opened.
TDescriptor FolderDescriptor(const std::string& folder) {
    const std::string key = WithoutTrailingSeparators(folder);
    {
        TKeptFolders& kept = KeptFolders();
        const std::lock_guard<std::mutex> guard(kept.lock);
        if (const auto found = kept.descriptors.find(key); found != kept.descriptors.end())
            return TDescriptor(found->second, false);
    }
    return TDescriptor(OpenFolderAt(AT_FDCWD, key), true);
}

// A path split into the folder opened once and the name of the entry in it; every lookup
// of the operation then starts from that descriptor, so no part of the path is looked up
// twice.
struct TEntry {
    TDescriptor Folder;
    std::string Name;
    struct stat FolderInfo {};
};

// The reason when the folder cannot be opened, nothing otherwise.
std::optional<std::string> OpenEntry(const std::string& path, TEntry& entry) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    entry.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (entry.Name.empty())
        entry.Name.assign(1, '.');
    entry.Folder = FolderDescriptor(folder);
    if (entry.Folder.Get() < 0 || ::fstat(entry.Folder.Get(), &entry.FolderInfo) != 0)
        return SystemReason(errno);
    return std::nullopt;
}

// Whether this process may follow the links of a folder with this owner: only when it runs
// as that owner (more rights than the owner must not be gained through the owner's links).
bool MayFollowLinksOf(const struct stat& folder) {
    return ::geteuid() == folder.st_uid;
}

std::string UserName(uid_t uid) {
    if (const passwd* user = ::getpwuid(uid))
        return user->pw_name;
    return "uid " + std::to_string(uid);
}

// Names the link and where it leads (the target's state, or the errno of its lookup), for a
// refusal or a failure through it, in the run's language (`consequence` is in it already).
std::string LinkReason(const std::string& name, const struct stat* target, int lookupError,
                       const std::string& consequence) {
    std::string text;
    if (target != nullptr)
        text = FillIn(TrText("FileIo", "%1 is a symbolic link to a file owned by %2; %3"),
                      {name, UserName(target->st_uid), consequence});
    else if (lookupError == ENOENT)
        text = FillIn(TrText("FileIo", "%1 is a symbolic link to nothing that exists; %2"),
                      {name, consequence});
    else
        text = FillIn(TrText("FileIo", "%1 is a symbolic link to a file out of this run's reach "
                                       "(%2); %3"),
                      {name, SystemReason(lookupError), consequence});
    return text;
}

std::string LinkReasonAt(int folder, const std::string& name, const std::string& consequence) {
    struct stat target {};
    const bool exists = ::fstatat(folder, name.c_str(), &target, 0) == 0;
    return LinkReason(name, exists ? &target : nullptr, exists ? 0 : errno, consequence);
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
    TEntry entry;
    if (std::optional<std::string> reason = OpenEntry(path, entry))
        throw EFOpenError(path, *reason);
    const int folder = entry.Folder.Get();
    const char* name = entry.Name.c_str();
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = RetryOnInterrupt([&] { return ::openat(folder, name, flags | O_NOFOLLOW); });
    if (fd >= 0)
        return fd;
    if (errno != ELOOP)
        throw EFOpenError(path, SystemReason(errno));
    // A symbolic link: open what it names, then check the file actually opened, so that a
    // link changed meanwhile cannot slip through.
    fd = RetryOnInterrupt([&] { return ::openat(folder, name, flags); });
    if (fd < 0)
        throw EFOpenError(path,
                          LinkReasonAt(folder, entry.Name, TrText("FileIo", "nothing was read")));
    struct stat target {};
    if (!MayFollowLinksOf(entry.FolderInfo) &&
        (::fstat(fd, &target) != 0 || target.st_uid != entry.FolderInfo.st_uid)) {
        ::close(fd);
        throw EFOpenError(path,
                          LinkReason(entry.Name, &target, 0, TrText("FileIo", "nothing was read")));
    }
    return fd;
}

// Where a write must go: the entry itself, or the final target of its links, each link
// followed relative to the folder it lies in (at most 40, as the kernel does). A run that
// is not the folder's owner follows a link only into a folder of the owner's and onto a
// file of the owner's; the reason when the rule forbids it, nothing otherwise.
std::optional<std::string> FollowForWriting(TEntry& entry) {
    const std::string linkName = entry.Name;
    const bool mayFollow = MayFollowLinksOf(entry.FolderInfo);
    const uid_t owner = entry.FolderInfo.st_uid;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::fstatat(entry.Folder.Get(), entry.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::nullopt : std::optional(SystemReason(errno));
        if (!S_ISLNK(info.st_mode)) {
            if (!mayFollow && hops > 0 && info.st_uid != owner)
                return LinkReason(linkName, &info, 0, TrText("FileIo", "nothing was written"));
            return std::nullopt;
        }
        struct stat target {};
        const bool targetExists =
            ::fstatat(entry.Folder.Get(), entry.Name.c_str(), &target, 0) == 0;
        const int lookupError = targetExists ? 0 : errno;
        if ((!mayFollow && (!targetExists || target.st_uid != owner)) ||
            (!targetExists && lookupError != ENOENT))
            return LinkReason(linkName, targetExists ? &target : nullptr, lookupError,
                              TrText("FileIo", "nothing was written"));
        if (!targetExists)
            return std::nullopt; // a dangling link of the owner's own is replaced by the file
        if (hops == 40)
            return SystemReason(ELOOP);
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(entry.Folder.Get(), entry.Name.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof text)
            return SystemReason(n < 0 ? errno : ENAMETOOLONG);
        const std::string linked(text, static_cast<size_t>(n));
        const size_t slash = linked.rfind('/');
        if (slash != std::string::npos) {
            const std::string folder = slash == 0 ? "/" : linked.substr(0, slash);
            TDescriptor next(OpenFolderAt(entry.Folder.Get(), folder), true);
            struct stat nextInfo {};
            if (next.Get() < 0 || ::fstat(next.Get(), &nextInfo) != 0)
                return LinkReason(linkName, &target, 0, SystemReason(errno));
            if (!mayFollow && nextInfo.st_uid != owner)
                return LinkReason(linkName, &target, 0, TrText("FileIo", "nothing was written"));
            entry.Folder = std::move(next);
        }
        entry.Name = slash == std::string::npos ? linked : linked.substr(slash + 1);
    }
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
    // A group of the user's own, at best: the file is the user's either way, so a refusal
    // changes nothing.
    [[maybe_unused]] const int groupGiven = ::fchown(fd, static_cast<uid_t>(-1), group);
    return true;
}

// Creates a new temporary file for the target in the folder: "<target>.tmp-<pid>-XXXXXX"
// with six random letters or digits, mode 0600. Its name goes into `name`.
int CreateTemporaryAt(int folder, const std::string& target, std::string& name) {
    static constexpr char Letters[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string pattern = TemporaryFilePattern(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != sizeof random)
            return -1;
        name = pattern.substr(0, pattern.size() - 6);
        for (const unsigned char byte : random)
            name += Letters[byte % (sizeof Letters - 1)];
        const int fd = RetryOnInterrupt([&] {
            return ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        });
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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
bool IsStaleTemporary(int folder, std::string_view entry,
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
        return ::fstatat(folder, std::string(entry).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode) && std::time(nullptr) - info.st_mtime > 3600;
    }
    return false;
}

} // namespace

void KeepFolderOpen(const std::string& folder, int descriptor) {
    TKeptFolders& kept = KeptFolders();
    const std::lock_guard<std::mutex> guard(kept.lock);
    // -1 for a new entry: descriptor 0 is a valid one (standard input closed at the start).
    int& held = kept.descriptors.try_emplace(WithoutTrailingSeparators(folder), -1).first->second;
    if (held >= 0 && held != descriptor)
        ::close(held);
    held = descriptor;
}

int OpenFolderForFiles(const std::string& folder) {
    return OpenFolderAt(AT_FDCWD, WithoutTrailingSeparators(folder));
}

bool PathExists(const std::string& path) {
    TEntry entry;
    struct stat info {};
    return !OpenEntry(path, entry) &&
           ::fstatat(entry.Folder.Get(), entry.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    std::optional<std::string> bytes = ReadWholeFileUpTo(path, MaxWholeFileBytes);
    if (!bytes)
        throw EFOpenError(path, TrText("FileIo", "too large"));
    return std::move(*bytes);
}

namespace {

TFileStamp StampOf(const struct stat& info) {
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return TFileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                      static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim),
                      nanoseconds(info.st_ctim)};
}

} // namespace

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return StampOf(info);
}

bool ReadWholeFileUpTo(const std::string& path, size_t maxBytes, const TReadBuffer& buffer,
                       TFileStamp* stamp) {
    TFileDescriptor fd(OpenForReading(path));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        throw EFOpenError(path, SystemReason(errno));
    if (stamp != nullptr)
        *stamp = StampOf(info);
    if (S_ISDIR(info.st_mode))
        throw EFOpenError(path, "a folder");
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(path, TrText("FileIo", "not a regular file"));
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return false;
    // The descriptor was opened without blocking (a FIFO must not hang the open); a regular
    // file reads the same either way.
    return ReadAll(fd.Get(), static_cast<size_t>(info.st_size), maxBytes, path, buffer);
}

std::optional<std::string> ReadWholeFileUpTo(const std::string& path, size_t maxBytes,
                                             TFileStamp* stamp) {
    std::string bytes;
    const bool read = ReadWholeFileUpTo(
        path, maxBytes,
        [&bytes](size_t size) {
            bytes.reserve(size);
            PrefaultForWriting(bytes.data(), size);
            bytes.resize(size);
            return bytes.data();
        },
        stamp);
    if (!read)
        return std::nullopt;
    return bytes;
}

void ReadWholeFileInto(const std::string& path, const TReadBuffer& buffer) {
    if (!ReadWholeFileUpTo(path, MaxWholeFileBytes, buffer))
        throw EFOpenError(path, TrText("FileIo", "too large"));
}

bool FileHoldsBytes(const std::string& path, std::string_view bytes) {
    // Compared a block at a time: a large template is not held a second time for it.
    try {
        TFileDescriptor fd(OpenForReading(path));
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<uint64_t>(info.st_size) != bytes.size())
            return false;
        char block[64 * 1024];
        size_t compared = 0;
        for (;;) {
            const ssize_t count = ::read(fd.Get(), block, sizeof block);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return false;
            if (count == 0)
                return compared == bytes.size();
            const auto size = static_cast<size_t>(count);
            if (size > bytes.size() - compared ||
                bytes.substr(compared, size) != std::string_view(block, size))
                return false;
            compared += size;
        }
    } catch (const Exception&) {
        return false;
    }
}

namespace {

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes,
                                       TReplaceDurability durability) {
    TEntry entry;
    if (std::optional<std::string> reason = OpenEntry(path, entry))
        return reason;
    if (std::optional<std::string> reason = FollowForWriting(entry))
        return reason;
    const int folder = entry.Folder.Get();
    const char* name = entry.Name.c_str();

    const mode_t umaskBits = ::umask(0);
    ::umask(umaskBits);
    mode_t mode = 0666 & ~umaskBits;
    // A new file belongs to the owner of its folder, an existing one keeps its owner.
    struct stat owner {};
    if (::fstat(folder, &owner) != 0)
        return SystemReason(errno);
    struct stat existing {};
    if (::fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            return TrText("FileIo", "a folder is in its place");
        if (::faccessat(folder, name, W_OK, 0) != 0)
            return SystemReason(errno);
        mode = existing.st_mode & 07777;
        owner = existing;
    }

    std::string temporary;
    TFileDescriptor fd(CreateTemporaryAt(folder, entry.Name, temporary));
    if (fd.Get() < 0)
        return SystemReason(errno);
    const auto fail = [&](int error) -> std::optional<std::string> {
        ::unlinkat(folder, temporary.c_str(), 0);
        return SystemReason(error);
    };
    if (!SetOwner(fd.Get(), owner.st_uid, owner.st_gid))
        return fail(errno);
    const bool flush = durability == TReplaceDurability::FlushedToDisk;
    if (!WriteAllForFlush(fd.Get(), bytes, durability) || ::fchmod(fd.Get(), mode) != 0 ||
        (flush && ::fsync(fd.Get()) != 0))
        return fail(errno);
    if (!fd.Close())
        return fail(errno);
    if (::renameat(folder, temporary.c_str(), folder, name) != 0)
        return fail(errno);
    // Makes the rename itself durable. Some file systems cannot sync a folder (nor can a
    // folder opened for lookups alone); the content is safe on disk already.
    if (flush)
        (void)::fsync(folder);
    return std::nullopt;
}

} // namespace

std::optional<std::string> WriteFileAtomicallyOrReason(const std::string& path,
                                                       std::string_view bytes) {
    return ReplaceFile(path, bytes, TReplaceDurability::FlushedToDisk);
}

std::optional<std::string> ReplaceFileByRenameOrReason(const std::string& path,
                                                       std::string_view bytes) {
    return ReplaceFile(path, bytes, TReplaceDurability::RenameOnly);
}

void ReplaceFileByRename(const std::string& path, std::string_view bytes) {
    if (std::optional<std::string> reason = ReplaceFileByRenameOrReason(path, bytes))
        throw EFCreateError(path, *reason);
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
    const TDescriptor descriptor = FolderDescriptor(folder);
    const int listing = descriptor.Get() < 0 ? -1 : ::fcntl(descriptor.Get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (IsStaleTemporary(descriptor.Get(), name, names))
            ::unlinkat(descriptor.Get(), entry->d_name, 0);
    }
}
