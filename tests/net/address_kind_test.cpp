/*
 * Table-driven Qt tests for the pure helpers used in finding a machine's addresses. They cover
 * classifying address text, choosing which interface addresses to publish, checking a
 * public-address answer, and reading the replies of STUN, HTTP, NAT-PMP and SSDP services. Each
 * test slot pairs with a _data slot that adds named rows, and QtTest runs the test once per row,
 * where QFETCH or QTEST reads that row's columns. Helpers in the anonymous namespace build the
 * inputs: Entry makes an interface address, Bytes makes raw reply bytes, and View wraps a
 * QByteArray as a string_view without copying.
 */
#include "net/discovery/address_kind.h"
#include "net/discovery/address_services.h"
#include "net/discovery/http_exchange.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/nat_pmp_message.h"
#include "net/discovery/public_address.h"
#include "net/discovery/public_answer.h"
#include "net/discovery/ssdp_message.h"
#include "net/discovery/stun_message.h"
#include "support/test_registry.h"

#include <QObject>
#include <linux/if_addr.h>

// Registers these types with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to hold them as row data.
Q_DECLARE_METATYPE(std::optional<TAddressKind>)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::vector<TPublicAddressAnswer>)

namespace {

// Builds an interface address for the tables. By default the interface is up, has carrier, carries
// no IFA_F flags and has a /24 prefix. The name is derived from the index, so entries sharing an
// index model several addresses on one interface.
TInterfaceAddress Entry(int index, std::string text, uint32_t flags = 0, bool up = true,
                        bool carrier = true, int prefixLength = 24) {
    TInterfaceAddress entry;
    entry.InterfaceIndex = index;
    entry.InterfaceName = "if" + std::to_string(index);
    entry.InterfaceUp = up;
    entry.Carrier = carrier;
    entry.IPv6 = text.find(':') != std::string::npos;
    // Moved only after the colon test above has read the text.
    entry.Text = std::move(text);
    entry.Flags = flags;
    entry.PrefixLength = prefixLength;
    return entry;
}

// Each int is narrowed to char, so values 128 to 255 keep their byte pattern even where char is
// signed; the NAT-PMP rows rely on this for bytes such as 232.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// The view points into the QByteArray's own buffer, so the array must outlive every use of the
// view; the tests pass it straight into the call under test.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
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
        // Uses the address text as the row's name as well.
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
        row("240.0.0.1", K::Other, false);
        row("0.1.2.3", K::Other, false);
        row("192.88.99.1", K::Other, false);
        row("192.0.0.2", K::DsLiteIPv4, false);
        row("192.0.0.255", K::DsLiteIPv4, false);
        row("192.0.1.0", K::PublicIPv4, true);
        row("198.18.0.1", K::BenchmarkIPv4, false);
        row("198.19.255.255", K::BenchmarkIPv4, false);
        row("198.17.255.255", K::PublicIPv4, true);
        row("198.20.0.0", K::PublicIPv4, true);
        row("203.0.113.7", K::PublicIPv4, true);
        // In the IPv6 rows, fe80::1 and febf::1 sit inside the link-local kind, while fec0::1,
        // just past it, is expected as global IPv6.
        row("::1", K::Loopback, false);
        row("::", K::Other, false);
        row("fe80::1", K::LinkLocal, false);
        row("febf::1", K::LinkLocal, false);
        row("fec0::1", K::GlobalIPv6, true);
        row("fd12:3456::1", K::UniqueLocalIPv6, false);
        row("fc00::1", K::UniqueLocalIPv6, false);
        row("2001:db8::10", K::GlobalIPv6, true);
        row("ff02::1", K::Other, false);
        // IPv4-mapped IPv6 text is classified by its embedded IPv4 address, so the private and
        // public outcomes follow the IPv4 rows above.
        row("::ffff:192.168.0.1", K::PrivateIPv4, false);
        row("::ffff:198.51.100.7", K::PublicIPv4, true);
        // Malformed text gives no kind at all: empty text, three octets, a trailing blank and a
        // bracketed IPv6 literal are all refused rather than trimmed or unwrapped.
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
        // Reachability is only asked of a found kind, so text that does not parse must yield both
        // nullopt and false.
        QCOMPARE(found && ReachableFromInternet(*found), reachable);
    }

    // The list offers IPv4 first (interface index, then address order), then stable global
    // and unique-local IPv6; loopback only when nothing else is there.
    void publishable_data() {
        // Each row lists interface entries in input order and the exact address strings expected,
        // with order and repeats significant.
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
        QTest::newRow("interfaces without carrier left out")
            << std::vector{Entry(2, "192.0.2.10", 0, true, false),
                           Entry(2, "2001:db8::10", 0, true, false), Entry(3, "198.51.100.1")}
            << Strings{"198.51.100.1"};
        // Temporary, deprecated, tentative and DAD-failed IPv6 addresses are dropped; the last
        // entry also carries flags, but neither of them excludes it.
        QTest::newRow("transient IPv6 left out")
            << std::vector{Entry(2, "2001:db8::a", IFA_F_TEMPORARY),
                           Entry(2, "2001:db8::b", IFA_F_DEPRECATED),
                           Entry(2, "2001:db8::c", IFA_F_TENTATIVE),
                           Entry(2, "2001:db8::d", IFA_F_DADFAILED),
                           Entry(2, "2001:db8::e", IFA_F_MANAGETEMPADDR | IFA_F_PERMANENT)}
            << Strings{"2001:db8::e"};
        QTest::newRow("link-local IPv6 left out, link-local IPv4 kept")
            << std::vector{Entry(2, "fe80::1"), Entry(2, "169.254.7.7")} << Strings{"169.254.7.7"};
        // A global IPv6 address alone is enough to keep loopback out of the list.
        QTest::newRow("IPv6 only, loopback then not offered")
            << std::vector{Entry(1, "127.0.0.1"), Entry(2, "2001:db8::10")}
            << Strings{"2001:db8::10"};
        // No deduplication happens: the same text on two interfaces is offered twice.
        QTest::newRow("duplicates kept")
            << std::vector{Entry(2, "192.0.2.10"), Entry(3, "192.0.2.10")}
            << Strings{"192.0.2.10", "192.0.2.10"};
    }

    void publishable() {
        QFETCH(std::vector<TInterfaceAddress>, interfaces);
        QFETCH(Strings, expected);
        // PublishableAddresses returns plain strings, so the comparison covers order and
        // duplicates.
        QCOMPARE(PublishableAddresses(interfaces), expected);
    }

    // The response is built as a 20-byte STUN header, made of the fixed hex prefix followed by the
    // 12-byte transaction id, plus attributes. The header's length field 000c equals the 12 bytes
    // of either single attribute.
    void stunResponse_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<std::optional<std::string>>("address");
        const TStunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const QByteArray header = QByteArray::fromHex("0101000c2112a442") +
                                  QByteArray(reinterpret_cast<const char*>(id.data()), 12);
        // 198.51.100.9 port 3478, masked with the cookie: 0xC6336409 ^ 0x2112A442.
        const QByteArray xorMapped = QByteArray::fromHex("002000080001") +
                                     QByteArray::fromHex("2c84") + QByteArray::fromHex("e721c04b");
        // The plain MAPPED-ADDRESS carries the same port and address unmasked, so both attribute
        // forms decode to the same expected text.
        const QByteArray mapped = QByteArray::fromHex("0001000800010d96c6336409");
        QTest::newRow("XOR-MAPPED-ADDRESS")
            << header + xorMapped << std::optional<std::string>("198.51.100.9");
        QByteArray classic = header + mapped;
        QTest::newRow("MAPPED-ADDRESS") << classic << std::optional<std::string>("198.51.100.9");
        // Rebuilds the header with length 0018, room for both 12-byte attributes, and
        // header.mid(8) reuses the transaction id. The plain attribute comes first, so the row
        // shows the XOR form is chosen whatever its position.
        QByteArray both =
            QByteArray::fromHex("010100182112a442") + header.mid(8) + mapped + xorMapped;
        QTest::newRow("XOR form preferred") << both << std::optional<std::string>("198.51.100.9");
        QByteArray otherId = header;
        // Byte 19 is the last byte of the transaction id, so the reply no longer matches the id
        // the test passes in.
        otherId[19] = 99;
        QTest::newRow("another transaction") << otherId + xorMapped << std::optional<std::string>();
        QByteArray error = header;
        // Changing the second type byte turns the success reply into an error reply, and its
        // attribute is then ignored.
        error[1] = 0x11;
        QTest::newRow("error response") << error + xorMapped << std::optional<std::string>();
        // Only 10 of the attribute's 12 bytes remain, while the header still announces 12.
        QTest::newRow("truncated attribute")
            << header + xorMapped.left(10) << std::optional<std::string>();
        // left(20) keeps the whole header, so the header promises 12 bytes of attributes that
        // never come.
        QTest::newRow("header only") << header.left(20) << std::optional<std::string>();
    }

    void stunResponse() {
        QFETCH(QByteArray, response);
        QFETCH(std::optional<std::string>, address);
        const TStunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // The id must be the same one used in the data rows, or every row would read as another
        // transaction.
        QCOMPARE(StunMappedAddress(std::string_view(response.constData(), response.size()), id),
                 address);
        // The binding request is a 20-byte header with zero length, followed by the id bytes
        // unchanged.
        const std::string request = StunBindingRequest(id);
        QCOMPARE(QByteArray::fromStdString(request).toHex(),
                 QByteArray("000100002112a442") + QByteArray("0102030405060708090a0b0c"));
    }

    // The host, port and path columns are only compared for valid rows.
    void httpUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        // A missing port becomes "80" and a missing path becomes "/". A query string stays in the
        // path, and IPv6 brackets are removed from the host.
        QTest::newRow("host only") << "http://192.0.2.1" << true << "192.0.2.1"
                                   << "80"
                                   << "/";
        QTest::newRow("port and path") << "http://192.0.2.1:8080/ip?x=1" << true << "192.0.2.1"
                                       << "8080"
                                       << "/ip?x=1";
        QTest::newRow("IPv6 host") << "http://[2001:db8::1]:81/" << true << "2001:db8::1"
                                   << "81"
                                   << "/";
        // Only plain http is accepted. User info, a non-numeric port and an empty host are refused
        // too, so the empty strings in these rows are never compared.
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
        // QTEST reads the named column of the current row, so these three columns need no QFETCH.
        QTEST(QString::fromStdString(parts->Host), "host");
        QTEST(QString::fromStdString(parts->Port), "port");
        QTEST(QString::fromStdString(parts->Path), "path");
    }

    void httpResponse_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<std::optional<std::string>>("address");
        // The headers end with an empty line, and each row appends its body after it.
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        QTest::newRow("bare address")
            << ok + "198.51.100.10" << std::optional<std::string>("198.51.100.10");
        // Leading blanks and a trailing line break are trimmed from the body before it is taken as
        // an address.
        QTest::newRow("blanks and line break") << ok + " 198.51.100.10\r\n"
                                               << std::optional<std::string>("198.51.100.10");
        QTest::newRow("IPv6") << ok + "2001:db8::5\n" << std::optional<std::string>("2001:db8::5");
        // A status line with no reason phrase is still accepted.
        QTest::newRow("status without reason") << QByteArray("HTTP/1.0 200\r\n\r\n198.51.100.10")
                                               << std::optional<std::string>("198.51.100.10");
        // Only status 200 yields an address: 404 fails even with a good body, and 2000, though it
        // starts with 200, is not read as 200.
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n198.51.100.10")
                                   << std::optional<std::string>();
        QTest::newRow("status 2000")
            << QByteArray("HTTP/1.1 2000 OK\r\n\r\n198.51.100.10") << std::optional<std::string>();
        // The body must be the address alone; markup around it, or no body at all, gives no
        // answer.
        QTest::newRow("HTML page")
            << ok + "<html>198.51.100.10</html>" << std::optional<std::string>();
        QTest::newRow("empty body") << ok << std::optional<std::string>();
        // Without the blank line that ends the headers, CompleteHttpResponse gives nothing, so
        // found stays empty.
        QTest::newRow("headers unfinished")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")
            << std::optional<std::string>();
    }

    void httpResponse() {
        QFETCH(QByteArray, response);
        QFETCH(std::optional<std::string>, address);
        // As HttpReportedAddress takes it: parsed whole, after the server closed.
        const std::optional<THttpResponse> parsed =
            CompleteHttpResponse(std::string_view(response.constData(), response.size()), true);
        std::optional<std::string> found;
        if (parsed) {
            // The URL argument is fixed for all rows; only the response varies, and only Found and
            // Text of the answer are compared.
            const TAddressAnswer answer = AddressFromHttpResponse("http://127.0.0.1/", *parsed);
            if (answer.Found)
                found = answer.Text;
        }
        QCOMPARE(found, address);
    }
    // The one check of every way's answer. A router behind another NAT reports a private,
    // shared or DS-Lite address: those pass and are labelled (checked here rather than by a
    // fake router, so that no fixture sends such an address).
    void checkedPublicAnswer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: the answer passes
        const auto row = [](const char* text, const char* refusal) {
            QTest::newRow(text) << QString(text) << QString(refusal);
        };
        // Benchmark addresses pass as well, alongside the private, shared and DS-Lite answers.
        row("203.0.113.7", "");
        row("192.168.1.2", "");
        row("100.64.0.9", "");
        row("192.0.0.2", "");
        row("198.18.0.1", "");
        row("0.0.0.0", "way: the answer 0.0.0.0 is a special-purpose address, no public address");
        row("0.1.2.3", "way: the answer 0.1.2.3 is a special-purpose address, no public address");
        row("127.0.0.1", "way: the answer 127.0.0.1 is a loopback address, no public address");
        row("169.254.9.9",
            "way: the answer 169.254.9.9 is a link-local address, no public address");
        row("224.0.0.1",
            "way: the answer 224.0.0.1 is a special-purpose address, no public address");
        row("240.0.0.1",
            "way: the answer 240.0.0.1 is a special-purpose address, no public address");
        row("255.255.255.255",
            "way: the answer 255.255.255.255 is a special-purpose address, no public address");
        // Any IPv6 text is refused, even the IPv4-mapped form whose embedded address passes above.
        row("2001:db8::7", "way: the answer 2001:db8::7 is no IPv4 address");
        row("::ffff:203.0.113.7", "way: the answer ::ffff:203.0.113.7 is no IPv4 address");
        // Text that does not parse is not quoted back; the refusal says "the answer given"
        // instead.
        row("32.32.32", "way: the answer given is no IPv4 address");
        row("203.0.113.7 ", "way: the answer given is no IPv4 address");
        row("", "way: the answer given is no IPv4 address");
    }
    void checkedPublicAnswer() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        const TAddressAnswer checked = CheckedPublicAnswer("way", {true, text.toStdString()});
        // A passing answer keeps the original text, and a refused one replaces it with the
        // refusal.
        QCOMPARE(checked.Found, refusal.isEmpty());
        QCOMPARE(QString::fromStdString(checked.Text), refusal.isEmpty() ? text : refusal);
        // A way's own failure passes through unchanged.
        QCOMPARE(CheckedPublicAnswer("way", {false, "why"}).Text, std::string("why"));
    }

    // NAT-PMP replies are read only as far as they go.
    void natPmpReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        // The rows show the layout the reader checks. Byte 0 is the version, and byte 1 separates
        // a public-address reply (128) from a mapping reply (129). Bytes 2 and 3 carry the result
        // code, and the last four bytes hold the address given as the expected text.
        QTest::newRow("public address")
            << Bytes({0, 128, 0, 0, 0, 0, 3, 232, 203, 0, 113, 7}) << true << "203.0.113.7";
        // Bytes past the twelfth are ignored.
        QTest::newRow("longer than 12 bytes")
            << Bytes({0, 128, 0, 0, 0, 0, 3, 232, 203, 0, 113, 7, 1, 2}) << true << "203.0.113.7";
        // A short reply that passes the first checks reports its own length in the message: 6 and
        // 11 bytes here.
        QTest::newRow("cut to 6 bytes") << Bytes({0, 128, 0, 0, 32, 32}) << false
                                        << "NAT-PMP: the gateway's reply is cut short (6 bytes)";
        QTest::newRow("cut to 11 bytes")
            << Bytes({0, 128, 0, 0, 0, 0, 3, 232, 203, 0, 113}) << false
            << "NAT-PMP: the gateway's reply is cut short (11 bytes)";
        QTest::newRow("result code 3")
            << Bytes({0, 128, 0, 3, 0, 0, 3, 232, 0, 0, 0, 0}) << false
            << "NAT-PMP: the gateway refused the request (result code 3)";
        QTest::newRow("mapping reply")
            << Bytes({0, 129, 0, 0, 0, 0, 3, 232, 203, 0, 113, 7}) << false
            << "NAT-PMP: the gateway's reply is no public-address reply";
        QTest::newRow("version 2") << Bytes({2, 128, 0, 0, 0, 0, 3, 232, 203, 0, 113, 7}) << false
                                   << "NAT-PMP: the gateway's reply is no public-address reply";
        // Three bytes are refused as no public-address reply rather than as cut short, even though
        // they begin like the first row.
        QTest::newRow("3 bytes") << Bytes({0, 128, 0}) << false
                                 << "NAT-PMP: the gateway's reply is no public-address reply";
    }
    void natPmpReply() {
        QFETCH(QByteArray, reply);
        const TAddressAnswer answer = NatPmpPublicAddress(View(reply));
        QTEST(answer.Found, "found");
        QTEST(QString::fromStdString(answer.Text), "text");
        // The request, checked once per row, is two zero bytes.
        QCOMPARE(NatPmpPublicAddressRequest(), std::string(2, '\0'));
    }

    // Search replies of gateways, IGD:1 and IGD:2, and the ones that are none.
    void ssdpReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<std::string>>("location");
        // Shared LOCATION line and closing blank line; each row puts a status line and an ST
        // header in front of it.
        const QByteArray tail = "\r\nLOCATION: http://192.0.2.1:5000/rootDesc.xml\r\n\r\n";
        const std::optional<std::string> url("http://192.0.2.1:5000/rootDesc.xml");
        QTest::newRow("IGD:1")
            << "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1" + tail
            << url;
        // Header names are matched regardless of case, and the value may follow the colon without
        // a blank.
        QTest::newRow("IGD:2, header names in lower case")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nst: urn:schemas-upnp-org:device:InternetGatewayDevice:2"
                   "\r\nlocation:http://192.0.2.1:5000/rootDesc.xml\r\n\r\n")
            << url;
        // Service targets for WAN IP and PPP connections are accepted as gateways too.
        QTest::newRow("WANIPConnection:2")
            << "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANIPConnection:2" + tail
            << url;
        QTest::newRow("WANPPPConnection:1")
            << "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANPPPConnection:1" + tail
            << url;
        // Any other search target, a root device included, gives no location even though LOCATION
        // is present.
        QTest::newRow("a media server")
            << "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:MediaServer:1" + tail
            << std::optional<std::string>();
        QTest::newRow("root device")
            << "HTTP/1.1 200 OK\r\nST: upnp:rootdevice" + tail << std::optional<std::string>();
        // An M-SEARCH request carrying the same headers is not a reply.
        QTest::newRow("a search, not a reply")
            << "M-SEARCH * HTTP/1.1\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1" +
                   tail
            << std::optional<std::string>();
        // A matching reply without LOCATION gives nothing.
        QTest::newRow("no location")
            << QByteArray("HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:"
                          "InternetGatewayDevice:1\r\n\r\n")
            << std::optional<std::string>();
        // Status 404 is refused even with an IGD target and a location.
        QTest::newRow("status 404")
            << "HTTP/1.1 404 Not Found\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1" +
                   tail
            << std::optional<std::string>();
    }
    // IgdLocation's optional result is compared directly with the location column.
    void ssdpReply() {
        QFETCH(QByteArray, reply);
        QTEST(IgdLocation(View(reply)), "location");
    }

    void ssdpSearch() {
        // Index 1 of IgdSearchTargets is the IGD:2 device target, as the expected ST line shows.
        // The request carries MX 1 and the SSDP multicast HOST.
        QCOMPARE(SsdpSearchRequest(IgdSearchTargets[1]),
                 std::string("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                             "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:2\r\n\r\n"));
    }

    // When a response is complete: by Content-Length, by the last chunk, or by the close.
    void completeHttpResponse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("status"); // 0: incomplete or no response
        QTest::addColumn<QByteArray>("body");
        // In the Content-Length rows, the header name is case-insensitive and blanks around the
        // number are dropped. Bytes beyond the length are cut off, and a body shorter than the
        // length stays incomplete even once the peer has closed.
        QTest::newRow("length, complete")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << 200
            << QByteArray("hello");
        QTest::newRow("length, bytes beyond it cut off")
            << QByteArray("HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\nhello") << false << 200
            << QByteArray("he");
        QTest::newRow("length, short")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << false << 0
            << QByteArray();
        QTest::newRow("length, short at the close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << true << 0
            << QByteArray();
        // A negative length is refused, not treated as unknown.
        QTest::newRow("length, not a number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nhello") << true << 0
            << QByteArray();
        // Chunk sizes are hex, and a chunk extension after ';' is skipped: 3 bytes "hel" plus 2
        // bytes "lo", then the zero chunk, give "hello".
        QTest::newRow("chunked") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n")
                                 << false << 200 << QByteArray("hello");
        // A chunked body is only complete at its last chunk; a close before it, or a size that is
        // not hex, gives nothing.
        QTest::newRow("chunked, last chunk missing")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n")
            << true << 0 << QByteArray();
        QTest::newRow("chunked, size not hex")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhel\r\n")
            << true << 0 << QByteArray();
        // With neither a length nor chunking, the body runs to the close. It is complete once
        // closed, whatever the status (500 here), and incomplete while still open.
        QTest::newRow("to the close")
            << QByteArray("HTTP/1.0 500 Oops\r\n\r\nbody") << true << 500 << QByteArray("body");
        QTest::newRow("to the close, still open")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nbody") << false << 0 << QByteArray();
        // Unfinished headers, a non-HTTP first line and a non-numeric status give nothing, whether
        // or not the peer has closed.
        QTest::newRow("headers unfinished")
            << QByteArray("HTTP/1.1 200 OK\r\nServer: x\r\n") << true << 0 << QByteArray();
        QTest::newRow("no HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << true << 0 << QByteArray();
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << true << 0 << QByteArray();
    }
    void completeHttpResponse() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const std::optional<THttpResponse> response = CompleteHttpResponse(View(bytes), closed);
        // has_value must agree with the status column before status and body are compared.
        QCOMPARE(response.has_value(), status != 0);
        if (response) {
            QCOMPARE(response->Status, status);
            QCOMPARE(QByteArray::fromStdString(response->Body), body);
        }
    }

    // The router is believed only in a subnet of an interface that is up, with carrier.
    void onLink_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("onLink");
        QTest::newRow("same /24") << "192.0.2.1" << true;
        QTest::newRow("the machine itself") << "192.0.2.10" << true;
        QTest::newRow("in the /10") << "100.127.0.1" << true;
        QTest::newRow("another subnet") << "192.0.3.1" << false;
        QTest::newRow("an Internet host") << "203.0.113.7" << false;
        QTest::newRow("loopback") << "127.0.0.2" << false;
        QTest::newRow("on the interface without carrier") << "198.51.100.1" << false;
        // IPv6 and unparsable text are not on link here, even though an IPv6 interface is present.
        QTest::newRow("IPv6") << "2001:db8::1" << false;
        QTest::newRow("no address") << "router" << false;
    }
    void onLink() {
        QFETCH(QString, address);
        // The prefix length is Entry's sixth argument; entries without one take /24.
        const std::vector<TInterfaceAddress> interfaces{
            Entry(1, "127.0.0.1", 0, true, true, 8), Entry(2, "192.0.2.10"),
            Entry(2, "100.64.1.2", 0, true, true, 10), Entry(2, "2001:db8::10", 0, true, true, 64),
            Entry(3, "198.51.100.10", 0, true, false)};
        QTEST(OnLinkIPv4(address.toStdString(), interfaces), "onLink");
    }

    void disagreement_data() {
        using A = TPublicAddressAnswer;
        using S = TPublicAddressSource;
        QTest::addColumn<std::vector<TPublicAddressAnswer>>("answers");
        QTest::addColumn<QString>("text");
        // An empty text means no disagreement: one answer, or all answers equal.
        QTest::newRow("one answer") << std::vector{A{S::NatPmp, "203.0.113.7"}} << "";
        QTest::newRow("all agree")
            << std::vector{A{S::Stun, "203.0.113.7"}, A{S::NatPmp, "203.0.113.7"},
                           A{S::Upnp, "203.0.113.7"}}
            << "";
        // When any answer differs, every answer is listed as source name and address in the given
        // order, then the chosen address and its source are named. Here the first answer's is
        // taken.
        QTest::newRow("two of three differ")
            << std::vector{A{S::Http, "203.0.113.7"}, A{S::NatPmp, "203.0.113.7"},
                           A{S::Upnp, "100.64.0.9"}}
            << "HTTP: 203.0.113.7, NAT-PMP: 203.0.113.7, UPnP: 100.64.0.9; took 203.0.113.7 (HTTP)";
    }
    void disagreement() {
        QFETCH(std::vector<TPublicAddressAnswer>, answers);
        // The chosen address and source come from the first answer, so every row must hold at
        // least one answer.
        TPublicAddressResult result;
        result.Answers = answers;
        result.Address = answers.front().Address;
        result.Source = answers.front().Source;
        QTEST(QString::fromStdString(DisagreementText(result)), "text");
    }
};

// Passes the class to ORVANE_TEST from the test registry header. The moc include below supplies
// the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
ORVANE_TEST(AddressKindTest)
#include "address_kind_test.moc"
