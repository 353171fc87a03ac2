/*
 * Checks the helpers of net/ip_misc with Qt's data-driven tests, where each *_data slot builds a
 * table of rows and its partner slot compares the helper's result for one row at a time. Name
 * lookups are steered by installing a winsock::THostLookupOverride whose callbacks stand in for
 * the resolver and the host name. Every test that installs one clears it again with an empty
 * override, so later tests see the real resolver. Addresses are 32-bit values in network byte
 * order, built byte by byte with Address.
 */
#include "net/ip_misc.h"
#include "net/sockets.h"
#include "support/test_registry.h"

#include <QObject>
#include <cstring>
#include <string>

namespace {

// Counts the name lookups that reach the resolver while it lives.
class CountedLookups {
public:
    // Installs an override that counts and records each name it is asked for and then answers with
    // no result. Holding it as a local object lets the destructor restore the real resolver even
    // when a QCOMPARE returns early from the slot.
    CountedLookups() {
        winsock::THostLookupOverride counting;
        counting.Lookup = [this](const std::string& name) -> std::optional<std::vector<uint32_t>> {
            ++count;
            lastName = name;
            return std::nullopt;
        };
        winsock::SetHostLookupOverride(counting);
    }
    ~CountedLookups() { winsock::SetHostLookupOverride({}); }
    int count = 0;
    std::string lastName;
};

// Lays the octets out in memory in the order given, so the value is in network byte order on any
// host: Address(0xC0, 0xA8, 1, 2) holds the bytes C0 A8 01 02 and prints as 192.168.1.2.
uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

} // namespace

class IpMiscTest : public QObject {
    Q_OBJECT
private slots:
    // Qt runs this slot first and nothing has called the module yet, so the library must already
    // be started.
    void theModuleStartedTheSocketsLibrary() { QVERIFY(WinsockStarted()); }

    void startupResults_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("started");
        QTest::newRow("success") << 0 << true;
        QTest::newRow("WSASYSNOTREADY") << 10091 << false;
        QTest::newRow("WSAVERNOTSUPPORTED") << 10092 << false;
        QTest::newRow("WSAEINVAL") << 10022 << false;
        QTest::newRow("another error still counts") << 10067 << true;
        QTest::newRow("WSAEFAULT counts") << 10014 << true;
    }
    void startupResults() {
        QFETCH(int, result);
        QFETCH(bool, started);
        QCOMPARE(StartupResultCountsAsStarted(result), started);
    }

    // Positions are 1-based. Counting forward, each missing match adds one past the end: in
    // "1,2,3" (length 5) the commas sit at 2 and 4, so n = 3 gives 6 and n = 4 gives 7. A negative
    // n counts back from the end, and too few matches or n = 0 give 0. Matches may overlap ("aa"
    // in "aaaa" at 1, 2 and 3), and an empty pattern matches nothing, so n = 2 on "abc" gives 3 +
    // 2 = 5.
    void nthPos_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("position");
        QTest::newRow("first") << QByteArray(",") << QByteArray("1,2,3") << 1 << 2;
        QTest::newRow("second") << QByteArray(",") << QByteArray("1,2,3") << 2 << 4;
        QTest::newRow("one missing: length + 1")
            << QByteArray(",") << QByteArray("1,2,3") << 3 << 6;
        QTest::newRow("two missing: length + 2")
            << QByteArray(",") << QByteArray("1,2,3") << 4 << 7;
        QTest::newRow("n = 0") << QByteArray(",") << QByteArray("1,2,3") << 0 << 0;
        QTest::newRow("last") << QByteArray(",") << QByteArray("1,2,3") << -1 << 4;
        QTest::newRow("second from the end") << QByteArray(",") << QByteArray("1,2,3") << -2 << 2;
        QTest::newRow("too far back") << QByteArray(",") << QByteArray("1,2,3") << -3 << 0;
        QTest::newRow("empty text") << QByteArray(",") << QByteArray("") << 1 << 1;
        QTest::newRow("empty text from the end") << QByteArray(",") << QByteArray("") << -1 << 0;
        QTest::newRow("overlapping 1") << QByteArray("aa") << QByteArray("aaaa") << 1 << 1;
        QTest::newRow("overlapping 2") << QByteArray("aa") << QByteArray("aaaa") << 2 << 2;
        QTest::newRow("overlapping 3") << QByteArray("aa") << QByteArray("aaaa") << 3 << 3;
        QTest::newRow("overlapping past") << QByteArray("aa") << QByteArray("aaaa") << 4 << 5;
        QTest::newRow("overlapping -1") << QByteArray("aa") << QByteArray("aaaa") << -1 << 3;
        QTest::newRow("overlapping -3") << QByteArray("aa") << QByteArray("aaaa") << -3 << 1;
        QTest::newRow("overlapping -4") << QByteArray("aa") << QByteArray("aaaa") << -4 << 0;
        QTest::newRow("empty pattern forward") << QByteArray("") << QByteArray("abc") << 2 << 5;
        QTest::newRow("empty pattern backward") << QByteArray("") << QByteArray("abc") << -1 << 0;
        QTest::newRow("pattern longer than text")
            << QByteArray("abcd") << QByteArray("abc") << -1 << 0;
        // In "192,168,1,2,19,137" the commas fall at 4, 8, 10 and 12, so the fourth is at 12 and
        // the last two numbers follow it.
        QTest::newRow("pasv reply, 4th comma")
            << QByteArray(",") << QByteArray("192,168,1,2,19,137") << 4 << 12;
        QTest::newRow("multi-character pattern")
            << QByteArray("ab") << QByteArray("xabyab") << 2 << 5;
    }
    void nthPos() {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, text);
        QFETCH(int, n);
        QFETCH(int, position);
        QCOMPARE(NthPos(pattern.toStdString(), text.toStdString(), n), position);
    }

    void addressToString_data() {
        QTest::addColumn<uint32_t>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("C0 A8 01 02") << Address(0xC0, 0xA8, 1, 2) << "192.168.1.2";
        QTest::newRow("zero") << 0u << "0.0.0.0";
        QTest::newRow("INADDR_NONE") << INADDR_NONE << "255.255.255.255";
        QTest::newRow("no leading zeros") << Address(10, 0, 7, 100) << "10.0.7.100";
        QTest::newRow("loopback") << Address(127, 0, 0, 1) << "127.0.0.1";
    }
    void addressToString() {
        QFETCH(uint32_t, address);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(AddressToString(address)), text);
    }

    void numericHostsNeedNoLookup_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<uint32_t>("address");
        QTest::newRow("10.0.0.1") << "10.0.0.1" << Address(10, 0, 0, 1);
        QTest::newRow("127.0.0.2") << "127.0.0.2" << Address(127, 0, 0, 2);
    }
    // The counting override would fail any lookup, so a correct address together with a count of
    // zero shows that the numeric text was parsed without asking the resolver.
    void numericHostsNeedNoLookup() {
        QFETCH(QString, host);
        QFETCH(uint32_t, address);
        CountedLookups lookups;
        const uint32_t resolved = ResolveHost(host.toStdString());
        QCOMPARE(resolved, address);
        QCOMPARE(lookups.count, 0);
        QCOMPARE(QString::fromStdString(AddressToString(resolved)), host);
    }

    void emptyHostMakesNoLookup() {
        CountedLookups lookups;
        QCOMPARE(ResolveHost(""), INADDR_NONE);
        QCOMPARE(lookups.count, 0);
    }

    // The override is cleared before the comparison, because a failing QCOMPARE returns from the
    // slot and would leave the fake installed.
    void nameLookupTakesTheFirstAddress() {
        winsock::THostLookupOverride fake;
        fake.Lookup = [](const std::string&) -> std::optional<std::vector<uint32_t>> {
            return std::vector<uint32_t>{Address(127, 0, 0, 9), Address(127, 0, 0, 2)};
        };
        winsock::SetHostLookupOverride(fake);
        const uint32_t resolved = ResolveHost("some.name");
        winsock::SetHostLookupOverride({});
        QCOMPARE(resolved, Address(127, 0, 0, 9));
    }

    void resolveHostNeverRaises_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("empty") << QByteArray() << false;
        // Names that reach the resolver lie under .invalid: no query leaves the machine.
        QTest::newRow("300 characters") << QByteArray(292, 'a') + ".invalid" << false;
        QTest::newRow("non-ASCII")
            << QByteArray("\xe3\x83\x9b\xe3\x82\xb9\xe3\x83\x88.invalid") << false;
        QTest::newRow("255.255.255.255 is the failure value")
            << QByteArray("255.255.255.255") << false;
        QTest::newRow("localhost") << QByteArray("localhost") << true;
        QTest::newRow("unresolvable") << QByteArray("x.invalid") << false;
    }
    void resolveHostNeverRaises() {
        QFETCH(QByteArray, host);
        QFETCH(bool, resolves);
        uint32_t address = 0;
        try {
            address = ResolveHost(host.toStdString());
        } catch (...) {
            QFAIL("ResolveHost raised");
        }
        QCOMPARE(address != INADDR_NONE, resolves);
        // The first in-memory byte is the first octet because the address is held in network byte
        // order.
        if (resolves) // localhost: somewhere in 127.0.0.0/8
            QCOMPARE(int(reinterpret_cast<const uint8_t*>(&address)[0]), 127);
    }

    // The host-name callback supplies the machine's name, and the lookup records what it was asked
    // for, so the test checks both the name looked up and the choice of its first address.
    void localHostAddressIsTheOwnNamesFirstAddress() {
        winsock::THostLookupOverride fake;
        std::string askedFor;
        fake.HostName = [] { return std::optional<std::string>("orvane-test-host"); };
        fake.Lookup = [&](const std::string& name) -> std::optional<std::vector<uint32_t>> {
            askedFor = name;
            return std::vector<uint32_t>{Address(127, 0, 0, 5), Address(127, 0, 0, 6)};
        };
        winsock::SetHostLookupOverride(fake);
        const uint32_t address = LocalHostAddress();
        winsock::SetHostLookupOverride({});
        QCOMPARE(askedFor, std::string("orvane-test-host"));
        QCOMPARE(address, Address(127, 0, 0, 5));
    }

    void localHostAddressFallsBackTo7001_data() {
        QTest::addColumn<int>("failure");
        QTest::newRow("no host name") << 0;
        QTest::newRow("name longer than the 255-byte buffer") << 1;
        QTest::newRow("lookup gives no entry") << 2;
        QTest::newRow("entry lists no address") << 3;
    }
    // failure selects the broken step. 0 withholds the name. 1 gives a 255-byte name while the
    // lookup still succeeds, so only the name's length can force the fallback. 2 fails the lookup,
    // and 3 returns an empty list.
    void localHostAddressFallsBackTo7001() {
        QFETCH(int, failure);
        winsock::THostLookupOverride fake;
        fake.HostName = [failure]() -> std::optional<std::string> {
            if (failure == 0)
                return std::nullopt;
            return std::string(failure == 1 ? 255 : 10, 'h');
        };
        fake.Lookup = [failure](const std::string&) -> std::optional<std::vector<uint32_t>> {
            if (failure == 2)
                return std::nullopt;
            if (failure == 3)
                return std::vector<uint32_t>{};
            return std::vector<uint32_t>{Address(127, 0, 0, 5)};
        };
        winsock::SetHostLookupOverride(fake);
        const uint32_t address = LocalHostAddress();
        winsock::SetHostLookupOverride({});
        QCOMPARE(address, Address(7, 0, 0, 1));
        QCOMPARE(QString::fromStdString(AddressToString(address)), QString("7.0.0.1"));
    }

    void localHostAddressOfTheRealMachine() {
        // The machine's own name resolves on any sane set-up; either way an address comes.
        const uint32_t address = LocalHostAddress();
        QVERIFY(address != INADDR_NONE);
        QVERIFY(address != 0);
    }
};

ORVANE_TEST(IpMiscTest)
#include "ip_misc_test.moc"
