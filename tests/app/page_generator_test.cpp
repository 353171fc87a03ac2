/*
 * Tests ExpandTemplate, which turns template bytes into page text by replacing %I, %D, %T and %S
 * with values from the four callbacks of a TPlaceholderValues. The table-driven test passes each
 * expansion through TStringList's SetText and Text, so its expected bytes include the CR LF line
 * endings ip.html gets as well as the substitution. The other two tests count callback calls: each
 * value is asked for at most once per expansion, and only if its placeholder occurs, and a 16 MiB
 * template expands with one clock reading.
 */
#include "app/core/page_generator.h"
#include "framework/string_list.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>
#include <stdexcept>

// The generator's byte-level rules, from template bytes to the bytes of ip.html.
class PageGeneratorTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is a template, the address and free text the callbacks return, and the file bytes
    // expected after expansion and line splitting; date and time are always DATE and TIME.
    void expandsToFileBytes_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("freeText");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray ip = "192.168.1.2";
        QTest::newRow("plain line")
            << QByteArray("abc\r\n") << ip << QByteArray() << QByteArray("abc\r\n");
        QTest::newRow("all four") << QByteArray("%I|%D|%T|%S\r\n") << ip << QByteArray("free")
                                  << QByteArray("192.168.1.2|DATE|TIME|free\r\n");
        QTest::newRow("doubled percent")
            << QByteArray("50%%\r\n") << ip << QByteArray() << QByteArray("50%\r\n");
        QTest::newRow("percent percent I")
            << QByteArray("%%I\r\n") << ip << QByteArray() << QByteArray("%I\r\n");
        QTest::newRow("lower case letters")
            << QByteArray("%i%d%t%s\r\n") << ip << QByteArray() << QByteArray("idts\r\n");
        // A percent before any byte other than the four upper-case letters, lower case included,
        // is dropped and that byte kept: %X%1 gives X1.
        QTest::newRow("other letter")
            << QByteArray("%X%1\r\n") << ip << QByteArray() << QByteArray("X1\r\n");
        // A final percent is dropped; the remaining line gains CR LF from Text, while a template
        // of only a percent expands to nothing and so gives no line at all.
        QTest::newRow("trailing percent")
            << QByteArray("100%") << ip << QByteArray() << QByteArray("100\r\n");
        QTest::newRow("percent alone") << QByteArray("%") << ip << QByteArray() << QByteArray();
        QTest::newRow("percent before CR LF")
            << QByteArray("a%\r\nb\r\n") << ip << QByteArray() << QByteArray("a\r\nb\r\n");
        QTest::newRow("percent before lone CR")
            << QByteArray("a%\rb") << ip << QByteArray() << QByteArray("a\r\nb\r\n");
        // Multi-byte characters stay whole in both encodings: the percent before the first byte is
        // dropped and no later byte is taken as a placeholder letter.
        QTest::newRow("percent before UTF-8 character")
            << QByteArray("%\xE3\x81\x82%I") << ip << QByteArray()
            << QByteArray("\xE3\x81\x82"
                          "192.168.1.2\r\n");
        QTest::newRow("percent before Shift-JIS character")
            << QByteArray("%\x82\xA0%\x83\x49%I") << ip << QByteArray()
            << QByteArray("\x82\xA0\x83\x49"
                          "192.168.1.2\r\n");
        QTest::newRow("no selection") << QByteArray("%I and %I\r\n") << QByteArray("???")
                                      << QByteArray() << QByteArray("??? and ???\r\n");
        QTest::newRow("empty template") << QByteArray() << ip << QByteArray() << QByteArray();
        QTest::newRow("no final line end")
            << QByteArray("a\r\nlast") << ip << QByteArray() << QByteArray("a\r\nlast\r\n");
        QTest::newRow("lone CR and lone LF")
            << QByteArray("a\rb\nc\r\n") << ip << QByteArray() << QByteArray("a\r\nb\r\nc\r\n");
        // LF followed by CR is not one pair, so it makes two breaks with an empty line between a
        // and b.
        QTest::newRow("LF CR is two breaks")
            << QByteArray("a\n\rb") << ip << QByteArray() << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n\r\n") << ip << QByteArray()
                                          << QByteArray("\r\n\r\nx\r\n\r\n");
        QTest::newRow("values not rescanned") << QByteArray("%S%I") << QByteArray("1%I")
                                              << QByteArray("%D%%") << QByteArray("%D%%1%I\r\n");
        QTest::newRow("free text with a line break")
            << QByteArray("<%S>") << ip << QByteArray("a\nb") << QByteArray("<a\r\nb>\r\n");
        QTest::newRow("empty free text")
            << QByteArray("[%S]\r\n") << ip << QByteArray() << QByteArray("[]\r\n");
        // The explicit lengths keep the zero byte inside both arrays; it passes expansion and
        // splitting, giving five bytes.
        QTest::newRow("zero byte passes")
            << QByteArray("a\0b", 3) << ip << QByteArray() << QByteArray("a\0b\r\n", 5);
        // A URL's host: an IPv6 address after "://" stands in brackets, nowhere else.
        const QByteArray v6 = "2001:db8::10";
        QTest::newRow("IPv6 in a URL")
            << QByteArray("<a href=\"telnet://%I/\">telnet://%I/</a> %I") << v6 << QByteArray()
            << QByteArray("<a href=\"telnet://[2001:db8::10]/\">telnet://[2001:db8::10]/</a> "
                          "2001:db8::10\r\n");
        QTest::newRow("IPv4 in a URL") << QByteArray("http://%I:8080/") << ip << QByteArray()
                                       << QByteArray("http://192.168.1.2:8080/\r\n");
        QTest::newRow("IPv6 bracketed by the template")
            << QByteArray("http://[%I]/") << v6 << QByteArray()
            << QByteArray("http://[2001:db8::10]/\r\n");
        QTest::newRow("IPv6 after a lone slash")
            << QByteArray("a/%I") << v6 << QByteArray() << QByteArray("a/2001:db8::10\r\n");
        QTest::newRow("no selection in a URL")
            << QByteArray("telnet://%I/") << QByteArray("???") << QByteArray()
            << QByteArray("telnet://\?\?\?/\r\n");
        QTest::newRow("free text in a URL is left alone")
            << QByteArray("x://%S") << ip << QByteArray("a:b") << QByteArray("x://a:b\r\n");
    }

    void expandsToFileBytes() {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, freeText);
        QFETCH(QByteArray, expected);

        TPlaceholderValues values;
        values.Date = [] { return std::string("DATE"); };
        values.Time = [] { return std::string("TIME"); };
        values.Address = [&] { return address.toStdString(); };
        values.FreeText = [&] { return freeText.toStdString(); };
        // ip.html holds the expanded page's lines, each followed by CR LF, as the main
        // window writes them.
        TStringList pageLines;
        pageLines.SetText(ExpandTemplate(source.toStdString(), values));
        QCOMPARE(QByteArray::fromStdString(pageLines.Text()), expected);
    }

    // The clock is read once per page, and a value is asked for only when its placeholder
    // occurs (a free text that cannot be encoded must not block a page without %S).
    void asksForEachValueOnceAndOnlyWhenItOccurs() {
        // Date and Time return their call count, so any repeated call would show as 2 in the
        // output.
        int dates = 0;
        int times = 0;
        TPlaceholderValues values;
        values.Date = [&] { return std::to_string(++dates); };
        values.Time = [&] { return std::to_string(++times); };
        values.Address = [] { return std::string("A"); };
        // FreeText throws if called; the template has no %S, so the expansion succeeds only if it
        // is never asked for.
        values.FreeText = []() -> std::string { throw std::runtime_error("not encodable"); };
        QCOMPARE(ExpandTemplate("%D%T%D%T%T%I%I", values), std::string("11111AA"));
        QCOMPARE(dates, 1);
        QCOMPARE(times, 1);
    }

    // One pass: a template at the editor's limit made of placeholders expands in time
    // linear in the page (a page of some 60 MB here).
    void largeTemplateOfPlaceholdersExpandsInOnePass() {
        std::string source;
        for (int i = 0; i < 16 * 1024 * 1024 / 4; ++i)
            source += i % 2 == 0 ? "%D%T" : "%I\r\n";
        int reads = 0;
        TPlaceholderValues values;
        // The comma operator counts the read and returns the date; two reads in all means one
        // clock reading per page.
        values.Date = [&] { return ++reads, std::string("2026/12/15"); };
        values.Time = [&] { return ++reads, std::string("8:23:59"); };
        values.Address = [] { return std::string("192.0.2.1"); };
        const std::string page = ExpandTemplate(source, values);
        QCOMPARE(reads, 2);
        // Each of the 2,097,152 pairs expands to 10 date bytes, 7 time bytes, 9 address bytes and
        // CR LF, 28 bytes, so 58,720,256 in total.
        QCOMPARE(page.size(), size_t(16 * 1024 * 1024 / 8) * (10 + 7 + 9 + 2));
    }
};

ORVANE_TEST(PageGeneratorTest)
#include "page_generator_test.moc"
