#include "framework/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

std::optional<TFolderLock> TFolderLock::Take(const std::string& path,
                                             std::chrono::milliseconds wait) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return TFolderLock(nullptr);
    auto file = std::make_unique<TFileDescriptor>(fd);
    // Polled in short slices, so that the wait stays bounded by `wait` (a blocking flock
    // could not be given a limit).
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return TFolderLock(std::move(file));
        if (errno != EWOULDBLOCK && errno != EINTR)
            return TFolderLock(nullptr); // a file system without locks: nothing to hold
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
