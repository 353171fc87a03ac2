#include "framework/file_io.h"

#include "framework/exception.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The path that a write must replace: the final target of a symbolic link.
std::string ResolveTarget(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        ::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

} // namespace

void ReadWholeFileInto(const std::string& path, const TReadBuffer& buffer) {
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        throw EFOpenError(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw EFOpenError(path);
    }
    // One allocation of the size the file has now; room for one more byte shows at once
    // whether it grew meanwhile (or is a file whose size says nothing, like those in /proc).
    size_t room = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096;
    char* data = buffer(room);
    size_t filled = 0;
    for (;;) {
        if (filled == room) {
            room *= 2;
            data = buffer(room);
        }
        const ssize_t n = ::read(fd, data + filled, room - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw EFOpenError(path);
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    buffer(filled);
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    ReadWholeFileInto(path, [&bytes](size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    return bytes;
}

bool TryWriteFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string target = ResolveTarget(path);

    const mode_t umaskBits = ::umask(0);
    ::umask(umaskBits);
    mode_t mode = 0666 & ~umaskBits;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)
            return false;
        mode = existing.st_mode & 07777;
    }

    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    if (!TryWriteFileAtomically(path, bytes))
        throw EFCreateError(path);
}
