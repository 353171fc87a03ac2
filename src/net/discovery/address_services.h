#pragma once

#include "net/discovery/address_lookup.h"
#include "net/discovery/http_exchange.h"

#include <string>

// Services that tell a client the address they see it come from, for users whose router
// answers neither UPnP nor NAT-PMP. Only ever contacted when the user names one, and only
// over IPv4: the question is the public IPv4 address, which an IPv6 connection cannot show.
// The answers are raw; the public-address lookup checks them (CheckedPublicAnswer).

// A STUN server's Binding response (RFC 5389) over UDP; server is host or host:port
// (default port 3478). The request is repeated after 250 and 750 ms until the deadline.
TAddressAnswer StunReportedAddress(const std::string& server, TDeadline deadline);

// An HTTP "what is my address" page whose body is the address alone (surrounding blanks
// and line breaks allowed). Plain http:// only.
TAddressAnswer HttpReportedAddress(const std::string& url, TDeadline deadline);

// What the page's response says (HttpReportedAddress): the address when the status is 200
// and the body is one IPv4 or IPv6 address text, blanks and line breaks around it allowed;
// otherwise why not, naming the url.
TAddressAnswer AddressFromHttpResponse(const std::string& url, const THttpResponse& response);
