/*
 * Implements a loopback TCP peer that serves one connection, plus the POSIX helpers its scripts
 * use, with every wait bounded by a deadline. The constructor binds a kernel-chosen port and
 * starts a thread. That thread waits up to PeerWaitMs for one client, runs the script, closes the
 * connection and sets finished_. The destructor joins the thread before closing the listener, so
 * it can block until that deadline if nobody connects.
 */
#include "net/loopback_peer.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace net_test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting for ever.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Retries after a signal with only the time left, so interruptions never stretch past the
// deadline.
bool WaitReadable(int fd, Clock::time_point deadline) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int result = ::poll(&entry, 1, RemainingMs(deadline));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Port 0 lets the kernel pick a free port, which getsockname reads back. On failure the socket is
// closed and port is left unchanged.
int BoundLoopbackSocket(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackPeer::LoopbackPeer(Script script) : script_(std::move(script)) {
    listener_ = BoundLoopbackSocket(port_);
    if (listener_ != -1 && ::listen(listener_, 4) != 0) {
        ::close(listener_);
        listener_ = -1;
    }
    // Started last so Run sees listener_ and port_ already set. If listen failed, Run finds -1 and
    // finishes at once.
    thread_ = std::thread([this] { Run(); });
}

LoopbackPeer::~LoopbackPeer() {
    thread_.join();
    if (listener_ != -1)
        ::close(listener_);
}

void LoopbackPeer::Run() {
    // This deadline bounds only the wait for a client. Sends are bounded separately: for
    // PeerWaitMs = 10000 the send limit is 10 s and 0 µs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(PeerWaitMs);
    if (listener_ != -1 && WaitReadable(listener_, deadline)) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection != -1) {
            // A test that stops reading must not leave the script's sends (and the join in
            // the destructor) waiting for ever.
            const timeval sendLimit{PeerWaitMs / 1000, (PeerWaitMs % 1000) * 1000};
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
            if (script_)
                script_(connection);
            ::close(connection);
        }
    }
    // Set on every path, including when there is no listener or no client, so WaitFinished sees
    // the thread's end.
    finished_ = true;
}

// Polls every 5 ms and reports the flag as it stands at the deadline.
bool LoopbackPeer::WaitFinished(int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!finished_.load() && Clock::now() < deadline)
        SleepMs(5);
    return finished_.load();
}

RefusingPort::RefusingPort() {
    fd_ = BoundLoopbackSocket(port_);
}

RefusingPort::~RefusingPort() {
    if (fd_ != -1)
        ::close(fd_);
}

// MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE. An empty view
// returns true without sending.
bool SendAll(int fd, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads at most 64 KiB per call against one deadline for the whole receive. The result is shorter
// than count on timeout, on close or on error.
std::string ReceiveExactly(int fd, size_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string received;
    char chunk[65536];
    while (received.size() < count && WaitReadable(fd, deadline)) {
        const size_t wanted = std::min(sizeof chunk, count - received.size());
        const ssize_t n = ::recv(fd, chunk, wanted, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(chunk, static_cast<size_t>(n));
    }
    return received;
}

// A count of the largest size_t is never reached, so only close, error or the deadline ends the
// read.
std::string ReceiveUntilClosed(int fd, int timeoutMs) {
    return ReceiveExactly(fd, std::numeric_limits<size_t>::max(), timeoutMs);
}

void ResetOnClose(int fd) {
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Stops at an error and returns the count so far, which is 0 if the directory cannot be opened.
int OpenDescriptorCount() {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

bool IsOpenDescriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

bool IsNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) != 0;
}

bool IsCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

} // namespace net_test
