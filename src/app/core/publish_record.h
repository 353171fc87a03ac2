#pragma once

#include "net/ftp_parsing.h"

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

// What the server ("host:port") was found to refuse, and when (UTC); an empty Server: nothing
// is known.
struct TServerRefusal {
    std::string Server;
    QDateTime At;
};

// What the FTP server ("host:port", over FTPS or plain FTP) offers for a file's SHA-256, as its
// FEAT reply told at At (UTC); an empty Server: nothing is known.
struct TServerHashing {
    std::string Server;
    bool Encrypted = false;
    ftp_parsing::TFtpHashCommand Command = ftp_parsing::TFtpHashCommand::None;
    QDateTime At;
};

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
    // What the servers told, so that later runs need not ask again (each a round trip):
    // the server that last refused AUTH TLS under Encryption=IfOffered, the one that last
    // refused EPSV (see RefusalAfterRun), and what the last one asked offers for a file's
    // SHA-256. Carried over by runs that asked nothing.
    TServerRefusal TlsRefusal;
    TServerRefusal EpsvRefusal;
    TServerHashing Hashing;
};

// The key a server is remembered by: "host:port".
std::string ServerKeyOf(const std::string& host, uint16_t port);

// How long the record's memory of a server holds: at `now`, what was found at `at` is less
// than a day old. A clock set back counts as no memory. Every memory is asked again at least
// daily, so that a server that changed (gained TLS or EPSV, a hash command) is met as it is.
bool StillRemembered(const QDateTime& at, const QDateTime& now);

// Whether `server` ("host:port") refused the offer less than a day before `now`, so that a
// run may leave it out (AUTH TLS under IfOffered, EPSV).
bool RecentlyRefused(const TServerRefusal& refusal, const std::string& server,
                     const QDateTime& now);

// The memory after a run that found at `server`: `taken` true (the server took the offer:
// forgotten), false (refused: remembered from `now`), nothing (not asked: `previous` kept,
// with its time, so that the question comes again within the day).
TServerRefusal RefusalAfterRun(const TServerRefusal& previous, std::optional<bool> taken,
                               const std::string& server, const QDateTime& now);

// The hash command that `hashing` remembers for `server` over the connection's kind at `now`
// (less than a day old); nothing when FEAT must be asked.
std::optional<ftp_parsing::TFtpHashCommand> RememberedHashCommand(const TServerHashing& hashing,
                                                                  const std::string& server,
                                                                  bool encrypted,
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
// The same, for a caller that has read the previous record already.
bool WritePublishRecord(const std::string& directory, TPublishRecord record,
                        const std::optional<TPublishRecord>& previous);

// The status line's text for the record ("前回の転送: ...").
QString PublishRecordStatusText(const TPublishRecord& record);
