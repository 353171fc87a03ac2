#pragma once

// Pure functions that take FTP texts apart and put them together: reply lines, the passive
// replies' address and port, the PORT and EPRT arguments and the lines of a directory
// listing. No sockets, no state: each is a table of cases away from being tested.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TInetAddress;
class TStringList;

namespace ftp_parsing {

// The code that a reply line starts with: its first three characters (the whole line when
// shorter) by the number rule, 999 when they do not convert.
int32_t ReplyCodeOf(std::string_view line);

// The text of a reply line: from its fifth character on (the code and the blank or "-"
// behind it belong to neither); empty for a line of fewer than five characters.
std::string ReplyTextOf(std::string_view line);

// Whether the first line of a reply opens a multi-line reply: its first "-" stands at the
// fourth character ("xyz-...").
bool StartsMultiLineReply(std::string_view line);

// Whether a line ends the multi-line reply that opened with `firstLine`: it begins with the
// same three characters followed by a blank, or consists of them alone. Every other line in
// between is a continuation line, whatever it holds (RFC 959, section 4.2).
bool EndsMultiLineReply(std::string_view line, std::string_view firstLine);

// What a passive-mode reply text announces.
struct TPassiveTarget {
    // inet_addr of the host part, whatever it gives (INADDR_NONE when it is no dotted quad).
    uint32_t Address = 0xFFFFFFFFu;
    // (p1 * 256 + p2) modulo 65536; none when p1 or p2 does not convert.
    std::optional<uint16_t> Port;
};

// Takes the text between the first "(" (or the start) and the first ")" after it (nothing
// when there is none), splits it at its fourth ",": the part before, with "," read as ".",
// is the host; the part after holds p1 and p2 separated by ",".
TPassiveTarget ParsePassiveReply(std::string_view replyText);

// The port of an extended passive reply (RFC 2428, 229): the text between the first "(" and
// the ")" after it must be <d><d><d><port><d>, with one delimiter d (a printable ASCII
// character from "!" to "~", not a digit) used all four times and the port 1 to 65535 in
// decimal digits. nullopt for anything else: another shape, mixed delimiters, an address
// between the delimiters, port 0, a port past 65535, missing parts.
std::optional<uint16_t> ParseExtendedPassiveReply(std::string_view replyText);

// The size in a SIZE reply's text (RFC 3659, 213): decimal digits only, the whole text;
// nullopt for anything else (a sign, blanks, a unit, a value past int64_t).
std::optional<int64_t> ParseSizeReply(std::string_view replyText);

// How a server tells a file's SHA-256 on the control connection, as its FEAT reply offers it
// (cheapest first; the text names are those of the publish record, see HashCommandName).
enum class TFtpHashCommand : uint8_t {
    None,           // no command for it: the file itself is read to compare it
    Hash,           // "HASH name" (the IETF draft "File Hash"), SHA-256 already selected
    Xsha256,        // "XSHA256 name": 250 and the hex digest
    SelectThenHash, // "OPTS HASH SHA-256" first (200), then "HASH name"
};

// The command's name in the publish record ("none", "HASH", "XSHA256", "OPTS HASH SHA-256"),
// and the command of a name (nothing for an unknown name).
std::string_view HashCommandName(TFtpHashCommand command);
std::optional<TFtpHashCommand> HashCommandNamed(std::string_view name);

// The cheapest way to a file's SHA-256 that a FEAT reply's feature lines (the lines between
// its first and its last, each with its leading blank) offer. A "HASH" line lists algorithms
// separated by ";", the selected one marked "*" (names compared without case): SHA-256
// selected gives Hash; SHA-256 listed but not selected gives SelectThenHash, unless an
// "XSHA256" line offers the same in one command.
TFtpHashCommand ParseFeatureHashCommand(const std::vector<std::string>& featureLines);

// Whether the command can name the file: XSHA256 separates its arguments by blanks ("name
// [first end]"), so a name with a blank would be taken apart; HASH takes the rest of the line.
bool HashCommandTakesName(TFtpHashCommand command, std::string_view name);

// A file's hash as a server reports it.
struct TFileHashReply {
    std::string Algorithm; // as the server names it ("SHA-256")
    // The byte range hashed: from First up to (not including) End. XSHA256 names none.
    std::optional<int64_t> First;
    std::optional<int64_t> End;
    std::string Hex; // lower case
};

// The text of a 213 reply to HASH: "<algorithm> <first>-<end> <hex digest> <file name>", the
// name possibly with blanks. nullopt for anything else: a range that is not two decimal
// numbers with first <= end, a digest that is not an even number of hex digits, a missing
// name.
std::optional<TFileHashReply> ParseHashReply(std::string_view replyText);

// The text of a 250 reply to XSHA256: exactly 64 hex digits in either case; nullopt for any
// other text.
std::optional<TFileHashReply> ParseXsha256Reply(std::string_view replyText);

// The EPRT argument (RFC 2428): "|1|a.b.c.d|port|" for IPv4, "|2|<IPv6 text>|port|" for IPv6.
std::string ExtendedPortArgument(const TInetAddress& address, uint16_t port);

// "a1,a2,a3,a4,p1,p2": the four octets of the network-order address, first octet first,
// then the port's high and low byte, all decimal without blanks or leading zeros.
std::string PortArgument(uint32_t address, uint16_t port);

// Replaces the list's content by the lines of a listing: a line ends at CR LF, CR or LF;
// text after the last break is a last line; a break at the very end adds no empty line; a
// zero byte ends the text. No other conversion.
void SplitListing(std::string_view bytes, TStringList& lines);

// Whether the text holds a CR or LF byte, which would end a command line early and let the
// rest pass as a command of its own.
bool HasLineBreak(std::string_view text);

} // namespace ftp_parsing
