#pragma once

// WSAAsyncSelect on POSIX: per-socket registrations whose QSocketNotifiers post Winsock-style
// notifications to a TNotifyWindow. Internal to the sockets layer; the socket calls in
// sockets.cpp tell it about state changes that re-enable or arm notifications.

#include <cstdint>

class TNotifyWindow;

namespace winsock::async_select {

// Replaces the socket's registration (events 0: removes it). Returns 0, or a Winsock error.
int Register(int socket, TNotifyWindow* window, uint32_t msg, long events);
// Removes any registration of the socket (before it is closed).
void Drop(int socket);
// Whether a notification for one of the events will come: the socket is registered for
// it, connected, and this thread has an event loop to watch it.
bool IsWatchedFor(int socket, long events);

// A non-blocking connect is under way: FD_CONNECT follows when it completes.
void ConnectStarted(int socket);
// A connect finished at once: FD_CONNECT and FD_WRITE follow.
void ConnectCompleted(int socket);
// The socket listens now: FD_ACCEPT follows each pending connection.
void ListenStarted(int socket);
// A connection was accepted from listener: it inherits the registration; FD_ACCEPT re-enabled.
void Accepted(int listener, int accepted);
// recv was called: FD_READ re-enabled.
void Received(int socket);
// send could not take everything: FD_WRITE follows when the socket takes more.
void SendBlocked(int socket);

} // namespace winsock::async_select
