#include "net/async_select.h"

#include "framework/notify_window.h"
#include "net/sockets.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// How Winsock's notifications map onto readiness here:
//  - FD_READ: the socket is readable with data, or the peer closed (recv would give 0), or
//    it failed (the error in the high half). Posted once, then re-enabled by the next recv,
//    so a reader that has not yet received is not flooded.
//  - FD_CLOSE: posted once, beside FD_READ, when the peer's close or an error is seen.
//  - FD_ACCEPT: a listening socket is readable. Re-enabled by the next accept.
//  - FD_CONNECT: a non-blocking connect finished (writable, then SO_ERROR gives the outcome,
//    which goes into the high half). A successful one is followed by FD_WRITE.
//  - FD_WRITE: one-shot, never level-triggered: after the connect, on registering or
//    accepting a connected socket, and after a send that could not take everything.
//  - While a connect is under way only writability is watched: a failed connect would
//    otherwise show up as readable and its error be consumed by the readability check.

namespace winsock::async_select {

namespace {

enum class SocketPhase { Idle, Connecting, Listening, Connected };

struct Registration {
    QPointer<TNotifyWindow> window;
    const TNotifyWindow* windowKey = nullptr; // compared only, once the window is gone
    uint32_t msg = 0;
    long events = 0;
    SocketPhase phase = SocketPhase::Idle;
    bool closePosted = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    QMetaObject::Connection windowGone;

    ~Registration() { QObject::disconnect(windowGone); }
};

std::map<int, std::unique_ptr<Registration>>& Registry() {
    static std::map<int, std::unique_ptr<Registration>> registry;
    return registry;
}

Registration* Find(int socket) {
    auto found = Registry().find(socket);
    return found == Registry().end() ? nullptr : found->second.get();
}

void PostEvent(int socket, const Registration& registration, long event, int error) {
    if ((registration.events & event) != 0 && registration.window)
        registration.window->PostMessage(
            registration.msg, static_cast<uint32_t>(socket),
            WSAMakeSelectReply(static_cast<uint32_t>(event), static_cast<uint32_t>(error)));
}

void SetEnabled(const std::unique_ptr<QSocketNotifier>& notifier, bool enabled) {
    if (notifier && notifier->isEnabled() != enabled)
        notifier->setEnabled(enabled);
}

SocketPhase PhaseOf(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == -1)
        return SocketPhase::Idle;
    switch (info.tcpi_state) {
    case TCP_LISTEN:
        return SocketPhase::Listening;
    case TCP_SYN_SENT:
        return SocketPhase::Connecting;
    case TCP_CLOSE:
        return SocketPhase::Idle;
    default:
        return SocketPhase::Connected;
    }
}

// Which notifier watches what, for the registration's phase.
void Arm(Registration& registration, bool writeOnce) {
    const SocketPhase phase = registration.phase;
    SetEnabled(
        registration.readNotifier,
        (phase == SocketPhase::Listening && (registration.events & FD_ACCEPT) != 0) ||
            (phase == SocketPhase::Connected && (registration.events & (FD_READ | FD_CLOSE)) != 0));
    SetEnabled(registration.writeNotifier,
               phase == SocketPhase::Connecting || (phase == SocketPhase::Connected && writeOnce &&
                                                    (registration.events & FD_WRITE) != 0));
}

void OnReadable(int socket) {
    Registration* registration = Find(socket);
    if (registration == nullptr)
        return;
    if (registration->phase == SocketPhase::Listening) {
        SetEnabled(registration->readNotifier, false); // until the next accept
        PostEvent(socket, *registration, FD_ACCEPT, 0);
        return;
    }
    char byte;
    const ssize_t peeked = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return; // nothing after all
    const int error = peeked < 0 ? WinsockErrorFromErrno(errno) : 0;
    SetEnabled(registration->readNotifier, false); // until the next recv
    PostEvent(socket, *registration, FD_READ, error);
    if (peeked <= 0 && !registration->closePosted) {
        registration->closePosted = true;
        PostEvent(socket, *registration, FD_CLOSE, error);
    }
}

void OnWritable(int socket) {
    Registration* registration = Find(socket);
    if (registration == nullptr)
        return;
    SetEnabled(registration->writeNotifier, false);
    if (registration->phase != SocketPhase::Connecting) {
        PostEvent(socket, *registration, FD_WRITE, 0);
        return;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == -1)
        error = errno;
    const int winsockError = WinsockErrorFromErrno(error);
    registration->phase = error == 0 ? SocketPhase::Connected : SocketPhase::Idle;
    Arm(*registration, false);
    PostEvent(socket, *registration, FD_CONNECT, winsockError);
    if (error == 0)
        PostEvent(socket, *registration, FD_WRITE, 0);
}

void DropWindow(const TNotifyWindow* window) {
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second->windowKey == window)
            it = registry.erase(it);
        else
            ++it;
    }
}

} // namespace

int Register(int socket, TNotifyWindow* window, uint32_t msg, long events) {
    const Registration* previous = Find(socket);
    // A connect still under way keeps its FD_CONNECT, whichever registration it ends under.
    const bool wasConnecting = previous != nullptr && previous->phase == SocketPhase::Connecting;
    Drop(socket);
    if (events == 0)
        return 0;

    auto registration = std::make_unique<Registration>();
    registration->window = window;
    registration->windowKey = window;
    registration->msg = msg;
    registration->events = events;
    registration->phase = wasConnecting ? SocketPhase::Connecting : PhaseOf(socket);
    // Notifications need this thread's event loop; without one the socket is only
    // non-blocking, and waits fall back on polling the socket.
    if (QAbstractEventDispatcher::instance() != nullptr) {
        registration->readNotifier =
            std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        registration->readNotifier->setEnabled(false);
        QObject::connect(registration->readNotifier.get(), &QSocketNotifier::activated,
                         [socket] { OnReadable(socket); });
        registration->writeNotifier =
            std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        registration->writeNotifier->setEnabled(false);
        QObject::connect(registration->writeNotifier.get(), &QSocketNotifier::activated,
                         [socket] { OnWritable(socket); });
    }
    registration->windowGone =
        QObject::connect(window, &QObject::destroyed, [window] { DropWindow(window); });
    Arm(*registration, true);
    Registry()[socket] = std::move(registration);
    return 0;
}

void Drop(int socket) {
    Registry().erase(socket);
}

bool IsWatchedFor(int socket, long events) {
    const Registration* registration = Find(socket);
    return registration != nullptr && (registration->events & events) != 0 &&
           registration->readNotifier != nullptr && registration->phase == SocketPhase::Connected;
}

void ConnectStarted(int socket) {
    if (Registration* registration = Find(socket)) {
        registration->phase = SocketPhase::Connecting;
        Arm(*registration, false);
    }
}

void ConnectCompleted(int socket) {
    if (Registration* registration = Find(socket)) {
        registration->phase = SocketPhase::Connected;
        Arm(*registration, false);
        PostEvent(socket, *registration, FD_CONNECT, 0);
        PostEvent(socket, *registration, FD_WRITE, 0);
    }
}

void ListenStarted(int socket) {
    if (Registration* registration = Find(socket)) {
        registration->phase = SocketPhase::Listening;
        Arm(*registration, false);
    }
}

void Accepted(int listener, int accepted) {
    Registration* registration = Find(listener);
    if (registration == nullptr)
        return;
    Arm(*registration, false); // FD_ACCEPT again for the next pending connection
    if (accepted < 0 || !registration->window)
        return;
    WSAAsyncSelect(accepted, registration->window, registration->msg, registration->events);
}

void Received(int socket) {
    if (Registration* registration = Find(socket);
        registration != nullptr && registration->phase == SocketPhase::Connected)
        SetEnabled(registration->readNotifier, (registration->events & (FD_READ | FD_CLOSE)) != 0);
}

void SendBlocked(int socket) {
    if (Registration* registration = Find(socket);
        registration != nullptr && registration->phase == SocketPhase::Connected)
        SetEnabled(registration->writeNotifier, (registration->events & FD_WRITE) != 0);
}

} // namespace winsock::async_select
