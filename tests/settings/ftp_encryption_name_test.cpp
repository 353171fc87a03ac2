/*
 * Checks that EncryptionFromName turns the three encryption names, in any letter case, into their
 * TFtpEncryption values and turns every other text into no choice, and that the name
 * EncryptionName writes for each choice reads back as that choice. Each _data slot builds rows
 * that QTest runs through the slot of the same name, one row at a time, and Code turns the
 * optional result into an int that QCOMPARE can print.
 */
#include "settings/ftp_encryption_name.h"
#include "support/test_registry.h"

#include <QObject>

// Lets TFtpEncryption serve as a QTest column type and be fetched with QFETCH in
// writtenNamesReadBack.
Q_DECLARE_METATYPE(TFtpEncryption)

// The names of the encryption choices in Orvane.INI, read and written.
class FtpEncryptionNameTest : public QObject {
    Q_OBJECT

    static int Code(std::optional<TFtpEncryption> encryption) {
        // Comparing ints rather than optionals lets a failing QCOMPARE print both sides as plain
        // numbers.
        return encryption ? static_cast<int>(*encryption) : -1; // -1: no choice named
    }

private slots:
    void readsTheNamesInAnyCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // The Unknown rows are near misses that must all fail: a letter missing or doubled, a
        // blank inside or in front, digits, another word, and bytes outside ASCII.
        constexpr int Unknown = -1;
        const struct {
            const char* text;
            int expected;
        } cases[] = {
            {"Required", int(TFtpEncryption::Required)},
            {"IfOffered", int(TFtpEncryption::IfOffered)},
            {"None", int(TFtpEncryption::None)},
            {"required", int(TFtpEncryption::Required)},
            {"IFOFFERED", int(TFtpEncryption::IfOffered)},
            {"nOnE", int(TFtpEncryption::None)},
            {"", Unknown},
            {"Require", Unknown},
            {"Requiredd", Unknown},
            {"If Offered", Unknown},
            {" None", Unknown},
            {"0", Unknown},
            {"1", Unknown},
            {"TLS", Unknown},
            {"Non\xC3\xA9", Unknown},
        };
        // The empty text gets the row name "<empty>" so that its row can still be told apart in
        // the test output.
        for (const auto& row : cases)
            QTest::newRow(row.text[0] ? row.text : "<empty>")
                << QString::fromUtf8(row.text) << row.expected;
    }
    void readsTheNamesInAnyCase() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // fromUtf8 followed by toStdString hands the non-ASCII row to EncryptionFromName as the
        // same UTF-8 bytes it started as.
        QCOMPARE(Code(EncryptionFromName(text.toStdString())), expected);
    }

    // Each choice's written name reads back as that choice.
    void writtenNamesReadBack_data() {
        QTest::addColumn<TFtpEncryption>("encryption");
        QTest::addColumn<QString>("name");
        QTest::newRow("Required") << TFtpEncryption::Required << "Required";
        QTest::newRow("IfOffered") << TFtpEncryption::IfOffered << "IfOffered";
        QTest::newRow("None") << TFtpEncryption::None << "None";
    }
    void writtenNamesReadBack() {
        QFETCH(TFtpEncryption, encryption);
        QFETCH(QString, name);
        // The first check fixes the exact written spelling, letter case included; the second
        // checks that the reader accepts that spelling, which keeps writer and reader in step.
        QCOMPARE(QString::fromLatin1(EncryptionName(encryption)), name);
        QCOMPARE(Code(EncryptionFromName(EncryptionName(encryption))), int(encryption));
    }
};

ORVANE_TEST(FtpEncryptionNameTest)
#include "ftp_encryption_name_test.moc"
