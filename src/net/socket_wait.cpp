#include "net/socket_wait.h"

#include <cerrno>

namespace socket_wait {

int Poll(pollfd* entries, nfds_t count, int timeoutMs) {
    int result;
    do {
        result = ::poll(entries, count, timeoutMs);
    } while (result == -1 && errno == EINTR);
    return result;
}

void UntilReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    Poll(&entry, 1, -1);
}

bool ReadableNow(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return Poll(&entry, 1, 0) != 0; // ready, hung up, failed, or poll's own error
}

} // namespace socket_wait
