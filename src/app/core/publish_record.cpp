/*
 * Stores and reads the record of the last publish as Key=Value lines, and answers what it
 * remembers about servers. FormatPublishRecord writes each field on its own line, and
 * ParsePublishRecord reads them back in any order. WritePublishRecord fills in OpenPageAddress
 * from the previous record before replacing the file whole. StillRemembered sets the one-day
 * window that RecentlyRefused and RememberedHashCommand apply. RefusalAfterRun gives the refusal
 * to store after a run, and PublishRecordStatusText turns a record into the window's status line.
 */
#include "app/core/publish_record.h"

#include "app/core/regional_format.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/visible_text.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace {

// Line breaks become spaces, so that no value can start a line of its own that ParsePublishRecord
// would read as another key.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Strips trailing carriage returns and spaces, so a file with CRLF line ends parses the same.
// Leading spaces stay part of the key or value.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

// An empty or unparsable value gives an invalid QDateTime, which every caller treats as no time.
QDateTime TimeOf(const std::string& value) {
    return QDateTime::fromString(QString::fromStdString(value), Qt::ISODate);
}

} // namespace

std::string FormatPublishRecord(const TPublishRecord& record) {
    std::string text;
    const auto line = [&text](std::string_view key, const std::string& value) {
        text.append(key).append("=").append(VisibleText(OneLine(value), false)).append("\n");
    };
    // Times are written in UTC ISO 8601 form, which TimeOf reads back.
    line("Time", record.Time.toUTC().toString(Qt::ISODate).toStdString());
    line("Address", record.Address);
    line("Page", record.Page == TPublishedPage::Open ? "open" : "close");
    line("Result", record.Published ? "published" : "failed");
    // The Check line appears only on failure; a missing line parses as false.
    if (record.CheckFailed)
        line("Check", "failed");
    line("Message", record.Message);
    line("OpenPageAddress", record.OpenPageAddress);
    const auto time = [](const QDateTime& at) {
        return at.toUTC().toString(Qt::ISODate).toStdString();
    };
    const auto refusal = [&](std::string_view name, const TServerRefusal& refused) {
        // A refusal without a server or a valid time is left out entirely. It then parses back as
        // the empty TServerRefusal, meaning nothing is known.
        if (refused.Server.empty() || !refused.At.isValid())
            return;
        line(std::string(name) + "RefusedBy", refused.Server);
        line(std::string(name) + "RefusedAt", time(refused.At));
    };
    refusal("Tls", record.TlsRefusal);
    refusal("Epsv", record.EpsvRefusal);
    // The hashing memory is written only when complete. The Hash lines are otherwise absent, and
    // parsing then clears it.
    if (const TServerHashing& hashing = record.Hashing;
        !hashing.Server.empty() && hashing.At.isValid()) {
        line("HashServer", hashing.Server);
        line("HashProtocol", hashing.Encrypted ? "ftps" : "ftp");
        line("HashCommand", std::string(ftp_parsing::HashCommandName(hashing.Command)));
        line("HashAskedAt", time(hashing.At));
    }
    return text;
}

std::optional<TPublishRecord> ParsePublishRecord(std::string_view text) {
    TPublishRecord record;
    bool timed = false;
    std::optional<ftp_parsing::TFtpHashCommand> hashCommand;
    // Lines are taken one at a time, and the last may lack its newline. Lines without "=" are
    // skipped, and only the first "=" splits, so a value may contain "=".
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        // A key that occurs twice keeps its later value.
        if (key == "Time") {
            record.Time = TimeOf(value);
            timed = record.Time.isValid();
        } else if (key == "Address") {
            record.Address = value;
        } else if (key == "Page") {
            // Any Page value but "close" reads as the open page; any Result but "published" reads
            // as a failure.
            record.Page = value == "close" ? TPublishedPage::Close : TPublishedPage::Open;
        } else if (key == "Result") {
            record.Published = value == "published";
        } else if (key == "Check") {
            record.CheckFailed = value == "failed";
        } else if (key == "Message") {
            record.Message = value;
        } else if (key == "OpenPageAddress") {
            record.OpenPageAddress = value;
        } else if (key == "TlsRefusedBy") {
            record.TlsRefusal.Server = value;
        } else if (key == "TlsRefusedAt") {
            record.TlsRefusal.At = TimeOf(value);
        } else if (key == "EpsvRefusedBy") {
            record.EpsvRefusal.Server = value;
        } else if (key == "EpsvRefusedAt") {
            record.EpsvRefusal.At = TimeOf(value);
        } else if (key == "HashServer") {
            record.Hashing.Server = value;
        } else if (key == "HashProtocol") {
            record.Hashing.Encrypted = value == "ftps";
        } else if (key == "HashCommand") {
            hashCommand = ftp_parsing::HashCommandNamed(value);
        } else if (key == "HashAskedAt") {
            record.Hashing.At = TimeOf(value);
        }
    }
    // Without a valid Time line the whole text is rejected, whatever else it holds.
    if (!timed)
        return std::nullopt;
    // A command this version does not know is no memory: FEAT is asked again.
    if (hashCommand)
        record.Hashing.Command = *hashCommand;
    else
        record.Hashing = TServerHashing{};
    return record;
}

std::optional<TPublishRecord> ReadPublishRecord(const std::string& directory) {
    try {
        // Any Exception from reading, such as a missing file, counts as no record. The file name
        // is appended directly, so the directory must end in its separator.
        return ParsePublishRecord(ReadWholeFile(directory + std::string(PublishRecordFileName)));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

bool WritePublishRecord(const std::string& directory, TPublishRecord record) {
    // The previous record is read only to carry its OpenPageAddress over.
    return WritePublishRecord(directory, std::move(record), ReadPublishRecord(directory));
}

bool WritePublishRecord(const std::string& directory, TPublishRecord record,
                        const std::optional<TPublishRecord>& previous) {
    // Only a published open page sets OpenPageAddress to its own address. Otherwise the previous
    // record's value replaces it; with no previous record, the caller's value stays.
    if (record.Published && record.Page == TPublishedPage::Open)
        record.OpenPageAddress = record.Address;
    else if (previous)
        record.OpenPageAddress = previous->OpenPageAddress;
    // Every run writes it anew: replaced whole by a rename, without the flushes to disk.
    return !ReplaceFileByRenameOrReason(directory + std::string(PublishRecordFileName),
                                        FormatPublishRecord(record));
}

std::string ServerKeyOf(const std::string& host, uint16_t port) {
    return host + ":" + std::to_string(port);
}

// A negative age (clock set back) or one of 86400 seconds or more is forgotten. Something found 23
// hours ago counts; 24 hours ago does not.
bool StillRemembered(const QDateTime& at, const QDateTime& now) {
    if (!at.isValid() || !now.isValid())
        return false;
    const qint64 age = at.secsTo(now);
    return age >= 0 && age < 24 * 60 * 60;
}

bool RecentlyRefused(const TServerRefusal& refusal, const std::string& server,
                     const QDateTime& now) {
    // An empty server key never matches, even a record whose Server is empty too.
    return !server.empty() && refusal.Server == server && StillRemembered(refusal.At, now);
}

// A refusal (taken false) at 10:00 stores {server, 10:00}. Taken true clears the memory, and no
// answer keeps previous with its old time.
TServerRefusal RefusalAfterRun(const TServerRefusal& previous, std::optional<bool> taken,
                               const std::string& server, const QDateTime& now) {
    if (!taken)
        return previous;
    if (*taken)
        return {};
    return {server, now};
}

std::optional<ftp_parsing::TFtpHashCommand> RememberedHashCommand(const TServerHashing& hashing,
                                                                  const std::string& server,
                                                                  bool encrypted,
                                                                  const QDateTime& now) {
    // The memory serves only the same server key over the same kind of connection: one made over
    // FTPS does not serve plain FTP, nor the reverse.
    if (server.empty() || hashing.Server != server || hashing.Encrypted != encrypted ||
        !StillRemembered(hashing.At, now))
        return std::nullopt;
    return hashing.Command;
}

QString PublishRecordStatusText(const TPublishRecord& record) {
    // The stored UTC time is shown in local time with the regional date and time formats.
    const QDateTime local = record.Time.toLocalTime();
    QString text = QCoreApplication::translate("PublishRecord", "前回の転送: ") +
                   RegionalShortDate(local.date()) + ' ' + RegionalLongTime(local.time()) + ' ' +
                   (record.Page == TPublishedPage::Open
                        ? QCoreApplication::translate("PublishRecord", "接続開始")
                        : QCoreApplication::translate("PublishRecord", "接続終了"));
    if (!record.Address.empty())
        text += ' ' + QString::fromStdString(record.Address);
    // Both this case and plain success have Published set, so the check failure is tested first. A
    // failed publish shows its message.
    if (record.Published && record.CheckFailed)
        return text + ' ' +
               QCoreApplication::translate("PublishRecord", "転送しましたが確認に失敗: ") +
               QString::fromStdString(record.Message);
    if (record.Published)
        return text + ' ' + QCoreApplication::translate("PublishRecord", "転送しました.");
    return text + ' ' + QCoreApplication::translate("PublishRecord", "失敗: ") +
           QString::fromStdString(record.Message);
}
