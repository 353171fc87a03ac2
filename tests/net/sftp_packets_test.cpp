/*
 * Checks the SFTP packet helpers byte for byte. One test compares the encoded posix-rename
 * extended request with a hand-built packet. A data-driven pair feeds status-reply bodies, both
 * well-formed and cut short, to ParseStatusReply and compares the parsed id, code and message with
 * each row.
 */
#include "net/sftp/sftp_packets.h"
#include "support/qtest_std_string.h"
#include "support/test_registry.h"

#include <QObject>

// Lets std::string be a QTest data column, read with QFETCH and QTEST; the rows below carry bodies
// with zero bytes that a plain char literal would cut short.
Q_DECLARE_METATYPE(std::string)

using namespace std::string_literals;

// The SFTP packets the client builds and reads itself.
class SftpPacketsTest : public QObject {
    Q_OBJECT

private slots:
    void posixRenameRequest() {
        // The 43 is traced as 1 type byte + 4 id bytes + 4 length bytes + the 24-byte extension
        // name + (4 + 1) for each of the two paths.
        const std::string expected = "\x00\x00\x00\x2b"s // length of what follows: 43
                                     "\xc8"              // SSH_FXP_EXTENDED
                                     "\x00\x00\x01\x02"s // id
                                     "\x00\x00\x00\x18"  // name of the extension
                                     "posix-rename@openssh.com"
                                     "\x00\x00\x00\x01"
                                     "a"
                                     "\x00\x00\x00\x01"
                                     "b"s;
        // The id 0x102 must appear big-endian, as 00 00 01 02, right after the type byte.
        QCOMPARE(sftp_packets::PosixRenameRequest(0x102, "a", "b"), expected);
    }

    void statusReply_data() {
        QTest::addColumn<std::string>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("id");
        QTest::addColumn<uint>("code");
        QTest::addColumn<std::string>("message");
        // Each row built on head shares one type byte and the id bytes 00 00 00 07, which is why
        // the valid rows expect id 7.
        const std::string head = "\x65\x00\x00\x00\x07"s;
        QTest::newRow("success with message and language") << head + "\x00\x00\x00\x00"
                                                                     "\x00\x00\x00\x07"
                                                                     "Success"
                                                                     "\x00\x00\x00\x00"s
                                                           << true << 7u << 0u << "Success"s;
        QTest::newRow("failure") << head + "\x00\x00\x00\x04"
                                           "\x00\x00\x00\x07"
                                           "Failure"
                                           "\x00\x00\x00\x00"s
                                 << true << 7u << 4u << "Failure"s;
        // A body that stops right after the code is still accepted, with an empty message.
        QTest::newRow("without message (older servers)")
            << head + "\x00\x00\x00\x08"s << true << 7u << 8u << ""s;
        // Only the first byte differs from a status head, so the parser must check the packet
        // type.
        QTest::newRow("not a status")
            << "\x66\x00\x00\x00\x07\x00\x00\x00\x00"s << false << 0u << 0u << ""s;
        QTest::newRow("ends inside the code") << head + "\x00\x00"s << false << 0u << 0u << ""s;
        // The message length claims 256 bytes (00 00 01 00) but only 3 follow, so the parser must
        // refuse rather than read past the body.
        QTest::newRow("message longer than the packet") << head + "\x00\x00\x00\x00"
                                                                  "\x00\x00\x01\x00"
                                                                  "abc"s
                                                        << false << 0u << 0u << ""s;
        QTest::newRow("empty") << ""s << false << 0u << 0u << ""s;
    }
    void statusReply() {
        QFETCH(std::string, body);
        QFETCH(bool, valid);
        const auto reply = sftp_packets::ParseStatusReply(body);
        QCOMPARE(reply.has_value(), valid);
        // Invalid rows carry zero fields that are never compared.
        if (!valid)
            return;
        // The casts match the uint columns, because QTEST compares against the column's declared
        // type.
        QTEST(static_cast<uint>(reply->Id), "id");
        QTEST(static_cast<uint>(reply->Code), "code");
        QTEST(reply->Message, "message");
    }
};

ORVANE_TEST(SftpPacketsTest)
#include "sftp_packets_test.moc"
