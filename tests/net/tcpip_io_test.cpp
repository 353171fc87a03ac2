/*
 * Tests the I/O of the T_TcpIp component against a loopback peer thread that runs a scripted
 * exchange. The areas are line reading, the whole-stream receive in Action, SendCommand and
 * WriteData with their trace lines, and ReadData in blocking, non-blocking and wait-by-messages
 * modes. The last area is the window procedure that sets DataReady. Connected points a component
 * at the peer's port, and the component connects only when a test calls Login or Action.
 * TraceRecorder collects each trace line with its kind. Watchdog bounds waits that pump the event
 * loop by closing the socket when its timer fires.
 */
#include "framework/application.h"
#include "net/loopback_peer.h"
#include "net/tcpip.h"
#include "net/trace_recorder.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTimer>
#include <string>
#include <sys/socket.h>

using namespace net_test;

namespace {

// A component connected to a loopback peer that runs `script`.
struct Connected {
    // Only the host and port are set here, so nothing connects until the test calls Login or
    // Action.
    explicit Connected(LoopbackPeer::Script script) : peer(std::move(script)) {
        component.Hostname = "127.0.0.1";
        component.RemotePort = peer.Port();
    }
    LoopbackPeer peer;
    // Members are built in declaration order, so the peer is listening before the component is
    // created.
    T_TcpIp component{nullptr};
    TraceRecorder trace;
};

// Sends the pieces with a pause between them, then closes.
LoopbackPeer::Script SendInPieces(QList<QByteArray> pieces) {
    // The pieces are captured by value because the script runs on the peer's thread after this
    // call returns. The 20 ms pause makes it likely that each piece arrives in a separate receive.
    return [pieces](int fd) {
        for (const QByteArray& piece : pieces) {
            SendAll(fd, std::string_view(piece.constData(), size_t(piece.size())));
            SleepMs(20);
        }
    };
}

// Bounds a message wait in a test: when it fires it closes the socket, which ends any wait
// on it, and the test then fails on Fired().
class Watchdog {
public:
    // The component is captured by reference, so a Watchdog must be destroyed before its
    // component. The tests declare it after the connection for that reason. The single-shot timer
    // fires only while something runs the event loop.
    explicit Watchdog(T_TcpIp& component, int timeoutMs = PeerWaitMs) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, &component] {
            fired_ = true;
            component.CloseSocket(component.Socket);
        });
        timer_.start(timeoutMs);
    }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

} // namespace

class TcpIpIoTest : public QObject {
    Q_OBJECT
private slots:
    void readLine_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("lines");
        // Every row ends with empty strings. Once the stream has ended, each further ReadLine
        // returns an empty string.
        QTest::newRow("nine characters and CR LF")
            << QList<QByteArray>{"123456789\r\n"} << QStringList{"123456789", ""};
        // A CR is removed wherever it appears, not only just before the LF.
        QTest::newRow("a CR inside the line is dropped")
            << QList<QByteArray>{"ab\rcd\r\n"} << QStringList{"abcd", ""};
        QTest::newRow("bare LF ends a line")
            << QList<QByteArray>{"one\ntwo\n"} << QStringList{"one", "two", ""};
        QTest::newRow("split over several sends")
            << QList<QByteArray>{"22", "0 Rea", "dy\r", "\n230 OK\r\n"}
            << QStringList{"220 Ready", "230 OK", ""};
        // The incomplete "cut of" is never returned as a line. The read that hits the end gives an
        // empty string instead.
        QTest::newRow("cut off in the middle of a line")
            << QList<QByteArray>{"complete\r\n", "cut of"} << QStringList{"complete", "", ""};
        QTest::newRow("empty line") << QList<QByteArray>{"\r\nx\n"} << QStringList{"", "x", ""};
        // With no data at all, both reads return empty strings.
        QTest::newRow("peer sends nothing") << QList<QByteArray>{} << QStringList{"", ""};
    }
    void readLine() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, lines);
        Connected connection(SendInPieces(pieces));
        connection.component.Login();
        QStringList read;
        for (int i = 0; i < lines.size(); ++i)
            read << QString::fromStdString(
                connection.component.ReadLine(connection.component.Socket));
        QCOMPARE(read, lines);
        // After reading past the end, the component must have set EndOfStream.
        QVERIFY(connection.component.EndOfStream);
        QVERIFY(connection.peer.WaitFinished());
    }

    void readLineWithEndOfStreamStillSetReadsOneByte() {
        Connected connection([](int fd) {
            SendAll(fd, "AB\r\n");
            ReceiveUntilClosed(fd);
        });
        connection.component.Login();
        // With the flag forced on, ReadLine consumes one byte ('A') and returns an empty string.
        // The next call, with the flag cleared, reads "B\r\n" and returns "B".
        connection.component.EndOfStream = true;
        QCOMPARE(connection.component.ReadLine(connection.component.Socket), std::string());
        connection.component.EndOfStream = false;
        QCOMPARE(connection.component.ReadLine(connection.component.Socket), std::string("B"));
        connection.component.Logout();
    }

    void readLineTracesEveryByte() {
        Connected connection(SendInPieces({"ok\n"}));
        connection.trace.Attach(connection.component);
        connection.component.Login();
        // The lines Login produced are cleared, so only the ReadLine traces are compared.
        connection.trace.lines.clear();
        QCOMPARE(connection.component.ReadLine(connection.component.Socket), std::string("ok"));
        const QString received = "Received 1 bytes on socket ID " + Id(connection.component.Socket);
        // Three bytes ("ok\n") give three 1-byte receive traces: ReadLine reads one byte at a
        // time.
        QCOMPARE(connection.trace.Texts(), QStringList({received, received, received}));
    }

    void actionReceivesEverythingInBufferSizedChunks() {
        std::string sent(100000, '\0');
        for (size_t i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7 + i / 251);
        Connected connection([&sent](int fd) { SendAll(fd, sent); });
        connection.trace.Attach(connection.component);
        connection.component.Action();
        // Action collects the whole stream into Stream, rewinds it to position 0, and leaves the
        // component connected.
        QCOMPARE(connection.component.Stream->Size(), int64_t(sent.size()));
        QCOMPARE(connection.component.Stream->Position(), int64_t(0));
        QVERIFY(connection.component.Stream->ToString() == sent);
        QVERIFY(connection.component.Connected);
        int total = 0;
        const QString suffix = " bytes on socket ID " + Id(connection.component.Socket);
        for (const QString& line : connection.trace.Texts()) {
            if (!line.startsWith("Received "))
                continue;
            QVERIFY2(line.endsWith(suffix), qPrintable(line));
            // "Received " is 9 characters, so the count sits between it and the suffix. Each chunk
            // must be at most BufferSize, and the chunks must add up to 100000.
            const int count = line.mid(9, line.size() - 9 - suffix.size()).toInt();
            QVERIFY(count > 0 && count <= T_TcpIp::BufferSize);
            total += count;
        }
        QCOMPARE(total, 100000);
    }

    void actionAgainstASilentPeer() {
        Connected connection([](int) {});
        // The stale 3 bytes must be dropped: even with nothing received, Action leaves an empty
        // stream.
        connection.component.Stream->Write("old", 3);
        connection.component.Action();
        QCOMPARE(connection.component.Stream->Size(), int64_t(0));
        QCOMPARE(connection.component.Stream->Position(), int64_t(0));
        QVERIFY(connection.component.Connected);
        QVERIFY(connection.component.Socket >= 0);
        QVERIFY(connection.component.EndOfStream);
    }

    // With no host or port set, Action throws ETcpIpError and leaves the stream exactly as it was.
    void actionWithAFailedLoginLeavesTheStream() {
        T_TcpIp component(nullptr);
        component.Stream->Write("keep", 4);
        QVERIFY_THROWS_EXCEPTION(ETcpIpError, component.Action());
        QCOMPARE(component.Stream->ToString(), std::string("keep"));
    }

    void sendCommandSendsTheLineThenTracesIt() {
        std::string received;
        Connected connection([&received](int fd) { received = ReceiveUntilClosed(fd); });
        connection.trace.Attach(connection.component);
        connection.component.Login();
        connection.trace.lines.clear();
        connection.component.SendCommand("QUIT");
        // The ID is kept before Logout, because the expected texts use the socket Logout closes.
        const int socket = connection.component.Socket;
        connection.component.Logout();
        QVERIFY(connection.peer.WaitFinished());
        // SendCommand appends CR LF, so "QUIT" goes out as 6 bytes.
        QCOMPARE(received, std::string("QUIT\r\n"));
        // The order is fixed: first the socket-level "Sent" line, then the command text, then the
        // close from Logout.
        QCOMPARE(connection.trace.lines.size(), size_t(3));
        QCOMPARE(connection.trace.Texts()[0], "Sent 6 bytes on socket ID " + Id(socket));
        QCOMPARE(connection.trace.lines[0].second, ttrace_socket);
        QCOMPARE(connection.trace.Texts()[1], QString("QUIT"));
        QCOMPARE(connection.trace.lines[1].second, ttrace_command);
        QCOMPARE(connection.trace.Texts()[2], "Closed socket ID " + Id(socket));
    }

    void sendCommandOnNoSocketStillTracesTheCommand() {
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        trace.Attach(component);
        // Without a socket, no "Sent" line appears, but the command is still traced as a command.
        component.SendCommand("NOOP");
        QCOMPARE(trace.Texts(), QStringList({"NOOP"}));
        QCOMPARE(trace.lines[0].second, ttrace_command);
    }

    void writeDataOfZeroBytesIsTraced() {
        Connected connection([](int fd) { ReceiveUntilClosed(fd); });
        connection.trace.Attach(connection.component);
        connection.component.Login();
        connection.trace.lines.clear();
        // Even an empty write produces a "Sent 0 bytes" trace.
        connection.component.WriteString(connection.component.Socket, "");
        QCOMPARE(connection.trace.Texts(),
                 QStringList({"Sent 0 bytes on socket ID " + Id(connection.component.Socket)}));
    }

    void writeDataDeliversAWholeBlockOnANonBlockingSocket() {
        const std::string block(8 << 20, 'w');
        std::string received;
        Connected connection([&received](int fd) {
            SleepMs(100); // let the sender fill the buffers first
            received = ReceiveUntilClosed(fd);
        });
        connection.trace.Attach(connection.component);
        connection.component.Login();
        // Registering for FD_WRITE makes the socket non-blocking, so the 8 MiB write must loop
        // over partial sends.
        winsock::WSAAsyncSelect(connection.component.Socket,
                                connection.component.WindowHandle.get(), WM_SOCKET_NOTIFY,
                                winsock::FD_WRITE);
        connection.trace.lines.clear();
        const int socket = connection.component.Socket;
        connection.component.WriteData(socket, block.data(), int(block.size()));
        // However many partial sends it took, WriteData traces a single line with the full count.
        QCOMPARE(
            connection.trace.Texts(),
            QStringList({QString("Sent %1 bytes on socket ID %2").arg(block.size()).arg(socket)}));
        connection.component.Logout();
        QVERIFY(connection.peer.WaitFinished());
        QVERIFY(received == block);
    }

    void failedSendIsNeitherTracedNorFatal() {
        Connected connection([](int) {});
        connection.trace.Attach(connection.component);
        connection.component.Login();
        // Waiting for the peer makes sure its end is closed before any write.
        QVERIFY(connection.peer.WaitFinished());
        connection.trace.lines.clear();
        const std::string block(1 << 20, 'x');
        // The peer is gone: the first block may still land in the buffers, later ones fail.
        for (int i = 0; i < 20; ++i)
            connection.component.WriteData(connection.component.Socket, block.data(),
                                           int(block.size()));
        // Up to 20 writes of 1 MiB: failed sends add no trace line and do not throw, so fewer than
        // 20 lines remain.
        QVERIFY(connection.trace.lines.size() < 20);
    }

    void waitByMessagesKeepsTheEventLoopRunning() {
        Connected connection([](int fd) {
            // The peer sends after 300 ms and closes 300 ms later, so each ReadData below has to
            // wait.
            SleepMs(300);
            SendAll(fd, "late data");
            SleepMs(300);
        });
        T_TcpIp& component = connection.component;
        component.Login();
        QCOMPARE(winsock::WSAAsyncSelect(component.Socket, component.WindowHandle.get(),
                                         WM_SOCKET_NOTIFY, winsock::FD_READ),
                 0);
        // In this mode ReadData waits by pumping the event loop, which lets the 50 ms timer and
        // the watchdog run.
        component.WaitByMessages = true;
        const Watchdog watchdog(component);
        int timerRuns = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&timerRuns] { ++timerRuns; });
        timer.start(50);

        char buffer[64];
        int count = 0;
        component.ReadData(component.Socket, buffer, sizeof buffer, count);
        QCOMPARE(std::string(buffer, size_t(count)), std::string("late data"));
        // A 300 ms wait with a 50 ms timer should allow several runs. Two is the minimum that
        // shows the loop ran during the wait.
        QVERIFY2(timerRuns >= 2, "the event loop did not run during the wait");
        QVERIFY(!component.EndOfStream);

        // The peer closes while we wait: the wait ends with the end of the stream.
        const int before = timerRuns;
        component.ReadData(component.Socket, buffer, sizeof buffer, count);
        QCOMPARE(count, 0);
        QVERIFY(component.EndOfStream);
        QVERIFY(timerRuns > before);
        QVERIFY(!watchdog.Fired());
    }

    void waitByMessagesEndsWhenThePeerResets() {
        Connected connection([](int fd) {
            SleepMs(150);
            // The peer resets the connection about 150 ms in, while ReadData is waiting.
            ResetOnClose(fd);
        });
        T_TcpIp& component = connection.component;
        component.Login();
        winsock::WSAAsyncSelect(component.Socket, component.WindowHandle.get(), WM_SOCKET_NOTIFY,
                                winsock::FD_READ);
        component.WaitByMessages = true;
        const Watchdog watchdog(component);
        char byte;
        int count = 1;
        component.ReadData(component.Socket, &byte, 1, count);
        // A reset may come back as 0 or -1, so only a non-positive count is required, along with
        // EndOfStream and Eof.
        QVERIFY(count <= 0);
        QVERIFY(component.EndOfStream);
        QVERIFY(!watchdog.Fired());
        QVERIFY(component.Eof(component.Socket));
    }

    void waitByMessagesEndsForASocketWithoutNotifications() {
        // Registered for nothing (non-blocking, but no FD_READ will come): the wait must still
        // end when the data and then the close arrive.
        Connected connection([](int fd) {
            SleepMs(100);
            SendAll(fd, "x");
            SleepMs(100);
        });
        T_TcpIp& component = connection.component;
        component.Login();
        winsock::WSAAsyncSelect(component.Socket, component.WindowHandle.get(), WM_SOCKET_NOTIFY,
                                winsock::FD_WRITE);
        component.WaitByMessages = true;
        const Watchdog watchdog(component);
        char byte;
        int count = 0;
        // Both reads must end on their own, the first with the byte and the second with the close,
        // before the watchdog fires.
        component.ReadData(component.Socket, &byte, 1, count);
        QCOMPARE(count, 1);
        component.ReadData(component.Socket, &byte, 1, count);
        QCOMPARE(count, 0);
        QVERIFY(component.EndOfStream);
        QVERIFY(!watchdog.Fired());
    }

    void nonBlockingReadWithoutMessagesWaitsForData() {
        Connected connection([](int fd) {
            SleepMs(100);
            SendAll(fd, "y");
        });
        T_TcpIp& component = connection.component;
        component.Login();
        winsock::WSAAsyncSelect(component.Socket, component.WindowHandle.get(), WM_SOCKET_NOTIFY,
                                winsock::FD_READ);
        // A mask of 0 stops the notifications, but the socket stays non-blocking, as the sockets
        // tests show.
        winsock::WSAAsyncSelect(component.Socket, component.WindowHandle.get(), WM_SOCKET_NOTIFY,
                                0);
        char byte = 0;
        int count = 0;
        // WaitByMessages is never set here, so ReadData must still wait for the byte that arrives
        // about 100 ms later.
        component.ReadData(component.Socket, &byte, 1, count);
        QCOMPARE(count, 1);
        QCOMPARE(byte, 'y');
        QVERIFY(!component.EndOfStream);
    }

    void readDataWithoutABufferDiscardsTheBytes() {
        Connected connection(SendInPieces({"12345"}));
        connection.component.Login();
        int count = 0;
        // A null buffer still receives up to 16 bytes and discards them; count reports the 5 read.
        connection.component.ReadData(connection.component.Socket, nullptr, 16, count);
        QCOMPARE(count, 5);
    }

    // A failing receive gives -1, not the 0 of an orderly end nor the count left from before.
    void receiveErrorEndsTheStream() {
        T_TcpIp component(nullptr);
        // Starting at 7 shows the count is overwritten, not left unchanged.
        int count = 7;
        char byte;
        component.ReadData(100000, &byte, 1, count); // no such socket
        QCOMPARE(count, -1);
        QVERIFY(component.EndOfStream);
    }

    void resetConnectionFailsTheReceive() {
        Connected connection([](int fd) {
            const linger reset{1, 0}; // the close sends RST
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        });
        connection.component.Login();
        char byte = 0;
        int count = 7;
        connection.component.ReadData(connection.component.Socket, &byte, 1, count);
        // A reset yields -1, which sets EndOfStream just as an orderly end would.
        QCOMPARE(count, -1);
        QVERIFY(connection.component.EndOfStream);
    }

    void notificationsReachASubclassHandler() {
        struct Derived : T_TcpIp {
            Derived() : T_TcpIp(nullptr) {}
            void WndProc(TMessage& message) override {
                seen.push_back(message.Msg);
                // Forwarding to the base handler keeps DataReady working while the subclass
                // records each message.
                T_TcpIp::WndProc(message);
            }
            std::vector<uint32_t> seen;
        } component;
        component.WindowHandle->PostMessage(WM_SOCKET_NOTIFY, 0, winsock::FD_READ);
        component.WindowHandle->PostMessage(WM_USER + 0x101, 0, winsock::FD_WRITE);
        // ProcessMessages delivers the posted messages to WndProc. Both reach the override,
        // including the one that is not a socket notification.
        ProcessMessages();
        QCOMPARE(component.seen, (std::vector<uint32_t>{WM_SOCKET_NOTIFY, WM_USER + 0x101}));
        QVERIFY(component.DataReady);
    }

    void wndProc_data() {
        QTest::addColumn<uint32_t>("msg");
        QTest::addColumn<uint32_t>("lParam");
        QTest::addColumn<bool>("ready");
        // Only WM_SOCKET_NOTIFY carrying FD_READ sets DataReady, even when an error is packed in
        // with it. FD_WRITE, FD_CLOSE or another message leave it false.
        QTest::newRow("read") << WM_SOCKET_NOTIFY << uint32_t(winsock::FD_READ) << true;
        QTest::newRow("read with an error")
            << WM_SOCKET_NOTIFY << winsock::WSAMakeSelectReply(winsock::FD_READ, 10054) << true;
        QTest::newRow("write") << WM_SOCKET_NOTIFY << uint32_t(winsock::FD_WRITE) << false;
        QTest::newRow("close") << WM_SOCKET_NOTIFY << uint32_t(winsock::FD_CLOSE) << false;
        QTest::newRow("another message") << WM_USER + 0x101 << uint32_t(winsock::FD_READ) << false;
    }
    void wndProc() {
        QFETCH(uint32_t, msg);
        QFETCH(uint32_t, lParam);
        QFETCH(bool, ready);
        T_TcpIp component(nullptr);
        component.WindowHandle->PostMessage(msg, 3, lParam);
        // DataReady changes only once the posted message has been processed.
        ProcessMessages();
        QCOMPARE(component.DataReady, ready);
    }
};

ORVANE_TEST(TcpIpIoTest)
#include "tcpip_io_test.moc"
