#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs an action on a thread of its own when a time limit passes before the watchdog is
// destroyed. For work that may block inside a call that only the other side can end (a
// socket read, a D-Bus call): the action runs while the watched thread is still blocked,
// so it must be safe from any thread (cancel a GCancellable, end the process).
//
// The destructor stops the watch and waits for the thread; after it the action has either
// run to its end or will never run.
class TWatchdog {
public:
    TWatchdog(std::chrono::milliseconds limit, std::function<void()> onExpiry);
    ~TWatchdog();

    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};
