#pragma once

#include <optional>
#include <string>
#include <string_view>

// SSDP (UPnP device discovery) messages for finding an Internet gateway, as pure functions.

// The search targets asked for: the gateway device of IGD:1 and of IGD:2.
inline constexpr std::string_view IgdSearchTargets[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
};

// The M-SEARCH request for one search target, to be multicast to 239.255.255.250:1900.
std::string SsdpSearchRequest(std::string_view searchTarget);

// The root description URL (LOCATION) of a search response from an Internet gateway: an
// "HTTP/1.1 200" response whose ST is an InternetGatewayDevice or a WANIPConnection or
// WANPPPConnection service, of any version. nullopt for any other message.
std::optional<std::string> IgdLocation(std::string_view response);
