// `orvane o` with Encryption=Required against each real FTPS server on loopback (pyftpdlib,
// vsftpd with require_ssl_reuse, ProFTPD's mod_tls), through a relay that records every byte:
// the page is published by an atomic replace and read back, and neither the password nor the
// page crosses the wire in clear.
#include "e2e/app_directory.h"
#include "support/ftp_test_servers.h"
#include "support/recording_relay.h"
#include "support/test_registry.h"
#include "support/tls_test_servers.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

using orvane_test::TAppDirectory;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;
using orvane_test::TRunResult;

Q_DECLARE_METATYPE(TRealServerKind)

namespace {

// The relay listens on another loopback address; the program takes the control
// connection's peer for the data connections too, so those pass the relay as well.
constexpr const char* RelayHost = "127.0.0.3";
constexpr size_t PassivePortCount = 6;

const QByteArray Marker = "Orvane wire marker";

} // namespace

class EncryptedPublishTest : public QObject {
    Q_OBJECT

    orvane_test::TTestCertificates certificates_;

    // Settings that name the relay, require TLS and pin the test certificate.
    void WriteSettings(const TAppDirectory& app, const TRealFtpServer& server,
                       const QString& encryption) const {
        const QString ini = QStringLiteral("[User]\r\nName=%1\r\nPassword=%2\r\n"
                                           "[FTP]\r\nPort=%3\r\nHostName=%4\r\nEncryption=%5\r\n"
                                           "CertificateSha256=%6\r\nTimeoutSeconds=20\r\n"
                                           "[File]\r\nDirectory=upload\r\nRemoteFile=ip.html\r\n")
                                .arg(QString::fromStdString(server.Username()),
                                     QString::fromStdString(server.Password()))
                                .arg(server.Port())
                                .arg(RelayHost, encryption,
                                     QString::fromStdString(certificates_.Loopback().Sha256));
        app.WriteFile("Orvane.INI", ini.toUtf8());
        app.WriteFile("open.html", "<p>" + Marker + " %I</p>\r\n");
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(certificates_.Make(&error), qPrintable(error));
    }

    // Each TLS server with Encryption=Required; and vsftpd without TLS under None, where the
    // same relay sees both in clear, so that the checks can fail. ProFTPD with mod_digest
    // reads the page back by HASH over the encrypted control connection, which the record
    // keeps as the FTPS server's answer. With a display the window program publishes
    // (offscreen), finding the TLS module in its own folder.
    void publishesWithNothingInClearOnTheWire_data() {
        QTest::addColumn<TRealServerKind>("kind");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<bool>("hashCommands");
        QTest::addColumn<bool>("display");
        for (auto kind : orvane_test::AllRealServerKinds)
            QTest::addRow("%s", qPrintable(orvane_test::ServerKindName(kind)))
                << kind << QStringLiteral("Required") << false << false;
        QTest::newRow("ProFTPD with mod_digest")
            << TRealServerKind::Proftpd << QStringLiteral("Required") << true << false;
        QTest::newRow("vsftpd in clear")
            << TRealServerKind::Vsftpd << QStringLiteral("None") << false << false;
        QTest::newRow("window program, pyftpdlib")
            << TRealServerKind::PyFtpdlib << QStringLiteral("Required") << false << true;
    }
    void publishesWithNothingInClearOnTheWire() {
        QFETCH(TRealServerKind, kind);
        QFETCH(QString, encryption);
        QFETCH(bool, hashCommands);
        QFETCH(bool, display);
        const bool clear = encryption == "None";
        const std::vector<uint16_t> passivePorts =
            orvane_test::FreeLoopbackPortRange(PassivePortCount);
        QCOMPARE(passivePorts.size(), PassivePortCount);
        TRealFtpServer server(kind);
        if (!clear)
            server.EnableTls(
                {certificates_.Loopback().CertificateFile, certificates_.Loopback().KeyFile, true});
        server.SetPassivePorts(passivePorts);
        if (hashCommands)
            server.EnableHashCommands(TRealFtpServer::THashDefault::Sha256);
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        std::vector<uint16_t> relayed = passivePorts;
        relayed.push_back(server.Port());
        orvane_test::TRecordingRelay relay(RelayHost, "127.0.0.1", relayed);
        QVERIFY2(relay.Start(&error), qPrintable(error));

        // Twice: the second run replaces the page the first one left. The TLS library comes
        // with its helper module, which only a run that speaks TLS loads.
        TAppDirectory app;
        WriteSettings(app, server, encryption);
        for (int run = 0; run < 2; ++run) {
            QTemporaryDir trace;
            QProcessEnvironment environment = orvane_test::TraceLoadedFiles(trace);
            if (display) {
                environment.insert("DISPLAY", ":orvane-test");
                environment.insert("QT_QPA_PLATFORM", "offscreen");
            }
            const TRunResult result = app.Run({"o"}, 60000, environment);
            QVERIFY(result.finished);
            QCOMPARE(orvane_test::WithoutPublishedLine(result.standardError), QString());
            QCOMPARE(result.exitCode, 0);
            const QByteArray loaded = orvane_test::LoadedFiles(trace);
            QCOMPARE(loaded.contains("libexec/orvane/orvane-tls.so"), !clear);
            QCOMPARE(loaded.contains("libssl.so"), !clear);
        }
        const QByteArray record = app.ReadFile("LastPublish.txt");
        QCOMPARE(record.contains("\nHashProtocol=ftps\nHashCommand=HASH\n"), hashCommands);
        const QByteArray page = app.ReadFile("ip.html");
        QVERIFY(page.contains(Marker));
        QCOMPARE(QByteArray::fromStdString(server.FileBytes("upload/ip.html")), page);
        // The atomic replace left no temporary file behind.
        QCOMPARE(QDir(QString::fromStdString(server.Root() + "/upload"))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{"ip.html"});

        const QByteArray wire = relay.Recorded();
        QVERIFY2(wire.contains("AUTH TLS") != clear, "the relay carried the dialogue");
        QCOMPARE(wire.contains(QByteArray::fromStdString(server.Password())), clear);
        QCOMPARE(wire.contains(QByteArray::fromStdString("USER " + server.Username())), clear);
        QCOMPARE(wire.contains(Marker), clear);
    }

    // A copy of the program without its helper modules: a run that requires TLS cannot set
    // it up, says where the module was looked for, and sends neither the log-in nor the page.
    void withoutItsModuleTlsFailsAndNothingGoesOut() {
        TRealFtpServer server(TRealServerKind::PyFtpdlib);
        server.EnableTls(
            {certificates_.Loopback().CertificateFile, certificates_.Loopback().KeyFile, true});
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        orvane_test::TRecordingRelay relay(RelayHost, "127.0.0.1", {server.Port()});
        QVERIFY2(relay.Start(&error), qPrintable(error));
        QTemporaryDir lone;
        QVERIFY(QDir(lone.path()).mkdir("bin"));
        const QString program = lone.filePath("bin/orvane");
        QVERIFY(QFile::copy(ORVANE_EXECUTABLE, program));
        TAppDirectory app;
        app.UseProgram(program);
        WriteSettings(app, server, "Required");
        const TRunResult run = app.Run({"o"});
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 1, qPrintable(run.standardError));
        QVERIFY2(run.standardError.contains("TLS could not be set up (" +
                                            lone.filePath("bin/../libexec/orvane/orvane-tls.so")),
                 qPrintable(run.standardError));
        const QByteArray wire = relay.Recorded();
        QVERIFY2(wire.contains("AUTH TLS"), wire.constData());
        QVERIFY(!wire.contains("USER "));
        QVERIFY(!wire.contains(Marker));
        QVERIFY(server.FileBytes("upload/ip.html").empty());
    }
};

ORVANE_TEST(EncryptedPublishTest)
#include "encrypted_publish_test.moc"
