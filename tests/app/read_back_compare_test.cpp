/*
 * Checks TReadBackCompare, which takes the page that was sent and is fed the served bytes chunk by
 * chunk. The data rows vary how the served bytes are split into chunks and where they differ from
 * the page. The test slot builds the comparer from the page and checks that Limit() is one byte
 * past the page. It then feeds every chunk in order and compares Matches(), Longer() and
 * Received() with each row's expectations.
 */
#include "app/core/read_back_compare.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

// The read-back's comparison of the served bytes, chunk by chunk as they arrive, with the
// page that was sent.
class ReadBackCompareTest : public QObject {
    Q_OBJECT

private slots:
    void comparesTheChunksAsTheyArrive_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("longer");
        QTest::addColumn<int>("received");

        // The first paragraph is 18 bytes and the second 13, so page.left(18) and page.mid(18)
        // split the page exactly between them, and the rows below change one whole paragraph.
        const QByteArray page = "<p>127.0.0.4</p>\r\n<p>open</p>\r\n"; // 31 bytes
        QByteArrayList bytewise;
        for (const char byte : page)
            bytewise << QByteArray(1, byte);
        QTest::newRow("the page in one chunk")
            << page << QByteArrayList{page} << true << false << 31;
        QTest::newRow("the page a byte at a time") << page << bytewise << true << false << 31;
        // The chunks are 5 + 20 + 6 = 31 bytes, with both boundaries inside a paragraph, so a
        // chunk boundary must not disturb the comparison.
        QTest::newRow("the page in uneven chunks")
            << page << QByteArrayList{page.left(5), page.mid(5, 20), page.mid(25)} << true << false
            << 31;
        QTest::newRow("differs in the first chunk")
            << page << QByteArrayList{"<p>127.0.0.9</p>\r\n", page.mid(18)} << false << false << 31;
        QTest::newRow("differs in a later chunk")
            << page << QByteArrayList{page.left(18), "<p>shut</p>\r\n"} << false << false << 31;
        QTest::newRow("differs in the last byte")
            << page << QByteArrayList{page.left(30), "x"} << false << false << 31;
        // Counted on after the difference, so that the report tells how much was served.
        QTest::newRow("differs, then more than the page")
            << page << QByteArrayList{"x", page} << false << true << 32;
        // Only 10 + 10 = 20 of the 31 bytes arrive: a short reply does not match, is not longer,
        // and Received still reports the 20.
        QTest::newRow("shorter: the page's beginning")
            << page << QByteArrayList{page.left(10), page.mid(10, 10)} << false << false << 20;
        QTest::newRow("nothing served") << page << QByteArrayList{} << false << false << 0;
        // The 31 bytes and one more give 32, which equals Limit(); that single extra byte is
        // enough to set Longer.
        QTest::newRow("longer: the page and one byte (the limit)")
            << page << QByteArrayList{page, "x"} << false << true << 32;
        QTest::newRow("longer within the chunk that ends the page")
            << page << QByteArrayList{page.left(20), page.mid(20) + "x"} << false << true << 32;
        // An empty page matches when nothing arrives and when one empty chunk arrives, but a
        // single byte makes it longer, with Received 1.
        QTest::newRow("an empty page served empty")
            << QByteArray() << QByteArrayList{} << true << false << 0;
        QTest::newRow("an empty page served an empty chunk")
            << QByteArray() << QByteArrayList{QByteArray()} << true << false << 0;
        QTest::newRow("an empty page served a byte")
            << QByteArray() << QByteArrayList{"x"} << false << true << 1;
    }
    void comparesTheChunksAsTheyArrive() {
        QFETCH(QByteArray, page);
        QFETCH(QByteArrayList, chunks);
        QFETCH(bool, matches);
        QFETCH(bool, longer);
        QFETCH(int, received);
        TReadBackCompare compare(std::string_view(page.constData(), page.size()));
        // Limit() is the page size plus one, for example 32 for the 31-byte page, one byte past
        // the page.
        QCOMPARE(compare.Limit(), static_cast<size_t>(page.size()) + 1);
        for (const QByteArray& chunk : chunks)
            compare.Feed(std::string_view(chunk.constData(), chunk.size()));
        QCOMPARE(compare.Matches(), matches);
        QCOMPARE(compare.Longer(), longer);
        QCOMPARE(compare.Received(), static_cast<size_t>(received));
    }
};

ORVANE_TEST(ReadBackCompareTest)
#include "read_back_compare_test.moc"
