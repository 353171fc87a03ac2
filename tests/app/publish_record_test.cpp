// The record of the last publish: its file text both ways, the carried-over address of the
// open page, and the status line.
#include "app/core/publish_record.h"
#include "support/test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

TPublishRecord Record(bool published, TPublishedPage page, std::string address,
                      std::string message = {}) {
    TPublishRecord record;
    // A fixed UTC instant makes the written time predictable: it comes out as
    // Time=2026-12-15T10:40:05Z, to the second and marked Z.
    record.Time = QDateTime(QDate(2026, 12, 15), QTime(10, 40, 5), Qt::UTC);
    record.Address = std::move(address);
    record.Page = page;
    record.Published = published;
    record.Message = std::move(message);
    return record;
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies rows that the slot of the same
// name reads with QFETCH.
class PublishRecordTest : public QObject {
    Q_OBJECT
private slots:
    void formatsAndParsesBack() {
        // Published false is written as Result=failed, and TPublishedPage::Close as Page=close.
        TPublishRecord record = Record(false, TPublishedPage::Close, "198.51.100.7",
                                       "Authentication failed.\r\nsecond line");
        record.OpenPageAddress = "192.0.2.1";
        const std::string text = FormatPublishRecord(record);
        // Keys are written in a fixed order: Time, Address, Page, Result, Message,
        // OpenPageAddress. The message's CR and LF each become a space, so its two lines stay on
        // one line of the file.
        QCOMPARE(QByteArray::fromStdString(text),
                 QByteArray("Time=2026-12-15T10:40:05Z\nAddress=198.51.100.7\nPage=close\n"
                            "Result=failed\nMessage=Authentication failed.  second line\n"
                            "OpenPageAddress=192.0.2.1\n"));
        const std::optional<TPublishRecord> parsed = ParsePublishRecord(text);
        QVERIFY(parsed);
        QCOMPARE(parsed->Time, record.Time);
        QCOMPARE(parsed->Address, record.Address);
        QVERIFY(parsed->Page == TPublishedPage::Close);
        QVERIFY(!parsed->Published);
        // The parsed message is the flattened one, not the original with its line break.
        QCOMPARE(parsed->Message, std::string("Authentication failed.  second line"));
        QCOMPARE(parsed->OpenPageAddress, record.OpenPageAddress);
    }

    // What servers refused or offer, and when, both ways; a record without them has none.
    void serverMemoryIsRecorded_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lines");
        // The kind says which memory field the test fills. The lines are the text the formatted
        // record must end with.
        QTest::newRow("AUTH TLS refused") << "tls"
                                          << "TlsRefusedBy=ftp.example.net:21\n"
                                             "TlsRefusedAt=2026-12-14T08:00:00Z\n";
        QTest::newRow("EPSV refused") << "epsv"
                                      << "EpsvRefusedBy=ftp.example.net:21\n"
                                         "EpsvRefusedAt=2026-12-14T08:00:00Z\n";
        // Kinds other than "none" make the memory encrypted, so this row and the next write
        // HashProtocol=ftps.
        QTest::newRow("HASH over FTPS") << "hash"
                                        << "HashServer=ftp.example.net:21\n"
                                           "HashProtocol=ftps\n"
                                           "HashCommand=HASH\n"
                                           "HashAskedAt=2026-12-14T08:00:00Z\n";
        QTest::newRow("OPTS HASH over FTPS") << "select"
                                             << "HashServer=ftp.example.net:21\n"
                                                "HashProtocol=ftps\n"
                                                "HashCommand=OPTS HASH SHA-256\n"
                                                "HashAskedAt=2026-12-14T08:00:00Z\n";
        // A server known to offer no hash command is still memory: it is written with
        // HashCommand=none over plain ftp.
        QTest::newRow("no hash command over FTP") << "none"
                                                  << "HashServer=ftp.example.net:21\n"
                                                     "HashProtocol=ftp\n"
                                                     "HashCommand=none\n"
                                                     "HashAskedAt=2026-12-14T08:00:00Z\n";
    }
    void serverMemoryIsRecorded() {
        QFETCH(QString, kind);
        QFETCH(QString, lines);
        using ftp_parsing::TFtpHashCommand;
        TPublishRecord record = Record(true, TPublishedPage::Open, "192.0.2.1");
        const std::string bare = FormatPublishRecord(record);
        // A record with no memory set writes no Tls, Epsv or Hash key at all.
        for (const char* key : {"Tls", "Epsv", "Hash"})
            QVERIFY(bare.find(key) == std::string::npos);
        const TServerRefusal refusal{"ftp.example.net:21",
                                     QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0), Qt::UTC)};
        if (kind == "tls")
            record.TlsRefusal = refusal;
        else if (kind == "epsv")
            record.EpsvRefusal = refusal;
        else
            record.Hashing = {refusal.Server, kind != "none",
                              kind == "hash"     ? TFtpHashCommand::Hash
                              : kind == "select" ? TFtpHashCommand::SelectThenHash
                                                 : TFtpHashCommand::None,
                              refusal.At};
        const std::string text = FormatPublishRecord(record);
        // The memory keys come after all the other keys, so the expected lines must be the tail of
        // the text.
        QVERIFY2(text.ends_with(lines.toStdString()), text.c_str());
        const std::optional<TPublishRecord> parsed = ParsePublishRecord(text);
        QVERIFY(parsed);
        // Formatting the parsed record gives the same text back. Command and Encrypted are then
        // checked on their own.
        QCOMPARE(FormatPublishRecord(*parsed), text);
        QCOMPARE(parsed->Hashing.Command, record.Hashing.Command);
        QCOMPARE(parsed->Hashing.Encrypted, record.Hashing.Encrypted);
    }

    // A hash command that this version does not know is no memory: FEAT is asked again.
    void anUnknownHashCommandIsNoMemory() {
        // The record still parses with XSHA3. Only its hash memory is dropped.
        const std::optional<TPublishRecord> parsed =
            ParsePublishRecord("Time=2026-12-14T08:00:00Z\nHashServer=ftp.example.net:21\n"
                               "HashProtocol=ftp\nHashCommand=XSHA3\n"
                               "HashAskedAt=2026-12-14T08:00:00Z\n");
        QVERIFY(parsed);
        QVERIFY(parsed->Hashing.Server.empty());
        // A minute after the answer, nothing is remembered for the same server over plain FTP, so
        // FEAT is asked again.
        QVERIFY(!RememberedHashCommand(parsed->Hashing, "ftp.example.net:21", false,
                                       parsed->Time.addSecs(60)));
    }

    // A refusal is remembered only for the server that refused, and for less than a day; so
    // is a hash command, for the connection's kind too.
    void serverMemoryHoldsForADay_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<int>("hoursSince"); // from the answer to now
        QTest::addColumn<bool>("remembered");
        QTest::newRow("same server, an hour") << "ftp.example.net:21" << true << 1 << true;
        // 23 hours is still remembered and 24 is not, so the window is shorter than a full day.
        QTest::newRow("same server, 23 hours") << "ftp.example.net:21" << true << 23 << true;
        QTest::newRow("same server, a day") << "ftp.example.net:21" << true << 24 << false;
        // A time before the answer (a clock set back) never counts as remembered.
        QTest::newRow("clock set back") << "ftp.example.net:21" << true << -1 << false;
        // The port is part of the server key: the same host on 990 is another server.
        QTest::newRow("another port") << "ftp.example.net:990" << true << 1 << false;
        QTest::newRow("another host") << "ftp.example.org:21" << true << 1 << false;
        QTest::newRow("no server") << "" << true << 1 << false;
    }
    void serverMemoryHoldsForADay() {
        QFETCH(QString, server);
        QFETCH(bool, encrypted);
        QFETCH(int, hoursSince);
        QFETCH(bool, remembered);
        const TServerRefusal refusal{"ftp.example.net:21",
                                     QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0), Qt::UTC)};
        // Example: hoursSince 24 gives 2026-12-15 08:00:00 UTC, exactly a day after the answer,
        // which is forgotten.
        const QDateTime now = refusal.At.addSecs(hoursSince * 3600);
        QCOMPARE(RecentlyRefused(refusal, server.toStdString(), now), remembered);
        // An empty refusal, with no server and no time, never matches, even when the server asked
        // about is empty too.
        QVERIFY(!RecentlyRefused(TServerRefusal{}, server.toStdString(), now));
        // This memory was found over an encrypted connection.
        const TServerHashing hashing{refusal.Server, true, ftp_parsing::TFtpHashCommand::Xsha256,
                                     refusal.At};
        const std::optional<ftp_parsing::TFtpHashCommand> command =
            RememberedHashCommand(hashing, server.toStdString(), encrypted, now);
        QCOMPARE(command.has_value(), remembered);
        if (command)
            QCOMPARE(*command, ftp_parsing::TFtpHashCommand::Xsha256);
        // Over plain FTP the server may offer other features: nothing is known of them.
        QVERIFY(!RememberedHashCommand(hashing, server.toStdString(), false, now));
    }

    // After a run: a refusal is remembered from the run's time, a server that took the offer
    // is forgotten, and a run that asked nothing keeps the memory with its old time.
    void aRunChangesTheRefusalItFound_data() {
        // Taken codes the run's result. The server column is the memory's server afterwards, empty
        // when it is cleared.
        QTest::addColumn<int>("taken"); // -1: not asked, 0: refused, 1: taken
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("hoursAfterPrevious"); // of the result's time; -1: none left
        QTest::newRow("not asked") << -1 << "ftp.example.net:21" << 0;
        QTest::newRow("refused again") << 0 << "ftp.example.net:21" << 5;
        QTest::newRow("refused by another") << 0 << "ftp.example.org:21" << 5;
        QTest::newRow("taken") << 1 << "" << -1;
    }
    void aRunChangesTheRefusalItFound() {
        QFETCH(int, taken);
        QFETCH(QString, server);
        QFETCH(int, hoursAfterPrevious);
        const TServerRefusal previous{"ftp.example.net:21",
                                      QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0), Qt::UTC)};
        // The run happens five hours after the earlier refusal.
        const QDateTime now = previous.At.addSecs(5 * 3600);
        // Example: -1 gives nullopt, 0 gives false, 1 gives true.
        const std::optional<bool> found =
            taken < 0 ? std::nullopt : std::optional<bool>(taken == 1);
        // With nothing asked, another server is passed on purpose. The memory must keep its own
        // server and time regardless.
        const std::string runServer = taken < 0 ? "ftp.example.org:21" : server.toStdString();
        const TServerRefusal after =
            RefusalAfterRun(previous, found, taken == 1 ? "ftp.example.net:21" : runServer, now);
        QCOMPARE(QString::fromStdString(after.Server), server);
        if (hoursAfterPrevious < 0)
            QVERIFY(!after.At.isValid());
        else
            QCOMPARE(after.At, previous.At.addSecs(hoursAfterPrevious * 3600));
    }

    // A server's control characters reach the file as visible escapes.
    void controlCharactersOfAServerAreEscaped() {
        const std::string text = FormatPublishRecord(
            Record(false, TPublishedPage::Open, "192.0.2.1", "550 \x1b[31mred\x1b[0m\x07"));
        // The control bytes are written as a backslash, x and two upper-case hex digits. The
        // printable text around them stays as it is.
        QVERIFY2(text.find("\nMessage=550 \\x1B[31mred\\x1B[0m\\x07\n") != std::string::npos,
                 text.c_str());
    }

    // A page that went out but is not served as sent: published, with the check's failure.
    void checkFailureIsRecorded() {
        TPublishRecord record =
            Record(true, TPublishedPage::Open, "192.0.2.1", "The page on the server differs");
        record.CheckFailed = true;
        const std::string text = FormatPublishRecord(record);
        // Check=failed sits between Result and Message.
        QVERIFY2(text.find("Result=published\nCheck=failed\nMessage=The page on the server "
                           "differs\n") != std::string::npos,
                 text.c_str());
        const std::optional<TPublishRecord> parsed = ParsePublishRecord(text);
        QVERIFY(parsed && parsed->Published && parsed->CheckFailed);
        // A record that never set CheckFailed parses with it false, even with an empty address.
        QVERIFY(!ParsePublishRecord(FormatPublishRecord(Record(true, TPublishedPage::Open, "")))
                     ->CheckFailed);
        // The status names the page kind and the address, then a phrase for "sent but the check
        // failed", then the message.
        const QString status = PublishRecordStatusText(record);
        QVERIFY2(
            status.endsWith(QStringLiteral(
                "接続開始 192.0.2.1 転送しましたが確認に失敗: The page on the server differs")),
            qPrintable(status));
    }

    void parsesWhatAnEditorOrALaterVersionLeaves_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("address");
        // CR LF line ends are accepted, and an unknown key is skipped without failing the record.
        QTest::newRow("CR LF lines, unknown key") << QByteArray("Time=2026-12-15T10:40:05Z\r\n"
                                                                "Address=192.0.2.1\r\nNew=x\r\n")
                                                  << true << QByteArray("192.0.2.1");
        // Keys may come in any order, and the last line needs no line break.
        QTest::newRow("no final line break")
            << QByteArray("Address=192.0.2.9\nTime=2026-12-15T10:40:05Z") << true
            << QByteArray("192.0.2.9");
        // Empty text, a missing Time or a Time that does not parse each reject the whole record.
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
        QTest::newRow("no time") << QByteArray("Address=192.0.2.1\n") << false << QByteArray();
        QTest::newRow("bad time") << QByteArray("Time=yesterday\nAddress=192.0.2.1\n") << false
                                  << QByteArray();
        // Only the first '=' splits a line, so the value keeps the rest: a=b.
        QTest::newRow("value with =")
            << QByteArray("Time=2026-12-15T10:40:05Z\nAddress=a=b\n") << true << QByteArray("a=b");
    }
    void parsesWhatAnEditorOrALaterVersionLeaves() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, address);
        const std::optional<TPublishRecord> parsed = ParsePublishRecord(text.toStdString());
        QCOMPARE(parsed.has_value(), valid);
        if (parsed)
            QCOMPARE(QByteArray::fromStdString(parsed->Address), address);
    }

    // The watch compares with the open page that visitors see: failures and close pages
    // keep it, a published open page replaces it.
    void keepsTheAddressOfTheLastPublishedOpenPage() {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        // A folder with no record file yet gives no record.
        QVERIFY(!ReadPublishRecord(folder));

        QVERIFY(WritePublishRecord(folder, Record(false, TPublishedPage::Open, "192.0.2.1")));
        // A failed open page sets no open-page address, because no open page has been published
        // yet.
        QCOMPARE(ReadPublishRecord(folder)->OpenPageAddress, std::string());
        QVERIFY(WritePublishRecord(folder, Record(true, TPublishedPage::Open, "192.0.2.2")));
        // A published open page carries its own address over as the open-page address.
        QCOMPARE(ReadPublishRecord(folder)->OpenPageAddress, std::string("192.0.2.2"));
        QVERIFY(WritePublishRecord(folder, Record(false, TPublishedPage::Open, "192.0.2.3", "x")));
        QVERIFY(WritePublishRecord(folder, Record(true, TPublishedPage::Close, "192.0.2.4")));
        const std::optional<TPublishRecord> last = ReadPublishRecord(folder);
        QCOMPARE(last->Address, std::string("192.0.2.4"));
        // Neither the failed open page (.3) nor the published close page (.4) replaces the address
        // carried from .2.
        QCOMPARE(last->OpenPageAddress, std::string("192.0.2.2"));
    }

    void cannotWriteIntoAMissingFolder() {
        QTemporaryDir dir;
        // Writing into a folder that does not exist fails; it is not created.
        QVERIFY(!WritePublishRecord(dir.path().toStdString() + "/missing/",
                                    Record(true, TPublishedPage::Open, "192.0.2.1")));
    }

    void statusLineTellsPageAddressAndOutcome() {
        const QString published =
            PublishRecordStatusText(Record(true, TPublishedPage::Open, "192.0.2.1"));
        // Every status line starts with the same prefix for the last publish.
        QVERIFY2(published.startsWith(QStringLiteral("前回の転送: ")), qPrintable(published));
        // A published page ends with its kind, its address and the phrase for "sent".
        QVERIFY2(published.endsWith(QStringLiteral("接続開始 192.0.2.1 転送しました.")),
                 qPrintable(published));
        const QString failed = PublishRecordStatusText(
            Record(false, TPublishedPage::Close, "", "Authentication failed."));
        // With an empty address, nothing stands between the page kind and the failure phrase with
        // its message.
        QVERIFY2(failed.endsWith(QStringLiteral("接続終了 失敗: Authentication failed.")),
                 qPrintable(failed));
    }
};

ORVANE_TEST(PublishRecordTest)
#include "publish_record_test.moc"
