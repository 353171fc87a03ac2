/*
 * Builds and reads single HTTP/1.x exchanges over a TDeadlineSocket. ParseHttpUrl splits a plain
 * http URL with SplitHostPort, and HostHeader rebuilds the Host value from those parts.
 * HttpExchange sends the caller's request and keeps appending received bytes until
 * CompleteHttpResponse finds a whole response. CompleteHttpResponse runs again on the growing
 * buffer after each read, so it treats a prefix as incomplete. It picks the body framing from the
 * headers: chunked first, then Content-Length, then the peer's close.
 */
#include "net/discovery/http_exchange.h"

#include "framework/translated_text.h"
#include "net/discovery/deadline_socket.h"

#include <algorithm>
#include <cctype>
#include <sys/socket.h>
#include <tuple>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Casting to unsigned char keeps tolower defined for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the first header of that name in the header block (lines after the status
// line), nullopt when there is none.
std::optional<std::string_view> HeaderValue(std::string_view headers, std::string_view name) {
    // The header block arrives ending in CRLF, so after its last line it is empty and the loop
    // ends. Names are matched without regard to case, values trimmed of spaces and tabs.
    while (!headers.empty()) {
        const size_t end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualNoCase(Trimmed(line.substr(0, colon)), name))
            return Trimmed(line.substr(colon + 1));
        if (end == std::string_view::npos)
            break;
        headers.remove_prefix(end + 2);
    }
    return std::nullopt;
}

std::optional<size_t> DecimalValue(std::string_view text) {
    // Twelve digits at most keeps the value below 10^12, far from stoull overflow; signs and
    // blanks are refused.
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<size_t>(std::stoull(std::string(text)));
}

// Chunked transfer coding undone; nullopt until the last (empty) chunk is there.
std::optional<std::string> Unchunked(std::string_view body) {
    std::string result;
    for (;;) {
        const size_t lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos)
            return std::nullopt;
        std::string_view sizeText = body.substr(0, lineEnd);
        sizeText = Trimmed(sizeText.substr(0, sizeText.find(';')));
        // Chunk extensions after ';' are dropped. Eight hex digits at most keep the size within 32
        // bits.
        if (sizeText.empty() || sizeText.size() > 8 ||
            sizeText.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return std::nullopt;
        const size_t size = std::stoul(std::string(sizeText), nullptr, 16);
        body.remove_prefix(lineEnd + 2);
        // The zero-size chunk ends the body, and nothing after it is read. Example:
        // 4\r\nabcd\r\n0\r\n gives abcd.
        if (size == 0)
            return result;
        // The chunk's data and the two bytes after it must all be there; otherwise more bytes are
        // awaited.
        if (body.size() < size + 2)
            return std::nullopt;
        result.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

} // namespace

std::pair<std::string, std::string> SplitHostPort(std::string_view text,
                                                  std::string_view defaultPort) {
    // [::1]:8080 gives ::1 and 8080; [::1] or [::1]: gives the default port. Without a closing
    // bracket, the colon rule below applies.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close != std::string_view::npos) {
            const std::string_view rest = text.substr(close + 1);
            return {
                std::string(text.substr(1, close - 1)),
                std::string(rest.size() > 1 && rest.front() == ':' ? rest.substr(1) : defaultPort)};
        }
    }
    const size_t colon = text.rfind(':');
    // A single colon splits host:port, and host: yields an empty port. Two or more colons mean a
    // bare IPv6 address, kept whole with the default port.
    if (colon != std::string_view::npos && text.find(':') == colon)
        return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
    return {std::string(text), std::string(defaultPort)};
}

std::optional<THttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view Scheme = "http://";
    if (url.substr(0, Scheme.size()) != Scheme)
        return std::nullopt;
    url.remove_prefix(Scheme.size());
    const size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    // An '@' marks user information in the authority, which is refused.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;
    THttpUrl result;
    std::tie(result.Host, result.Port) = SplitHostPort(authority, "80");
    if (result.Host.empty() || result.Port.empty() ||
        result.Port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    if (slash != std::string_view::npos)
        result.Path = std::string(url.substr(slash));
    return result;
}

std::optional<THttpResponse> CompleteHttpResponse(std::string_view bytes, bool closed) {
    const size_t headerEnd = bytes.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view status = bytes.substr(0, bytes.find("\r\n"));
    const size_t space = status.find(' ');
    // Example: HTTP/1.1 200 OK has its first space at 8, the digits 200 at 9 to 11 and a space at
    // 12. HTTP/1.1 200 with no reason phrase passes too, ending right after the digits.
    if (status.substr(0, 7) != "HTTP/1." || space == std::string_view::npos ||
        status.size() < space + 4 ||
        status.substr(space + 1, 3).find_first_not_of("0123456789") != std::string_view::npos ||
        (status.size() > space + 4 && status[space + 4] != ' '))
        return std::nullopt;
    THttpResponse response;
    response.Status = std::stoi(std::string(status.substr(space + 1, 3)));
    // Example: for HTTP/1.1 200 OK\r\nA: b\r\n\r\n the status line is 15 bytes and headerEnd is
    // 21, so headers starts at 17 with length 6: A: b\r\n. With no headers the length is 0.
    const std::string_view headers = bytes.substr(status.size() + 2, headerEnd - status.size());
    const std::string_view body = bytes.substr(headerEnd + 4);
    const std::optional<std::string_view> coding = HeaderValue(headers, "Transfer-Encoding");
    // Chunked coding wins over Content-Length when both are sent.
    if (coding && EqualNoCase(*coding, "chunked")) {
        std::optional<std::string> decoded = Unchunked(body);
        if (!decoded)
            return std::nullopt;
        response.Body = std::move(*decoded);
        return response;
    }
    if (const std::optional<std::string_view> lengthText = HeaderValue(headers, "Content-Length")) {
        const std::optional<size_t> length = DecimalValue(*lengthText);
        if (!length || body.size() < *length)
            return std::nullopt;
        response.Body = std::string(body.substr(0, *length));
        return response;
    }
    // Without chunking or a length, the body ends only when the peer closes.
    if (!closed)
        return std::nullopt;
    response.Body = std::string(body);
    return response;
}

std::string HostHeader(const THttpUrl& url) {
    const bool ipv6 = url.Host.find(':') != std::string::npos;
    // Example: host ::1 with port 8080 gives [::1]:8080; a named host with port 80 gives the name
    // alone.
    return (ipv6 ? "[" + url.Host + "]" : url.Host) + (url.Port == "80" ? "" : ":" + url.Port);
}

THttpExchange HttpExchange(const THttpUrl& url, const std::string& request, size_t maxBytes,
                           TDeadline deadline, std::optional<TDeadline> connectBy) {
    TDeadlineSocket socket(url.Host, url.Port, SOCK_STREAM, deadline, connectBy);
    if (!socket.Connected())
        return {std::nullopt,
                FillIn(TrText("AddressDiscovery", "cannot connect to %1 over IPv4"), {url.Host})};
    if (!socket.Send(request))
        return {std::nullopt,
                FillIn(TrText("AddressDiscovery", "cannot send the request to %1"), {url.Host})};
    std::string received;
    for (;;) {
        const std::optional<std::string> chunk = socket.Receive(deadline);
        if (!chunk)
            return {std::nullopt,
                    FillIn(TrText("AddressDiscovery", "no complete answer from %1 in time"),
                           {url.Host})};
        received += *chunk;
        // The bound covers headers and body together and is checked before parsing; with 8192 the
        // message says 8 KiB.
        if (received.size() > maxBytes)
            return {std::nullopt,
                    FillIn(TrText("AddressDiscovery", "the answer of %1 is larger than %2 KiB"),
                           {url.Host, std::to_string(maxBytes / 1024)})};
        // An empty chunk is the stream's close, which lets a response without length or chunking
        // end there.
        if (std::optional<THttpResponse> response = CompleteHttpResponse(received, chunk->empty()))
            return {std::move(response), {}};
        if (chunk->empty())
            return {std::nullopt,
                    FillIn(TrText("AddressDiscovery", "the answer of %1 is no HTTP response"),
                           {url.Host})};
    }
}
