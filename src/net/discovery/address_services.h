#pragma once

#include "net/discovery/address_lookup.h"

#include <optional>
#include <string>
#include <string_view>

// Services that tell a client the address they see it come from, for users whose router
// answers neither UPnP nor NAT-PMP. Only ever contacted when the user names one.

// A STUN server's Binding response (RFC 5389) over UDP; server is host or host:port
// (default port 3478). The request is repeated after 250 and 750 ms until the deadline.
TAddressAnswer StunReportedAddress(const std::string& server, TDeadline deadline);

// An HTTP "what is my address" page whose body is the address alone (surrounding blanks
// and line breaks allowed). Plain http:// only.
TAddressAnswer HttpReportedAddress(const std::string& url, TDeadline deadline);

struct THttpUrl {
    std::string Host;
    std::string Port = "80";
    std::string Path = "/";
};
// http://host[:port][/path]; an IPv6 host in brackets. nullopt for any other form.
std::optional<THttpUrl> ParseHttpUrl(std::string_view url);

// The address in a complete HTTP/1.x response: status 200 and a body that is one IPv4 or
// IPv6 address text. nullopt otherwise.
std::optional<std::string> AddressFromHttpResponse(std::string_view response);
