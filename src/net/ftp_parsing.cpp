/*
 * Parses and builds the text of FTP control-connection lines: reply codes and multi-line reply
 * framing, passive and extended passive replies, SIZE replies, hash feature lists and hash
 * replies, and the arguments for PORT and EPRT. Every function is a free function that works only
 * on its arguments, so none of them depends on call order. The hash functions work as a chain:
 * ParseFeatureHashCommand turns FEAT lines into a TFtpHashCommand, HashCommandTakesName checks a
 * file name against it, and ParseHashReply or ParseXsha256Reply reads the answer. PortArgument
 * produces the same two-number port form that ParsePassiveReply reads.
 */
#include "net/ftp_parsing.h"

#include "framework/ascii.h"
#include "framework/number_rule.h"
#include "framework/string_list.h"
#include "net/inet_address.h"
#include "net/ip_misc.h"
#include "net/sockets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace ftp_parsing {

int32_t ReplyCodeOf(std::string_view line) {
    // Uses only the first three characters, so a line shorter than three characters, or one whose
    // code isn't numeric, gives 999.
    return TryStrToInt(line.substr(0, 3)).value_or(999);
}

std::string ReplyTextOf(std::string_view line) {
    // Skips the code and the one separator character after it; a line of four characters or fewer
    // gives empty text.
    return line.size() < 5 ? std::string() : std::string(line.substr(4));
}

bool StartsMultiLineReply(std::string_view line) {
    // Only the first dash counts, so "230-Welcome" starts a multi-line reply, but a dash anywhere
    // before index 3 makes the result false.
    return line.find('-') == 3;
}

bool EndsMultiLineReply(std::string_view line, std::string_view firstLine) {
    const std::string_view code = firstLine.substr(0, 3);
    if (line.size() < 3 || line.substr(0, 3) != code)
        return false;
    // With a first line of "211-Features", the lines "211" and "211 End" close the reply, while
    // "211-x" and "2110" do not.
    return line.size() == 3 || line[3] == ' ';
}

TPassiveTarget ParsePassiveReply(std::string_view replyText) {
    std::string_view numbers = replyText;
    if (const size_t open = numbers.find('('); open != std::string_view::npos)
        numbers.remove_prefix(open + 1);
    const size_t close = numbers.find(')');
    // Without a closing parenthesis nothing is parsed, and the target keeps its defaults.
    numbers = close == std::string_view::npos ? std::string_view() : numbers.substr(0, close);

    // NthPos counts from 1; with fewer than four commas it lies behind the text's end.
    const int32_t fourthComma = NthPos(",", numbers, 4);
    // For "(h1,h2,h3,h4,p1,p2)", the host is the text before the fourth comma, with its commas
    // turned into dots to make a dotted address.
    const size_t hostLength = std::min(numbers.size(), static_cast<size_t>(fourthComma - 1));
    std::string host(numbers.substr(0, hostLength));
    std::replace(host.begin(), host.end(), ',', '.');

    TPassiveTarget target;
    target.Address = winsock::inet_addr(host.c_str());

    // With fewer than four commas, portPart is empty and no port is set.
    const std::string_view portPart = static_cast<size_t>(fourthComma) <= numbers.size()
                                          ? numbers.substr(fourthComma)
                                          : std::string_view();
    const size_t comma = portPart.find(',');
    const std::string_view p1Text = portPart.substr(0, comma);
    const std::string_view p2Text =
        comma == std::string_view::npos ? std::string_view() : portPart.substr(comma + 1);
    const std::optional<int32_t> p1 = TryStrToInt(p1Text);
    const std::optional<int32_t> p2 = TryStrToInt(p2Text);
    // The port is set only when both numbers parse. For example, p1 = 4 and p2 = 1 give 4 * 256 +
    // 1 = 1025; results above 16 bits are masked, so 256,0 gives 0.
    if (p1 && p2) {
        const int64_t port = static_cast<int64_t>(*p1) * 256 + *p2;
        target.Port = static_cast<uint16_t>(static_cast<uint64_t>(port) & 0xFFFFu);
    }
    return target;
}

std::optional<int64_t> ParseSizeReply(std::string_view replyText) {
    // Digits alone: from_chars takes a minus sign, and "-0" would read as an empty file.
    if (replyText.empty() || replyText.front() < '0' || replyText.front() > '9')
        return std::nullopt;
    int64_t size = -1;
    const char* end = replyText.data() + replyText.size();
    const auto [last, error] = std::from_chars(replyText.data(), end, size);
    // Trailing text such as "12 " leaves last short of end, and a value that overflows int64_t
    // sets an error, so both give nothing.
    if (error != std::errc() || last != end || size < 0)
        return std::nullopt;
    return size;
}

namespace {

// The text up to the first blank, and what follows that blank.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
    const size_t blank = text.find(' ');
    // Consecutive blanks give an empty word, since only the first blank splits.
    if (blank == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// Lower-case hex of an even, non-zero count of hex digits; nothing otherwise.
std::optional<std::string> LowerHex(std::string_view digits) {
    // For example, "AbCd" gives "abcd", while "abc" or "xy" gives nothing.
    if (digits.empty() || digits.size() % 2 != 0)
        return std::nullopt;
    std::string hex(digits);
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

} // namespace

std::string_view HashCommandName(TFtpHashCommand command) {
    switch (command) {
    case TFtpHashCommand::None:
        return "none";
    case TFtpHashCommand::Hash:
        return "HASH";
    case TFtpHashCommand::Xsha256:
        return "XSHA256";
    case TFtpHashCommand::SelectThenHash:
        return "OPTS HASH SHA-256";
    }
    // Reached only for a value outside the four listed enumerators.
    return "none";
}

// The match is exact and case-sensitive, so it inverts HashCommandName only for its own spellings.
std::optional<TFtpHashCommand> HashCommandNamed(std::string_view name) {
    for (const TFtpHashCommand command :
         {TFtpHashCommand::None, TFtpHashCommand::Hash, TFtpHashCommand::Xsha256,
          TFtpHashCommand::SelectThenHash}) {
        if (name == HashCommandName(command))
            return command;
    }
    return std::nullopt;
}

TFtpHashCommand ParseFeatureHashCommand(const std::vector<std::string>& featureLines) {
    bool selected = false;
    bool listed = false;
    bool xsha256 = false;
    for (std::string_view line : featureLines) {
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        const auto [feature, parameters] = FirstWord(line);
        // A bare "XSHA256" feature line counts only when nothing follows it.
        if (AsciiEqualIgnoringCase(feature, "XSHA256") && parameters.empty()) {
            xsha256 = true;
            continue;
        }
        if (!AsciiEqualIgnoringCase(feature, "HASH"))
            continue;
        std::string_view rest = parameters;
        while (!rest.empty()) {
            const size_t end = rest.find(';');
            std::string_view algorithm = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // A trailing star marks the algorithm the server has selected.
            const bool star = !algorithm.empty() && algorithm.back() == '*';
            if (star)
                algorithm.remove_suffix(1);
            if (AsciiEqualIgnoringCase(algorithm, "SHA-256")) {
                listed = true;
                selected = selected || star;
            }
        }
    }
    // The checks run in priority order. For example, "HASH SHA-256*" gives Hash, even if XSHA256
    // is also listed. "HASH SHA-1*;SHA-256" without XSHA256 gives SelectThenHash, because SHA-256
    // must first be selected with OPTS.
    if (selected)
        return TFtpHashCommand::Hash;
    if (xsha256)
        return TFtpHashCommand::Xsha256;
    return listed ? TFtpHashCommand::SelectThenHash : TFtpHashCommand::None;
}

bool HashCommandTakesName(TFtpHashCommand command, std::string_view name) {
    // XSHA256 cannot take a name that contains a blank, while HASH forms take any name.
    return command != TFtpHashCommand::None &&
           (command != TFtpHashCommand::Xsha256 || name.find(' ') == std::string_view::npos);
}

std::optional<TFileHashReply> ParseHashReply(std::string_view replyText) {
    const auto [algorithm, afterAlgorithm] = FirstWord(replyText);
    const auto [range, afterRange] = FirstWord(afterAlgorithm);
    // The name is the rest of the text, so it may contain blanks. For example, "SHA-256 0-1024
    // ABCD my file" gives range 0-1024 and digest "abcd".
    const auto [digest, name] = FirstWord(afterRange);
    const size_t dash = range.find('-');
    if (algorithm.empty() || name.empty() || dash == std::string_view::npos)
        return std::nullopt;
    const std::optional<int64_t> first = ParseSizeReply(range.substr(0, dash));
    const std::optional<int64_t> end = ParseSizeReply(range.substr(dash + 1));
    std::optional<std::string> hex = LowerHex(digest);
    // Both range ends must be plain non-negative digits with first <= end, so "0-" or "9-3" fails.
    if (!first || !end || *first > *end || !hex)
        return std::nullopt;
    return TFileHashReply{std::string(algorithm), first, end, std::move(*hex)};
}

std::optional<TFileHashReply> ParseXsha256Reply(std::string_view replyText) {
    std::optional<std::string> hex = LowerHex(replyText);
    // A SHA-256 digest written in hex is exactly 64 digits long.
    if (!hex || hex->size() != 64)
        return std::nullopt;
    return TFileHashReply{"SHA-256", std::nullopt, std::nullopt, std::move(*hex)};
}

std::optional<uint16_t> ParseExtendedPassiveReply(std::string_view replyText) {
    const size_t open = replyText.find('(');
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t close = replyText.find(')', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view inside = replyText.substr(open + 1, close - open - 1);
    // Three delimiters, at least one digit, one delimiter; a port has at most five digits.
    if (inside.size() < 5 || inside.size() > 9)
        return std::nullopt;
    const char delimiter = inside[0];
    // The delimiter must be printable ASCII, from '!' to '~', and must not be a digit.
    if (delimiter < '!' || delimiter > '~' || (delimiter >= '0' && delimiter <= '9'))
        return std::nullopt;
    if (inside[1] != delimiter || inside[2] != delimiter || inside.back() != delimiter)
        return std::nullopt;
    const std::string_view digits = inside.substr(3, inside.size() - 4);
    uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    // At most five digits reach this point, so port cannot overflow; 0 and 99999 are both
    // rejected.
    if (port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

std::string ExtendedPortArgument(const TInetAddress& address, uint16_t port) {
    // The result has the form |1|host|port| for IPv4 and |2|host|port| for IPv6.
    return std::string(address.IsV6() ? "|2|" : "|1|") + address.ToString() + "|" +
           std::to_string(port) + "|";
}

std::string PortArgument(uint32_t address, uint16_t port) {
    // The bytes are taken in memory order, so an address held in network byte order prints in
    // dotted order.
    const auto* octets = reinterpret_cast<const uint8_t*>(&address);
    std::string argument;
    for (int i = 0; i < 4; ++i)
        argument += std::to_string(octets[i]) + ",";
    // For example, port 1025 gives "4,1", which matches the p1 * 256 + p2 form that
    // ParsePassiveReply reads.
    argument += std::to_string(port / 256) + "," + std::to_string(port % 256);
    return argument;
}

void SplitListing(std::string_view bytes, TStringList& lines) {
    // Everything after the first NUL byte is dropped before the text is split into lines.
    const size_t zero = bytes.find('\0');
    lines.SetText(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

bool HasLineBreak(std::string_view text) {
    // Returns true when the text contains a CR or an LF anywhere in it.
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace ftp_parsing
