/*
 * Checks two functions by table-driven Qt tests: FormatHostKeySha256 turns a raw digest into
 * "SHA256:" followed by unpadded base64, and NormalizeHostKeySha256 turns pasted text into that
 * same canonical form. Normalizing gives an empty string when the text holds no pin, and nullopt
 * when it rejects the text. Each *_data slot builds named rows, which the slot of the same name
 * without the suffix fetches column by column.
 */
#include "net/sftp/host_key_fingerprint.h"
#include "support/qtest_std_string.h"
#include "support/test_registry.h"

#include <QObject>

// QTest columns can hold only registered metatypes, so both the string and the optional string
// need these declarations.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// The digest 00 01 ... 1f, and its fingerprint.
const std::string Counting = [] {
    std::string bytes;
    // Thirty-two bytes is a SHA-256 digest: 256 bits need 43 base64 digits (42 full digits of six
    // bits, plus one digit carrying four bits), so no '=' padding is emitted.
    for (int i = 0; i < 32; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}();
const std::string CountingDigits = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
const std::string CountingFingerprint = "SHA256:" + CountingDigits;

} // namespace

// The host key pin's text: how the client shows a key and what a user may paste.
class HostKeyFingerprintTest : public QObject {
    Q_OBJECT

private slots:
    void format_data() {
        QTest::addColumn<std::string>("digest");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("counting bytes") << Counting << CountingFingerprint;
        // Every six-bit group of 0xff bytes is 63, which is '/'; the 43rd digit holds the last
        // four one-bits and two zero bits, 111100 = 60, which is '8'.
        QTest::newRow("all ones") << std::string(32, '\xff')
                                  << "SHA256:" + std::string(42, '/') + "8";
        QTest::newRow("no padding for three bytes")
            << std::string("abc") << std::string("SHA256:YWJj");
        // An empty digest still gets the label.
        QTest::newRow("empty") << std::string() << std::string("SHA256:");
    }
    void format() {
        QFETCH(std::string, digest);
        QFETCH(std::string, expected);
        QCOMPARE(FormatHostKeySha256(digest), expected);
    }

    void normalize_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<std::optional<std::string>>("expected");
        // The expected value is an optional, so std::string() means "no pin" and std::nullopt
        // means the text was refused.
        const auto row = [](const char* name, const std::string& text,
                            std::optional<std::string> expected) {
            QTest::newRow(name) << text << expected;
        };
        row("canonical", CountingFingerprint, CountingFingerprint);
        row("digits alone", CountingDigits, CountingFingerprint);
        row("label in lower case", "sha256:" + CountingDigits, CountingFingerprint);
        // A trailing '=' pad is accepted and dropped from the result.
        row("with its padding", CountingFingerprint + "=", CountingFingerprint);
        row("blanks around", " \t" + CountingFingerprint + "\r\n", CountingFingerprint);
        // The text is an ssh-keygen -lf line: key size, fingerprint, comment, then the key type in
        // parentheses; only the fingerprint is kept.
        row("ssh-keygen -lf line", "256 " + CountingFingerprint + " root@host (ED25519)",
            CountingFingerprint);
        row("ssh-keygen -lf line without comment", "3072 " + CountingFingerprint + " (RSA)\n",
            CountingFingerprint);
        row("empty: no pin", "", std::string());
        row("blank: no pin", " \n\t", std::string());
        // Only the label's case is folded: base64 digits of another case are a different digest,
        // so they are kept as given rather than refused.
        row("case matters in base64", "SHA256:aaECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
            std::string("SHA256:aaECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"));
        // With 42 digits there are only 252 bits, short of a SHA-256 digest.
        row("one digit missing", CountingFingerprint.substr(0, CountingFingerprint.size() - 1),
            std::nullopt);
        row("one digit too many", CountingFingerprint + "A", std::nullopt);
        // The last digit holds the digest's last four bits: its two low bits are zero.
        row("last digit beyond 256 bits", CountingFingerprint.substr(0, 49) + "9", std::nullopt);
        row("not base64", "SHA256:" + std::string(42, '*') + "A", std::nullopt);
        row("MD5 form", "MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48", std::nullopt);
        row("hex digest", std::string(64, 'a'), std::nullopt);
        row("another label", "SHA1:" + CountingDigits, std::nullopt);
        row("line with another form", "256 MD5:16:27:ac (ED25519)", std::nullopt);
        // Two fingerprints in one text are refused, not one of them chosen.
        row("two fingerprints", CountingFingerprint + " " + CountingFingerprint, std::nullopt);
    }
    void normalize() {
        QFETCH(std::string, text);
        QFETCH(std::optional<std::string>, expected);
        // Comparing optionals checks presence first, so a refused row cannot pass by matching an
        // empty string.
        QCOMPARE(NormalizeHostKeySha256(text), expected);
    }
};

ORVANE_TEST(HostKeyFingerprintTest)
#include "host_key_fingerprint_test.moc"
