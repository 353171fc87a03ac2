#pragma once

#include "net/discovery/address_lookup.h"

#include <string>

// The router's external IPv4 address, asked over the two protocols that home routers speak.
// Each call blocks its thread; the public-address lookup runs them off the window thread.

// UPnP IGD: the WANIPConnection (or WANPPPConnection) service's GetExternalIPAddress. With an
// empty descriptionUrl the router is found by SSDP discovery on the local network (multicast
// 239.255.255.250:1900, TTL 2); otherwise the root description at that URL is used and
// nothing is multicast. Discovery waits at most discoveryMs for answers; the HTTP requests
// that follow are bounded by miniupnpc's own socket timeouts.
TAddressAnswer UpnpExternalAddress(const std::string& descriptionUrl, int discoveryMs);

// NAT-PMP (RFC 6886): the public-address request to the default gateway on UDP port 5351,
// repeated with libnatpmp's back-off until an answer comes or the deadline passes.
TAddressAnswer NatPmpExternalAddress(TDeadline deadline);
