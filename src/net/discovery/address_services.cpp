#include "net/discovery/address_services.h"

#include "net/discovery/address_kind.h"
#include "net/discovery/deadline_socket.h"
#include "net/discovery/stun_message.h"

#include <random>
#include <sys/socket.h>
#include <tuple>

namespace {

// A response larger than this is no "what is my address" page.
constexpr size_t MaxHttpResponse = 8192;

TStunTransactionId RandomTransactionId() {
    std::random_device source;
    TStunTransactionId id;
    for (unsigned char& byte : id)
        byte = static_cast<unsigned char>(source());
    return id;
}

// host or host:port, an IPv6 host in brackets.
std::pair<std::string, std::string> SplitHostPort(std::string_view text,
                                                  std::string_view defaultPort) {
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
    if (colon != std::string_view::npos && text.find(':') == colon)
        return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
    return {std::string(text), std::string(defaultPort)};
}

} // namespace

TAddressAnswer StunReportedAddress(const std::string& server, TDeadline deadline) {
    const auto [host, port] = SplitHostPort(server, "3478");
    TDeadlineSocket socket(host, port, SOCK_DGRAM, deadline);
    if (!socket.Connected())
        return {false, "STUN: cannot reach " + server};
    const TStunTransactionId id = RandomTransactionId();
    const std::string request = StunBindingRequest(id);
    // UDP may lose the request: send it again after 250 ms, then after a further 500 ms.
    auto resend = std::chrono::steady_clock::now();
    std::chrono::milliseconds interval{250};
    for (int round = 0; round < 3 && std::chrono::steady_clock::now() < deadline; ++round) {
        if (!socket.Send(request))
            return {false, "STUN: cannot send to " + server};
        resend += interval;
        interval *= 2;
        const TDeadline until = round == 2 ? deadline : resend;
        while (std::optional<std::string> datagram = socket.Receive(until)) {
            if (std::optional<std::string> address = StunMappedAddress(*datagram, id))
                return {true, *address};
        }
    }
    return {false, "STUN: no answer from " + server};
}

TAddressAnswer HttpReportedAddress(const std::string& url, TDeadline deadline) {
    const std::optional<THttpUrl> parts = ParseHttpUrl(url);
    if (!parts)
        return {false, "HTTP: not an http:// URL: " + url};
    TDeadlineSocket socket(parts->Host, parts->Port, SOCK_STREAM, deadline);
    if (!socket.Connected())
        return {false, "HTTP: cannot connect to " + parts->Host};
    const bool bracketed = parts->Host.find(':') != std::string::npos;
    const std::string hostHeader = (bracketed ? "[" + parts->Host + "]" : parts->Host) +
                                   (parts->Port == "80" ? "" : ":" + parts->Port);
    if (!socket.Send("GET " + parts->Path + " HTTP/1.0\r\nHost: " + hostHeader +
                     "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n"))
        return {false, "HTTP: cannot send the request to " + parts->Host};
    std::string response;
    while (response.size() <= MaxHttpResponse) {
        const std::optional<std::string> chunk = socket.Receive(deadline);
        if (!chunk)
            return {false, "HTTP: no complete answer from " + parts->Host};
        if (chunk->empty())
            break;
        response += *chunk;
    }
    if (std::optional<std::string> address = AddressFromHttpResponse(response))
        return {true, *address};
    return {false, "HTTP: the answer of " + url + " is no address"};
}

std::optional<THttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view Scheme = "http://";
    if (url.substr(0, Scheme.size()) != Scheme)
        return std::nullopt;
    url.remove_prefix(Scheme.size());
    const size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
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

std::optional<std::string> AddressFromHttpResponse(std::string_view response) {
    const std::string_view status = response.substr(0, response.find("\r\n"));
    const size_t space = status.find(' ');
    if (status.substr(0, 7) != "HTTP/1." || space == std::string_view::npos ||
        status.substr(space + 1, 3) != "200" ||
        (status.size() > space + 4 && status[space + 4] != ' '))
        return std::nullopt;
    const size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return std::nullopt;
    std::string_view body = response.substr(headerEnd + 4);
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    body = body.substr(first, body.find_last_not_of(" \t\r\n") - first + 1);
    if (!ClassifyAddress(body))
        return std::nullopt;
    return std::string(body);
}
