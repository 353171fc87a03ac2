/*
 * Wraps a non-blocking IPv4 socket so that connecting, sending and receiving each wait with poll
 * no longer than a deadline. The constructor resolves the host and connects, keeping the first
 * descriptor that connects in fd_. A descriptor of -1 marks failure, and Send and Receive then
 * fail at once. Send waits for writability when the socket buffer is full, and Receive waits for
 * readability before one recv.
 */
#include "net/discovery/deadline_socket.h"

#include "net/socket_wait.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A past deadline gives 0, so poll returns at once; one more than a minute away gives 60000,
// capping a single wait at a minute.
int MillisecondsUntil(TDeadline when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000));
}

// Waits for the events on fd until the deadline; whether they came.
bool WaitFor(int fd, short events, TDeadline until) {
    pollfd entry{fd, events, 0};
    // Only the asked-for events count: poll reporting just an error or hang-up gives false.
    return socket_wait::Poll(&entry, 1, MillisecondsUntil(until)) > 0 &&
           (entry.revents & events) != 0;
}

} // namespace

TDeadlineSocket::TDeadlineSocket(const std::string& host, const std::string& port, int type,
                                 TDeadline deadline, std::optional<TDeadline> connectBy)
    : deadline_(deadline) {
    const TDeadline connectDeadline = std::min(deadline, connectBy.value_or(deadline));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return;
    // The loop stops at the first candidate that connects, since fd_ is then set.
    for (const addrinfo* candidate = found; candidate != nullptr && fd_ < 0;
         candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family,
                                candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        bool connected = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0;
        // A non-blocking connect normally returns EINPROGRESS; writability then means it has
        // ended, and SO_ERROR tells whether it succeeded.
        if (!connected && errno == EINPROGRESS && WaitFor(fd, POLLOUT, connectDeadline)) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (connected)
            fd_ = fd;
        else
            ::close(fd);
    }
    freeaddrinfo(found);
}

TDeadlineSocket::~TDeadlineSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TDeadlineSocket::Send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; send fails with an error instead.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN && WaitFor(fd_, POLLOUT, deadline_))
            continue;
        else
            return false;
    }
    return fd_ >= 0;
}

std::optional<std::string> TDeadlineSocket::Receive(TDeadline until) {
    if (fd_ < 0 || !WaitFor(fd_, POLLIN, std::min(until, deadline_)))
        return std::nullopt;
    char buffer[2048];
    ssize_t n;
    do
        n = ::recv(fd_, buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}
