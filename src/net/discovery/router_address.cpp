#include "net/discovery/router_address.h"

#include "net/discovery/address_kind.h"
#include "net/socket_wait.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>

namespace {

TAddressAnswer Found(std::string text) {
    return {true, std::move(text)};
}
TAddressAnswer Missing(std::string reason) {
    return {false, std::move(reason)};
}

// Frees miniupnpc's URL strings however the lookup ends.
class TUpnpUrls {
public:
    TUpnpUrls() = default;
    ~TUpnpUrls() { FreeUPNPUrls(&urls); }
    TUpnpUrls(const TUpnpUrls&) = delete;
    TUpnpUrls& operator=(const TUpnpUrls&) = delete;
    UPNPUrls urls{};
};

TAddressAnswer AskIgd(const UPNPUrls& urls, const IGDdatas& data) {
    char external[40] = {};
    const int result = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external);
    if (result != UPNPCOMMAND_SUCCESS)
        return Missing("UPnP: the router refused GetExternalIPAddress (" + std::to_string(result) +
                       ")");
    const std::optional<TAddressKind> kind = ClassifyAddress(external);
    if (!kind || *kind == TAddressKind::Other ||
        std::string(external).find(':') != std::string::npos)
        return Missing("UPnP: the router has no external IPv4 address");
    return Found(external);
}

} // namespace

TAddressAnswer UpnpExternalAddress(const std::string& descriptionUrl, int discoveryMs) {
    TUpnpUrls urls;
    IGDdatas data{};
    char lanAddress[64] = {};
    if (!descriptionUrl.empty()) {
        if (UPNP_GetIGDFromUrl(descriptionUrl.c_str(), &urls.urls, &data, lanAddress,
                               sizeof lanAddress) != 1)
            return Missing("UPnP: no router description at " + descriptionUrl);
        return AskIgd(urls.urls, data);
    }
    int error = 0;
    UPNPDev* devices =
        upnpDiscover(discoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr)
        return Missing("UPnP: no router answered the discovery");
    const int found = UPNP_GetValidIGD(devices, &urls.urls, &data, lanAddress, sizeof lanAddress);
    freeUPNPDevlist(devices);
    if (found != 1 && found != 2)
        return Missing("UPnP: no Internet gateway among the devices found");
    return AskIgd(urls.urls, data);
}

TAddressAnswer NatPmpExternalAddress(TDeadline deadline) {
    natpmp_t session{};
    if (initnatpmp(&session, 0, 0) < 0)
        return Missing("NAT-PMP: no default gateway");
    struct TClose {
        natpmp_t& session;
        ~TClose() { closenatpmp(&session); }
    } closeAtEnd{session};
    if (sendpublicaddressrequest(&session) < 0)
        return Missing("NAT-PMP: the request could not be sent");

    natpmpresp_t response{};
    // Each round waits for libnatpmp's next retry time or the deadline, whichever is first;
    // the deadline ends the loop, and libnatpmp gives up after nine tries on its own.
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return Missing("NAT-PMP: no answer from the gateway");
        timeval retry{};
        getnatpmprequesttimeout(&session, &retry);
        const auto retryMs = std::chrono::milliseconds(retry.tv_sec * 1000 + retry.tv_usec / 1000);
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd entry{session.s, POLLIN, 0};
        socket_wait::Poll(
            &entry, 1,
            static_cast<int>(std::max<int64_t>(0, std::min(retryMs, leftMs).count() + 1)));
        const int result = readnatpmpresponseorretry(&session, &response);
        if (result == NATPMP_TRYAGAIN)
            continue;
        if (result < 0 || response.type != NATPMP_RESPTYPE_PUBLICADDRESS)
            return Missing("NAT-PMP: the gateway gave no public address (" +
                           std::to_string(result) + ")");
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text);
        return Found(text);
    }
}
