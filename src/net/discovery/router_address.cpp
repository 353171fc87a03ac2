#include "net/discovery/router_address.h"

#include "framework/translated_text.h"
#include "net/discovery/http_exchange.h"
#include "net/discovery/interface_addresses.h"
#include "net/discovery/nat_pmp_message.h"
#include "net/discovery/ssdp_message.h"
#include "net/socket_wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <miniupnpc/igd_desc_parse.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>
#include <mutex>
#include <natpmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Enough for any router's root description and control reply (a few KiB); more is no
// router's.
constexpr size_t MaxUpnpResponse = 64 * 1024;
// SSDP is UDP: the search goes out again once when no gateway has answered by then.
constexpr std::chrono::milliseconds SearchRepeat{500};
// Bounds the datagrams read in one discovery, whoever sends them.
constexpr int MaxSearchReplies = 256;
// A router on the local network accepts a connection at once, however slowly it answers
// then: the router remembered from an earlier lookup gets this long to accept, or is
// looked for anew.
constexpr std::chrono::milliseconds RememberedConnect{300};

TAddressAnswer Found(std::string text) {
    return {true, std::move(text)};
}
TAddressAnswer Missing(std::string reason) {
    return {false, std::move(reason)};
}

int MillisecondsUntil(TDeadline when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000));
}

// A descriptor closed however the lookup ends.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The description URL that the last discovery found, for the lookups after it.
class TRememberedDescription {
public:
    std::string Get() {
        std::lock_guard lock(mutex_);
        return url_;
    }
    void Set(std::string url) {
        std::lock_guard lock(mutex_);
        url_ = std::move(url);
    }

private:
    std::mutex mutex_;
    std::string url_;
};

TRememberedDescription& Remembered() {
    static TRememberedDescription remembered;
    return remembered;
}

// miniupnpc's URL strings, freed however the lookup ends.
struct TUpnpUrls {
    TUpnpUrls() = default;
    ~TUpnpUrls() { FreeUPNPUrls(&urls); }
    TUpnpUrls(const TUpnpUrls&) = delete;
    TUpnpUrls& operator=(const TUpnpUrls&) = delete;
    UPNPUrls urls{};
};

// GET or POST of one URL of the router, capped and bounded; the body of a 200 response.
// quickConnect: the router must accept the connection within RememberedConnect.
TAddressAnswer RouterRequest(const THttpUrl& url, const std::string& method,
                             const std::string& extraHeaders, const std::string& body,
                             TDeadline deadline, bool quickConnect) {
    std::string request = method + " " + url.Path + " HTTP/1.1\r\nHost: " + HostHeader(url) +
                          "\r\nConnection: close\r\n" + extraHeaders;
    if (method == "POST")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    THttpExchange exchange = HttpExchange(
        url, request, MaxUpnpResponse, deadline,
        quickConnect ? std::optional(std::chrono::steady_clock::now() + RememberedConnect)
                     : std::nullopt);
    if (!exchange.Response)
        return Missing("UPnP: " + exchange.Failure);
    if (exchange.Response->Status != 200)
        return Missing(
            FillIn(TrText("AddressDiscovery", "UPnP: the router answered %1 with status %2"),
                   {url.Path, std::to_string(exchange.Response->Status)}));
    return Found(std::move(exchange.Response->Body));
}

// GetExternalIPAddress of the connection service that the root description at url names.
TAddressAnswer AskGateway(const std::string& descriptionUrl, TDeadline deadline,
                          bool quickConnect = false) {
    const std::optional<THttpUrl> where = ParseHttpUrl(descriptionUrl);
    if (!where)
        return Missing(
            FillIn(TrText("AddressDiscovery", "UPnP: not an http:// description URL: %1"),
                   {descriptionUrl}));
    const TAddressAnswer description = RouterRequest(*where, "GET", "", "", deadline, quickConnect);
    if (!description.Found)
        return description;
    IGDdatas data{};
    parserootdesc(description.Text.data(), static_cast<int>(description.Text.size()), &data);
    if (data.first.servicetype[0] == '\0')
        return Missing(TrText("AddressDiscovery",
                              "UPnP: the router's description names no WANIPConnection or "
                              "WANPPPConnection service"));
    TUpnpUrls urls;
    GetUPNPUrls(&urls.urls, &data, descriptionUrl.c_str(), 0);
    const std::optional<THttpUrl> control =
        urls.urls.controlURL ? ParseHttpUrl(urls.urls.controlURL) : std::nullopt;
    // The control URL may name any host: only the router that described itself is asked.
    if (!control || control->Host != where->Host)
        return Missing(
            FillIn(TrText("AddressDiscovery", "UPnP: the router's control URL is not on %1"),
                   {where->Host}));

    const std::string serviceType = data.first.servicetype;
    const std::string envelope =
        "<?xml version=\"1.0\"?>\r\n<s:Envelope "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        "<u:GetExternalIPAddress xmlns:u=\"" +
        serviceType + "\"></u:GetExternalIPAddress></s:Body></s:Envelope>\r\n";
    const TAddressAnswer reply =
        RouterRequest(*control, "POST",
                      "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + serviceType +
                          "#GetExternalIPAddress\"\r\n",
                      envelope, deadline, quickConnect);
    if (!reply.Found)
        return reply;
    NameValueParserData values{};
    ParseNameValue(reply.Text.data(), static_cast<int>(reply.Text.size()), &values);
    const char* external = GetValueFromNameValueList(&values, "NewExternalIPAddress");
    std::string text = external != nullptr ? external : "";
    ClearNameValueList(&values);
    if (text.empty())
        return Missing(TrText("AddressDiscovery", "UPnP: the router has no external IPv4 address"));
    return Found(std::move(text));
}

// Whether a search response's description URL may be fetched: it must name the responder
// itself by its address, and the responder must be on a directly connected subnet.
bool AcceptableLocation(const std::string& location, const std::string& responder,
                        const std::vector<TInterfaceAddress>& interfaces) {
    const std::optional<THttpUrl> url = ParseHttpUrl(location);
    return url && url->Host == responder && OnLinkIPv4(responder, interfaces);
}

// SSDP discovery: the description URL of the first gateway whose answer is acceptable.
TAddressAnswer DiscoverGateway(TDeadline deadline) {
    const std::vector<TInterfaceAddress> interfaces =
        InterfaceAddresses().value_or(std::vector<TInterfaceAddress>{});
    const TDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Get() < 0)
        return Missing(TrText("AddressDiscovery", "UPnP: no socket for the discovery"));
    const unsigned char ttl = 2;
    ::setsockopt(socket.Get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    const auto search = [&] {
        bool sent = false;
        for (const std::string_view target : IgdSearchTargets) {
            const std::string request = SsdpSearchRequest(target);
            sent = ::sendto(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&group), sizeof group) >= 0 ||
                   sent;
        }
        return sent;
    };
    if (!search())
        return Missing(TrText("AddressDiscovery", "UPnP: the discovery could not be sent"));
    TDeadline repeat = std::min(deadline, std::chrono::steady_clock::now() + SearchRepeat);
    bool repeated = false;
    std::string refusedGateway;
    for (int replies = 0; replies < MaxSearchReplies;) {
        const TDeadline until = repeated ? deadline : repeat;
        pollfd entry{socket.Get(), POLLIN, 0};
        if (socket_wait::Poll(&entry, 1, MillisecondsUntil(until)) <= 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            if (!repeated && std::chrono::steady_clock::now() >= repeat) {
                repeated = true;
                search();
            }
            continue;
        }
        char buffer[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(socket.Get(), buffer, sizeof buffer, 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        ++replies;
        const std::optional<std::string> location =
            IgdLocation(std::string_view(buffer, static_cast<size_t>(length)));
        if (!location)
            continue;
        char responder[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, responder, sizeof responder);
        if (AcceptableLocation(*location, responder, interfaces))
            return Found(*location);
        refusedGateway = responder;
    }
    if (refusedGateway.empty())
        return Missing(TrText("AddressDiscovery", "UPnP: no router answered the discovery"));
    return Missing(
        FillIn(TrText("AddressDiscovery", "UPnP: no router answered the discovery; a gateway at %1 "
                                          "named a description elsewhere or is not on a "
                                          "local network"),
               {refusedGateway}));
}

} // namespace

TAddressAnswer UpnpExternalAddress(const std::string& descriptionUrl, TDeadline deadline) {
    if (!descriptionUrl.empty())
        return AskGateway(descriptionUrl, deadline);
    // The router found before is asked first; when it no longer accepts connections, the
    // rest of the time goes to looking for another.
    if (const std::string known = Remembered().Get(); !known.empty()) {
        const std::optional<THttpUrl> url = ParseHttpUrl(known);
        const std::vector<TInterfaceAddress> interfaces =
            InterfaceAddresses().value_or(std::vector<TInterfaceAddress>{});
        if (url && OnLinkIPv4(url->Host, interfaces)) {
            const TAddressAnswer answer = AskGateway(known, deadline, true);
            if (answer.Found)
                return answer;
        }
        Remembered().Set({});
    }
    const TAddressAnswer location = DiscoverGateway(deadline);
    if (!location.Found)
        return location;
    const TAddressAnswer answer = AskGateway(location.Text, deadline);
    if (answer.Found)
        Remembered().Set(location.Text);
    return answer;
}

TAddressAnswer NatPmpExternalAddress(TDeadline deadline) {
    // libnatpmp finds the default gateway and connects a UDP socket to its port 5351; the
    // exchange itself is ours, so that the reply is read only as far as it goes.
    natpmp_t session{};
    if (initnatpmp(&session, 0, 0) < 0)
        return Missing(TrText("AddressDiscovery", "NAT-PMP: no default gateway"));
    struct TClose {
        natpmp_t& session;
        ~TClose() { closenatpmp(&session); }
    } closeAtEnd{session};
    const std::string request = NatPmpPublicAddressRequest();
    std::chrono::milliseconds interval{250};
    for (int round = 0; round < 9 && std::chrono::steady_clock::now() < deadline; ++round) {
        if (::send(session.s, request.data(), request.size(), MSG_NOSIGNAL) < 0 &&
            errno == ECONNREFUSED)
            return Missing(
                TrText("AddressDiscovery", "NAT-PMP: the gateway does not speak NAT-PMP"));
        const TDeadline until = std::min(deadline, std::chrono::steady_clock::now() + interval);
        interval *= 2;
        for (;;) {
            pollfd entry{session.s, POLLIN, 0};
            if (socket_wait::Poll(&entry, 1, MillisecondsUntil(until)) <= 0)
                break;
            char buffer[64];
            const ssize_t length = ::recv(session.s, buffer, sizeof buffer, 0);
            if (length < 0 && errno == ECONNREFUSED)
                return Missing(
                    TrText("AddressDiscovery", "NAT-PMP: the gateway does not speak NAT-PMP"));
            if (length < 0)
                continue;
            // The socket is connected: only the gateway's replies arrive, and a faulty one
            // would come again.
            return NatPmpPublicAddress(std::string_view(buffer, static_cast<size_t>(length)));
        }
    }
    return Missing(TrText("AddressDiscovery", "NAT-PMP: no answer from the gateway"));
}
