// Which address the built program publishes unattended, inside the network namespace of
// run-in-netns.sh: the interface's address rather than 127.x, the router's public address
// when the settings ask for it, and warnings or a refusal for addresses visitors cannot reach.
#include "e2e/app_directory.h"
#include "support/address_fakes.h"
#include "support/ftp_test_servers.h"
#include "support/test_registry.h"

#include <QObject>
#include <QProcess>
#include <QScopeGuard>

using orvane_test::TAddressFake;
using orvane_test::TAppDirectory;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TRunResult;

namespace {

const QByteArray Template = "<p>%I</p>\r\n";

// Publishes the open page with these extra settings; the page that reached the server.
struct TPublished {
    TRunResult run;
    QByteArray page;
};

TPublished PublishOpenPage(const QString& extraSettings) {
    TRealFtpServer server(TRealServerKind::PyFtpdlib);
    QString error;
    if (!server.Start(&error)) {
        TPublished failed;
        failed.run.standardError = error;
        return failed;
    }
    TAppDirectory app;
    app.WriteSettings("127.0.0.1", server.Port(), server.Username(), server.Password(), "upload",
                      "ip.html", extraSettings);
    app.WriteFile("open.html", Template);
    TPublished result{app.Run({"o"}), {}};
    result.page = QByteArray::fromStdString(server.FileBytes("upload/ip.html"));
    return result;
}

} // namespace

class AddressPublishingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(orvane_test::InTestNetworkNamespace(&why), qPrintable(why));
    }

    void publishesTheChosenAddress_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("withRouter");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("standardError");
        const QString igd = "[Address]\r\nIgdUrl=http://192.0.2.1:5000/rootDesc.xml\r\n";
        QTest::newRow("the interface's address, not 127.x")
            << "" << false << 0 << QByteArray("<p>192.0.2.10</p>\r\n") << "";
        QTest::newRow("the router's public address when the settings ask for it")
            << "[Def]\r\nSetIpNo=1\r\n" + igd + "SelectPublic=1\r\n"
            << true << 0 << QByteArray("<p>198.51.100.7</p>\r\n") << "";
        QTest::newRow("by its position too, once asked for")
            << "[Def]\r\nSetIpNo=5\r\n" + igd + "SelectPublic=1\r\n"
            << true << 0 << QByteArray("<p>198.51.100.7</p>\r\n") << "";
        QTest::newRow("no router asked unless the settings say so")
            << "[Def]\r\nSetIpNo=5\r\n" + igd << true << 0 << QByteArray("<p>192.0.2.10</p>\r\n")
            << "";
        QTest::newRow("a shared address is published with a warning")
            << "[Def]\r\nSetIpNo=1\r\n"
            << false << 0 << QByteArray("<p>100.64.1.2</p>\r\n")
            << "orvane: warning: 100.64.1.2 cannot be reached from the Internet (shared "
               "address, CGNAT 100.64.0.0/10)\n";
        QTest::newRow("or refused when the settings say so")
            << "[Def]\r\nSetIpNo=1\r\n[Address]\r\nRefuseUnreachable=1\r\n"
            << false << 1 << QByteArray()
            << "orvane: warning: 100.64.1.2 cannot be reached from the Internet (shared "
               "address, CGNAT 100.64.0.0/10): not published (Address/RefuseUnreachable)\n";
    }

    void publishesTheChosenAddress() {
        QFETCH(QString, settings);
        QFETCH(bool, withRouter);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, page);
        QFETCH(QString, standardError);
        std::unique_ptr<TAddressFake> router;
        if (withRouter) {
            router = std::make_unique<TAddressFake>(
                QStringList{"igd", "192.0.2.1", "5000", "198.51.100.7"});
            QVERIFY2(router->Ready(), qPrintable(router->Error()));
        }
        const TPublished published = PublishOpenPage(settings);
        QVERIFY2(published.run.finished, qPrintable(published.run.standardError));
        QCOMPARE(orvane_test::WithoutPublishedLine(published.run.standardError), standardError);
        QCOMPARE(published.run.exitCode, exitCode);
        QCOMPARE(published.page, page);
    }

    // A new interface coming up ahead of the chosen one (a container bridge) moves the
    // list's positions: the run publishes the entry that was chosen, not what now sits at its
    // position (which is what a choice without its identity gets).
    void aNewInterfaceDoesNotChangeThePublishedAddress_data() {
        QTest::addColumn<QString>("chosenEntry");
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("remembered by what it is")
            << "SetIpEntry=interface orv0 IPv6 global 2001:db8::10\r\n"
            << QByteArray("<p>2001:db8::10</p>\r\n");
        QTest::newRow("by position only") << "" << QByteArray("<p>192.0.2.1</p>\r\n");
    }
    void aNewInterfaceDoesNotChangeThePublishedAddress() {
        QFETCH(QString, chosenEntry);
        QFETCH(QByteArray, page);
        const auto ip = [](const QStringList& arguments) {
            return QProcess::execute("ip", arguments) == 0;
        };
        const auto cleanUp = qScopeGuard([&] { ip({"link", "del", "orvbr0"}); });
        QVERIFY(ip({"link", "add", "orvbr0", "index", "2", "type", "veth", "peer", "name", "orvbr1",
                    "index", "3"}));
        QVERIFY(ip({"link", "set", "orvbr1", "up"}) && ip({"link", "set", "orvbr0", "up"}) &&
                ip({"addr", "add", "198.51.100.60/24", "dev", "orvbr0"}));
        // Before the bridge: 192.0.2.10, 100.64.1.2, 192.0.2.1, 2001:db8::10 (position 3).
        const TPublished published = PublishOpenPage("[Def]\r\nSetIpNo=3\r\n" + chosenEntry);
        QVERIFY2(published.run.finished, qPrintable(published.run.standardError));
        QCOMPARE(published.run.exitCode, 0);
        QCOMPARE(published.page, page);
    }

    // NAT-PMP and a named STUN server disagree: the run publishes the STUN server's address
    // every time and says on stderr which address came from where; with Router=0 the router
    // is not asked at all.
    void disagreeingWaysAreReported_data() {
        QTest::addColumn<QString>("router");
        QTest::addColumn<QString>("standardError");
        QTest::newRow("router asked")
            << ""
            << "orvane: public addresses disagree: STUN: 198.51.100.9, NAT-PMP: 203.0.113.7; "
               "took 198.51.100.9 (STUN)\n";
        QTest::newRow("Router=0") << "Router=0\r\n"
                                  << "";
    }
    void disagreeingWaysAreReported() {
        QFETCH(QString, router);
        QFETCH(QString, standardError);
        TAddressFake gateway({"natpmp", "192.0.2.1", "203.0.113.7"});
        QVERIFY2(gateway.Ready(), qPrintable(gateway.Error()));
        TAddressFake stun({"stun", "192.0.2.1", "3478", "198.51.100.9"});
        QVERIFY2(stun.Ready(), qPrintable(stun.Error()));
        for (int round = 0; round < 3; ++round) {
            const TPublished published =
                PublishOpenPage("[Address]\r\nSelectPublic=1\r\nStunServer=192.0.2.1\r\n" + router);
            QVERIFY2(published.run.finished, qPrintable(published.run.standardError));
            QCOMPARE(orvane_test::WithoutPublishedLine(published.run.standardError), standardError);
            QCOMPARE(published.run.exitCode, 0);
            QCOMPARE(published.page, QByteArray("<p>198.51.100.9</p>\r\n"));
        }
    }

    // Asked for the public address with no router there: the run publishes nothing (a local
    // address in its place would send visitors nowhere) and says each way's reason.
    void noRouterAnswersPublishesNothing() {
        const TPublished published = PublishOpenPage(
            "[Address]\r\nSelectPublic=1\r\nIgdUrl=http://192.0.2.1:5000/r.xml\r\n");
        QVERIFY(published.run.finished);
        QCOMPARE(published.run.exitCode, 1);
        QCOMPARE(published.run.standardError,
                 QString("orvane: no public address: NAT-PMP: the gateway does not speak NAT-PMP; "
                         "UPnP: cannot connect to 192.0.2.1 over IPv4; nothing was published.\n"));
        QCOMPARE(published.page, QByteArray());
    }
};

ORVANE_TEST(AddressPublishingTest)
#include "address_publishing_test.moc"
