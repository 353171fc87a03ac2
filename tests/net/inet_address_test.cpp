// Addresses of either family: literals, their text forms, the sockets layer's records, and
// the host lookup that hands T_TcpIp every address of a name.
#include "net/inet_address.h"
#include "net/ip_misc.h"
#include "net/sockets.h"
#include "support/test_registry.h"

#include <QObject>
#include <QStringList>
#include <cstring>

namespace {

// Only for valid literals: value() throws if parsing fails; port 0 because the tests only compare
// addresses.
winsock::SOCKADDR_STORAGE V6Record(const char* text) {
    return TInetAddress::ParseLiteral(text).value().Record(0);
}

// inet_addr gives the address in network byte order, which FromV4 takes as is.
winsock::SOCKADDR_STORAGE V4Record(const char* text) {
    return TInetAddress::FromV4(winsock::inet_addr(text)).Record(0);
}

// Converts addresses to their text so a mismatch prints readably in QCOMPARE.
QStringList Texts(const std::vector<TInetAddress>& addresses) {
    QStringList texts;
    for (const TInetAddress& address : addresses)
        texts << QString::fromStdString(address.ToString());
    return texts;
}

// Answers every name lookup with the records given, and counts the lookups.
class FakeLookup {
public:
    // The lambda captures this, so counts and names land in this object; the destructor clears the
    // override, so lookups never reach a destroyed object and later tests see the real resolver.
    explicit FakeLookup(std::optional<std::vector<winsock::SOCKADDR_STORAGE>> answer) {
        winsock::THostLookupOverride fake;
        fake.LookupAny = [this, answer](const std::string& name) {
            ++count;
            lastName = name;
            return answer;
        };
        winsock::SetHostLookupOverride(fake);
    }
    ~FakeLookup() { winsock::SetHostLookupOverride({}); }
    int count = 0;
    std::string lastName;
};

} // namespace

class InetAddressTest : public QObject {
    Q_OBJECT
private slots:
    // shown is ToString's form and traced is ToTraceString's, which brackets IPv6; rows that are
    // not valid leave both empty.
    void literals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("v6");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("traced");
        const struct {
            const char* name;
            const char* text;
            bool valid;
            bool v6;
            const char* shown;
            const char* traced;
        } cases[] = {
            {"IPv6 loopback", "::1", true, true, "::1", "[::1]"},
            {"IPv6 in brackets", "[::1]", true, true, "::1", "[::1]"},
            {"IPv6 shortened on output", "2001:0db8:0000:0000:0000:0000:0000:0010", true, true,
             "2001:db8::10", "[2001:db8::10]"},
            {"IPv6 upper case", "2001:DB8::A", true, true, "2001:db8::a", "[2001:db8::a]"},
            {"IPv6 unspecified", "::", true, true, "::", "[::]"},
            {"IPv6 with IPv4 tail", "::ffff:127.0.0.1", true, true, "::ffff:127.0.0.1",
             "[::ffff:127.0.0.1]"},
            {"IPv4", "127.0.0.1", true, false, "127.0.0.1", "127.0.0.1"},
            {"IPv4 all ones", "255.255.255.255", true, false, "255.255.255.255", "255.255.255.255"},
            {"IPv4 short form", "127.1", false, false, "", ""},
            {"IPv4 in brackets", "[127.0.0.1]", false, false, "", ""},
            {"two double colons", "1::2::3", false, false, "", ""},
            {"too many groups", "1:2:3:4:5:6:7:8:9", false, false, "", ""},
            {"group too long", "12345::1", false, false, "", ""},
            {"half a bracket", "[::1", false, false, "", ""},
            {"scope", "fe80::1%lo", false, false, "", ""},
            {"name", "localhost", false, false, "", ""},
            {"blank around", " ::1", false, false, "", ""},
            {"empty", "", false, false, "", ""},
            {"empty brackets", "[]", false, false, "", ""},
        };
        for (const auto& c : cases)
            QTest::newRow(c.name) << c.text << c.valid << c.v6 << c.shown << c.traced;
    }
    void literals() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, v6);
        QFETCH(QString, shown);
        QFETCH(QString, traced);
        // Invalid rows stop after the presence check, so their v6, shown and traced columns are
        // never read.
        const std::optional<TInetAddress> address = TInetAddress::ParseLiteral(text.toStdString());
        QCOMPARE(address.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(address->IsV6(), v6);
        QCOMPARE(address->Family(), v6 ? winsock::WSA_AF_INET6 : winsock::WSA_AF_INET);
        QCOMPARE(QString::fromStdString(address->ToString()), shown);
        QCOMPARE(QString::fromStdString(address->ToTraceString()), traced);
        // An IPv6 address has no IPv4 value, so V4 answers INADDR_NONE; an IPv4 one must match
        // what inet_addr makes of the same text.
        if (v6)
            QCOMPARE(address->V4(), INADDR_NONE);
        else
            QCOMPARE(address->V4(), winsock::inet_addr(text.toLatin1().constData()));
        // Through the sockets layer's record and back, with the port where it belongs.
        const winsock::SOCKADDR_STORAGE record = address->Record(2121);
        // 28 and 16 are the sizes of sockaddr_in6 and sockaddr_in, the records of the two
        // families.
        QCOMPARE(address->RecordLength(), v6 ? 28 : 16);
        QCOMPARE(TInetAddress::PortOf(record), uint16_t(2121));
        // FromRecord ignores the port, so the round trip with 2121 still equals the address built
        // without one.
        QCOMPARE(TInetAddress::FromRecord(record), address);
    }

    void recordOfAnotherFamilyIsNoAddress() {
        winsock::SOCKADDR_STORAGE record;
        record.ss_family = 1; // a local socket's family
        QVERIFY(!TInetAddress::FromRecord(record).has_value());
    }

    void familiesNeverCompareEqual() {
        // 0.0.0.0 and :: share their bytes, not their family.
        QVERIFY(TInetAddress::FromV4(0) != TInetAddress::ParseLiteral("::").value());
        // The brackets are only notation, so both forms parse to the same address.
        QVERIFY(TInetAddress::ParseLiteral("::1") == TInetAddress::ParseLiteral("[::1]"));
    }

    // Login tries these in turn: literals without a lookup, names with every answer.
    void hostAddresses_data() {
        // lookups is how many times the fake resolver must be asked; literals never reach it.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("lookups");
        QTest::newRow("IPv6 literal") << "::1" << QStringList{"::1"} << 0;
        QTest::newRow("IPv6 literal in brackets") << "[::1]" << QStringList{"::1"} << 0;
        QTest::newRow("dotted quad") << "127.0.0.2" << QStringList{"127.0.0.2"} << 0;
        QTest::newRow("all ones is no address") << "255.255.255.255" << QStringList{} << 0;
        QTest::newRow("empty") << "" << QStringList{} << 0;
        QTest::newRow("name: every answer in order")
            << "ftp.example.invalid" << QStringList{"::1", "127.0.0.1", "127.0.0.2"} << 1;
        // 127.1 is not a literal here, so it is treated as a name and gets the fake's answers.
        QTest::newRow("short IPv4 form goes to the lookup")
            << "127.1" << QStringList{"::1", "127.0.0.1", "127.0.0.2"} << 1;
    }
    void hostAddresses() {
        QFETCH(QString, host);
        QFETCH(QStringList, expected);
        QFETCH(int, lookups);
        // The fake answers one IPv6 and two IPv4 records in that order; every name row expects
        // that same order back.
        FakeLookup lookup(std::vector<winsock::SOCKADDR_STORAGE>{
            V6Record("::1"), V4Record("127.0.0.1"), V4Record("127.0.0.2")});
        QCOMPARE(Texts(ResolveHostAddresses(host.toStdString())), expected);
        QCOMPARE(lookup.count, lookups);
    }

    // A nullopt answer stands for a failed lookup.
    void failedLookupGivesNoAddress() {
        FakeLookup lookup(std::nullopt);
        QVERIFY(ResolveHostAddresses("nothing.invalid").empty());
        QCOMPARE(lookup.count, 1);
        // The vector starts non-empty so the test shows that GetHostAddresses clears it on
        // failure.
        std::vector<winsock::SOCKADDR_STORAGE> found{V4Record("127.0.0.1")};
        QCOMPARE(winsock::GetHostAddresses("nothing.invalid", found), winsock::WSAHOST_NOT_FOUND);
        QVERIFY(found.empty());
        QCOMPARE(winsock::WSAGetLastError(), winsock::WSAHOST_NOT_FOUND);
    }

    // Without LookupAny, the IPv4 seam answers GetHostAddresses too.
    void ipv4SeamAnswersTheLookupOfEitherFamily() {
        // Only the IPv4 Lookup hook is set, returning one address in network byte order.
        winsock::THostLookupOverride fake;
        fake.Lookup = [](const std::string&) -> std::optional<std::vector<uint32_t>> {
            return std::vector<uint32_t>{winsock::inet_addr("127.0.0.9")};
        };
        winsock::SetHostLookupOverride(fake);
        const QStringList found = Texts(ResolveHostAddresses("some.invalid"));
        // The override is cleared before comparing, because a failing QCOMPARE returns from the
        // slot and would leave it installed.
        winsock::SetHostLookupOverride({});
        QCOMPARE(found, QStringList{"127.0.0.9"});
    }

    // The real resolver: localhost comes from /etc/hosts, whichever families it lists there.
    void localhostResolvesToLoopback() {
        const std::vector<TInetAddress> addresses = ResolveHostAddresses("localhost");
        QVERIFY(!addresses.empty());
        for (const TInetAddress& address : addresses) {
            // An IPv6 loopback must be exactly ::1, while an IPv4 one may be any address whose
            // first byte is 127.
            const bool loopback = address.IsV6()
                                      ? address == TInetAddress::ParseLiteral("::1").value()
                                      : address.Bytes()[0] == 127;
            QVERIFY2(loopback, address.ToString().c_str());
        }
        // Names under .invalid are reserved never to resolve, so the real resolver must return
        // nothing.
        QVERIFY(ResolveHostAddresses("nothing.invalid").empty());
    }
};

ORVANE_TEST(InetAddressTest)
#include "inet_address_test.moc"
