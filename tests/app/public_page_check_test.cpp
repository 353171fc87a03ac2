// The check of a published page where visitors fetch it: the pure judgement of a body,
// and whole publishes to pyftpdlib with a small HTTP server on loopback that serves the
// FTP server's tree (the page just published), a stale page, an error, or nothing.
#include "app/core/public_page_check.h"
#include "app/core/publisher.h"
#include "framework/file_io.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"
#include "support/ftp_test_servers.h"
#include "support/http_test_server.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using orvane_test::THttpTestServer;
using orvane_test::TRealFtpServer;
using orvane_test::TRealServerKind;

// Holds one pyftpdlib server for the whole test case in server_; initTestCase starts it before any
// data function runs, which publishWithPublicCheck_data relies on to read the server's root
// directory.
class PublicPageCheckTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TRealFtpServer> server_;

private slots:
    void initTestCase() {
        server_ = std::make_unique<TRealFtpServer>(TRealServerKind::PyFtpdlib);
        QString error;
        QVERIFY2(server_->Start(&error), qPrintable(error));
    }
    // Resetting the pointer stops the server after the last test function.
    void cleanupTestCase() { server_.reset(); }

    // Rows give a served body, the page as published and the expected fault, with U as the URL so
    // the message text is fixed.
    void servedPageFaults_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("fault"); // empty: none
        const QString page = "<p>open 192.0.2.7</p>";
        QTest::newRow("the page") << page << page << "";
        QTest::newRow("the address in another frame") << "<html>192.0.2.7</html>" << page << "";
        QTest::newRow("a stale address")
            << "<p>open 192.0.2.8</p>" << page
            << "The page at U does not show the published address 192.0.2.7 (21 bytes served)";
        QTest::newRow("a longer address only")
            << "<p>open 192.0.2.70</p>" << page
            << "The page at U does not show the published address 192.0.2.7 (22 bytes served)";
        // When the published page holds no address, the body must equal it byte for byte; the
        // stale row differs by one dot, 13 bytes published against 14 served.
        QTest::newRow("a page without the address, as published") << "<p>closed</p>"
                                                                  << "<p>closed</p>"
                                                                  << "";
        QTest::newRow("a page without the address, stale")
            << "<p>closed.</p>"
            << "<p>closed</p>"
            << "The page at U is not the page that was published (13 bytes published, 14 bytes "
               "served)";
    }
    void servedPageFaults() {
        QFETCH(QString, body);
        QFETCH(QString, page);
        QFETCH(QString, fault);
        const std::optional<std::string> found =
            ServedPageFault("U", body.toStdString(), page.toStdString(), "192.0.2.7");
        QCOMPARE(QString::fromStdString(found.value_or("")), fault);
    }

    // The published address must stand in a rewritten page as a whole token.
    void addressTokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("found");
        // Each text is also its row's name.
        const struct {
            const char* text;
            const char* address;
            bool found;
        } cases[] = {
            {"at 203.0.113.5 now", "203.0.113.5", true},
            {"203.0.113.5", "203.0.113.5", true},
            {"<b>203.0.113.5</b>.", "203.0.113.5", true},
            {"telnet://203.0.113.5:23/", "203.0.113.5", true},
            {"ends with 203.0.113.5.", "203.0.113.5", true},
            {"at 203.0.113.55 now", "203.0.113.5", false},
            {"at 1.203.0.113.5 now", "203.0.113.5", false},
            {"at 203.0.113.5.7 now", "203.0.113.5", false},
            {"at 2203.0.113.5 now", "203.0.113.5", false},
            {"203.0.113.55 and 203.0.113.5", "203.0.113.5", true},
            {"http://[2001:db8::5]/", "2001:db8::5", true},
            {"at 2001:db8::5 now", "2001:db8::5", true},
            {"at 2001:db8::5f now", "2001:db8::5", false},
            {"at 2001:db8::5:1 now", "2001:db8::5", false},
            {"at a2001:db8::5 now", "2001:db8::5", false},
            {"at 2001:db8::55 now", "2001:db8::5", false},
            {"nothing", "203.0.113.5", false},
        };
        // Per these cases a match needs boundaries: a following digit, a dot then a digit, a hex
        // letter or a colon with more address fails, as does a leading digit or letter, while a
        // colon and port, a bracket or a sentence-ending dot pass; a failed first occurrence does
        // not hide a later whole one.
        for (const auto& c : cases)
            QTest::newRow(c.text) << QString(c.text) << QString(c.address) << c.found;
    }
    void addressTokens() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(bool, found);
        QCOMPARE(ContainsAddressToken(text.toStdString(), address.toStdString()), found);
    }

    // Each URL lacks an http or https scheme or a host, so the check refuses it before any fetch.
    void urlsThatAreNoWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("ftp") << "ftp://127.0.0.1/ip.html";
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("no host") << "http://";
        QTest::newRow("no scheme") << "127.0.0.1/ip.html";
    }
    void urlsThatAreNoWebAddresses() {
        QFETCH(QString, url);
        bool fetched = false;
        // The fetcher only records that it ran; fetched must stay false and the fault must name
        // the URL.
        const std::optional<std::string> fault = PublicPageFault(
            url.toStdString(), "x", "x", 5, [&](const std::string&, int, int, size_t) {
                fetched = true;
                return TFetchedPage{};
            });
        QVERIFY(!fetched);
        QCOMPARE(QString::fromStdString(fault.value_or("")),
                 "The public address " + url + " is no http:// or https:// address");
    }

    // A whole publish with PublicUrl: what the HTTP server serves decides the outcome.
    void publishWithPublicCheck_data() {
        QTest::addColumn<QStringList>("http"); // the HTTP server's arguments; {} none
        QTest::addColumn<QString>("path");     // the URL's path
        QTest::addColumn<QString>("fault");    // a regular expression; empty: none
        const QString root = QString::fromStdString(server_->Root());
        // With --serve the HTTP server serves the FTP server's tree, so the page just uploaded as
        // upload/pub.html is what the check fetches.
        QTest::newRow("the published page") << QStringList{"--serve", root} << "/upload/pub.html"
                                            << "";
        QTest::newRow("through a redirect")
            << QStringList{"--serve", root, "--redirect", "/upload/pub.html"} << "/elsewhere"
            << "";
        // The HTTP port is chosen at run time, hence \d+ in each pattern; the redirect reason is
        // matched loosely.
        QTest::newRow("endless redirects")
            << QStringList{"--redirect-loop"} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html could not be fetched "
               "\\(.*[Rr]edirect.*\\)$";
        QTest::newRow("a stale page")
            << QStringList{"--body", "<p>open 127.0.0.9</p>"} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html does not show the "
               "published address 127\\.0\\.0\\.4 \\(21 bytes served\\)$";
        QTest::newRow("not found")
            << QStringList{"--status", "404"} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html could not be fetched "
               "\\(HTTP 404 Not Found\\)$";
        // The 1 s in the message follows from TimeoutSeconds being 1 below.
        QTest::newRow("no answer")
            << QStringList{"--silent"} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html did not arrive within "
               "1 s$";
        QTest::newRow("an endless body")
            << QStringList{"--endless"} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html is larger than "
               "1048576 bytes; its fetch was stopped there$";
        // No server starts for this row, so the URL uses a free loopback port where nothing
        // listens.
        QTest::newRow("nothing listens")
            << QStringList{} << "/upload/pub.html"
            << "^The page at http://127\\.0\\.0\\.1:\\d+/upload/pub\\.html could not be fetched "
               "\\(Connection refused\\)$";
    }
    void publishWithPublicCheck() {
        QFETCH(QStringList, http);
        QFETCH(QString, path);
        QFETCH(QString, fault);
        THttpTestServer web;
        QString error;
        QString url;
        if (http.isEmpty()) {
            url = QStringLiteral("http://127.0.0.1:%1%2")
                      .arg(orvane_test::FreeLoopbackPort())
                      .arg(path);
        } else {
            QVERIFY2(web.Start(http, &error), qPrintable(error));
            url = web.Url(path);
        }

        QTemporaryDir directory;
        T_FTP ftp(nullptr);
        // PrepareComponent runs first, and the host, port and credentials of the pyftpdlib server
        // are set after it.
        TPublisher::PrepareComponent(ftp);
        ftp.Hostname = "127.0.0.1";
        ftp.Port = server_->Port();
        ftp.Username = server_->Username();
        ftp.Password = server_->Password();
        ftp.TimeoutSeconds = 1; // also the HTTP fetch's bound
        TTransferSettings transfer;
        transfer.RemoteDirectory = "upload";
        transfer.RemoteFileName = "pub.html";
        transfer.PublicUrl = url.toStdString();
        TPublisher publisher(ftp, transfer);
        // FetchPage makes a real HTTP request, so each row runs the check over the network against
        // the loopback server.
        publisher.FetchPublicPage = FetchPage;
        QStringList statuses;
        publisher.OnStatus = [&](const std::string& text) {
            statuses << QString::fromStdString(text);
        };
        const std::string pagePath = directory.filePath("ip.html").toStdString();
        std::string raised;
        try {
            publisher.Publish(pagePath, [&] {
                const std::string page = "<p>open 127.0.0.4</p>";
                WriteFileAtomically(pagePath, page);
                return TGeneratedPage{std::make_shared<const std::string>(page), "127.0.0.4"};
            });
        } catch (const EPublishCheckError& failure) {
            raised = failure.what();
        }
        // The upload succeeds in every row; a failed check shows separately through CheckFailed
        // and the exception text.
        QVERIFY(publisher.Published());
        QCOMPARE(publisher.CheckFailed(), !fault.isEmpty());
        if (fault.isEmpty())
            QCOMPARE(QString::fromStdString(raised), QString());
        else
            QVERIFY2(QRegularExpression(fault).match(QString::fromStdString(raised)).hasMatch(),
                     raised.c_str());
        // A status naming the URL is sent before the check, whatever its outcome.
        QVERIFY(statuses.contains(QString::fromUtf8("公開ページを確認中..") + url));
        QVERIFY(!ftp.Connected); // the fetch came after the log-out
    }
};

ORVANE_TEST(PublicPageCheckTest)
#include "public_page_check_test.moc"
