/*
 * Asks an outside service for the address this host is seen from: a STUN server over UDP, or an
 * HTTP page over TCP. The result is a TAddressAnswer holding success and either the address text
 * or a translated reason. The STUN path opens a TDeadlineSocket and sends one Binding request with
 * a fresh random transaction id. It accepts only a datagram that StunMappedAddress matches to that
 * id. The HTTP path parses the URL and lets HttpExchange send a GET and collect the response, then
 * hands it to AddressFromHttpResponse, which also serves callers that already hold a response.
 */
#include "net/discovery/address_services.h"

#include "framework/translated_text.h"
#include "net/discovery/address_kind.h"
#include "net/discovery/deadline_socket.h"
#include "net/discovery/stun_message.h"

#include <random>
#include <sys/socket.h>

namespace {

// A response larger than this is no "what is my address" page.
constexpr size_t MaxHttpResponse = 8192;

// Every byte of the id comes from std::random_device, each call's result cut to its low eight
// bits.
TStunTransactionId RandomTransactionId() {
    std::random_device source;
    TStunTransactionId id;
    for (unsigned char& byte : id)
        byte = static_cast<unsigned char>(source());
    return id;
}

// The body's one address text, blanks and line breaks around it allowed.
std::optional<std::string> AddressInBody(std::string_view body) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    body = body.substr(first, body.find_last_not_of(" \t\r\n") - first + 1);
    if (!ClassifyAddress(body))
        return std::nullopt;
    return std::string(body);
}

} // namespace

TAddressAnswer StunReportedAddress(const std::string& server, TDeadline deadline) {
    const auto [host, port] = SplitHostPort(server, "3478");
    TDeadlineSocket socket(host, port, SOCK_DGRAM, deadline);
    if (!socket.Connected())
        return {false,
                FillIn(TrText("AddressDiscovery", "STUN: cannot reach %1 over IPv4"), {server})};
    const TStunTransactionId id = RandomTransactionId();
    const std::string request = StunBindingRequest(id);
    // UDP may lose the request: send it again after 250 ms, then after a further 500 ms.
    auto resend = std::chrono::steady_clock::now();
    std::chrono::milliseconds interval{250};
    for (int round = 0; round < 3 && std::chrono::steady_clock::now() < deadline; ++round) {
        if (!socket.Send(request))
            return {false, FillIn(TrText("AddressDiscovery", "STUN: cannot send to %1"), {server})};
        resend += interval;
        interval *= 2;
        // Round 0 listens until 250 ms after the first send, round 1 until 750 ms, and round 2
        // until the deadline. Datagrams that do not match the id are read and dropped without
        // ending the round.
        const TDeadline until = round == 2 ? deadline : resend;
        while (std::optional<std::string> datagram = socket.Receive(until)) {
            if (std::optional<std::string> address = StunMappedAddress(*datagram, id))
                return {true, *address};
        }
    }
    return {false, FillIn(TrText("AddressDiscovery", "STUN: no answer from %1"), {server})};
}

TAddressAnswer HttpReportedAddress(const std::string& url, TDeadline deadline) {
    const std::optional<THttpUrl> parts = ParseHttpUrl(url);
    if (!parts)
        return {false, FillIn(TrText("AddressDiscovery", "HTTP: not an http:// URL: %1"), {url})};
    // HTTP/1.0 with Connection: close lets the server end the body by closing, which
    // CompleteHttpResponse then accepts as the end.
    const THttpExchange exchange =
        HttpExchange(*parts,
                     "GET " + parts->Path + " HTTP/1.0\r\nHost: " + HostHeader(*parts) +
                         "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n",
                     MaxHttpResponse, deadline);
    if (!exchange.Response)
        return {false, "HTTP: " + exchange.Failure};
    return AddressFromHttpResponse(url, *exchange.Response);
}

TAddressAnswer AddressFromHttpResponse(const std::string& url, const THttpResponse& response) {
    // Only status 200 counts; any other, redirects included, is reported with its number and not
    // followed.
    if (response.Status != 200)
        return {false, FillIn(TrText("AddressDiscovery", "HTTP: %1 answered with status %2"),
                              {url, std::to_string(response.Status)})};
    if (std::optional<std::string> address = AddressInBody(response.Body))
        return {true, *address};
    return {false,
            FillIn(TrText("AddressDiscovery", "HTTP: the answer of %1 is no address"), {url})};
}
