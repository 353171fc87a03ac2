#pragma once

#include <poll.h>

// Readiness waits on raw descriptors for the component layer: the notification-free paths
// (synchronous reads, the accept that also watches the control connection) wait in poll().

// poll(), retried after a signal.
int PollSockets(pollfd* entries, nfds_t count, int timeoutMs);

// Blocks until the descriptor is readable, closed or failed. poll() ignores a -1 descriptor
// and would wait for good, so callers check for a connection first.
void WaitUntilReadable(int fd);

// Whether a receive on the descriptor would return at once: data, a close or an error.
bool ReadableNow(int fd);
