#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The time limit of each wait of a connection whose waits happen inside a library that knows
// no limit of ours (libssh's blocking calls). While a step is armed, a thread of its own
// watches the clock; when the step outlives the limit it shuts the connection's socket down,
// which ends the library's wait at once with a failure, and the step counts as timed out.
// A step that makes progress re-arms, so a long transfer that keeps going never times out.
class TWaitLimit {
public:
    // seconds <= 0: no limit (nothing is watched).
    explicit TWaitLimit(int seconds);
    ~TWaitLimit();
    TWaitLimit(const TWaitLimit&) = delete;
    TWaitLimit& operator=(const TWaitLimit&) = delete;

    // Starts (or restarts) the limit on the socket `fd`.
    void Arm(int fd);
    // Stops watching; the socket is left as it is.
    void Disarm();
    // Whether the limit has passed and shut the socket down.
    bool Expired() const;

private:
    void Watch();

    const int seconds_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    bool expired_ = false;
    bool stopping_ = false;
    std::thread watcher_;
};
