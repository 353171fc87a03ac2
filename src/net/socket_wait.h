#pragma once

#include <poll.h>

// Readiness waits on raw descriptors, shared by the sockets layer and the components: the
// blocking waits of the sockets layer, the synchronous reads of T_TcpIp and every bounded
// wait of T_FTP go through poll() here.
namespace socket_wait {

// poll(), retried after a signal. A negative time-out waits for good.
int Poll(pollfd* entries, nfds_t count, int timeoutMs);

// Blocks until the descriptor is readable, closed or failed. poll() ignores a -1 descriptor
// and would wait for good, so callers check for a connection first.
void UntilReadable(int fd);

// Whether a receive on the descriptor would return at once: data, a close or an error.
bool ReadableNow(int fd);

} // namespace socket_wait
