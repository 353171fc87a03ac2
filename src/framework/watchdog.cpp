/*
 * A thread waits up to the limit for the destructor's stop flag and calls the action only on
 * timeout.
 */
#include "framework/watchdog.h"

TWatchdog::TWatchdog(std::chrono::milliseconds limit, std::function<void()> onExpiry) {
    thread_ = std::thread([this, limit, onExpiry = std::move(onExpiry)] {
        std::unique_lock lock(mutex_);
        if (!stopped_.wait_for(lock, limit, [this] { return stop_; }))
            onExpiry();
    });
}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_one();
    thread_.join();
}
