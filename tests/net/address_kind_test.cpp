#include "net/discovery/address_kind.h"
#include "net/discovery/address_services.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/stun_message.h"
#include "support/test_registry.h"

#include <QObject>
#include <linux/if_addr.h>

Q_DECLARE_METATYPE(std::optional<TAddressKind>)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

TInterfaceAddress Entry(int index, std::string text, uint32_t flags = 0, bool up = true) {
    TInterfaceAddress entry;
    entry.InterfaceIndex = index;
    entry.InterfaceName = "if" + std::to_string(index);
    entry.InterfaceUp = up;
    entry.IPv6 = text.find(':') != std::string::npos;
    entry.Text = std::move(text);
    entry.Flags = flags;
    return entry;
}

using Strings = std::vector<std::string>;

} // namespace

// The pure pieces of finding addresses: kinds, the choice among interface addresses, and
// the replies of the address services.
class AddressKindTest : public QObject {
    Q_OBJECT

private slots:
    void classify_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<TAddressKind>>("kind");
        QTest::addColumn<bool>("reachable");
        using K = TAddressKind;
        const auto row = [](const char* text, std::optional<K> kind, bool reachable) {
            QTest::newRow(text) << QString(text) << kind << reachable;
        };
        row("192.0.2.10", K::PublicIPv4, true);
        row("198.51.100.7", K::PublicIPv4, true);
        row("10.0.0.1", K::PrivateIPv4, false);
        row("10.255.255.255", K::PrivateIPv4, false);
        row("172.15.255.255", K::PublicIPv4, true);
        row("172.16.0.1", K::PrivateIPv4, false);
        row("172.31.255.254", K::PrivateIPv4, false);
        row("172.32.0.1", K::PublicIPv4, true);
        row("192.168.1.5", K::PrivateIPv4, false);
        row("192.169.0.1", K::PublicIPv4, true);
        row("100.63.255.255", K::PublicIPv4, true);
        row("100.64.1.2", K::SharedIPv4, false);
        row("100.127.255.255", K::SharedIPv4, false);
        row("100.128.0.0", K::PublicIPv4, true);
        row("127.0.1.1", K::Loopback, false);
        row("169.254.3.4", K::LinkLocal, false);
        row("0.0.0.0", K::Other, false);
        row("224.0.0.1", K::Other, false);
        row("255.255.255.255", K::Other, false);
        row("::1", K::Loopback, false);
        row("::", K::Other, false);
        row("fe80::1", K::LinkLocal, false);
        row("febf::1", K::LinkLocal, false);
        row("fec0::1", K::GlobalIPv6, true);
        row("fd12:3456::1", K::UniqueLocalIPv6, false);
        row("fc00::1", K::UniqueLocalIPv6, false);
        row("2001:db8::10", K::GlobalIPv6, true);
        row("ff02::1", K::Other, false);
        row("::ffff:192.168.0.1", K::PrivateIPv4, false);
        row("::ffff:198.51.100.7", K::PublicIPv4, true);
        row("", std::nullopt, false);
        row("192.0.2", std::nullopt, false);
        row("192.0.2.10 ", std::nullopt, false);
        row("[2001:db8::1]", std::nullopt, false);
        row("???", std::nullopt, false);
    }

    void classify() {
        QFETCH(QString, text);
        QFETCH(std::optional<TAddressKind>, kind);
        QFETCH(bool, reachable);
        const std::optional<TAddressKind> found = ClassifyAddress(text.toStdString());
        QCOMPARE(found, kind);
        QCOMPARE(found && ReachableFromInternet(*found), reachable);
    }

    // The list offers IPv4 first (interface index, then address order), then stable global
    // and unique-local IPv6; loopback only when nothing else is there.
    void publishable_data() {
        QTest::addColumn<std::vector<TInterfaceAddress>>("interfaces");
        QTest::addColumn<Strings>("expected");
        QTest::newRow("nothing") << std::vector<TInterfaceAddress>{} << Strings{};
        QTest::newRow("loopback alone")
            << std::vector{Entry(1, "127.0.0.1"), Entry(1, "::1")} << Strings{"127.0.0.1"};
        QTest::newRow("loopback left out beside others")
            << std::vector{Entry(1, "127.0.0.1"), Entry(2, "192.168.1.5")}
            << Strings{"192.168.1.5"};
        QTest::newRow("IPv4 before IPv6, interface order kept")
            << std::vector{Entry(2, "2001:db8::10"), Entry(2, "192.0.2.10"), Entry(2, "100.64.1.2"),
                           Entry(3, "192.0.2.1"), Entry(3, "fd00::3")}
            << Strings{"192.0.2.10", "100.64.1.2", "192.0.2.1", "2001:db8::10", "fd00::3"};
        QTest::newRow("interfaces that are down left out")
            << std::vector{Entry(2, "192.0.2.10", 0, false), Entry(3, "198.51.100.1")}
            << Strings{"198.51.100.1"};
        QTest::newRow("transient IPv6 left out")
            << std::vector{Entry(2, "2001:db8::a", IFA_F_TEMPORARY),
                           Entry(2, "2001:db8::b", IFA_F_DEPRECATED),
                           Entry(2, "2001:db8::c", IFA_F_TENTATIVE),
                           Entry(2, "2001:db8::d", IFA_F_DADFAILED),
                           Entry(2, "2001:db8::e", IFA_F_MANAGETEMPADDR | IFA_F_PERMANENT)}
            << Strings{"2001:db8::e"};
        QTest::newRow("link-local IPv6 left out, link-local IPv4 kept")
            << std::vector{Entry(2, "fe80::1"), Entry(2, "169.254.7.7")} << Strings{"169.254.7.7"};
        QTest::newRow("IPv6 only, loopback then not offered")
            << std::vector{Entry(1, "127.0.0.1"), Entry(2, "2001:db8::10")}
            << Strings{"2001:db8::10"};
        QTest::newRow("duplicates kept")
            << std::vector{Entry(2, "192.0.2.10"), Entry(3, "192.0.2.10")}
            << Strings{"192.0.2.10", "192.0.2.10"};
    }

    void publishable() {
        QFETCH(std::vector<TInterfaceAddress>, interfaces);
        QFETCH(Strings, expected);
        QCOMPARE(PublishableAddresses(interfaces), expected);
    }

    void stunResponse_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<std::optional<std::string>>("address");
        const TStunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const QByteArray header = QByteArray::fromHex("0101000c2112a442") +
                                  QByteArray(reinterpret_cast<const char*>(id.data()), 12);
        // 198.51.100.9 port 3478, masked with the cookie: 0xC6336409 ^ 0x2112A442.
        const QByteArray xorMapped = QByteArray::fromHex("002000080001") +
                                     QByteArray::fromHex("2c84") + QByteArray::fromHex("e721c04b");
        const QByteArray mapped = QByteArray::fromHex("0001000800010d96c6336409");
        QTest::newRow("XOR-MAPPED-ADDRESS")
            << header + xorMapped << std::optional<std::string>("198.51.100.9");
        QByteArray classic = header + mapped;
        QTest::newRow("MAPPED-ADDRESS") << classic << std::optional<std::string>("198.51.100.9");
        QByteArray both =
            QByteArray::fromHex("010100182112a442") + header.mid(8) + mapped + xorMapped;
        QTest::newRow("XOR form preferred") << both << std::optional<std::string>("198.51.100.9");
        QByteArray otherId = header;
        otherId[19] = 99;
        QTest::newRow("another transaction") << otherId + xorMapped << std::optional<std::string>();
        QByteArray error = header;
        error[1] = 0x11;
        QTest::newRow("error response") << error + xorMapped << std::optional<std::string>();
        QTest::newRow("truncated attribute")
            << header + xorMapped.left(10) << std::optional<std::string>();
        QTest::newRow("header only") << header.left(20) << std::optional<std::string>();
    }

    void stunResponse() {
        QFETCH(QByteArray, response);
        QFETCH(std::optional<std::string>, address);
        const TStunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        QCOMPARE(StunMappedAddress(std::string_view(response.constData(), response.size()), id),
                 address);
        const std::string request = StunBindingRequest(id);
        QCOMPARE(QByteArray::fromStdString(request).toHex(),
                 QByteArray("000100002112a442") + QByteArray("0102030405060708090a0b0c"));
    }

    void httpUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::newRow("host only") << "http://192.0.2.1" << true << "192.0.2.1"
                                   << "80"
                                   << "/";
        QTest::newRow("port and path") << "http://192.0.2.1:8080/ip?x=1" << true << "192.0.2.1"
                                       << "8080"
                                       << "/ip?x=1";
        QTest::newRow("IPv6 host") << "http://[2001:db8::1]:81/" << true << "2001:db8::1"
                                   << "81"
                                   << "/";
        QTest::newRow("https") << "https://192.0.2.1/" << false << ""
                               << ""
                               << "";
        QTest::newRow("user info") << "http://a@192.0.2.1/" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("bad port") << "http://192.0.2.1:x/" << false << ""
                                  << ""
                                  << "";
        QTest::newRow("no host") << "http:///ip" << false << ""
                                 << ""
                                 << "";
    }

    void httpUrl() {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        const std::optional<THttpUrl> parts = ParseHttpUrl(url.toStdString());
        QCOMPARE(parts.has_value(), valid);
        if (!parts)
            return;
        QTEST(QString::fromStdString(parts->Host), "host");
        QTEST(QString::fromStdString(parts->Port), "port");
        QTEST(QString::fromStdString(parts->Path), "path");
    }

    void httpResponse_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<std::optional<std::string>>("address");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        QTest::newRow("bare address")
            << ok + "198.51.100.10" << std::optional<std::string>("198.51.100.10");
        QTest::newRow("blanks and line break") << ok + " 198.51.100.10\r\n"
                                               << std::optional<std::string>("198.51.100.10");
        QTest::newRow("IPv6") << ok + "2001:db8::5\n" << std::optional<std::string>("2001:db8::5");
        QTest::newRow("status without reason") << QByteArray("HTTP/1.0 200\r\n\r\n198.51.100.10")
                                               << std::optional<std::string>("198.51.100.10");
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n198.51.100.10")
                                   << std::optional<std::string>();
        QTest::newRow("status 2000")
            << QByteArray("HTTP/1.1 2000 OK\r\n\r\n198.51.100.10") << std::optional<std::string>();
        QTest::newRow("HTML page")
            << ok + "<html>198.51.100.10</html>" << std::optional<std::string>();
        QTest::newRow("empty body") << ok << std::optional<std::string>();
        QTest::newRow("headers unfinished")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")
            << std::optional<std::string>();
    }

    void httpResponse() {
        QFETCH(QByteArray, response);
        QFETCH(std::optional<std::string>, address);
        QCOMPARE(AddressFromHttpResponse(std::string_view(response.constData(), response.size())),
                 address);
    }
};

ORVANE_TEST(AddressKindTest)
#include "address_kind_test.moc"
