#pragma once

// A TCP peer on 127.0.0.1 for the socket tests: it listens on a free port, accepts one
// connection on its own thread and runs a script against it, then closes the connection.
// Every wait here is bounded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace net_test {

inline constexpr int PeerWaitMs = 10000;

class LoopbackPeer {
public:
    using Script = std::function<void(int connection)>;

    explicit LoopbackPeer(Script script);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t Port() const { return port_; }
    // Whether the script has run to its end (the connection is closed then).
    bool Finished() const { return finished_.load(); }
    bool WaitFinished(int timeoutMs = PeerWaitMs) const;

private:
    void Run();

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound (so no one else takes it) but not
// listening, so a connection to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Helpers for scripts (plain POSIX, bounded by timeoutMs; on a peer's connection a send
// that the other side does not take within PeerWaitMs fails).
bool SendAll(int fd, std::string_view bytes);
std::string ReceiveExactly(int fd, size_t count, int timeoutMs = PeerWaitMs);
std::string ReceiveUntilClosed(int fd, int timeoutMs = PeerWaitMs);
void SleepMs(int ms);
// Makes the close that follows reset the connection instead of ending it in order.
void ResetOnClose(int fd);

// Descriptors the process holds now (entries of /proc/self/fd).
int OpenDescriptorCount();
// Whether fd is an open descriptor.
bool IsOpenDescriptor(int fd);
bool IsNonBlocking(int fd);
bool IsCloseOnExec(int fd);

} // namespace net_test
