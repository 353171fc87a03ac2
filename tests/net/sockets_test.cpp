/*
 * Tests the winsock-style socket layer against real platform sockets and loopback peers. It covers
 * address records and byte order, inet_addr and inet_ntoa, startup nesting, and host-name and host
 * lookups. It also covers socket flags, connect, send, receive and shutdown, the mapping of
 * platform errors to Winsock codes, and IPv6 records passed through SOCKADDR_STORAGE. FakeHost
 * swaps the layer's host-lookup override for one scope, so only the tests that build one see fake
 * names and addresses. The other tests use the real resolver.
 */
#include "net/loopback_peer.h"
#include "net/sockets.h"
#include "net/winsock_records.h"
#include "support/test_registry.h"

#include <QObject>
#include <csignal>
#include <cstring>
#include <string>

using namespace net_test;

namespace {

// Sets a fake machine name and address list for one test.
class FakeHost {
public:
    // Both lambdas capture by value, so the fake outlives the arguments. Passing std::nullopt
    // makes the name or the lookup report failure instead of a value.
    FakeHost(std::optional<std::string> name, std::optional<std::vector<uint32_t>> addresses) {
        winsock::THostLookupOverride fake;
        fake.HostName = [name] { return name; };
        fake.Lookup = [addresses](const std::string&) { return addresses; };
        winsock::SetHostLookupOverride(fake);
    }
    // Installs a default-constructed override on scope exit, so later tests are not served this
    // fake.
    ~FakeHost() { winsock::SetHostLookupOverride({}); }
};

} // namespace

class SocketsTest : public QObject {
    Q_OBJECT
private slots:
    void addressRecordIsSixteenBytesInNetworkOrder() {
        const winsock::SOCKADDR_IN record = Record(winsock::inet_addr("10.0.0.5"), 21);
        unsigned char bytes[16];
        std::memcpy(bytes, &record, sizeof bytes);
        const unsigned char expected[16] = {2, 0, 0, 21, 10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
        QVERIFY(std::memcmp(bytes, expected, 16) == 0);
    }

    // Besides the round trips, htonl must put the most significant byte first in memory on any
    // host: 0x7F000001 starts with 127.
    void byteOrder() {
        QCOMPARE(winsock::ntohs(winsock::htons(0x1234)), uint16_t(0x1234));
        QCOMPARE(winsock::ntohl(winsock::htonl(0x01020304u)), 0x01020304u);
        const uint32_t network = winsock::htonl(0x7F000001u);
        QCOMPARE(reinterpret_cast<const uint8_t*>(&network)[0], uint8_t(127));
    }

    // An empty back column means the parse must fail and return 0xFFFFFFFF.
    void inetAddr_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("back");
        QTest::newRow("dotted quad") << QByteArray("192.168.1.2") << "192.168.1.2";
        QTest::newRow("zeros") << QByteArray("0.0.0.0") << "0.0.0.0";
        QTest::newRow("all ones equals no address") << QByteArray("255.255.255.255") << "";
        QTest::newRow("a name") << QByteArray("localhost") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("octet too large") << QByteArray("1.2.3.256") << "";
        QTest::newRow("trailing junk") << QByteArray("1.2.3.4x") << "";
        QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << "";
    }
    void inetAddr() {
        QFETCH(QByteArray, text);
        QFETCH(QString, back);
        const uint32_t address = winsock::inet_addr(text.constData());
        // On success, formatting the address again must reproduce the input text.
        if (back.isEmpty()) {
            QCOMPARE(address, 0xFFFFFFFFu);
        } else {
            QVERIFY(address != 0xFFFFFFFFu);
            QCOMPARE(QString(winsock::inet_ntoa(address)), back);
        }
    }

    // WSAStartup returns 0 on success. Even after a WSACleanup that balances it, a new socket must
    // still be creatable.
    void startsNest() {
        winsock::WSADATA data;
        QCOMPARE(winsock::WSAStartup(0x0101, &data), 0);
        QCOMPARE(winsock::WSACleanup(), 0);
        // The process-wide start holds the library open beyond a nested clean-up.
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        QVERIFY(s != winsock::INVALID_SOCKET);
        winsock::closesocket(s);
    }

    // A requested version below 1.1 must be refused with the error code itself as the return
    // value.
    void versionBelowOneOneIsRefused() {
        winsock::WSADATA data;
        QCOMPARE(winsock::WSAStartup(0x0001, &data), int(winsock::WSAVERNOTSUPPORTED));
    }

    // A name of n characters needs n + 1 bytes for its terminator. For example, 48 characters fit
    // in 49 bytes, 49 do not, and a zero-length buffer never fits.
    void gethostnameFitsOrFails_data() {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("bufferLength");
        QTest::addColumn<bool>("fits");
        QTest::newRow("48 characters in 49 bytes") << 48 << 49 << true;
        QTest::newRow("49 characters in 49 bytes") << 49 << 49 << false;
        QTest::newRow("60 characters in 49 bytes") << 60 << 49 << false;
        QTest::newRow("one character in 2 bytes") << 1 << 2 << true;
        QTest::newRow("zero-length buffer") << 1 << 0 << false;
    }
    void gethostnameFitsOrFails() {
        QFETCH(int, nameLength);
        QFETCH(int, bufferLength);
        QFETCH(bool, fits);
        // Only the host name is faked here; the lookup is left failing because gethostname never
        // uses it.
        FakeHost host(std::string(static_cast<size_t>(nameLength), 'n'), std::nullopt);
        char buffer[64];
        // Filling with 'x' first means the compare below only passes if gethostname wrote the
        // terminator itself.
        std::memset(buffer, 'x', sizeof buffer);
        const int result = winsock::gethostname(buffer, bufferLength);
        // A return of 0 means success. A name that does not fit must fail with WSAEFAULT set as
        // the last error.
        QCOMPARE(result == 0, fits);
        if (fits)
            QCOMPARE(std::string(buffer), std::string(static_cast<size_t>(nameLength), 'n'));
        else
            QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEFAULT));
    }

    // No FakeHost here, so this asks the real machine name and only checks that it is non-empty.
    void realHostName() {
        char buffer[256];
        QCOMPARE(winsock::gethostname(buffer, sizeof buffer), 0);
        QVERIFY(std::strlen(buffer) > 0);
    }

    void hostEntryKeepsOrderAndDuplicates() {
        const uint32_t a = winsock::inet_addr("127.0.0.3");
        const uint32_t b = winsock::inet_addr("127.0.0.2");
        FakeHost host(std::string("box"), std::vector<uint32_t>{a, b, a});
        const winsock::HOSTENT* entry = winsock::gethostbyname("box");
        QVERIFY(entry != nullptr);
        QCOMPARE(int(entry->h_length), 4);
        QStringList listed;
        // h_addr_list ends at a null pointer. Each item holds 4 address bytes in network order,
        // copied out because the item pointer is a char*.
        for (char** item = entry->h_addr_list; *item != nullptr; ++item) {
            uint32_t address;
            std::memcpy(&address, *item, 4);
            listed << winsock::inet_ntoa(address);
        }
        QCOMPARE(listed, QStringList({"127.0.0.3", "127.0.0.2", "127.0.0.3"}));
    }

    // A failed lookup returns a null entry and leaves WSAHOST_NOT_FOUND as the last error.
    void noHostEntryOnFailure() {
        FakeHost host(std::string("box"), std::nullopt);
        QVERIFY(winsock::gethostbyname("box") == nullptr);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAHOST_NOT_FOUND));
    }

    void localhostResolves() {
        const winsock::HOSTENT* entry = winsock::gethostbyname("localhost");
        QVERIFY(entry != nullptr);
        QVERIFY(entry->h_addr_list[0] != nullptr);
        // The first address byte is 127 because addresses are stored in network order.
        QCOMPARE(uint8_t(entry->h_addr_list[0][0]), uint8_t(127));
    }

    // A fresh socket must be close-on-exec and blocking. After closesocket its descriptor must no
    // longer be open.
    void socketsAreCloseOnExecAndBlocking() {
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        QVERIFY(s >= 0);
        QVERIFY(IsCloseOnExec(s));
        QVERIFY(!IsNonBlocking(s));
        QCOMPARE(winsock::closesocket(s), 0);
        QVERIFY(!IsOpenDescriptor(s));
    }

    // The layer keeps each socket's blocking mode itself: a descriptor that a closed
    // non-blocking socket had is blocking again when a new socket gets it, so a send takes
    // the whole block.
    void blockingModeBelongsToTheSocketNotItsNumber() {
        const winsock::SOCKET old = winsock::socket(2, 1, 0);
        // Even with a null window and an empty event mask, WSAAsyncSelect switches the socket to
        // non-blocking.
        QCOMPARE(winsock::WSAAsyncSelect(old, nullptr, 0, 0), 0);
        QVERIFY(IsNonBlocking(old));
        QCOMPARE(winsock::closesocket(old), 0);

        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        // Closing old freed its descriptor, and the platform reuses the lowest free one.
        QCOMPARE(s, old); // the lowest free descriptor: the same number
        QVERIFY(!IsNonBlocking(s));
        // 8 << 20 is 8,388,608 bytes, more than the socket buffers hold. A non-blocking socket
        // would return a short count, so a full count proves the socket is blocking again.
        const std::string block(8 << 20, 'b');
        std::string received;
        LoopbackPeer peer([&](int fd) {
            SleepMs(200); // let the sender fill the socket's buffers first
            received = ReceiveExactly(fd, block.size());
        });
        const winsock::SOCKADDR_IN target = Record(Loopback(), peer.Port());
        QCOMPARE(winsock::connect(s, &target, sizeof target), 0);
        QCOMPARE(winsock::send(s, block.data(), int(block.size()), 0), int(block.size()));
        QVERIFY(peer.WaitFinished());
        QCOMPARE(received.size(), block.size());
        winsock::closesocket(s);
    }

    // RefusingPort gives a loopback port where connects are refused. The layer must report
    // SOCKET_ERROR with WSAECONNREFUSED as the last error.
    void refusedConnectGivesWinsockError() {
        RefusingPort port;
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        const winsock::SOCKADDR_IN target = Record(Loopback(), port.Port());
        QCOMPARE(winsock::connect(s, &target, sizeof target), winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAECONNREFUSED));
        winsock::closesocket(s);
    }

    // An unconnected socket gives WSAENOTCONN. The same handle after closesocket gives
    // WSAENOTSOCK, because the layer no longer knows it.
    void peerNameNeedsAPeer() {
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        winsock::SOCKADDR_IN peer;
        int length = sizeof peer;
        QCOMPARE(winsock::getpeername(s, &peer, &length), winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAENOTCONN));
        winsock::closesocket(s);
        QCOMPARE(winsock::getpeername(s, &peer, &length), winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAENOTSOCK));
    }

    void connectSendReceiveShutdown() {
        std::string received;
        LoopbackPeer peer([&](int fd) {
            // The peer reads until the client shuts down its sending side and only then answers.
            // Without the shutdown below, both sides would wait forever.
            received = ReceiveUntilClosed(fd);
            SendAll(fd, "pong");
        });
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        const winsock::SOCKADDR_IN target = Record(Loopback(), peer.Port());
        QCOMPARE(winsock::connect(s, &target, sizeof target), 0);
        winsock::SOCKADDR_IN remote;
        int length = sizeof remote;
        // getpeername must give back the peer's port in network order and the record's family.
        QCOMPARE(winsock::getpeername(s, &remote, &length), 0);
        QCOMPARE(winsock::ntohs(remote.sin_port), peer.Port());
        QCOMPARE(remote.sin_family, uint16_t(2));
        QCOMPARE(winsock::send(s, "ping", 4, 0), 4);
        QCOMPARE(winsock::shutdown(s, winsock::SD_SEND), 0); // the peer sees the end
        char buffer[8] = {};
        int total = 0;
        // recv may return fewer bytes than asked, so the loop collects until all four bytes arrive
        // or recv stops giving data.
        for (int n; total < 4 && (n = winsock::recv(s, buffer + total, 4 - total, 0)) > 0;)
            total += n;
        QCOMPARE(std::string(buffer, 4), std::string("pong"));
        // After the peer's script ends, recv returns 0 for an orderly close instead of an error.
        QCOMPARE(winsock::recv(s, buffer, sizeof buffer, 0), 0); // closed in order
        winsock::closesocket(s);
        QVERIFY(peer.WaitFinished());
        QCOMPARE(received, std::string("ping"));
    }

    void sendToAVanishedPeerFailsWithoutSigpipe() {
        // With SIGPIPE at its default, a send without MSG_NOSIGNAL would end the process.
        const auto previous = std::signal(SIGPIPE, SIG_DFL);
        LoopbackPeer peer([](int) {});
        const winsock::SOCKET s = winsock::socket(2, 1, 0);
        const winsock::SOCKADDR_IN target = Record(Loopback(), peer.Port());
        QCOMPARE(winsock::connect(s, &target, sizeof target), 0);
        // The peer script does nothing, so the peer has closed its end before the sends start.
        QVERIFY(peer.WaitFinished());
        const std::string block(65536, 'x');
        int result = 0;
        // The first 64 KiB sends may still land in the local buffers. The loop tries up to 50
        // times, pausing 1 ms each time, until the peer's reset makes one fail.
        for (int i = 0; i < 50 && result != winsock::SOCKET_ERROR; ++i) {
            result = winsock::send(s, block.data(), int(block.size()), 0);
            SleepMs(1);
        }
        // The old handler is restored before the checks, because a failing QCOMPARE returns from
        // the test at once.
        std::signal(SIGPIPE, previous);
        QCOMPARE(result, winsock::SOCKET_ERROR);
        // A send on a broken connection must report WSAECONNRESET.
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAECONNRESET));
        winsock::closesocket(s);
    }

    void acceptFillsThePeerRecord() {
        const winsock::SOCKET listener = winsock::socket(2, 1, 0);
        // Port 0 lets the platform pick a free port, which getsockname reads back so the client
        // can connect to it.
        const winsock::SOCKADDR_IN local = Record(Loopback(), 0);
        QCOMPARE(winsock::bind(listener, &local, sizeof local), 0);
        QCOMPARE(winsock::listen(listener, 2), 0);
        winsock::SOCKADDR_IN bound;
        int length = sizeof bound;
        QCOMPARE(winsock::getsockname(listener, &bound, &length), 0);
        const winsock::SOCKET client = winsock::socket(2, 1, 0);
        QCOMPARE(winsock::connect(client, &bound, sizeof bound), 0);
        winsock::SOCKADDR_IN peer;
        length = sizeof peer;
        // No separate thread is needed: the connect completes into the listen backlog of 2, and
        // accept then takes it.
        const winsock::SOCKET accepted = winsock::accept(listener, &peer, &length);
        QVERIFY(accepted >= 0);
        QVERIFY(IsCloseOnExec(accepted));
        // accept must fill in the full 16-byte IPv4 record and report that length.
        QCOMPARE(length, 16);
        QCOMPARE(peer.sin_addr, Loopback());
        winsock::SOCKADDR_IN clientName;
        length = sizeof clientName;
        winsock::getsockname(client, &clientName, &length);
        // The accepted peer's port must equal the client's own local port, both in network order.
        QCOMPARE(peer.sin_port, clientName.sin_port);
        for (const winsock::SOCKET s : {accepted, client, listener})
            winsock::closesocket(s);
    }

    // The records of either family: an IPv6 listener on ::1, a client, and the names of both
    // ends as SOCKADDR_STORAGE (28-byte IPv6 records) and as the IPv4 record.
    void ipv6RecordsThroughStorage() {
        winsock::SOCKADDR_IN6 loopback;
        // Setting the last of the 16 address bytes to 1 gives ::1.
        loopback.sin6_addr[15] = 1; // ::1
        winsock::SOCKADDR_STORAGE local;
        // The record is copied into storage so that bind, getsockname and connect are exercised
        // through SOCKADDR_STORAGE.
        std::memcpy(static_cast<void*>(&local), &loopback, sizeof loopback);
        const winsock::SOCKET listener = winsock::socket(winsock::WSA_AF_INET6, 1, 0);
        QVERIFY(listener >= 0);
        QVERIFY(IsCloseOnExec(listener));
        // 27 bytes is one short of the 28-byte IPv6 record, so bind must refuse it with WSAEFAULT.
        QCOMPARE(winsock::bind(listener, &local, 27), winsock::SOCKET_ERROR); // short record
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEFAULT));
        QCOMPARE(winsock::bind(listener, &local, sizeof(winsock::SOCKADDR_IN6)), 0);
        QCOMPARE(winsock::listen(listener, 2), 0);
        winsock::SOCKADDR_STORAGE bound;
        int length = sizeof bound;
        QCOMPARE(winsock::getsockname(listener, &bound, &length), 0);
        // For an IPv6 socket, getsockname reports the full 28-byte record and the WSA family, even
        // into the larger storage.
        QCOMPARE(length, 28);
        QCOMPARE(bound.ss_family, winsock::WSA_AF_INET6);

        const winsock::SOCKET client = winsock::socket(winsock::WSA_AF_INET6, 1, 0);
        // The length returned by getsockname is passed as-is, so connect sees exactly a 28-byte
        // record.
        QCOMPARE(winsock::connect(client, &bound, length), 0);
        winsock::SOCKADDR_STORAGE peer;
        length = sizeof peer;
        const winsock::SOCKET accepted = winsock::accept(listener, &peer, &length);
        QVERIFY(accepted >= 0);
        QCOMPARE(length, 28);
        winsock::SOCKADDR_IN6 peer6;
        std::memcpy(static_cast<void*>(&peer6), &peer, sizeof peer6);
        QCOMPARE(peer6.sin6_family, winsock::WSA_AF_INET6);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(peer6.sin6_addr), 16),
                 QByteArray(reinterpret_cast<const char*>(loopback.sin6_addr), 16));
        winsock::SOCKADDR_STORAGE clientName;
        length = sizeof clientName;
        QCOMPARE(winsock::getsockname(client, &clientName, &length), 0);
        // The client's own name and the record accept gave for it must match byte for byte.
        QCOMPARE(std::memcmp(&clientName, &peer, sizeof peer), 0);

        // The IPv4 record of an IPv6 socket tells its family and port, and no address.
        winsock::SOCKADDR_IN asV4;
        length = sizeof asV4;
        QCOMPARE(winsock::getpeername(client, &asV4, &length), 0);
        QCOMPARE(asV4.sin_family, winsock::WSA_AF_INET6);
        winsock::SOCKADDR_IN6 bound6;
        std::memcpy(static_cast<void*>(&bound6), &bound, sizeof bound6);
        QCOMPARE(asV4.sin_port, bound6.sin6_port);
        // An IPv6 address cannot fit in the IPv4 record, so sin_addr comes back as 0, while the
        // port matches the listener's.
        QCOMPARE(asV4.sin_addr, 0u);
        for (const winsock::SOCKET s : {accepted, client, listener})
            winsock::closesocket(s);
    }

    // An IPv6 socket speaks IPv6 only: an IPv4 address is not its to connect to.
    void ipv6SocketTakesNoIpv4Record() {
        RefusingPort port;
        const winsock::SOCKET s = winsock::socket(winsock::WSA_AF_INET6, 1, 0);
        const winsock::SOCKADDR_IN target = Record(Loopback(), port.Port());
        // The connect must fail before reaching the port. An error other than refused shows the
        // IPv4 record was rejected, not the connection.
        QCOMPARE(winsock::connect(s, &target, sizeof target), winsock::SOCKET_ERROR);
        QVERIFY(winsock::WSAGetLastError() != int(winsock::WSAECONNREFUSED));
        winsock::closesocket(s);
        winsock::SOCKADDR_STORAGE unknown;
        // A family of 1 is neither record kind this layer handles, so connect must answer
        // WSAEAFNOSUPPORT.
        unknown.ss_family = 1;
        const winsock::SOCKET v4 = winsock::socket(2, 1, 0);
        QCOMPARE(winsock::connect(v4, &unknown, sizeof unknown), winsock::SOCKET_ERROR);
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEAFNOSUPPORT));
        winsock::closesocket(v4);
        QCOMPARE(winsock::socket(10, 1, 0), winsock::INVALID_SOCKET); // the platform's AF_INET6
        QCOMPARE(winsock::WSAGetLastError(), int(winsock::WSAEAFNOSUPPORT));
    }

    void errnoMapping_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("winsock");
        // 0 maps to 0, so a call without a platform error leaves no Winsock error.
        QTest::newRow("none") << 0 << 0;
        // EAGAIN and EINPROGRESS both map to the same code, 10035.
        QTest::newRow("EAGAIN") << EAGAIN << 10035;
        QTest::newRow("EINPROGRESS") << EINPROGRESS << 10035;
        QTest::newRow("ENOTCONN") << ENOTCONN << 10057;
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << 10061;
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 10060;
        QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << 10065;
        QTest::newRow("ENETUNREACH") << ENETUNREACH << 10051;
        QTest::newRow("EADDRINUSE") << EADDRINUSE << 10048;
        QTest::newRow("ECONNRESET") << ECONNRESET << 10054;
        QTest::newRow("EBADF") << EBADF << 10038;
        QTest::newRow("EMFILE") << EMFILE << 10024;
        QTest::newRow("EINVAL") << EINVAL << 10022;
    }
    void errnoMapping() {
        QFETCH(int, platform);
        QFETCH(int, winsock);
        // Each platform errno must map to exactly the Winsock number in its row.
        QCOMPARE(winsock::WinsockErrorFromErrno(platform), winsock);
    }
};

ORVANE_TEST(SocketsTest)
#include "sockets_test.moc"
