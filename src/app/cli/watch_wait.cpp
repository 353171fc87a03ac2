/*
 * Implements the watch's wait with process-wide state: signal handlers set a flag and write a byte
 * to a self-pipe, and a netlink socket carries address messages. The constructor installs the
 * handlers and opens the pipe and socket, and the destructor restores the default handlers and
 * closes both. Wait polls both until the interval ends, a stop arrives, or a burst of messages
 * settles and leaves the address list changed.
 */
#include "app/cli/watch_wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace address_watch {

namespace {

using Clock = std::chrono::steady_clock;

// Never reset once set, so every later Wait returns false at once, even under a new TWatchWait.
volatile std::sig_atomic_t stopRequested = 0;
// Shared by the handler and Wait; -1 marks an end that could not be opened, which the handler then
// skips.
int stopPipe[2] = {-1, -1};

// Async-signal-safe: a flag, and a byte that wakes the poll even when another thread took
// the signal.
void RequestStop(int) {
    // The write may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    stopRequested = 1;
    // The write end is nonblocking, so a full pipe drops this byte instead of blocking the
    // handler; bytes already waiting wake the poll anyway.
    if (stopPipe[1] >= 0)
        (void)!::write(stopPipe[1], "", 1);
    errno = savedErrno;
}

// Called with RequestStop to install and with SIG_DFL to restore; the empty mask blocks no further
// signal while the handler runs.
void SetStopHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// A socket that receives the kernel's address messages; -1 when it cannot be had.
int SubscribeToAddressChanges() {
    // Nonblocking so that draining ends once the queue is empty; close-on-exec keeps the socket
    // out of child runs.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Only the IPv4 and IPv6 address groups, so link and route changes bring no messages.
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what the socket holds; true when it told of an address added or removed (or lost
// messages, which may have).
bool DrainAddressMessages(int fd) {
    bool changed = false;
    alignas(nlmsghdr) char buffer[8192];
    // At most 256 reads per call, so a flood cannot hold Wait here; whatever remains wakes the
    // next poll.
    for (int reads = 0; reads < 256; ++reads) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            // ENOBUFS means the socket overran and messages were lost, counted as a change; EAGAIN
            // on an empty queue and any other error end the draining.
            if (errno == ENOBUFS)
                changed = true; // the kernel dropped messages: something happened
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break;
        }
        auto length = static_cast<unsigned int>(received);
        // One datagram may pack several messages; the macros step through them while shrinking
        // length, and a truncated tail ends the walk.
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == RTM_NEWADDR || message->nlmsg_type == RTM_DELADDR)
                changed = true;
        }
    }
    return changed;
}

// Splits a duration for ppoll: 1.25 s gives 1 second and 250000000 nanoseconds.
timespec ToTimespec(Clock::duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

} // namespace

TWatchWait::TWatchWait(std::function<std::vector<std::string>()> addresses)
    : addresses_(std::move(addresses)) {
    // On failure the handler still sets the flag; the poll then ends only at its deadline.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe[0] = stopPipe[1] = -1; // the handler still sets the flag; the poll
                                        // then ends at its deadline
    SetStopHandlers(RequestStop);
    netlink_ = SubscribeToAddressChanges();
}

TWatchWait::~TWatchWait() {
    SetStopHandlers(SIG_DFL);
    for (int& fd : stopPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (netlink_ >= 0)
        ::close(netlink_);
}

bool TWatchWait::Wait(std::chrono::seconds duration) {
    const Clock::time_point end = Clock::now() + duration;
    // Taken only with the socket: without it nothing wakes the wait early, so the list is never
    // compared.
    const std::vector<std::string> before =
        netlink_ >= 0 ? addresses_() : std::vector<std::string>();
    std::optional<Clock::time_point> firstChange;
    Clock::time_point lastChange;
    while (stopRequested == 0) {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = end;
        // Example: messages at 0 s, 0.5 s and 2.8 s give until = min(end, 3.8 s, 3.0 s) = 3.0 s,
        // so a steady stream is cut off by SettleLimit.
        if (firstChange)
            until = std::min({end, lastChange + SettleQuiet, *firstChange + SettleLimit});
        if (now >= until) {
            if (now >= end)
                return true;
            // When the addresses match the start, the wait resumes with no burst pending, so a
            // lifetime refresh keeps the watch asleep.
            firstChange.reset(); // the burst is over
            if (addresses_() != before)
                return true;
            continue;
        }
        const timespec timeout = ToTimespec(until - now);
        // With no socket only the pipe is polled; a pipe entry of -1 is ignored by the poll.
        pollfd fds[] = {{stopPipe[0], POLLIN, 0}, {netlink_, POLLIN, 0}};
        // A poll interrupted by a signal returns -1, and the loop rechecks the flag.
        if (::ppoll(fds, netlink_ >= 0 ? 2 : 1, &timeout, nullptr) > 0 && fds[1].revents != 0 &&
            DrainAddressMessages(netlink_)) {
            lastChange = Clock::now();
            if (!firstChange)
                firstChange = lastChange;
        }
    }
    return false;
}

} // namespace address_watch
