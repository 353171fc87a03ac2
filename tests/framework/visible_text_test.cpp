// Control characters of outside text made visible before the text leaves the process.
#include "framework/visible_text.h"
#include "support/test_registry.h"

#include <QObject>
#include <QTest>

// Each row gives the input, whether line feeds are kept, and the exact bytes VisibleText must
// return.
class VisibleTextTest : public QObject {
    Q_OBJECT
private slots:
    void escapesControlCharacters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("keepLineBreaks");
        QTest::addColumn<QByteArray>("visible");
        QTest::newRow("plain text")
            << QByteArray("550 No such file") << true << QByteArray("550 No such file");
        // Each ESC and BEL byte becomes the text \xNN with uppercase hex, while the printable
        // bytes around them stay.
        QTest::newRow("ESC sequence") << QByteArray("550 \x1b[2J\x1b]0;owned\x07") << true
                                      << QByteArray("550 \\x1B[2J\\x1B]0;owned\\x07");
        // A tab passes through unescaped.
        QTest::newRow("tab stays") << QByteArray("a\tb") << true << QByteArray("a\tb");
        QTest::newRow("line feed kept") << QByteArray("a\nb") << true << QByteArray("a\nb");
        QTest::newRow("line feed escaped") << QByteArray("a\nb") << false << QByteArray("a\\x0Ab");
        // The explicit length 6 keeps the embedded NUL and the bytes after it in the input.
        QTest::newRow("CR, NUL, DEL")
            << QByteArray("a\rb\0c\x7f", 6) << true << QByteArray("a\\x0Db\\x00c\\x7F");
        QTest::newRow("C1 CSI in UTF-8") << QByteArray("a\xc2\x9b"
                                                       "31mb")
                                         << true << QByteArray("a\\u009B31mb");
        // Other multi-byte UTF-8, including \xc2\xa0, is passed through untouched.
        QTest::newRow("other UTF-8 stays") << QByteArray("転送しました. \xc2\xa0x") << true
                                           << QByteArray("転送しました. \xc2\xa0x");
        // Backslashes in the input are not doubled, so the output can look like an escape.
        QTest::newRow("a backslash stays")
            << QByteArray("C:\\x1B") << true << QByteArray("C:\\x1B");
    }
    void escapesControlCharacters() {
        QFETCH(QByteArray, text);
        QFETCH(bool, keepLineBreaks);
        QFETCH(QByteArray, visible);
        QCOMPARE(QByteArray::fromStdString(VisibleText(text.toStdString(), keepLineBreaks)),
                 visible);
    }
};

ORVANE_TEST(VisibleTextTest)
#include "visible_text_test.moc"
