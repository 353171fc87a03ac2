#pragma once

#include "framework/file_descriptor.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// An exclusive advisory lock (flock) on a lock file, held for as long as the object lives.
// The kernel drops it when its process ends, however it ends, so a lock of an ended process
// is never in the way. Two opens of the file conflict even within one process.
class TFolderLock {
public:
    // Takes the lock on the file at `path` (created 0600 when missing), waiting up to `wait`
    // for another holder to let go (0: not at all). Nothing when another holder kept it for
    // the whole wait. A file that cannot be created or opened (a folder the user may not
    // write) gives a lock that holds nothing: whoever cannot write the folder cannot
    // overwrite anything in it either.
    static std::optional<TFolderLock> Take(const std::string& path, std::chrono::milliseconds wait);

    // Whether a lock file is held (false for the folder that takes no lock file).
    bool Held() const { return file_ != nullptr; }

private:
    explicit TFolderLock(std::unique_ptr<TFileDescriptor> file) : file_(std::move(file)) {}
    std::unique_ptr<TFileDescriptor> file_;
};
