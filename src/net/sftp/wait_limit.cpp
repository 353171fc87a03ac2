/*
 * Bounds a blocking socket wait with a watcher thread that shuts the socket down once an armed
 * deadline passes, so the blocked call fails and Expired reports that the time limit caused it.
 * The shared fields sit under mutex_, and changed_ wakes the watcher when they change. Callers Arm
 * before each wait and Disarm after it; when seconds is 0 or less, no thread starts and Arm does
 * nothing.
 */
#include "net/sftp/wait_limit.h"

#include <sys/socket.h>

TWaitLimit::TWaitLimit(int seconds) : seconds_(seconds) {
    if (seconds_ > 0)
        watcher_ = std::thread([this] { Watch(); });
}

TWaitLimit::~TWaitLimit() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

void TWaitLimit::Arm(int fd) {
    if (seconds_ <= 0)
        return;
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        // Each Arm restarts the full span, so a limit of 60 gives every block its own 60 seconds.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
        armed_ = true;
    }
    changed_.notify_all();
}

void TWaitLimit::Disarm() {
    const std::lock_guard lock(mutex_);
    armed_ = false;
}

bool TWaitLimit::Expired() const {
    const std::lock_guard lock(mutex_);
    return expired_;
}

void TWaitLimit::Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < deadline_) {
            // An Arm or a stop wakes this early, and the loop then checks the new deadline.
            changed_.wait_until(lock, deadline_);
            continue;
        }
        // Both directions: the library's poll sees the end and its call fails.
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        expired_ = true;
        armed_ = false;
    }
}
