/*
 * Tests winsock::WSAAsyncSelect against real loopback TCP connections, where each registration
 * should turn socket events into messages sent to a TNotifyWindow. Recorder owns such a window and
 * appends a Notification for each TestMessage it receives, taking the socket from WParam and
 * splitting LParam into event and error. The messages arrive only while the Qt event loop runs, so
 * tests pump QCoreApplication::processEvents. They pump either until an event shows up (WaitFor)
 * or for a fixed time, to show that nothing more comes (Pump). LoopbackPeer runs the far end's
 * callback with its fd, and WaitFinished reports when that callback has ended.
 */
#include "framework/notify_window.h"
#include "net/loopback_peer.h"
#include "net/sockets.h"
#include "net/winsock_records.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <string>
#include <vector>

using namespace net_test;

namespace {

// Message id the Recorder listens for; messages with any other id that reach the window are
// ignored.
constexpr uint32_t TestMessage = WM_USER + 0x101;
// Upper bound, in milliseconds, for waiting on one notification.
constexpr int WaitMs = 5000;

// A blocking socket connected to the peer on 127.0.0.1, or INVALID_SOCKET.
winsock::SOCKET ConnectedSocket(uint16_t port) {
    // Connects before any registration, so the connect blocks until it succeeds or fails. On
    // failure the socket is closed, so callers only compare against INVALID_SOCKET; if socket()
    // itself fails, its INVALID_SOCKET is returned as is.
    const winsock::SOCKET s = winsock::socket(2, 1, 0);
    const winsock::SOCKADDR_IN target = Record(Loopback(), port);
    if (s != winsock::INVALID_SOCKET && winsock::connect(s, &target, sizeof target) != 0) {
        winsock::closesocket(s);
        return winsock::INVALID_SOCKET;
    }
    return s;
}

// One received message: the socket from WParam, and the event and error from LParam.
struct Notification {
    int socket;
    uint16_t event;
    uint16_t error;
};

// A notification window that records what it receives.
class Recorder {
public:
    Recorder()
        : window([this](TMessage& message) {
              if (message.Msg == TestMessage)
                  received.push_back({int(message.WParam),
                                      winsock::WSAGetSelectEvent(message.LParam),
                                      winsock::WSAGetSelectError(message.LParam)});
          }) {}

    // Runs the event loop until a notification with `event` arrives (bounded).
    bool WaitFor(uint16_t event, int timeoutMs = WaitMs) {
        // Processes events in slices of at most 20 ms and checks once more after the deadline, so
        // a notification handled in the last slice still counts.
        QDeadlineTimer deadline(timeoutMs);
        while (!Has(event) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Has(event);
    }
    // Runs the event loop for a while, whatever arrives.
    void Pump(int ms) {
        // Always runs the full time; tests use it to show that no extra notification arrives.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bool Has(uint16_t event) const { return Count(event) > 0; }
    int Count(uint16_t event) const {
        int count = 0;
        for (const Notification& n : received)
            count += n.event == event ? 1 : 0;
        return count;
    }
    std::vector<uint16_t> Events() const {
        std::vector<uint16_t> events;
        for (const Notification& n : received)
            events.push_back(n.event);
        return events;
    }

    // Declared before window so that it is destroyed after it: the window, whose callback pushes
    // into this vector, goes first.
    std::vector<Notification> received;
    TNotifyWindow window;
};

} // namespace

class AsyncSelectTest : public QObject {
    Q_OBJECT
private slots:
    // Registration alone must switch the socket to non-blocking, so recv on it returns
    // SOCKET_ERROR at once instead of waiting.
    void registeringMakesTheSocketNonBlocking() {
        Recorder recorder;
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        QCOMPARE(winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_READ), 0);
        QVERIFY(IsNonBlocking(s));
        char byte;
        QCOMPARE(winsock::recv(s, &byte, 1, 0), winsock::SOCKET_ERROR);
        winsock::closesocket(s);
    }

    void connectInTheBackgroundPostsConnectThenWrite() {
        LoopbackPeer peer([](int fd) { ReceiveUntilClosed(fd); });
        Recorder recorder;
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, 0x1B);
        const winsock::SOCKADDR_IN target = Record(Loopback(), peer.Port());
        // The registered socket connects without blocking, so connect reports WSAEWOULDBLOCK and
        // the outcome comes by message.
        QCOMPARE(winsock::connect(s, &target, sizeof target), winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEWOULDBLOCK));
        // Waiting for FD_WRITE also covers FD_CONNECT, which must be the first notification, with
        // no error and naming this socket.
        QVERIFY(recorder.WaitFor(winsock::FD_WRITE));
        QCOMPARE(recorder.received.front().event, uint16_t(winsock::FD_CONNECT));
        QCOMPARE(recorder.received.front().error, uint16_t(0));
        QCOMPARE(recorder.received.front().socket, s);
        // Writability is reported once, not as long as it lasts.
        recorder.Pump(200);
        QCOMPARE(recorder.Count(winsock::FD_WRITE), 1);
        QCOMPARE(recorder.Count(winsock::FD_CONNECT), 1);
        winsock::closesocket(s);
        // The peer reads until the close, so it can only finish after the closesocket above.
        QVERIFY(peer.WaitFinished());
    }

    void refusedBackgroundConnectReportsItsError() {
        RefusingPort port;
        Recorder recorder;
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, 0x1B);
        const winsock::SOCKADDR_IN target = Record(Loopback(), port.Port());
        if (winsock::connect(s, &target, sizeof target) == winsock::SOCKET_ERROR &&
            winsock::WSAGetLastError() == winsock::WSAECONNREFUSED) {
            winsock::closesocket(s); // refused at once; nothing to wait for
            return;
        }
        // Otherwise the refusal arrives as the error word of FD_CONNECT, and a failed connect must
        // not announce writability.
        QVERIFY(recorder.WaitFor(winsock::FD_CONNECT));
        QCOMPARE(recorder.received.front().error, uint16_t(winsock::WSAECONNREFUSED));
        recorder.Pump(100);
        QCOMPARE(recorder.Count(winsock::FD_WRITE), 0);
        winsock::closesocket(s);
    }

    void dataThenCloseAreReadNotifications() {
        // The peer sends five bytes, waits 100 ms and then ends, which leaves the test time to
        // read before the close arrives.
        LoopbackPeer peer([](int fd) {
            SendAll(fd, "hello");
            SleepMs(100);
        });
        Recorder recorder;
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage,
                                winsock::FD_READ | winsock::FD_CLOSE);
        QVERIFY(recorder.WaitFor(winsock::FD_READ));
        char buffer[16];
        // Reads all five bytes, so the next FD_READ can only be for the close.
        QCOMPARE(winsock::recv(s, buffer, sizeof buffer, 0), 5);
        // The peer's close comes as FD_READ (recv then gives 0) and, once, FD_CLOSE.
        QVERIFY(recorder.WaitFor(winsock::FD_CLOSE));
        QCOMPARE(recorder.Count(winsock::FD_READ), 2);
        QCOMPARE(winsock::recv(s, buffer, sizeof buffer, 0), 0);
        recorder.Pump(100);
        // FD_CLOSE is not repeated while the socket stays open.
        QCOMPARE(recorder.Count(winsock::FD_CLOSE), 1);
        winsock::closesocket(s);
    }

    void readNotificationWaitsForTheNextReceive() {
        // The peer sends "abc" and keeps reading, so the connection stays open throughout.
        LoopbackPeer peer([](int fd) {
            SendAll(fd, "abc");
            ReceiveUntilClosed(fd);
        });
        Recorder recorder;
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_READ);
        QVERIFY(recorder.WaitFor(winsock::FD_READ));
        recorder.Pump(150); // unread data: no second notification
        QCOMPARE(recorder.Count(winsock::FD_READ), 1);
        char byte;
        QCOMPARE(winsock::recv(s, &byte, 1, 0), 1); // data remains: another one comes
        recorder.Pump(150);
        // The count must be exactly 2, not more, while the remaining two bytes stay unread.
        QCOMPARE(recorder.Count(winsock::FD_READ), 2);
        winsock::closesocket(s);
        QVERIFY(peer.WaitFinished());
    }

    void acceptedSocketCarriesTheRegistration() {
        Recorder recorder;
        const winsock::SOCKET listener = winsock::socket(2, 1, 0);
        const winsock::SOCKADDR_IN local = Record(Loopback(), 0);
        // Binds to port 0; getsockname below reads back the port that was chosen.
        QCOMPARE(winsock::bind(listener, &local, sizeof local), 0);
        // Registering before listen must still yield FD_ACCEPT.
        winsock::WSAAsyncSelect(listener, &recorder.window, TestMessage, 0x1B);
        QCOMPARE(winsock::listen(listener, 2), 0);
        winsock::SOCKADDR_IN bound;
        int length = sizeof bound;
        winsock::getsockname(listener, &bound, &length);

        const winsock::SOCKET client = winsock::socket(2, 1, 0);
        // The client is not registered, so its connect blocks and every notification below comes
        // from the listener or the accepted socket.
        QCOMPARE(winsock::connect(client, &bound, sizeof bound), 0);
        QVERIFY(recorder.WaitFor(winsock::FD_ACCEPT));
        QCOMPARE(recorder.received.back().socket, listener);
        winsock::SOCKADDR_IN peer;
        length = sizeof peer;
        // The accepted socket inherits the listener's registration: it is non-blocking and posts
        // its own notifications under its own WParam.
        const winsock::SOCKET accepted = winsock::accept(listener, &peer, &length);
        QVERIFY(accepted >= 0);
        QVERIFY(IsNonBlocking(accepted));
        QVERIFY(recorder.WaitFor(winsock::FD_WRITE)); // an accepted socket can be written
        QCOMPARE(recorder.received.back().socket, accepted);

        QCOMPARE(winsock::send(client, "x", 1, 0), 1);
        QVERIFY(recorder.WaitFor(winsock::FD_READ));
        QCOMPARE(recorder.received.back().socket, accepted);
        // FD_ACCEPT is not repeated after the one pending connection was accepted.
        QCOMPARE(recorder.Count(winsock::FD_ACCEPT), 1);
        for (const winsock::SOCKET s : {accepted, client, listener})
            winsock::closesocket(s);
    }

    void noEventsEndTheNotifications() {
        LoopbackPeer peer([](int fd) {
            SleepMs(100);
            SendAll(fd, "late");
        });
        Recorder recorder;
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_READ);
        // A zero event mask ends the registration, so the data the peer sends after 100 ms must
        // produce no message.
        QCOMPARE(winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, 0), 0);
        QVERIFY(peer.WaitFinished());
        recorder.Pump(150);
        QVERIFY(recorder.received.empty());
        winsock::closesocket(s);
    }

    void closingDropsTheRegistration() {
        LoopbackPeer peer([](int fd) {
            SleepMs(100);
            SendAll(fd, "late");
        });
        Recorder recorder;
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_READ);
        // Closes while still registered, before the peer's late send.
        winsock::closesocket(s);
        // A new socket may take the same number; it must not inherit anything.
        const winsock::SOCKET reused = winsock::socket(2, 1, 0);
        // A fresh socket, which may reuse the number, must start out blocking.
        QVERIFY(!IsNonBlocking(reused));
        QVERIFY(peer.WaitFinished());
        recorder.Pump(150);
        QVERIFY(recorder.received.empty());
        winsock::closesocket(reused);
    }

    void aDestroyedWindowEndsItsRegistrations() {
        LoopbackPeer peer([](int fd) {
            SleepMs(50);
            SendAll(fd, "data");
        });
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        {
            Recorder recorder;
            winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_READ);
        }
        QVERIFY(peer.WaitFinished());
        // Nothing may reach the dead window (ASan would catch it).
        QDeadlineTimer deadline(150);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        winsock::closesocket(s);
    }

    void blockedSendAnnouncesWritabilityAgain() {
        std::string received;
        LoopbackPeer peer([&](int fd) {
            SleepMs(200); // let the sender fill every buffer first
            received = ReceiveUntilClosed(fd);
        });
        Recorder recorder;
        const winsock::SOCKET s = ConnectedSocket(peer.Port());
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::WSAAsyncSelect(s, &recorder.window, TestMessage, winsock::FD_WRITE);
        QVERIFY(recorder.WaitFor(winsock::FD_WRITE));
        // Sends 1 MiB blocks until the send buffers fill. The 64 tries bound the total at 64 MiB,
        // so the loop ends even if the buffers never fill.
        const std::string block(1 << 20, 'b');
        size_t sent = 0;
        int result = 0;
        for (int i = 0; i < 64 && result != winsock::SOCKET_ERROR; ++i) {
            result = winsock::send(s, block.data(), int(block.size()), 0);
            if (result > 0)
                sent += size_t(result);
        }
        QCOMPARE(result, winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEWOULDBLOCK));
        // No second FD_WRITE may come while the socket is blocked; it comes only once the peer
        // drains the buffers.
        QCOMPARE(recorder.Count(winsock::FD_WRITE), 1);
        QDeadlineTimer deadline(WaitMs);
        while (recorder.Count(winsock::FD_WRITE) < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCOMPARE(recorder.Count(winsock::FD_WRITE), 2);
        winsock::closesocket(s);
        // received is written by the peer's callback, so it is read only after WaitFinished.
        // Partial sends were counted into sent, and every accepted byte must arrive.
        QVERIFY(peer.WaitFinished());
        QCOMPARE(received.size(), sent);
    }
};

ORVANE_TEST(AsyncSelectTest)
#include "async_select_test.moc"
