// Finding addresses for real, inside the network namespace of run-in-netns.sh: the kernel's
// interface list, and the public address from fake routers and services bound to the
// namespace's addresses. Nothing here can reach a real network.
#include "net/discovery/address_services.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"
#include "net/discovery/router_address.h"
#include "support/address_fakes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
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

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The threads and descriptors of this process: a lookup that ended leaves none behind.
int ThreadCount() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
int DescriptorCount() {
    return static_cast<int>(QDir("/proc/self/fd")
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// `ip ARGUMENTS` inside the test's namespace; whether it succeeded.
bool Ip(const QStringList& arguments) {
    QProcess ip;
    ip.start("ip", arguments);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit &&
           ip.exitCode() == 0;
}

TPublicAddressQuery RouterOnly(const std::string& igdUrl = "") {
    TPublicAddressQuery query;
    query.IgdDescriptionUrl = igdUrl;
    return query;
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
        const TAddressAnswer answer = UpnpExternalAddress(IgdUrl.toStdString(), In(500ms));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.7"));
    }

    void upnpThroughDiscovery() {
        START_FAKE(igd, "igd", Router, "5000", "198.51.100.7", "--ssdp");
        const TAddressAnswer answer = UpnpExternalAddress("", In(1s));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.7"));
    }

    // Discovery ends at the first gateway's answer, which may come late, and finds IGD:2
    // devices; everything a router is asked has to fit the 2 s of a refresh. (Each router
    // listens on a port of its own, where no router was found before: the lookup has to
    // search.)
    void upnpFindsSlowAndNewerRouters_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("0.5 s per answer") << "5001" << QStringList{"--delay", "0.5"};
        QTest::newRow("IGD:2 only") << "5002" << QStringList{"--igd2"};
    }
    void upnpFindsSlowAndNewerRouters() {
        QFETCH(QString, port);
        QFETCH(QStringList, options);
        START_FAKE(igd, QStringList{"igd", Router, port, "198.51.100.7", "--ssdp"} + options);
        QElapsedTimer clock;
        clock.start();
        // The slow router answers in about 1.5 s: well before the deadline, which the lookup
        // must not wait out once it has the answer.
        const TAddressAnswer answer = UpnpExternalAddress("", In(4s));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.7"));
        QVERIFY2(clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
    }

    // The description is fetched only from the device that answered the search, and only
    // when it is on a directly connected subnet: a reply naming another host (loopback here,
    // as it could name an Internet host) leads to no request at all.
    void upnpFetchesNoDescriptionFromAnotherHost() {
        START_FAKE(elsewhere, "igd", "127.0.0.2", "5003", "198.51.100.66");
        START_FAKE(igd, "igd", Router, "5003", "198.51.100.7", "--ssdp", "--location",
                   "http://127.0.0.2:5003/rootDesc.xml");
        const TAddressAnswer answer = UpnpExternalAddress("", In(1s));
        QVERIFY(!answer.Found);
        QVERIFY2(Contains(answer.Text, "192.0.2.1 named a description elsewhere"),
                 answer.Text.c_str());
        QCOMPARE(elsewhere.Output(), QByteArray());
        QCOMPARE(igd.Output(), QByteArray());
    }

    // The description URL found is asked first at the next lookup, without a search: the
    // router answers even when its search replies stop.
    void upnpRemembersTheRouterItFound() {
        {
            START_FAKE(igd, "igd", Router, "5004", "198.51.100.7", "--ssdp");
            QVERIFY(UpnpExternalAddress("", In(1s)).Found);
        }
        START_FAKE(igd, "igd", Router, "5004", "198.51.100.8");
        const TAddressAnswer answer = UpnpExternalAddress("", In(1s));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.8"));
    }

    // A router whose description is huge or never ends costs no more than the bound: the
    // lookup stops at 64 KiB or at the deadline, and leaves no thread or connection behind.
    void upnpDescriptionIsCappedAndBounded_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("reason");
        QTest::newRow("1 MiB") << "--huge"
                               << "larger than 64 KiB";
        QTest::newRow("a byte every 0.2 s") << "--drip"
                                            << "UPnP: no complete answer from 192.0.2.1 in time";
    }
    void upnpDescriptionIsCappedAndBounded() {
        QFETCH(QString, option);
        QFETCH(QString, reason);
        START_FAKE(igd, "igd", Router, "5000", "198.51.100.7", option);
        const int threads = ThreadCount();
        const int descriptors = DescriptorCount();
        QElapsedTimer clock;
        clock.start();
        TPublicAddressQuery query = RouterOnly(IgdUrl.toStdString());
        const TPublicAddressResult result = FindPublicAddress(query);
        QVERIFY(clock.elapsed() < 2500);
        QVERIFY(!result.Address);
        QVERIFY2(Contains(result.Failure, reason.toUtf8().constData()), result.Failure.c_str());
        // The ways end by the same deadline as the caller; give them a moment to return.
        for (int i = 0; i < 50 && (ThreadCount() > threads || DescriptorCount() > descriptors); ++i)
            QThread::msleep(20);
        QCOMPARE(ThreadCount(), threads);
        QCOMPARE(DescriptorCount(), descriptors);
    }

    void natPmpAtTheDefaultGateway() {
        START_FAKE(gateway, "natpmp", Router, "198.51.100.8");
        const TAddressAnswer answer = NatPmpExternalAddress(In(2s));
        QVERIFY2(answer.Found, answer.Text.c_str());
        QCOMPARE(answer.Text, std::string("198.51.100.8"));
    }

    // Every way's answer goes through one check: what no router's outside can be is refused
    // with the reason, and so is an IPv6 answer to the IPv4 question.
    void answersThatAreNoPublicAddressAreRefused_data() {
        QTest::addColumn<QStringList>("fake");
        QTest::addColumn<QString>("igdUrl");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("reason");
        const QString none;
        QTest::newRow("NAT-PMP 0.0.0.0")
            << QStringList{"natpmp", Router, "0.0.0.0"} << none << none << none
            << "NAT-PMP: the answer 0.0.0.0 is a special-purpose address";
        QTest::newRow("NAT-PMP 127.0.0.1")
            << QStringList{"natpmp", Router, "127.0.0.1"} << none << none << none
            << "NAT-PMP: the answer 127.0.0.1 is a loopback address";
        QTest::newRow("NAT-PMP cut short")
            << QStringList{"natpmp", Router, "198.51.100.8", "--truncated"} << none << none << none
            << "NAT-PMP: the gateway's reply is cut short (6 bytes)";
        QTest::newRow("UPnP 0.0.0.0")
            << QStringList{"igd", Router, "5000", "0.0.0.0"} << IgdUrl << none << none
            << "UPnP: the answer 0.0.0.0 is a special-purpose address";
        QTest::newRow("UPnP multicast")
            << QStringList{"igd", Router, "5000", "224.0.0.1"} << IgdUrl << none << none
            << "UPnP: the answer 224.0.0.1 is a special-purpose address";
        QTest::newRow("STUN IPv6 over IPv4")
            << QStringList{"stun", Router, "3478", "2001:db8::77"} << none << "192.0.2.1" << none
            << "STUN: the answer 2001:db8::77 is no IPv4 address";
        QTest::newRow("STUN link-local")
            << QStringList{"stun", Router, "3478", "169.254.1.1"} << none << "192.0.2.1" << none
            << "STUN: the answer 169.254.1.1 is a link-local address";
        QTest::newRow("page 127.0.0.1") << QStringList{"page", Router, "8080", "127.0.0.1"} << none
                                        << none << "http://192.0.2.1:8080/"
                                        << "HTTP: the answer 127.0.0.1 is a loopback address";
        QTest::newRow("page IPv6") << QStringList{"page", Router, "8080", "2001:db8::77"} << none
                                   << none << "http://192.0.2.1:8080/"
                                   << "HTTP: the answer 2001:db8::77 is no IPv4 address";
    }
    void answersThatAreNoPublicAddressAreRefused() {
        QFETCH(QStringList, fake);
        QFETCH(QString, igdUrl);
        QFETCH(QString, stun);
        QFETCH(QString, page);
        QFETCH(QString, reason);
        TAddressFake service(fake);
        QVERIFY2(service.Ready(), qPrintable(service.Error()));
        TPublicAddressQuery query;
        query.AskRouter = stun.isEmpty() && page.isEmpty();
        query.IgdDescriptionUrl = igdUrl.toStdString();
        query.StunServer = stun.toStdString();
        query.LookupUrl = page.toStdString();
        const TPublicAddressResult result = FindPublicAddress(query);
        QVERIFY2(!result.Address, result.Address.value_or("").c_str());
        QVERIFY2(Contains(result.Failure, reason.toUtf8().constData()), result.Failure.c_str());
    }

    // A name with an IPv4 and an IPv6 address ("localhost": 127.0.0.1 and ::1, ::1 first in
    // the resolver's order): the question goes over IPv4, the IPv4 answer is the one taken.
    void dualStackServicesAreAskedOverIPv4() {
        START_FAKE(stun4, "stun", "127.0.0.1", "3479", "198.51.100.9");
        START_FAKE(stun6, "stun", "::1", "3479", "2001:db8::77");
        START_FAKE(page4, "page", "127.0.0.1", "8082", "198.51.100.10");
        START_FAKE(page6, "page", "::1", "8082", "2001:db8::78");
        const TAddressAnswer stun = StunReportedAddress("localhost:3479", In(2s));
        QVERIFY2(stun.Found, stun.Text.c_str());
        QCOMPARE(stun.Text, std::string("198.51.100.9"));
        const TAddressAnswer page = HttpReportedAddress("http://localhost:8082/", In(2s));
        QVERIFY2(page.Found, page.Text.c_str());
        QCOMPARE(page.Text, std::string("198.51.100.10"));
        QCOMPARE(page6.Output(), QByteArray());
    }

    // Which way wins is fixed: a named service, then NAT-PMP, then UPnP; every answer is
    // collected and a disagreement says which address came from where and which was taken.
    void thePrecedenceDecidesEveryTime_data() {
        QTest::addColumn<bool>("stun");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("disagreement");
        QTest::newRow("STUN over NAT-PMP and UPnP")
            << true << "198.51.100.9"
            << "STUN: 198.51.100.9, NAT-PMP: 203.0.113.7, UPnP: 203.0.113.77; took 198.51.100.9 "
               "(STUN)";
        QTest::newRow("NAT-PMP over UPnP")
            << false << "203.0.113.7"
            << "NAT-PMP: 203.0.113.7, UPnP: 203.0.113.77; took 203.0.113.7 (NAT-PMP)";
    }
    void thePrecedenceDecidesEveryTime() {
        QFETCH(bool, stun);
        QFETCH(QString, expected);
        QFETCH(QString, disagreement);
        START_FAKE(gateway, "natpmp", Router, "203.0.113.7");
        START_FAKE(igd, "igd", Router, "5000", "203.0.113.77", "--ssdp");
        START_FAKE(stunServer, "stun", Router, "3478", "198.51.100.9");
        TPublicAddressQuery query;
        query.StunServer = stun ? "192.0.2.1" : "";
        for (int round = 0; round < 5; ++round) {
            const TPublicAddressResult result = FindPublicAddress(query);
            QVERIFY2(result.Address.has_value(), result.Failure.c_str());
            QCOMPARE(QString::fromStdString(*result.Address), expected);
            QCOMPARE(QString::fromStdString(DisagreementText(result)), disagreement);
        }
    }

    // The list leaves out interfaces without carrier, as `ip -br addr` shows them
    // NO-CARRIER: a veth whose peer is down; once the peer is up, its address is offered.
    void interfacesWithoutCarrierAreLeftOut() {
        const auto cleanUp = qScopeGuard([] { Ip({"link", "del", "orv5"}); });
        QVERIFY(Ip({"link", "add", "orv5", "type", "veth", "peer", "name", "orv5p"}));
        QVERIFY(Ip({"addr", "add", "198.51.100.50/24", "dev", "orv5"}));
        QVERIFY(Ip({"link", "set", "orv5", "up"}));
        QVERIFY(!Contains(PublishableAddresses(*InterfaceAddresses()), "198.51.100.50"));
        QVERIFY(Ip({"link", "set", "orv5p", "up"}));
        bool offered = false;
        for (int i = 0; i < 100 && !offered; ++i) {
            offered = Contains(PublishableAddresses(*InterfaceAddresses()), "198.51.100.50");
            if (!offered)
                QThread::msleep(20);
        }
        QVERIFY(offered);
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

    // The lookup takes the answer of what it asks, and only asks what the query names.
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
        // Each way's reason, in the order of precedence.
        QVERIFY2(Contains(result.Failure, "HTTP: no complete answer from 192.0.2.1 in time; "
                                          "NAT-PMP: "),
                 result.Failure.c_str());
        QVERIFY2(Contains(result.Failure, "; UPnP: "), result.Failure.c_str());
        // A correctness bound, with room for a loaded machine: the lookup must not hang on.
        QVERIFY2(elapsed >= 1900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    }
};

ORVANE_TEST(AddressDiscoveryTest)
#include "address_discovery_test.moc"
