// T_FTP reaching servers by name through the system's resolver, in a mount namespace whose
// /etc/hosts names localhost for ::1 and 127.0.0.1 (tests/support/run-with-localhost-ipv6.sh).
#include "ftp_test_harness.h"
#include "net/inet_address.h"
#include "net/ip_misc.h"
#include "support/test_registry.h"

#include <QObject>

using ftp_test::TFtpUnderTest;
using orvane_test::PatternBytes;
using orvane_test::TLoopback;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

Q_DECLARE_METATYPE(TRealServerKind)
Q_DECLARE_METATYPE(TLoopback)

class FtpNameLookupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The launcher's hosts file is in place: the resolver answers IPv6 and IPv4.
        QStringList found;
        for (const TInetAddress& address : ResolveHostAddresses("localhost"))
            found << QString::fromStdString(address.ToString());
        QVERIFY2(found.contains("::1") && found.contains("127.0.0.1"),
                 qPrintable("localhost resolves to " + found.join(", ")));
    }

    // "localhost" reaches a server on either family: the resolver's answers are tried in
    // its order, a refused one is passed over, and the session runs over the one that took.
    void serverByNameOnEitherFamily_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<TLoopback>("loopback");
        QTest::addColumn<bool>("passive");
        for (auto kind : orvane_test::AllRealServerKinds)
            for (auto loopback : {TLoopback::Ipv6, TLoopback::Ipv4})
                for (bool passive : {true, false})
                    QTest::addRow("%s on %s %s", qPrintable(ServerKindName(kind)),
                                  loopback == TLoopback::Ipv6 ? "::1" : "127.0.0.1",
                                  passive ? "passive" : "active")
                        << kind << loopback << passive;
    }
    void serverByNameOnEitherFamily() {
        QFETCH(TRealServerKind, kind);
        QFETCH(TLoopback, loopback);
        QFETCH(bool, passive);
        TRealFtpServer server(kind, {}, loopback);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        TFtpUnderTest t;
        t.ftp->Hostname = "localhost";
        t.ftp->Port = server.Port();
        t.ftp->Username = server.Username();
        t.ftp->Password = server.Password();
        t.ftp->Passive = passive;
        t.ftp->TimeoutSeconds = 5; // ProFTPD's final reply waits for the data's close
        const std::string bytes = PatternBytes(200003, passive ? 3 : 4);
        t.ftp->Stream->Write(bytes.data(), bytes.size());
        t.ftp->URI = "upload/by-name.bin";
        t.ftp->Upload();
        t.ftp->Download();
        QVERIFY(t.ftp->Stream->ToString() == bytes);
        QCOMPARE(t.ftp->RemoteInetAddress.ToString(), server.Host());
        // The control connection went to the server's own address.
        const QStringList opened =
            t.TracedSocketLinesStarting("Opened output socket " + QString::number(server.Port()));
        QVERIFY2(!opened.isEmpty() &&
                     opened.first().contains(QString::fromStdString(
                         " to host " + (loopback == TLoopback::Ipv6 ? std::string("[::1]")
                                                                    : std::string("127.0.0.1")))),
                 qPrintable(opened.join(" | ")));
        // An answer of the other family that the resolver puts first was tried and refused.
        const std::vector<TInetAddress> answers = ResolveHostAddresses("localhost");
        if (!answers.empty() && answers.front().ToString() != server.Host())
            QCOMPARE(t.TracedSocketLinesStarting("Failed to open output socket ").size(), 1);
        else
            QVERIFY(t.TracedSocketLinesStarting("Failed to open output socket ").isEmpty());
        t.ftp->Logout();
        QVERIFY(server.FileBytes("upload/by-name.bin") == bytes);
    }
};

ORVANE_TEST(FtpNameLookupTest)
#include "ftp_name_lookup_test.moc"
