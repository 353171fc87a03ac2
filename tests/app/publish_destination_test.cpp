/*
 * Checks, row by row, the destination string that PublishDestination builds from scheme, host,
 * port, folder and file name. The rows expect a folder's trailing slash not to be doubled, an
 * empty folder to drop its segment, and an IPv6 host to be bracketed only once.
 */
#include "app/core/unattended_publish.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

// The server and file that a successful run's line names.
class PublishDestinationTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the exact expected string; the port column is an int narrowed to uint16_t
    // below, which 21, 2121 and 22 survive unchanged.
    void namesServerFolderAndFile_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("destination");
        QTest::newRow("name, folder with slash") << "ftp"
                                                 << "ftp.example.org" << 21 << "public_html/"
                                                 << "ftp://ftp.example.org:21/public_html/ip.html";
        QTest::newRow("folder without slash") << "ftp"
                                              << "192.0.2.7" << 2121 << "upload"
                                              << "ftp://192.0.2.7:2121/upload/ip.html";
        // With no folder, the file follows the port directly, with no empty segment.
        QTest::newRow("no folder") << "ftp"
                                   << "192.0.2.7" << 21 << ""
                                   << "ftp://192.0.2.7:21/ip.html";
        QTest::newRow("IPv6 in brackets") << "ftp"
                                          << "2001:db8::7" << 21 << "www"
                                          << "ftp://[2001:db8::7]:21/www/ip.html";
        // A host that already has brackets gets no second pair.
        QTest::newRow("IPv6 bracketed already") << "ftp"
                                                << "[2001:db8::7]" << 21 << "www"
                                                << "ftp://[2001:db8::7]:21/www/ip.html";
        // The scheme passes through unchanged, and the loopback ::1 is bracketed like any IPv6
        // host.
        QTest::newRow("sftp") << "sftp"
                              << "::1" << 22 << "public_html"
                              << "sftp://[::1]:22/public_html/ip.html";
    }
    void namesServerFolderAndFile() {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, directory);
        QFETCH(QString, destination);
        QCOMPARE(QString::fromStdString(PublishDestination(scheme.toStdString(), host.toStdString(),
                                                           static_cast<uint16_t>(port),
                                                           directory.toStdString(), "ip.html")),
                 destination);
    }
};

ORVANE_TEST(PublishDestinationTest)
#include "publish_destination_test.moc"
