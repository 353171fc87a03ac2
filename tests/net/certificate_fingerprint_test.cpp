/*
 * Checks how fingerprint text typed or pasted into the settings becomes a pin, and how a stored
 * pin is shown. NormalizeCertificateSha256 yields 64 lowercase hex digits, an engaged empty string
 * for "no pin", or nullopt when the text is refused. DisplayCertificateSha256 turns those 64
 * digits into uppercase pairs joined by colons. Each *_data slot builds named rows; its partner
 * slot fetches one row at a time and compares. Lower and Colons hold one fingerprint in both
 * forms, and displayReadsBack ties the two functions together.
 */
#include "net/certificate_fingerprint.h"
#include "support/qtest_std_string.h"
#include "support/test_registry.h"

#include <QObject>

// QTest columns and QFETCH only accept registered metatypes, so std::string and the optional
// result must be declared before any row can carry them.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// 64 lowercase hex digits, the only form that normalize returns for a pin.
const std::string Lower = "0123456789abcdef00112233445566778899aabbccddeeff0f1e2d3c4b5a6978";
// The same 32 bytes as Lower, as uppercase pairs with colons between them (32 × 2 digits + 31
// colons = 95 characters), the form that display produces.
const std::string Colons = "01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
                           "EE:FF:0F:1E:2D:3C:4B:5A:69:78";

} // namespace

// The fingerprint text of the settings: what a user may type or paste, and how it is shown.
class CertificateFingerprintTest : public QObject {
    Q_OBJECT

private slots:
    void normalize_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::optional<std::string>>("expected");
        // The expected value is taken as an optional, so that nullopt (refused) and an empty
        // string (no pin) stay two different rows.
        const auto row = [](const char* name, const std::string& text,
                            std::optional<std::string> expected) {
            QTest::newRow(name) << text << expected;
        };
        const std::string upper =
            "0123456789ABCDEF00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A6978";
        row("canonical", Lower, Lower);
        row("upper case", upper, Lower);
        row("colon form", Colons, Lower);
        row("lower colon form",
            "01:23:45:67:89:ab:cd:ef:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:"
            "dd:ee:ff:0f:1e:2d:3c:4b:5a:69:78",
            Lower);
        row("spaces between pairs",
            "01 23 45 67 89 ab cd ef 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 0f 1e 2d 3c "
            "4b 5a 69 78",
            Lower);
        row("hyphens and tabs",
            "0123456789abcdef-00112233445566778899aabbccddeeff\t0f1e2d3c4b5a6978", Lower);
        row("blanks around", "  " + Colons + "\r\n", Lower);
        // Each pair takes 3 characters with its colon, so 48 ends just after the 16th colon and
        // the line break falls between two pairs.
        row("pasted over two lines", Colons.substr(0, 48) + "\n" + Colons.substr(48), Lower);
        row("openssl output", "sha256 Fingerprint=" + Colons, Lower);
        row("older openssl output", "SHA256 Fingerprint=" + Colons + "\n", Lower);
        // Empty text is accepted and means "no pin"; it must not be confused with nullopt.
        row("empty: no pin", "", std::string());
        row("blank: no pin", " \t \n", std::string());
        // One digit short, one digit over, and a 40-digit SHA-1 length are all refused: only
        // exactly 64 digits make a pin.
        row("63 digits", Lower.substr(1), std::nullopt);
        row("65 digits", Lower + "0", std::nullopt);
        row("40 digits (SHA-1)", Lower.substr(0, 40), std::nullopt);
        row("not hex", "g" + Lower.substr(1), std::nullopt);
        row("only separators", ":::", std::nullopt);
        // Only the sha256 label is stripped; text under any other label is refused, not read as
        // SHA-256.
        row("another label", "sha1 Fingerprint=" + Colons, std::nullopt);
        row("label without digits", "sha256 Fingerprint=", std::nullopt);
        row("two fingerprints", Lower + " " + Lower, std::nullopt);
        // 63 digits followed by a two-byte UTF-8 letter are refused, not cut down to the hex
        // digits.
        row("non-ASCII byte", Lower.substr(0, 63) + "\xc3\xa9", std::nullopt);
    }
    void normalize() {
        QFETCH(std::string, text);
        QFETCH(std::optional<std::string>, expected);
        QCOMPARE(NormalizeCertificateSha256(text), expected);
    }

    void display_data() {
        QTest::addColumn<std::string>("sha256");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("canonical") << Lower << Colons;
        // Text that is not 64 digits is passed through as it stands, not reformatted.
        QTest::newRow("not canonical: unchanged") << std::string("abc") << std::string("abc");
        QTest::newRow("empty") << std::string() << std::string();
    }
    void display() {
        QFETCH(std::string, sha256);
        QFETCH(std::string, expected);
        QCOMPARE(DisplayCertificateSha256(sha256), expected);
    }

    // What is shown reads back as what was shown.
    void displayReadsBack() {
        // Normalizing the colon form that display produces must give back the canonical digits.
        QCOMPARE(NormalizeCertificateSha256(DisplayCertificateSha256(Lower)), Lower);
    }
};

ORVANE_TEST(CertificateFingerprintTest)
#include "certificate_fingerprint_test.moc"
