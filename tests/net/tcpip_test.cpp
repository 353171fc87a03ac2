/*
 * Tests the TCP/IP component and its exception classes with Qt Test. Covers error messages and
 * codes, the trace texts, the state of a new component, and the socket calls Login, Logout,
 * BindAndListen, AcceptConnection, CloseSocket and SocketState, run against loopback peers and a
 * port that refuses connections. A TraceRecorder attached to the component records each trace line
 * with its kind, so tests can check in what order closes and failures are traced. Counting open
 * descriptors before and after shows that failure paths release the sockets they opened.
 */
#include "net/ip_misc.h"
#include "net/loopback_peer.h"
#include "net/tcpip.h"
#include "net/trace_recorder.h"
#include "net/winsock_records.h"
#include "support/test_registry.h"

#include <QObject>

using namespace net_test;

// Each private slot is one test case run by Qt Test. A slot ending in _data supplies rows, by
// column name, to the slot of the same name without that suffix.
class TcpIpTest : public QObject {
    Q_OBJECT
private slots:
    void exceptionClasses() {
        // The arguments are the protocol, the reply text and the reply code. The dynamic_cast
        // below checks that a protocol error can be caught as an ETcpIpError.
        const EProtocolError protocol("FTP", "Login incorrect.", 530);
        QCOMPARE(protocol.Message, std::string("Login incorrect."));
        QCOMPARE(protocol.Code, uint16_t(530));
        QCOMPARE(protocol.Protocol, std::string("FTP"));
        QVERIFY(dynamic_cast<const ETcpIpError*>(&protocol) != nullptr);

        const ESocketError socketError(10061);
        // With only a code, the message appends the system's text for that code in parentheses.
        // Code 0 adds nothing after "Error creating socket".
        QCOMPARE(socketError.Message, std::string("Error creating socket (Connection refused)"));
        QCOMPARE(ESocketError(0).Message, std::string("Error creating socket"));
        // A context replaces the system text: 10099 with "connecting to h port 1" gives that
        // context, then ": socket error 10099", inside the parentheses.
        QCOMPARE(ESocketError(10099, "connecting to h port 1").Message,
                 std::string("Error creating socket (connecting to h port 1: socket error 10099)"));
        // A reply without a text says what happened.
        QCOMPARE(
            EProtocolError("FTP", "", 999).Message,
            std::string(
                "No reply from the server (it closed the connection, or its reply had no code)"));
        // An empty text with a real code names the code. Code 999 instead gives the no-reply
        // message above, so 999 stands for a reply that never came.
        QCOMPARE(EProtocolError("FTP", "", 530).Message,
                 std::string("The server replied 530 without a text"));
        QCOMPARE(socketError.ErrorCode, uint16_t(10061));
        // ErrorCode holds 16 bits: 0x12345 keeps only 0x2345 and drops the 0x10000 above it.
        QCOMPARE(ESocketError(0x12345).ErrorCode, uint16_t(0x2345)); // the low 16 bits

        QCOMPARE(EProtocolBusy().Message, std::string("Protocol busy"));
        // Binding a temporary to a const base reference keeps it alive for the check and shows
        // that EProtocolBusy reaches ETcpIpError through Exception.
        const Exception& base = EProtocolBusy();
        QVERIFY(dynamic_cast<const ETcpIpError*>(&base) != nullptr);
    }

    void traceTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The address is kept in the form inet_addr returns, and every host text below prints it
        // back in dotted form.
        const uint32_t a = winsock::inet_addr("10.0.0.5");
        QTest::newRow("connection-opened")
            << QString::fromStdString(trace_text::ConnectionOpened(21, a, 120))
            << "Opened output socket 21 to host 10.0.0.5 successfully; ID 120";
        // Port 65535 is printed as an unsigned number, not as a negative 16-bit value.
        QTest::newRow("connection-failed, high port unsigned")
            << QString::fromStdString(trace_text::ConnectionFailed(65535, a))
            << "Failed to open output socket 65535 to host 10.0.0.5";
        QTest::newRow("socket-bound") << QString::fromStdString(trace_text::SocketBound(40000, a))
                                      << "Bound to socket 40000 for local ip 10.0.0.5";
        QTest::newRow("bind-failed") << QString::fromStdString(trace_text::BindFailed(32768, a))
                                     << "Failed to bind socket 32768 for local ip 10.0.0.5";
        QTest::newRow("socket-listening")
            << QString::fromStdString(trace_text::SocketListening(1025, 7))
            << "Set input socket 1025 to listening mode sucessfully; ID 7";
        QTest::newRow("listen-failed") << QString::fromStdString(trace_text::ListenFailed(0))
                                       << "Failed to set input socket 0 to listening mode";
        QTest::newRow("connection-accepted")
            << QString::fromStdString(trace_text::ConnectionAccepted(5, 9))
            << "Incoming connection found on socket ID 5; generated socket ID 9";
        QTest::newRow("nothing-to-accept") << QString::fromStdString(trace_text::NothingToAccept(5))
                                           << "No incoming connection found on socket ID 5";
        QTest::newRow("socket-closed")
            << QString::fromStdString(trace_text::SocketClosed(12)) << "Closed socket ID 12";
        QTest::newRow("bytes-received")
            << QString::fromStdString(trace_text::BytesReceived(32512, 3))
            << "Received 32512 bytes on socket ID 3";
        QTest::newRow("bytes-sent")
            << QString::fromStdString(trace_text::BytesSent(0, 3)) << "Sent 0 bytes on socket ID 3";
    }
    // Compares the text that the row's trace_text function built with the expected sentence, for
    // each row of traceTexts_data.
    void traceTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void freshComponent() {
        T_TcpIp component(nullptr);
        QCOMPARE(component.Socket, -1);
        // 0xFFFFFFFF is the "no address" value: the unresolvableHostnames test sees a failed
        // lookup put this value back.
        QCOMPARE(component.RemoteAddress, 0xFFFFFFFFu);
        QCOMPARE(component.RemotePort, uint16_t(0));
        QVERIFY(!component.Connected && !component.EndOfStream && !component.DataReady);
        QVERIFY(!component.WaitByMessages && !component.OnTrace);
        QVERIFY(component.WindowHandle && component.Stream && component.Buffer);
        QCOMPARE(component.Stream->Size(), int64_t(0));
        // -1 is the "no socket" descriptor: it counts as at end of stream and has no state.
        QVERIFY(component.Eof(-1));
        QCOMPARE(component.SocketState(-1), tsock_none);
    }

    void ownerFreesTheComponent() {
        TComponent owner(nullptr);
        auto* component = new T_TcpIp(&owner);
        // Constructing with an owner registers the component with it, as its only component at
        // index 0. The test never deletes the component itself.
        QCOMPARE(owner.ComponentCount(), 1);
        QCOMPARE(owner.Components(0), static_cast<TComponent*>(component));
    }

    void refusedLoginTracesCloseThenFailure() {
        RefusingPort port;
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        // Attach makes the recorder collect the component's trace lines as (text, kind) pairs in
        // lines.
        trace.Attach(component);
        component.Hostname = "127.0.0.1";
        component.RemotePort = port.Port();
        // An equal count afterwards shows that the socket Login made for the refused connection
        // was closed again.
        const int before = OpenDescriptorCount();
        int code = 0;
        try {
            component.Login();
            QFAIL("Login succeeded");
        } catch (const ESocketError& error) {
            code = error.ErrorCode;
            QCOMPARE(error.Message, "Error creating socket (connecting to 127.0.0.1 port " +
                                        std::to_string(port.Port()) + ": Connection refused)");
        }
        QCOMPARE(code, int(winsock::WSAECONNREFUSED));
        QCOMPARE(component.Socket, -1);
        QVERIFY(!component.Connected);
        QCOMPARE(trace.lines.size(), size_t(2));
        // On failure Login closes its socket first and then traces the failure, so the close comes
        // before the failure line.
        QVERIFY(trace.Texts()[0].startsWith("Closed socket ID "));
        QCOMPARE(trace.Texts()[1],
                 QString("Failed to open output socket %1 to host 127.0.0.1").arg(port.Port()));
        // The second member of each recorded pair is the trace kind; a failed connection is traced
        // as ttrace_socket.
        QCOMPARE(trace.lines[1].second, ttrace_socket);
        QCOMPARE(OpenDescriptorCount(), before);
    }

    void loginConnectsAndTraces() {
        LoopbackPeer peer([](int fd) { ReceiveUntilClosed(fd); });
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        trace.Attach(component);
        // Where /etc/hosts lists ::1 for localhost too, that address may come first and is
        // refused (the peer listens on 127.0.0.1): its socket is closed, the failure traced,
        // and Login goes on to the next address. Those two lines are left out here.
        const auto texts = [&trace] {
            QStringList lines = trace.Texts();
            // Walking backwards means removing the pair at i-1 and i leaves the lines still to be
            // checked where they were. The extra --i jumps past the removed close line to index
            // i-2.
            for (qsizetype i = lines.size() - 1; i >= 1; --i) {
                if (lines[i].startsWith("Failed to open output socket ") &&
                    lines[i].endsWith(" to host [::1]") &&
                    lines[i - 1].startsWith("Closed socket ID ")) {
                    lines.remove(i - 1, 2);
                    --i;
                }
            }
            return lines;
        };
        component.Hostname = "localhost";
        component.RemotePort = peer.Port();
        // Set beforehand to show that a successful Login clears it.
        component.EndOfStream = true;
        component.Login();
        QVERIFY(component.Connected);
        QVERIFY(!component.EndOfStream);
        QVERIFY(component.Socket >= 0);
        QCOMPARE(component.SocketState(component.Socket), tsock_connected);
        QVERIFY(!component.Eof(component.Socket));
        // localhost resolved to the IPv4 loopback range, whichever entry the resolver returned.
        QCOMPARE(AddressToString(component.RemoteAddress).substr(0, 4), std::string("127."));
        // RemoteInetAddress mirrors RemoteAddress as an IPv4 TInetAddress.
        QCOMPARE(component.RemoteInetAddress, TInetAddress::FromV4(component.RemoteAddress));
        QCOMPARE(
            texts(),
            QStringList({QString("Opened output socket %1 to host %2 "
                                 "successfully; ID %3")
                             .arg(peer.Port())
                             .arg(QString::fromStdString(AddressToString(component.RemoteAddress)))
                             .arg(component.Socket)}));
        const int first = component.Socket;
        // A second Login closes the old connection first.
        LoopbackPeer second([](int fd) { ReceiveUntilClosed(fd); });
        component.RemotePort = second.Port();
        component.Login();
        // Opened (first), closed (first) and opened (second): three lines after the IPv6 pairs are
        // removed.
        QCOMPARE(texts().size(), 3);
        QCOMPARE(texts()[1], "Closed socket ID " + Id(first));
        QVERIFY(texts()[2].startsWith("Opened output socket "));
        const int current = component.Socket;
        // Logout closes the socket with a trace and resets Socket to -1.
        component.Logout();
        QCOMPARE(component.Socket, -1);
        QVERIFY(!component.Connected);
        QCOMPARE(texts().last(), "Closed socket ID " + Id(current));
        // Each peer's thread ends once its connection has been closed by the component.
        QVERIFY(peer.WaitFinished() && second.WaitFinished());
    }

    void unresolvableHostnames_data() {
        QTest::addColumn<QString>("hostname");
        QTest::newRow("empty") << "";
        // This is the same bit pattern as the "no address" value, so it can't be a real
        // destination.
        QTest::newRow("all ones") << "255.255.255.255";
        // The .invalid top-level domain is reserved and never resolves.
        QTest::newRow("unresolvable name") << "nothing.invalid";
    }
    void unresolvableHostnames() {
        QFETCH(QString, hostname);
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        trace.Attach(component);
        component.Hostname = hostname.toStdString();
        // Starts at 0 so the test can show that a failed lookup resets it to 0xFFFFFFFF.
        component.RemoteAddress = 0;
        try {
            component.Login();
            QFAIL("Login succeeded");
        } catch (const ESocketError&) {
            QFAIL("wrong class");
        } catch (const ETcpIpError& error) {
            QCOMPARE(error.Message, "Couldn't resolve hostname " + hostname.toStdString());
        }
        QVERIFY(!component.Connected);
        QCOMPARE(component.RemoteAddress, 0xFFFFFFFFu);
        // Resolution fails before any socket exists, so nothing is opened or traced.
        QVERIFY(trace.lines.empty());
    }

    void closeSocketOfNoneDoesNothing() {
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        trace.Attach(component);
        winsock::SOCKET none = -1;
        // CloseSocket takes the variable by reference; for -1 it leaves it as it is and traces
        // nothing.
        component.CloseSocket(none);
        QCOMPARE(none, -1);
        QVERIFY(trace.lines.empty());
    }

    void bindListenAcceptTraces() {
        T_TcpIp component(nullptr);
        TraceRecorder trace;
        trace.Attach(component);
        winsock::SOCKET listener = -1;
        // Port 0 on the loopback address; the new listening socket is written into listener.
        component.BindAndListen(listener, 0, Loopback());
        QVERIFY(listener >= 0);
        winsock::SOCKADDR_IN bound;
        int length = sizeof bound;
        winsock::getsockname(listener, &bound, &length);
        // Port 0 lets the system choose: the traces name the port it chose.
        const QString port = QString::number(winsock::ntohs(bound.sin_port));
        QVERIFY(port != "0");
        QCOMPARE(trace.Texts(),
                 QStringList({"Bound to socket " + port + " for local ip 127.0.0.1",
                              "Set input socket " + port + " to listening mode sucessfully; ID " +
                                  Id(listener)}));
        // A listening socket has no peer, so it reports tsock_notconnected.
        QCOMPARE(component.SocketState(listener), tsock_notconnected);

        winsock::SOCKET client = component.CreateSocket();
        // connect completes once the listener's backlog takes the connection, so AcceptConnection
        // then finds it pending.
        QCOMPARE(winsock::connect(client, &bound, sizeof bound), 0);
        trace.lines.clear();
        winsock::SOCKADDR_IN peer;
        const winsock::SOCKET accepted = component.AcceptConnection(listener, peer);
        QVERIFY(accepted >= 0);
        QCOMPARE(peer.sin_addr, Loopback());
        QCOMPARE(trace.Texts(),
                 QStringList({"Incoming connection found on socket ID " + Id(listener) +
                              "; generated socket ID " + Id(accepted)}));
        QCOMPARE(component.SocketState(accepted), tsock_connected);

        // Nothing pending on a non-blocking listener: traced, -1, listener unchanged.
        winsock::WSAAsyncSelect(listener, component.WindowHandle.get(), WM_SOCKET_NOTIFY, 0);
        trace.lines.clear();
        QCOMPARE(component.AcceptConnection(listener, peer), -1);
        QCOMPARE(trace.Texts(),
                 QStringList({"No incoming connection found on socket ID " + Id(listener)}));
        // The failed accept left the listener open.
        QVERIFY(IsOpenDescriptor(listener));

        // BindAndListen replaces what the variable held, closing it first.
        trace.lines.clear();
        const winsock::SOCKET old = listener;
        component.BindAndListen(listener, 0, Loopback());
        // The first trace is the close of the socket the variable held.
        QCOMPARE(trace.Texts().first(), "Closed socket ID " + Id(old));
        // Closes the accepted, client and listening sockets by reference so none outlive the test.
        winsock::SOCKET socketsToClose[] = {accepted, client, listener};
        for (winsock::SOCKET& s : socketsToClose)
            component.CloseSocket(s);
    }

    void bindFailureTracesBeforeItsClose() {
        T_TcpIp component(nullptr);
        winsock::SOCKET taken = -1;
        component.BindAndListen(taken, 0, Loopback());
        winsock::SOCKADDR_IN bound;
        int length = sizeof bound;
        winsock::getsockname(taken, &bound, &length);
        const uint16_t port = winsock::ntohs(bound.sin_port);

        TraceRecorder trace;
        trace.Attach(component);
        const int before = OpenDescriptorCount();
        winsock::SOCKET second = -1;
        // The bind fails because the port is held by taken. The failure is traced, the new socket
        // closed, and second stays -1.
        component.BindAndListen(second, port, Loopback());
        QCOMPARE(second, -1);
        QCOMPARE(trace.lines.size(), size_t(2));
        QCOMPARE(trace.Texts()[0],
                 QString("Failed to bind socket %1 for local ip 127.0.0.1").arg(port));
        QVERIFY(trace.Texts()[1].startsWith("Closed socket ID "));
        // The socket made for the failed bind was released.
        QCOMPARE(OpenDescriptorCount(), before);
        component.CloseSocket(taken);
    }

    void socketStates() {
        T_TcpIp component(nullptr);
        winsock::SOCKET s = component.CreateSocket();
        QCOMPARE(component.SocketState(s), tsock_notconnected);
        QVERIFY(component.Eof(s));
        component.CloseSocket(s);
        // After CloseSocket the state is tsock_none, the same as for -1 in freshComponent.
        QCOMPARE(component.SocketState(s), tsock_none);
        QCOMPARE(component.SocketState(100000), tsock_error); // no such descriptor
    }

    void destroyingAConnectedComponentClosesWithoutTrace() {
        LoopbackPeer peer([](int fd) { ReceiveUntilClosed(fd); });
        TraceRecorder trace;
        int socket = -1;
        {
            T_TcpIp component(nullptr);
            trace.Attach(component);
            component.Hostname = "127.0.0.1";
            component.RemotePort = peer.Port();
            component.Login();
            socket = component.Socket;
            // Cleared so that only lines traced by the destructor could remain.
            trace.lines.clear();
        }
        QVERIFY(trace.lines.empty());
        // WaitFinished returns once the peer has seen the connection end.
        QVERIFY(peer.WaitFinished()); // the peer saw the close
        // Only now: the peer's accept may come after the close and take the same number.
        QVERIFY(!IsOpenDescriptor(socket));
    }

    void failuresLeakNoDescriptors() {
        RefusingPort port;
        const int before = OpenDescriptorCount();
        // Five passes through three failure paths each: a socket leaked on any path would raise
        // the count by at least five.
        for (int i = 0; i < 5; ++i) {
            T_TcpIp component(nullptr);
            component.Hostname = "127.0.0.1";
            component.RemotePort = port.Port();
            try {
                component.Login();
            } catch (const ESocketError&) {
            }
            component.Hostname = "";
            try {
                component.Login();
            } catch (const ETcpIpError&) {
            }
            winsock::SOCKET listener = -1;
            component.BindAndListen(listener, port.Port(), Loopback()); // the port is taken
            QCOMPARE(listener, -1);
        }
        QCOMPARE(OpenDescriptorCount(), before);
    }

    void tracingChangesNothing() {
        // The same refused Login, traced and untraced: same outcome, same error.
        RefusingPort port;
        // The first pass traces and the second does not; both must leave the same error code and
        // no socket.
        for (const bool traced : {true, false}) {
            T_TcpIp component(nullptr);
            TraceRecorder trace;
            if (traced)
                trace.Attach(component);
            component.Hostname = "127.0.0.1";
            component.RemotePort = port.Port();
            int code = 0;
            try {
                component.Login();
            } catch (const ESocketError& error) {
                code = error.ErrorCode;
            }
            QCOMPARE(code, int(winsock::WSAECONNREFUSED));
            QCOMPARE(component.Socket, -1);
        }
    }
};

ORVANE_TEST(TcpIpTest)
#include "tcpip_test.moc"
