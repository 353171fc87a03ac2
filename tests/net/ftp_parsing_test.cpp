/*
 * Table-driven QtTest checks of the ftp_parsing helpers that read server replies and build command
 * arguments. Each slot named with a _data suffix fills a table of named rows, and QtTest then runs
 * the slot of the same name without the suffix once per row; that slot reads the row with QFETCH
 * and compares the helper's result with the expected column. The rows cover reply codes and
 * multi-line replies, passive and extended passive replies, PORT and EPRT arguments, SIZE, FEAT
 * hash commands and hash replies, listings and line-break checks. No state is shared between
 * slots, so the rows can run in any order.
 */
#include "framework/string_list.h"
#include "net/ftp_parsing.h"
#include "net/inet_address.h"
#include "net/ip_misc.h"
#include "net/sockets.h"
#include "support/test_registry.h"

#include <QObject>

namespace {

// Gives inet_addr's 32-bit value for a dotted quad, so PortArgument gets its address in the same
// form inet_addr produces; a string that is not a dotted quad gives INADDR_NONE.
uint32_t Address(const char* dottedQuad) {
    return winsock::inet_addr(dottedQuad);
}

} // namespace

// QtTest runs every private slot as a test function, and pairs each foo with foo_data when that
// exists.
class FtpParsingTest : public QObject {
    Q_OBJECT
private slots:
    // The rows show how one line is read. The code comes from the first three characters, with a
    // leading blank, a sign or a $ hex prefix accepted (" 20" gives 20, "$1F" gives 31). A blank
    // or dash inside those three gives 999, and so does an empty line. The text always starts at
    // index 4, whatever came before: "plain text" drops "plai" and keeps "n text". A multi-line
    // reply opens only when index 3 holds a dash, even with no numeric code, as in "abc-def".
    void replyLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("opensMultiLine");
        // Plain local structs keep each case on one line, and name becomes the QtTest row tag.
        const struct {
            const char* name;
            const char* line;
            int code;
            const char* text;
            bool opensMultiLine;
        } cases[] = {
            {"single line", "220 Service ready", 220, "Service ready", false},
            {"dash behind the code", "220-Welcome", 220, "Welcome", true},
            {"dash further on", "220 ready - go ahead", 220, "ready - go ahead", false},
            {"first dash at 4 after text", "abc-def", 999, "def", true},
            {"dash earlier than 4", "2-0 x", 999, "x", false},
            {"leading blank", " continued text", 999, "tinued text", false},
            {"plain text", "plain text", 999, "n text", false},
            {"three letters", "abc", 999, "", false},
            {"code only", "226", 226, "", false},
            {"code and blank", "226 ", 226, "", false},
            {"short code", "22", 22, "", false},
            {"empty (connection ended)", "", 999, "", false},
            {"399 succeeds", "399 odd", 399, "odd", false},
            {"400", "400 failure", 400, "failure", false},
            {"blank inside the code", "2 0 x", 999, "x", false},
            {"leading blank then code", " 20 x", 20, "x", false},
            {"sign in the code", "+20 x", 20, "x", false},
            {"hex code", "$1F x", 31, "x", false},
            {"code 999 line", "999 odd reply", 999, "odd reply", false},
        };
        // QByteArray built from a char pointer stops at the terminator, so no row here may hold a
        // zero byte.
        for (const auto& c : cases)
            QTest::newRow(c.name) << QByteArray(c.line) << c.code << QByteArray(c.text)
                                  << c.opensMultiLine;
    }
    void replyLines() {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QFETCH(QByteArray, text);
        QFETCH(bool, opensMultiLine);
        // The view takes its length from size() and so does not depend on a terminator; the three
        // helpers read the same view.
        const std::string_view view(line.constData(), static_cast<size_t>(line.size()));
        QCOMPARE(ftp_parsing::ReplyCodeOf(view), code);
        QCOMPARE(QByteArray::fromStdString(ftp_parsing::ReplyTextOf(view)), text);
        QCOMPARE(ftp_parsing::StartsMultiLineReply(view), opensMultiLine);
    }

    // After "xyz-", only a line that begins with "xyz " (or is "xyz") ends the reply; every
    // other line is a continuation line, whatever it holds.
    void multiLineReplyEnds_data() {
        // A line ends the reply only when it starts with the opener's three-character code
        // followed by a blank or the end of the line. So "220Ready", " 220 indented", a new "220-"
        // line and a shorter "22" are all continuation lines.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ends");
        const struct {
            const char* name;
            const char* line;
            bool ends;
        } cases[] = {
            {"same code and blank", "220 Ready.", true},
            {"same code alone", "220", true},
            {"same code and dash", "220-more to come", false},
            {"plain text", "This greeting spans several lines", false},
            {"leading blank", " 220 indented", false},
            {"another code", "230 Logged in", false},
            {"code glued to text", "220Ready", false},
            {"empty line", "", false},
            {"two characters of the code", "22", false},
        };
        // Each row's name becomes its tag, and its line and expected result fill the two columns.
        for (const auto& c : cases)
            QTest::newRow(c.name) << QByteArray(c.line) << c.ends;
    }
    void multiLineReplyEnds() {
        QFETCH(QByteArray, line);
        QFETCH(bool, ends);
        const std::string_view view(line.constData(), static_cast<size_t>(line.size()));
        // The opening line is fixed, so every row is measured against code 220.
        QCOMPARE(ftp_parsing::EndsMultiLineReply(view, "220-Welcome"), ends);
    }

    // The port is the fifth number times 256 plus the sixth, kept modulo 65536: (4,1) gives 1025,
    // (256,1) gives 65537, which wraps to 1, and (0,-1) wraps to 65535. Exactly six numbers give a
    // port; four, five or seven give none. A closing parenthesis is needed and an opening one is
    // not. Rows with an empty host leave the address unchecked.
    void passiveReplies_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port"); // -1: no port
        const struct {
            const char* name;
            const char* text;
            const char* host;
            int port;
        } cases[] = {
            {"usual", "Entering Passive Mode (192,168,0,10,195,80)", "192.168.0.10",
             195 * 256 + 80},
            {"port 256", "Entering Passive Mode (192,168,0,10,1,0)", "192.168.0.10", 256},
            {"loopback", "Entering Passive Mode (127,0,0,1,4,1).", "127.0.0.1", 1025},
            {"four numbers", "Entering Passive Mode (127,0,0,1)", "127.0.0.1", -1},
            {"five numbers", "Entering Passive Mode (127,0,0,1,4)", "127.0.0.1", -1},
            {"no parentheses", "127,0,0,1,4,1", "", -1},
            {"no closing parenthesis", "Entering (127,0,0,1,4,1", "", -1},
            {"no opening parenthesis", "127,0,0,1,4,1)", "127.0.0.1", 1025},
            {"letters as port", "x (127,0,0,1,a,b)", "127.0.0.1", -1},
            {"blank after comma", "x (127,0,0,1,4, 1)", "127.0.0.1", 1025},
            {"port wraps modulo 65536", "x (127,0,0,1,256,1)", "127.0.0.1", 1},
            {"negative part", "x (127,0,0,1,0,-1)", "127.0.0.1", 65535},
            {"seventh number", "x (127,0,0,1,4,1,9)", "127.0.0.1", -1},
            {"empty between", "x ()", "", -1},
        };
        // Each row's name becomes its tag; the port column uses -1 for no port.
        for (const auto& c : cases)
            QTest::newRow(c.name) << QByteArray(c.text) << QByteArray(c.host) << c.port;
    }
    // The port is compared only when the row expects one, and the address only when the host
    // column is filled.
    void passiveReplies() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        const ftp_parsing::TPassiveTarget target =
            ftp_parsing::ParsePassiveReply(std::string_view(text.constData(), text.size()));
        if (!host.isEmpty())
            QCOMPARE(QByteArray::fromStdString(AddressToString(target.Address)), host);
        // Checking has_value on its own catches a port returned where none was expected, and a
        // missing port where one was.
        QCOMPARE(target.Port.has_value(), port >= 0);
        if (port >= 0)
            QCOMPARE(int(*target.Port), port);
    }

    // The host part and the port are parsed independently, so a failed address does not cost the
    // target its port.
    void passiveAddressIsUsedWhateverItIs() {
        // The host part goes through inet_addr as it stands: no dotted quad gives "no address".
        QCOMPARE(ftp_parsing::ParsePassiveReply("(a,b,c,d,4,1)").Address, INADDR_NONE);
        // (4,1) still yields 4 * 256 + 1 = 1025 beside the failed address.
        QCOMPARE(ftp_parsing::ParsePassiveReply("(a,b,c,d,4,1)").Port.value_or(0), 1025);
    }

    // The argument is the address's four bytes, then the port's high byte and low byte: 2121 = 8 *
    // 256 + 73 gives "8,73", and 65535 gives "255,255".
    void portArguments_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("port 21") << QByteArray("10.0.0.5") << 21 << QByteArray("10,0,0,5,0,21");
        QTest::newRow("port 2121") << QByteArray("10.0.0.5") << 2121 << QByteArray("10,0,0,5,8,73");
        QTest::newRow("high port")
            << QByteArray("127.0.0.1") << 65535 << QByteArray("127,0,0,1,255,255");
        QTest::newRow("port 0") << QByteArray("192.168.1.200") << 0
                                << QByteArray("192,168,1,200,0,0");
    }
    // The int port column is narrowed to uint16_t before the call; every row's port fits in that
    // range.
    void portArguments() {
        QFETCH(QByteArray, address);
        QFETCH(int, port);
        QFETCH(QByteArray, argument);
        QCOMPARE(QByteArray::fromStdString(ftp_parsing::PortArgument(Address(address.constData()),
                                                                     static_cast<uint16_t>(port))),
                 argument);
    }

    // A port counts only when the opening parenthesis is followed by three equal delimiters, one
    // to five decimal digits and a fourth equal delimiter. The delimiter may not be a digit, a
    // blank or a control byte, and the port must lie in 1..65535. 4294967297 is 2^32 + 1 and must
    // not wrap to 1; a sixth digit is refused even when it is a leading zero. Text before or after
    // the parentheses is ignored.
    void extendedPassiveReplies_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("port"); // -1: none
        const struct {
            const char* name;
            const char* text;
            int port;
        } cases[] = {
            {"usual form", "Entering Extended Passive Mode (|||6446|)", 6446},
            {"port 1", "Entering Extended Passive Mode (|||1|)", 1},
            {"highest port", "(|||65535|)", 65535},
            {"leading zeros", "(|||00021|)", 21},
            {"text after the parenthesis", "Entering EPSV (|||5000|). Go on", 5000},
            {"delimiter !", "(!!!5000!)", 5000},
            {"delimiter ~", "(~~~5000~)", 5000},
            {"delimiter #", "Ok (###1234#)", 1234},
            {"port 0", "(|||0|)", -1},
            {"port 65536", "(|||65536|)", -1},
            {"port far too big", "(|||4294967297|)", -1},
            {"six digits", "(|||000021|)", -1},
            {"mixed delimiters", "(||!5000|)", -1},
            {"last delimiter differs", "(|||5000!)", -1},
            {"digit as delimiter", "(1115000)", -1},
            {"blank as delimiter", "(   5000 )", -1},
            {"control byte as delimiter",
             "(\x01\x01\x01"
             "5000\x01)",
             -1},
            {"address between the delimiters", "(|2|::1|5000|)", -1},
            {"two delimiters in front", "(||5000|)", -1},
            {"no closing delimiter", "(|||5000)", -1},
            {"sign in the port", "(|||+5000|)", -1},
            {"blank in the port", "(|||50 00|)", -1},
            {"hex port", "(|||$1F|)", -1},
            {"empty port", "(||||)", -1},
            {"empty parentheses", "()", -1},
            {"no parentheses", "Entering Extended Passive Mode |||5000|", -1},
            {"no closing parenthesis", "(|||5000|", -1},
            {"closing before opening", ")|||5000|(", -1},
            {"garbage", "Extended passive mode is on", -1},
            {"empty", "", -1},
        };
        // Each row's name becomes its tag; a port of -1 stands for a rejected reply.
        for (const auto& c : cases)
            QTest::newRow(c.name) << QByteArray(c.text) << c.port;
    }
    // A missing result maps to -1 so that a single comparison covers both outcomes.
    void extendedPassiveReplies() {
        QFETCH(QByteArray, text);
        QFETCH(int, port);
        const std::optional<uint16_t> parsed = ftp_parsing::ParseExtendedPassiveReply(
            std::string_view(text.constData(), static_cast<size_t>(text.size())));
        QCOMPARE(parsed.has_value() ? int(*parsed) : -1, port);
    }

    // Only a run of plain decimal digits that fits in int64 is a size, so 5000000000 survives past
    // 32 bits. A sign, even "-0" or "+5", a leading blank, a unit or an overflowing number gives
    // none. The -1 in the size column marks no size, which is also why the "-1" input row expects
    // -1.
    void sizeReplies_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("size"); // -1: no size
        QTest::newRow("bytes") << QByteArray("1024") << qint64(1024);
        QTest::newRow("empty file") << QByteArray("0") << qint64(0);
        QTest::newRow("beyond 4 GiB") << QByteArray("5000000000") << qint64(5000000000);
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
        QTest::newRow("minus zero") << QByteArray("-0") << qint64(-1);
        QTest::newRow("sign") << QByteArray("+5") << qint64(-1);
        QTest::newRow("unit") << QByteArray("5 bytes") << qint64(-1);
        QTest::newRow("blank in front") << QByteArray(" 5") << qint64(-1);
        QTest::newRow("past int64") << QByteArray("99999999999999999999") << qint64(-1);
        QTest::newRow("words") << QByteArray("huge") << qint64(-1);
        QTest::newRow("empty") << QByteArray("") << qint64(-1);
    }
    // A missing result is shown as -1 so a single comparison covers both outcomes.
    void sizeReplies() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, size);
        const std::optional<int64_t> parsed = ftp_parsing::ParseSizeReply(
            std::string_view(text.constData(), static_cast<size_t>(text.size())));
        QCOMPARE(parsed.has_value() ? qint64(*parsed) : qint64(-1), size);
    }

    // The cheapest way to a file's SHA-256 that a FEAT reply's lines offer.
    void featureHashCommands_data() {
        // The preference order follows from the rows: a HASH line whose SHA-256 entry carries the
        // * marker gives plain HASH, even when XSHA256 is offered. A listed but unmarked SHA-256
        // gives XSHA256 if offered, and otherwise OPTS HASH SHA-256, which selects the algorithm
        // first. Keywords match in any case, but a feature must begin its line: XSHA256 must stand
        // alone, and "SHA-2560*" is not SHA-256.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("command"); // HashCommandName
        QTest::newRow("SHA-256 selected")
            << QStringList{" SIZE", " HASH SHA-1;SHA-256*;MD5"} << "HASH";
        QTest::newRow("selected, trailing ;")
            << QStringList{" HASH CRC32;MD5;SHA-1;SHA-256*;"} << "HASH";
        QTest::newRow("selected, lower case") << QStringList{" hash sha-256*"} << "HASH";
        QTest::newRow("selected beats XSHA256")
            << QStringList{" XSHA256", " HASH SHA-256*"} << "HASH";
        QTest::newRow("listed, XSHA256 too")
            << QStringList{" HASH CRC32;MD5;SHA-1*;SHA-256;SHA-512;", " XSHA1", " XSHA256"}
            << "XSHA256";
        QTest::newRow("listed alone") << QStringList{" HASH SHA-1*;SHA-256"} << "OPTS HASH SHA-256";
        QTest::newRow("XSHA256 alone") << QStringList{" MDTM", " XSHA256"} << "XSHA256";
        QTest::newRow("HASH without SHA-256") << QStringList{" HASH SHA-1*;MD5"} << "none";
        QTest::newRow("SHA-256 as a prefix only") << QStringList{" HASH SHA-2560*"} << "none";
        QTest::newRow("XSHA256 with parameters") << QStringList{" XSHA256 x"} << "none";
        QTest::newRow("XSHA512 is another") << QStringList{" XSHA512", " XSHA"} << "none";
        QTest::newRow("HASH inside another feature")
            << QStringList{" MLST HASH SHA-256*;"} << "none";
        QTest::newRow("no features") << QStringList{} << "none";
    }
    // The QString lines become std::string for the parser, and the result is compared through
    // HashCommandName, so a row also checks the command's name.
    void featureHashCommands() {
        QFETCH(QStringList, lines);
        QFETCH(QString, command);
        std::vector<std::string> featureLines;
        for (const QString& line : lines)
            featureLines.push_back(line.toStdString());
        QCOMPARE(QString::fromUtf8(ftp_parsing::HashCommandName(
                     ftp_parsing::ParseFeatureHashCommand(featureLines))),
                 command);
    }

    // Every command's record name reads back as that command; an unknown name as none.
    void hashCommandNamesReadBack() {
        using ftp_parsing::TFtpHashCommand;
        // Every enumerator, None included, must survive a round trip through its name.
        for (const TFtpHashCommand command :
             {TFtpHashCommand::None, TFtpHashCommand::Hash, TFtpHashCommand::Xsha256,
              TFtpHashCommand::SelectThenHash})
            QVERIFY(ftp_parsing::HashCommandNamed(ftp_parsing::HashCommandName(command)) ==
                    command);
        // Name lookup is case-sensitive: "hash" is not a name. An empty optional means no match,
        // which differs from an engaged optional holding None, the value that "none" reads back
        // as.
        QVERIFY(!ftp_parsing::HashCommandNamed("hash"));
        QVERIFY(!ftp_parsing::HashCommandNamed(""));
    }

    // XSHA256 takes its arguments apart at blanks ("name [first end]"); HASH takes the rest
    // of the line.
    void hashCommandsTakeNames_data() {
        // HASH and OPTS HASH take a name with blanks. XSHA256 refuses any blank, since "p 0 5"
        // would read as a name plus a range. The command "none" takes no name at all.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("takes");
        QTest::newRow("HASH, plain") << "HASH"
                                     << "ip.html" << true;
        QTest::newRow("HASH, blank") << "HASH"
                                     << "my page.html" << true;
        QTest::newRow("OPTS HASH, blank") << "OPTS HASH SHA-256"
                                          << "my page.html" << true;
        QTest::newRow("XSHA256, plain") << "XSHA256"
                                        << "www/ip.html" << true;
        QTest::newRow("XSHA256, blank") << "XSHA256"
                                        << "my page.html" << false;
        QTest::newRow("XSHA256, looks like a range") << "XSHA256"
                                                     << "p 0 5" << false;
        QTest::newRow("none") << "none"
                              << "ip.html" << false;
    }
    // The command column always holds a name that HashCommandNamed knows, so a failed lookup means
    // a mismatch between the two helpers.
    void hashCommandsTakeNames() {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(bool, takes);
        const std::optional<ftp_parsing::TFtpHashCommand> named =
            ftp_parsing::HashCommandNamed(command.toStdString());
        QVERIFY(named);
        QCOMPARE(ftp_parsing::HashCommandTakesName(*named, name.toStdString()), takes);
    }

    // The 213 reply to HASH and the 250 reply to XSHA256 (its last line's text).
    void fileHashReplies_data() {
        // A HASH reply needs an algorithm, an unsigned range with first not after end, an
        // even-length hex digest and a file name after it. The digest is lowered, and its length
        // is not matched to the algorithm, as the four-digit SHA-1 row shows. An XSHA256 reply
        // must be exactly 64 hex digits and nothing else, and is reported as SHA-256 with no
        // range.
        QTest::addColumn<bool>("xsha256");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // "algorithm first-end hex", or "" for nothing
        // 64 hex digits, the length of a SHA-256 digest, which the XSHA256 rows need.
        const QString hex =
            QStringLiteral("34f8e64876a215587be2b66484e7d515517cc67410fee64d36a39a886f07950b");
        QTest::newRow("HASH") << false << "SHA-256 0-12 " + hex + " p.html"
                              << "SHA-256 0-12 " + hex;
        QTest::newRow("HASH, upper-case digest")
            << false << "SHA-256 0-12 " + hex.toUpper() + " p.html"
            << "SHA-256 0-12 " + hex;
        QTest::newRow("HASH, name with blanks") << false << "SHA-256 0-12 " + hex + " my page.html"
                                                << "SHA-256 0-12 " + hex;
        QTest::newRow("HASH, part of a file") << false << "SHA-1 5-9 0a1b my page.html"
                                              << "SHA-1 5-9 0a1b";
        QTest::newRow("HASH, empty file") << false << "SHA-256 0-0 " + hex + " e"
                                          << "SHA-256 0-0 " + hex;
        QTest::newRow("HASH without a name") << false << "SHA-256 0-12 " + hex << "";
        QTest::newRow("HASH without a range") << false << "SHA-256 " + hex + " p.html"
                                              << "";
        QTest::newRow("HASH, range backwards") << false << "SHA-256 12-0 " + hex + " p.html"
                                               << "";
        QTest::newRow("HASH, signed range") << false << "SHA-256 -1-12 " + hex + " p.html"
                                            << "";
        QTest::newRow("HASH, digest not hex")
            << false << "SHA-256 0-12 " + hex.left(62) + "zz p.html"
            << "";
        QTest::newRow("HASH, odd digest") << false << "SHA-256 0-12 abc p.html"
                                          << "";
        QTest::newRow("HASH, a message") << false << "Computing SHA-256 digest"
                                         << "";
        QTest::newRow("HASH, empty") << false << ""
                                     << "";
        QTest::newRow("XSHA256") << true << hex.toUpper() << "SHA-256 - " + hex;
        QTest::newRow("XSHA256, lower case") << true << hex << "SHA-256 - " + hex;
        QTest::newRow("XSHA256, short") << true << hex.left(62) << "";
        QTest::newRow("XSHA256, with a name") << true << hex + " p.html"
                                              << "";
        QTest::newRow("XSHA256, a message") << true << "Computing SHA256 digest"
                                            << "";
    }
    // Each reply is flattened into the parsed column's text, so a single QString comparison covers
    // algorithm, range and digest.
    void fileHashReplies() {
        QFETCH(bool, xsha256);
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        // The std::string holds the bytes for the whole slot; a view taken straight from
        // toStdString() would point into a temporary that has already been destroyed.
        const std::string bytes = text.toStdString();
        const std::string_view view(bytes);
        const std::optional<ftp_parsing::TFileHashReply> reply =
            xsha256 ? ftp_parsing::ParseXsha256Reply(view) : ftp_parsing::ParseHashReply(view);
        QString found;
        if (reply) {
            // End is read only when First is set; an unset First prints as "-", the form the
            // XSHA256 rows expect.
            const QString range =
                reply->First ? QString::number(*reply->First) + "-" + QString::number(*reply->End)
                             : QStringLiteral("-");
            found = QString::fromStdString(reply->Algorithm) + " " + range + " " +
                    QString::fromStdString(reply->Hex);
        }
        QCOMPARE(found, parsed);
    }

    // The argument is the family (2 for IPv6, 1 for IPv4), the address and the port, each closed
    // by "|". IPv6 is written in its shortest lower-case form, so 2001:0DB8:0:0:0:0:0:10 becomes
    // 2001:db8::10.
    void extendedPortArguments_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("IPv6 loopback") << QByteArray("::1") << 2121 << QByteArray("|2|::1|2121|");
        QTest::newRow("IPv6 shortest form") << QByteArray("2001:0DB8:0:0:0:0:0:10") << 65535
                                            << QByteArray("|2|2001:db8::10|65535|");
        QTest::newRow("IPv6 full")
            << QByteArray("2001:db8:1:2:3:4:5:6") << 1 << QByteArray("|2|2001:db8:1:2:3:4:5:6|1|");
        QTest::newRow("IPv4") << QByteArray("10.0.0.5") << 21 << QByteArray("|1|10.0.0.5|21|");
    }
    // A literal that fails to parse stops the row at the QVERIFY before the argument is built.
    void extendedPortArguments() {
        QFETCH(QByteArray, address);
        QFETCH(int, port);
        QFETCH(QByteArray, argument);
        const std::optional<TInetAddress> parsed =
            TInetAddress::ParseLiteral(address.toStdString());
        QVERIFY(parsed.has_value());
        QCOMPARE(QByteArray::fromStdString(
                     ftp_parsing::ExtendedPortArgument(*parsed, static_cast<uint16_t>(port))),
                 argument);
    }

    // Lines end at CR LF, at LF or at a lone CR. A final break adds no empty line, while an empty
    // line between two others is kept. A zero byte ends the whole listing. The explicit length 16
    // keeps the bytes after the zero in the QByteArray, so "three" is present yet dropped.
    void listings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
        QTest::newRow("LF") << QByteArray("one\ntwo") << QStringList{"one", "two"};
        QTest::newRow("CR") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
        QTest::newRow("empty line kept")
            << QByteArray("one\r\n\r\ntwo") << QStringList{"one", "", "two"};
        QTest::newRow("zero byte ends")
            << QByteArray("one\r\ntw\0o\r\nthree", 16) << QStringList{"one", "tw"};
        QTest::newRow("nothing") << QByteArray() << QStringList{};
    }
    // The list starts with "previous" and no expected row contains it, so SplitListing must
    // replace what the list held rather than append to it.
    void listings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        TStringList list;
        list.Add("previous");
        ftp_parsing::SplitListing(std::string_view(bytes.constData(), bytes.size()), list);
        QStringList got;
        for (const auto& line : list.Lines())
            got << QString::fromStdString(line);
        QCOMPARE(got, lines);
    }

    // A CR or LF anywhere counts, because either would split a command line in two and let "DELE
    // b" go out as a second command; a tab does not count.
    void lineBreaks_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("breaks");
        QTest::newRow("plain") << QByteArray("index.html") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("CR") << QByteArray("a\rDELE b") << true;
        QTest::newRow("LF") << QByteArray("a\nDELE b") << true;
        QTest::newRow("trailing CR LF") << QByteArray("a\r\n") << true;
        QTest::newRow("tab") << QByteArray("a\tb") << false;
    }
    void lineBreaks() {
        QFETCH(QByteArray, text);
        QFETCH(bool, breaks);
        // The QByteArray is copied into a std::string before the check.
        QCOMPARE(ftp_parsing::HasLineBreak(text.toStdString()), breaks);
    }
};

ORVANE_TEST(FtpParsingTest)
#include "ftp_parsing_test.moc"
