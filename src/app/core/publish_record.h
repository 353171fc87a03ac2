#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

// The record of the last publish: when, which address and page, how it ended. Every
// unattended run and every transfer from the window writes it into the application
// directory; the window shows it in its status line at start, and the address watch
// compares the chosen address with the last one published.
//
// The file is a few "Key=Value" lines (UTF-8), replaced as a whole (atomically), so that a
// reader sees the old record or the new one, never a mix.

enum class TPublishedPage { Open, Close };

struct TPublishRecord {
    QDateTime Time; // UTC
    std::string Address;
    TPublishedPage Page = TPublishedPage::Open;
    bool Published = false;
    // The page went out, but a check found it not served as sent (Message tells how).
    bool CheckFailed = false;
    // The error's text when the publish failed, else empty.
    std::string Message;
    // The address of the newest open page that was published: the one that visitors see
    // while the connection stands. Carried over by records of failures and close pages.
    std::string OpenPageAddress;
    // The server ("host:port") that last refused AUTH TLS under Encryption=IfOffered, and
    // when; empty when the last one asked took it. Carried over by runs that asked nothing.
    std::string TlsRefusedBy;
    QDateTime TlsRefusedAt; // UTC
};

// Whether a run with Encryption=IfOffered may leave out AUTH TLS for `server` ("host:port")
// at `now`: the record says that this very server refused it less than a day ago (a clock
// set back counts as no memory). A refusal costs a round trip per publish; it is asked
// again at least daily, so that a server that gained TLS is used with it.
bool TlsOfferRecentlyRefused(const std::optional<TPublishRecord>& record, const std::string& server,
                             const QDateTime& now);

// The record file's name in the application directory.
constexpr std::string_view PublishRecordFileName = "LastPublish.txt";

// The file's text for a record, and the record of a file's text (pure). A text without a
// valid time gives nothing; unknown keys are ignored, so later versions may add some. Line
// breaks in the message are turned into spaces.
std::string FormatPublishRecord(const TPublishRecord& record);
std::optional<TPublishRecord> ParsePublishRecord(std::string_view text);

// Reads the record in the folder (with its trailing "/"); nothing when there is none or it
// cannot be read.
std::optional<TPublishRecord> ReadPublishRecord(const std::string& directory);

// Completes the record of a run that just ended (its OpenPageAddress carried over from the
// previous record in the folder, or made its own address when it published the open page)
// and replaces the file with it. Returns false, leaving the old file, when it cannot be
// written: a missing record must never turn a publish into a failure.
bool WritePublishRecord(const std::string& directory, TPublishRecord record);

// The status line's text for the record ("前回の転送: ...").
QString PublishRecordStatusText(const TPublishRecord& record);
