// Finding addresses for real, inside the network namespace of run-in-netns.sh: the kernel's
// interface list, and the public address from fake routers and services bound to the
// namespace's addresses. Nothing here can reach a real network.
#include "net/discovery/address_services.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"
#include "net/discovery/router_address.h"
#include "support/address_fakes.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <sys/socket.h>
#include <unistd.h>

using orvane_test::TAddressFake;

namespace {

using namespace std::chrono_literals;

const QString Router = QStringLiteral("192.0.2.1");
const QString IgdUrl = QStringLiteral("http://192.0.2.1:5000/rootDesc.xml");

TDeadline In(std::chrono::milliseconds span) {
    return std::chrono::steady_clock::now() + span;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A TCP listener on the router's address that never accepts: the client's request waits.
class TSilentListener {
public:
    explicit TSilentListener(uint16_t port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~TSilentListener() { ::close(fd_); }
    bool Listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

} // namespace

#define START_FAKE(name, ...)                                                                      \
    TAddressFake name(QStringList{__VA_ARGS__});                                                   \
    QVERIFY2(name.Ready(), qPrintable(name.Error()))

class AddressDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(orvane_test::InTestNetworkNamespace(&why), qPrintable(why));
    }

    void interfaceAddressesCarryTheKernelsFlags() {
        const std::optional<std::vector<TInterfaceAddress>> all = InterfaceAddresses();
        QVERIFY(all.has_value());
        const auto find = [&](const std::string& text) -> const TInterfaceAddress* {
            for (const TInterfaceAddress& address : *all)
                if (address.Text == text)
                    return &address;
            return nullptr;
        };
        const TInterfaceAddress* v4 = find("192.0.2.10");
        QVERIFY(v4 != nullptr);
        QCOMPARE(v4->InterfaceIndex, 10);
        QCOMPARE(v4->InterfaceName, std::string("orv0"));
        QVERIFY(v4->InterfaceUp && !v4->IPv6);
        QVERIFY(find("2001:db8::20") != nullptr);
        QVERIFY(find("2001:db8::20")->Flags & IFA_F_DEPRECATED);
        const bool temporaryFound = std::any_of(all->begin(), all->end(), [](const auto& a) {
            return a.IPv6 && (a.Flags & IFA_F_TEMPORARY) && a.Text.rfind("2001:db8:1:", 0) == 0;
        });
        QVERIFY2(temporaryFound, "SLAAC gave no temporary address");
        for (size_t i = 1; i < all->size(); ++i)
            QVERIFY((*all)[i - 1].InterfaceIndex <= (*all)[i].InterfaceIndex);
    }

    // What the list offers on this machine: the IPv4 addresses by interface, then the
    // stable IPv6 ones; no loopback, no temporary, deprecated or link-local address.
    void publishableAddressesOfTheNamespace() {
        const std::vector<std::string> offered = PublishableAddresses(*InterfaceAddresses());
        QVERIFY(offered.size() >= 5);
        QCOMPARE(std::vector<std::string>(offered.begin(), offered.begin() + 3),
                 (std::vector<std::string>{"192.0.2.10", "100.64.1.2", "192.0.2.1"}));
        QVERIFY(Contains(offered, "2001:db8::10"));
        QVERIFY(!Contains(offered, "2001:db8::20"));
        QVERIFY(!Contains(offered, "127.0.0.1"));
        int slaac = 0;
        for (const std::string& address : offered) {
            QVERIFY2(address.rfind("fe80:", 0) != 0, address.c_str());
            slaac += address.rfind("2001:db8:1:", 0) == 0 ? 1 : 0;
        }
        QCOMPARE(slaac, 1); // the stable SLAAC address, not its temporary twin
    }

    void upnpThroughTheDescriptionUrl() {
        START_FAKE(igd, "igd", Router, "5000", "198.51.100.7");
        const TAddressAnswer answer = UpnpExternalAddress(IgdUrl.toStdString(), 500);
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.7"));
    }

    void upnpThroughDiscovery() {
        START_FAKE(igd, "igd", Router, "5000", "198.51.100.7", "--ssdp");
        const TAddressAnswer answer = UpnpExternalAddress("", 1000);
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.7"));
    }

    void natPmpAtTheDefaultGateway() {
        START_FAKE(gateway, "natpmp", Router, "198.51.100.8");
        const TAddressAnswer answer = NatPmpExternalAddress(In(2s));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.8"));
    }

    void namedServices() {
        START_FAKE(stun, "stun", Router, "3478", "198.51.100.9");
        START_FAKE(page, "page", Router, "8080", "198.51.100.10");
        const TAddressAnswer stunAnswer = StunReportedAddress("192.0.2.1", In(2s));
        QVERIFY2(stunAnswer.Found, stunAnswer.Text.c_str());
        QCOMPARE(stunAnswer.Text, std::string("198.51.100.9"));
        const TAddressAnswer pageAnswer = HttpReportedAddress("http://192.0.2.1:8080/ip", In(2s));
        QVERIFY2(pageAnswer.Found, pageAnswer.Text.c_str());
        QCOMPARE(pageAnswer.Text, std::string("198.51.100.10"));
    }

    // The lookup takes the first answer, and only asks what the query names.
    void lookupTakesTheAnswerOfWhatItAsks_data() {
        QTest::addColumn<bool>("askRouter");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("router") << true << ""
                                << ""
                                << "198.51.100.8";
        QTest::newRow("STUN only") << false << "192.0.2.1:3478"
                                   << ""
                                   << "198.51.100.9";
        QTest::newRow("page only") << false << ""
                                   << "http://192.0.2.1:8080/"
                                   << "198.51.100.10";
    }

    void lookupTakesTheAnswerOfWhatItAsks() {
        QFETCH(bool, askRouter);
        QFETCH(QString, stun);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        // The UPnP router has no SSDP here, so NAT-PMP answers first among the router ways.
        START_FAKE(gateway, "natpmp", Router, "198.51.100.8");
        START_FAKE(stunServer, "stun", Router, "3478", "198.51.100.9");
        START_FAKE(pageServer, "page", Router, "8080", "198.51.100.10");
        TPublicAddressQuery query;
        query.AskRouter = askRouter;
        query.StunServer = stun.toStdString();
        query.LookupUrl = page.toStdString();
        const TPublicAddressResult result = FindPublicAddress(query);
        QVERIFY2(result.Address.has_value(), result.Failure.c_str());
        QCOMPARE(QString::fromStdString(*result.Address), expected);
    }

    // No router and no service answers: no address, within the bound, and the reasons.
    void nothingAnswersWithinTheBound() {
        const TSilentListener silentPage(8081);
        QVERIFY(silentPage.Listening());
        TPublicAddressQuery query;
        query.LookupUrl = "http://192.0.2.1:8081/";
        QElapsedTimer clock;
        clock.start();
        const TPublicAddressResult result = FindPublicAddressAsync(query).result();
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!result.Address);
        QVERIFY2(result.Failure.find("no answer within 2 s") != std::string::npos,
                 result.Failure.c_str());
        QVERIFY2(result.Failure.find("NAT-PMP") != std::string::npos, result.Failure.c_str());
        // A correctness bound, with room for a loaded machine: the lookup must not hang on.
        QVERIFY2(elapsed >= 1900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    }
};

ORVANE_TEST(AddressDiscoveryTest)
#include "address_discovery_test.moc"
