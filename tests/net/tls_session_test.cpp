#include "net/certificate_fingerprint.h"
#include "net/loopback_peer.h"
#include "net/socket_wait.h"
#include "net/sockets.h"
#include "net/tls_session.h"
#include "support/ftp_test_servers.h"
#include "support/qtest_std_string.h"
#include "support/test_registry.h"
#include "support/tls_test_servers.h"

#include <QObject>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#include <optional>
#include <sys/socket.h>

using orvane_test::TOpensslServer;
using orvane_test::TTestCertificate;
using orvane_test::TTestCertificates;

namespace {

constexpr int WaitMs = 10000;
// Bounds the steps of one exchange; far above what any of them takes.
constexpr int MaxSteps = 100000;

// A socket of the sockets layer, closed on every path.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(winsock::SOCKET s) : s_(s) {}
    ~TSocket() { Close(); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    winsock::SOCKET get() const { return s_; }
    void Close() {
        if (s_ != winsock::INVALID_SOCKET)
            winsock::closesocket(s_);
        s_ = winsock::INVALID_SOCKET;
    }

private:
    winsock::SOCKET s_ = winsock::INVALID_SOCKET;
};

bool SetNonBlocking(winsock::SOCKET s, bool nonBlocking) {
    uint32_t argument = nonBlocking ? 1 : 0;
    return winsock::ioctlsocket(s, winsock::WSA_FIONBIO, &argument) == 0;
}

// A connection to 127.0.0.1:port, made blocking and then switched as asked; INVALID_SOCKET
// when that fails. A blocking one gives up a receive or send after WaitMs (the session then
// reports a wait, which fails the test), so that no test waits for good.
winsock::SOCKET ConnectLoopback(uint16_t port, bool nonBlocking) {
    const winsock::SOCKET s = winsock::socket(winsock::WSA_AF_INET, winsock::WSA_SOCK_STREAM, 0);
    winsock::SOCKADDR_IN address;
    address.sin_port = winsock::htons(port);
    address.sin_addr = winsock::inet_addr("127.0.0.1");
    const timeval limit{WaitMs / 1000, 0};
    if (s == winsock::INVALID_SOCKET ||
        winsock::connect(s, &address, sizeof address) == winsock::SOCKET_ERROR ||
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
        (nonBlocking && !SetNonBlocking(s, true))) {
        winsock::closesocket(s);
        return winsock::INVALID_SOCKET;
    }
    return s;
}

// Waits (bounded) for the direction the session asks for. False when it asks for nothing or
// the socket does not become ready in time.
bool AwaitWant(const TTlsSession& tls) {
    pollfd entry{tls.Socket(), tls.PollEvents(), 0};
    return entry.events != 0 && socket_wait::Poll(&entry, 1, WaitMs) == 1;
}

// The helpers below report trouble by their result, never by an exception of their own: an
// exception would end the whole test program.
bool HandshakeFully(TTlsSession& tls) {
    for (int step = 0; step < MaxSteps; ++step) {
        if (tls.Handshake() == TTlsWant::Nothing)
            return true;
        if (!AwaitWant(tls))
            return false;
    }
    return false;
}

bool WriteAll(TTlsSession& tls, const std::string& bytes) {
    size_t sent = 0;
    for (int step = 0; step < MaxSteps && sent < bytes.size(); ++step) {
        const int n = tls.Write(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (!AwaitWant(tls))
            return false;
    }
    return sent == bytes.size();
}

// Reads until a line ending or the connection's end; what came, followed by a mark that no
// expectation holds when the wait or the step bound ran out first.
std::string ReadLine(TTlsSession& tls) {
    std::string line;
    char c;
    for (int step = 0; step < MaxSteps; ++step) {
        const int n = tls.Read(&c, 1);
        if (n == 0)
            return line;
        if (n < 0) {
            if (!AwaitWant(tls))
                break;
            continue;
        }
        line += c;
        if (c == '\n')
            return line;
    }
    return line + "[no line ending in time]";
}

// The server answers each line with the line reversed.
std::string Exchange(TTlsSession& tls, const std::string& text) {
    if (!WriteAll(tls, text + "\n"))
        return "[not sent in time]";
    return ReadLine(tls);
}

std::string Reversed(std::string text) {
    return std::string(text.rbegin(), text.rend());
}

// Runs `step` and gives the message of the TLS error it raised, if any.
template <typename Step> std::optional<std::string> TlsFailure(Step step) {
    try {
        step();
    } catch (const ETlsError& error) {
        return error.Message;
    }
    return std::nullopt;
}

enum class TCert { Loopback, WrongName, SelfSigned };

} // namespace

Q_DECLARE_METATYPE(TCert)
Q_DECLARE_METATYPE(std::optional<TCert>)
Q_DECLARE_METATYPE(std::string)

// The TLS session against `openssl s_server` on loopback with certificates of the test's own
// CA: the peer check, blocking and non-blocking sockets, resumption for data connections, the
// ends of a connection, and a peer that has gone.
class TlsSessionTest : public QObject {
    Q_OBJECT

    TTestCertificates certificates_;

    const TTestCertificate& Certificate(TCert kind) const {
        switch (kind) {
        case TCert::Loopback:
            return certificates_.Loopback();
        case TCert::WrongName:
            return certificates_.WrongName();
        case TCert::SelfSigned:
            break;
        }
        return certificates_.SelfSigned();
    }

    TTlsPeerCheck TrustingTestCa(const std::string& host) const {
        return {host, {}, certificates_.CaFile().toStdString()};
    }

    static void StartServer(TOpensslServer& server) {
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }

    // Which servers are accepted, and what a refusal tells the user.
    void peerCheck_data() {
        QTest::addColumn<TCert>("served");
        QTest::addColumn<std::string>("host");
        QTest::addColumn<std::optional<TCert>>("pinOf");
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<std::string>("refusal"); // the reason, empty: accepted
        const auto row = [](const char* name, TCert served, const char* host,
                            std::optional<TCert> pinOf, bool trustTestCa, const char* refusal) {
            QTest::newRow(name) << served << std::string(host) << pinOf << trustTestCa
                                << std::string(refusal);
        };
        using C = TCert;
        row("trusted, IPv4 entry", C::Loopback, "127.0.0.1", {}, true, "");
        row("trusted, IPv6 entry", C::Loopback, "::1", {}, true, "");
        row("trusted, IPv6 in brackets", C::Loopback, "[::1]", {}, true, "");
        row("trusted, name entry", C::Loopback, "localhost", {}, true, "");
        row("trusted, name in other case", C::Loopback, "LocalHost", {}, true, "");
        row("wrong name", C::WrongName, "localhost", {}, true, "hostname mismatch");
        row("wrong address", C::WrongName, "127.0.0.1", {}, true, "IP address mismatch");
        row("another address", C::Loopback, "127.0.0.2", {}, true, "IP address mismatch");
        row("issuer not in the system store", C::Loopback, "127.0.0.1", {}, false,
            "unable to get local issuer certificate");
        row("self-signed without pin", C::SelfSigned, "127.0.0.1", {}, true,
            "self-signed certificate");
        row("self-signed with its pin", C::SelfSigned, "127.0.0.1", C::SelfSigned, false, "");
        row("pin decides over the name", C::WrongName, "127.0.0.1", C::WrongName, false, "");
        row("wrong pin", C::SelfSigned, "127.0.0.1", C::Loopback, false,
            "certificate fingerprint differs from the pinned one");
        row("wrong pin on a trusted certificate", C::Loopback, "127.0.0.1", C::SelfSigned, true,
            "certificate fingerprint differs from the pinned one");
    }
    void peerCheck() {
        QFETCH(TCert, served);
        QFETCH(std::string, host);
        QFETCH(std::optional<TCert>, pinOf);
        QFETCH(bool, trustTestCa);
        QFETCH(std::string, refusal);
        const TTestCertificate& certificate = Certificate(served);
        TOpensslServer server(certificate);
        StartServer(server);
        TTlsPeerCheck check{host, pinOf ? Certificate(*pinOf).Sha256 : std::string(),
                            trustTestCa ? certificates_.CaFile().toStdString() : std::string()};
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), check);

        if (refusal.empty()) {
            QCOMPARE(tls.Handshake(), TTlsWant::Nothing);
            QVERIFY(tls.HandshakeDone());
            QCOMPARE(tls.PeerCertificateSha256(), certificate.Sha256);
            QCOMPARE(Exchange(tls, "accepted"), Reversed("accepted") + "\n");
            return;
        }
        try {
            tls.Handshake();
            QFAIL("the server was accepted");
        } catch (const ECertificateError& error) {
            const std::string shown = DisplayCertificateSha256(certificate.Sha256);
            const std::string message = error.Message;
            QCOMPARE(error.Reason, refusal);
            QCOMPARE(error.ReceivedSha256, certificate.Sha256);
            QVERIFY2(message.find(refusal) != std::string::npos, message.c_str());
            QVERIFY2(message.find(shown) != std::string::npos, message.c_str());
            QVERIFY2(message.find("settings dialog") != std::string::npos, message.c_str());
            QVERIFY2(message.find("CertificateSha256=" + shown + " under [FTP] in Orvane.INI") !=
                         std::string::npos,
                     message.c_str());
            if (pinOf) {
                QCOMPARE(error.ExpectedSha256, Certificate(*pinOf).Sha256);
                QVERIFY2(message.find("Expected the fingerprint " +
                                      DisplayCertificateSha256(Certificate(*pinOf).Sha256) +
                                      ", received " + shown) != std::string::npos,
                         message.c_str());
            } else {
                QVERIFY(error.ExpectedSha256.empty());
            }
        }
        // A refused server gets nothing more from this session.
        QVERIFY(TlsFailure([&] { tls.Write("x", 1); }).has_value());
        QVERIFY(!tls.HandshakeDone());
    }

    // A pin as a user may have written it into the INI file by hand.
    void pinAsWritten_data() {
        QTest::addColumn<std::string>("pin");
        QTest::addColumn<QString>("outcome"); // "accepted", the refusal's reason, or "invalid"
        const std::string sha256 = certificates_.SelfSigned().Sha256;
        QTest::newRow("colon form") << DisplayCertificateSha256(sha256) << "accepted";
        QTest::newRow("openssl's output")
            << "SHA256 Fingerprint=" + DisplayCertificateSha256(sha256) << "accepted";
        QTest::newRow("blank: no pin") << std::string(" ") << "self-signed certificate";
        QTest::newRow("a digit short") << sha256.substr(1) << "invalid";
    }
    void pinAsWritten() {
        QFETCH(std::string, pin);
        QFETCH(QString, outcome);
        TOpensslServer server(certificates_.SelfSigned());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        std::unique_ptr<TTlsSession> tls;
        const auto made = TlsFailure([&] {
            tls = std::make_unique<TTlsSession>(socket.get(), TTlsPeerCheck{"127.0.0.1", pin, {}});
        });
        if (outcome == "invalid") {
            QVERIFY(made.has_value());
            QVERIFY2(made->find("no SHA-256 fingerprint") != std::string::npos, made->c_str());
            return;
        }
        QVERIFY2(!made, made ? made->c_str() : "");
        try {
            QCOMPARE(tls->Handshake(), TTlsWant::Nothing);
            QCOMPARE(outcome, QString("accepted"));
        } catch (const ECertificateError& error) {
            QCOMPARE(QString::fromStdString(error.Reason), outcome);
        }
    }

    // The name goes out as SNI, an address does not: a server that picks its certificate by
    // the name shows the right one only to a client that named it.
    void serverName_data() {
        QTest::addColumn<std::string>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a name is sent") << std::string("localhost") << true;
        QTest::newRow("an address is not") << std::string("127.0.0.1") << false;
    }
    void serverName() {
        QFETCH(std::string, host);
        QFETCH(bool, accepted);
        const TTestCertificate& named = certificates_.Loopback();
        TOpensslServer server(
            certificates_.WrongName(),
            {"-servername", "localhost", "-cert2", named.CertificateFile, "-key2", named.KeyFile});
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa(host));
        const auto failure = TlsFailure([&] { tls.Handshake(); });
        QVERIFY2(failure.has_value() != accepted, failure ? failure->c_str() : "accepted");
    }

    // Without a pin something must name the server, or any trusted certificate would do.
    void noHostWithoutPinRefused() {
        try {
            TTlsSession tls(winsock::INVALID_SOCKET, TTlsPeerCheck{});
            QFAIL("a session without host name or pin was made");
        } catch (const ECertificateError& error) {
            QFAIL(error.what());
        } catch (const ETlsError& error) {
            QVERIFY2(error.Message.find("no host name") != std::string::npos, error.what());
        }
    }

    void unreadableCaFile() {
        TTlsPeerCheck check{"127.0.0.1", {}, "/nonexistent/orvane-ca.pem"};
        const auto failure = TlsFailure([&] { TTlsSession tls(winsock::INVALID_SOCKET, check); });
        QVERIFY(failure.has_value());
        QVERIFY2(failure->find("/nonexistent/orvane-ca.pem") != std::string::npos,
                 failure->c_str());
    }

    void tls11ServerRefused() {
        // OpenSSL 3 allows TLS 1.1 only at security level 0.
        TOpensslServer server(certificates_.Loopback(),
                              {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"});
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        try {
            tls.Handshake();
            QFAIL("a TLS 1.1 server was accepted");
        } catch (const ECertificateError& error) {
            QFAIL(error.what());
        } catch (const ETlsError& error) {
            const std::string message = error.what();
            QVERIFY2(message.find("TLS handshake failed (") == 0, message.c_str());
            QVERIFY2(message.find("protocol") != std::string::npos, message.c_str());
        }
    }

    // Peers that are no TLS server: the handshake fails with the reason, and it is no
    // certificate error.
    void handshakeFailures_data() {
        QTest::addColumn<int>("peer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ends the connection") << 0 << "(the server closed the connection)";
        QTest::newRow("resets the connection") << 1 << "(Connection reset by peer)";
        QTest::newRow("answers in plain text") << 2 << "(wrong version number)";
    }
    void handshakeFailures() {
        QFETCH(int, peer);
        QFETCH(QString, reason);
        net_test::LoopbackPeer server([peer](int connection) {
            net_test::ReceiveExactly(connection, 5); // the start of the ClientHello
            if (peer == 1) {
                net_test::ResetOnClose(connection);
                return;
            }
            if (peer == 2)
                net_test::SendAll(connection, "500 AUTH not understood.\r\n");
            // An orderly end; the rest is read, so that the close resets nothing.
            ::shutdown(connection, SHUT_WR);
            net_test::ReceiveUntilClosed(connection);
        });
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        try {
            tls.Handshake();
            QFAIL("the handshake went through");
        } catch (const ECertificateError& error) {
            QFAIL(error.what());
        } catch (const ETlsError& error) {
            QCOMPARE(QString::fromStdString(error.Message), "TLS handshake failed " + reason);
        }
        socket.Close();
        QVERIFY(server.WaitFinished());
    }

    // A server that accepts the connection but never answers: the handshake on a
    // non-blocking socket reports that it waits for the server instead of waiting itself,
    // so the caller's time limit decides.
    void silentServerLeavesTheWaitToTheCaller() {
        orvane_test::TSilentListener silent;
        QVERIFY(silent.Port() != 0);
        TSocket socket(ConnectLoopback(silent.Port(), true));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        for (int call = 0; call < 3; ++call) {
            QCOMPARE(tls.Handshake(), TTlsWant::Read);
            QCOMPARE(tls.PollEvents(), static_cast<short>(POLLIN));
            QVERIFY(!tls.HandshakeDone());
        }
        char byte;
        QCOMPARE(tls.Read(&byte, 1), -1);
        QCOMPARE(tls.Want(), TTlsWant::Read);
    }

    // Every step on a non-blocking socket, with lines that cross records and a reply that
    // waits inside TLS where poll cannot see it.
    void nonBlockingExchange() {
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), true));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        QVERIFY(HandshakeFully(tls));
        QCOMPARE(tls.Protocol(), std::string("TLSv1.3"));
        QVERIFY(!tls.Cipher().empty());
        QVERIFY(!tls.Resumed());
        QCOMPARE(tls.Handshake(), TTlsWant::Nothing);
        QCOMPARE(Exchange(tls, "first line"), Reversed("first line") + "\n");

        QVERIFY(WriteAll(tls, "abcdef\n"));
        char first = 0;
        for (int step = 0; step < MaxSteps && tls.Read(&first, 1) < 0; ++step)
            QVERIFY(AwaitWant(tls));
        QCOMPARE(first, 'f');
        QCOMPARE(tls.Pending(), 6);
        QVERIFY(!socket_wait::ReadableNow(socket.get()));
        char rest[16];
        QCOMPARE(tls.Read(rest, sizeof rest), 6);
        QCOMPARE(std::string(rest, 6), std::string("edcba\n"));
        QCOMPARE(tls.Pending(), 0);
    }

    // Much more than the sockets hold, on a non-blocking socket: first sent until the socket
    // takes no more (the server's replies back up), then sent and read back in turns. Writes
    // that take part of the bytes or none, and a write offered again after a wait.
    void nonBlockingBulk() {
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), true));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("localhost"));
        QVERIFY(HandshakeFully(tls));
        constexpr size_t Chunk = 64 * 1024;
        constexpr size_t MaxBytes = 256 * 1024 * 1024;
        std::string sent;
        std::string expected;
        size_t written = 0;
        int lines = 0;
        const auto addLines = [&] {
            while (sent.size() < MaxBytes && sent.size() - written < Chunk) {
                const std::string line = "line " + std::to_string(++lines) + " of the bulk";
                sent += line + "\n";
                expected += Reversed(line) + "\n";
            }
        };
        bool full = false;
        while (!full && sent.size() < MaxBytes) {
            addLines();
            const int n = tls.Write(sent.data() + written, static_cast<int>(Chunk));
            QVERIFY(n != 0);
            if (n > 0)
                written += static_cast<size_t>(n);
            else
                full = tls.Want() == TTlsWant::Write;
        }
        QVERIFY2(full, "the socket never filled up");

        std::string received;
        char buffer[8192];
        for (int step = 0; step < 20 * MaxSteps && received.size() < expected.size(); ++step) {
            bool moved = false;
            if (written < sent.size()) {
                const int n = tls.Write(sent.data() + written,
                                        static_cast<int>(std::min(sent.size() - written, Chunk)));
                if (n > 0) {
                    written += static_cast<size_t>(n);
                    moved = true;
                }
            }
            const int n = tls.Read(buffer, sizeof buffer);
            QVERIFY2(n != 0, "the server ended the connection");
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
                moved = true;
            }
            if (!moved) {
                pollfd entry{socket.get(),
                             static_cast<short>(POLLIN | (written < sent.size() ? POLLOUT : 0)), 0};
                QCOMPARE(socket_wait::Poll(&entry, 1, WaitMs), 1);
            }
        }
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }

    // The first session of the group is full; every later connection resumes the newest
    // session the server has handed out, also after the control session is gone and where
    // the server accepts each session only once. (s_server serves one connection at a time,
    // so the control connection ends before the data connections begin.)
    void dataConnectionsResume_data() {
        QTest::addColumn<QStringList>("serverArguments");
        QTest::addColumn<std::string>("protocol");
        QTest::newRow("TLS 1.2, tickets") << QStringList{"-tls1_2"} << std::string("TLSv1.2");
        QTest::newRow("TLS 1.2, session IDs")
            << QStringList{"-tls1_2", "-no_ticket"} << std::string("TLSv1.2");
        QTest::newRow("TLS 1.3, tickets") << QStringList{"-tls1_3"} << std::string("TLSv1.3");
        QTest::newRow("TLS 1.3, single-use sessions")
            << QStringList{"-tls1_3", "-no_ticket"} << std::string("TLSv1.3");
    }
    void dataConnectionsResume() {
        QFETCH(QStringList, serverArguments);
        QFETCH(std::string, protocol);
        TOpensslServer server(certificates_.Loopback(), serverArguments);
        StartServer(server);
        TSocket controlSocket(ConnectLoopback(server.Port(), false));
        QVERIFY(controlSocket.get() != winsock::INVALID_SOCKET);
        auto control =
            std::make_unique<TTlsSession>(controlSocket.get(), TrustingTestCa("127.0.0.1"));
        QCOMPARE(control->Handshake(), TTlsWant::Nothing);
        QVERIFY(!control->Resumed());
        QCOMPARE(control->Protocol(), protocol);
        // As the control connection's replies do, this brings TLS 1.3 tickets in.
        QCOMPARE(Exchange(*control, "control"), Reversed("control") + "\n");
        control->Shutdown();
        controlSocket.Close();

        for (int transfer = 1; transfer <= 3; ++transfer) {
            const bool nonBlocking = transfer == 2;
            TSocket dataSocket(ConnectLoopback(server.Port(), nonBlocking));
            QVERIFY(dataSocket.get() != winsock::INVALID_SOCKET);
            TTlsSession data(dataSocket.get(), *control);
            if (transfer == 3)
                control.reset(); // the data session keeps what it shares
            QVERIFY(HandshakeFully(data));
            QVERIFY2(data.Resumed(), qPrintable(QStringLiteral("transfer %1").arg(transfer)));
            QCOMPARE(data.Protocol(), protocol);
            QCOMPARE(data.PeerCertificateSha256(), certificates_.Loopback().Sha256);
            const std::string text = "transfer " + std::to_string(transfer);
            QCOMPARE(Exchange(data, text), Reversed(text) + "\n");
            data.Shutdown();
        }
    }

    // Read returns 0 at the end, and says whether the server closed with close_notify.
    void serverEndsTheConnection_data() {
        QTest::addColumn<bool>("closeNotify");
        QTest::newRow("close_notify") << true;
        QTest::newRow("end without close_notify") << false;
    }
    void serverEndsTheConnection() {
        QFETCH(bool, closeNotify);
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        QCOMPARE(Exchange(tls, "before the end"), Reversed("before the end") + "\n");
        QCOMPARE(tls.Closed(), TTlsClose::Open);
        if (closeNotify)
            QVERIFY(WriteAll(tls, "CLOSE\n"));
        else
            server.Kill();
        char byte;
        QCOMPARE(tls.Read(&byte, 1), 0);
        QCOMPARE(tls.Closed(), closeNotify ? TTlsClose::CloseNotify : TTlsClose::PlainEof);
        QCOMPARE(tls.Read(&byte, 1), 0);
        tls.Shutdown();
    }

    // Writing to a server that has gone raises instead of killing the process by SIGPIPE.
    void writeToAGonePeerRaises() {
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), false));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        QCOMPARE(Exchange(tls, "still there"), Reversed("still there") + "\n");
        server.Kill();
        pollfd gone{socket.get(), POLLIN, 0};
        QCOMPARE(socket_wait::Poll(&gone, 1, WaitMs), 1);

        struct sigaction previous {};
        struct sigaction fatal {};
        fatal.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &fatal, &previous); // SIGPIPE would end the process
        std::optional<std::string> failure;
        const std::string block(4096, 'x');
        for (int attempt = 0; attempt < 100 && !failure; ++attempt)
            failure = TlsFailure([&] { tls.Write(block.data(), static_cast<int>(block.size())); });
        tls.Shutdown();
        ::sigaction(SIGPIPE, &previous, nullptr);
        QVERIFY(failure.has_value());
        QVERIFY2(failure->find("TLS write failed (Connection reset by peer)") == 0,
                 failure->c_str());
    }

    // close_notify is left out rather than waited for when the socket cannot take it, even on
    // a blocking socket without a send time limit; later writes raise. Shutdown runs on a
    // thread of its own: should it block, killing the server releases it and the test fails.
    void shutdownNeverBlocks() {
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), true));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        QVERIFY(HandshakeFully(tls));
        QVERIFY(server.Suspend());
        // Filled past the session (which would otherwise hold back its alert behind a record
        // of its own that waits): the server is killed unread anyway.
        const std::string block(16384, 'x');
        // The kernel may widen the send buffer after it first fills: fill it until it stays
        // full for a moment.
        for (int round = 0; round < 20; ++round) {
            ssize_t taken = 0;
            int sends = 0;
            for (; sends < 100000 && taken >= 0; ++sends)
                taken = ::send(socket.get(), block.data(), block.size(), MSG_DONTWAIT);
            QVERIFY(errno == EAGAIN || errno == EWOULDBLOCK);
            if (sends == 1 && round > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QVERIFY(SetNonBlocking(socket.get(), false));
        const timeval noLimit{0, 0};
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &noLimit, sizeof noLimit);

        auto shutdown = std::async(std::launch::async, [&] { return tls.Shutdown(); });
        const bool returned =
            shutdown.wait_for(std::chrono::milliseconds(WaitMs)) == std::future_status::ready;
        server.Kill();
        const TTlsWant want = shutdown.get();
        QVERIFY2(returned, "Shutdown waited for room on the socket");
        QCOMPARE(want, TTlsWant::Write);
        QCOMPARE(tls.PollEvents(), static_cast<short>(POLLOUT));
        QVERIFY(TlsFailure([&] { tls.Write("x", 1); }).has_value());
        // The server has gone: going on gives up, quietly.
        QCOMPARE(tls.Shutdown(), TTlsWant::Nothing);
    }

    // The close_notify goes out: the server, which serves until its client closes, ends the
    // connection on it.
    void shutdownReachesTheServer_data() {
        QTest::addColumn<bool>("nonBlocking");
        QTest::newRow("blocking") << false;
        QTest::newRow("non-blocking") << true;
    }
    void shutdownReachesTheServer() {
        QFETCH(bool, nonBlocking);
        TOpensslServer server(certificates_.Loopback());
        StartServer(server);
        TSocket socket(ConnectLoopback(server.Port(), nonBlocking));
        QVERIFY(socket.get() != winsock::INVALID_SOCKET);
        TTlsSession tls(socket.get(), TrustingTestCa("127.0.0.1"));
        QCOMPARE(Exchange(tls, "last words"), Reversed("last words") + "\n");
        for (int step = 0; step < MaxSteps && tls.Shutdown() != TTlsWant::Nothing; ++step)
            QVERIFY(AwaitWant(tls));
        QCOMPARE(tls.Want(), TTlsWant::Nothing);
        QVERIFY(TlsFailure([&] { tls.Write("x", 1); }).has_value());
        QCOMPARE(ReadLine(tls), std::string());
        QVERIFY(tls.Closed() != TTlsClose::Open);
        QCOMPARE(tls.Shutdown(), TTlsWant::Nothing); // once is enough
    }
};

ORVANE_TEST(TlsSessionTest)
#include "tls_session_test.moc"
