#pragma once

#include "net/discovery/address_lookup.h"

#include <string>

// The router's external IPv4 address, asked over the two protocols that home routers speak.
// Each call blocks its thread until the answer or the deadline, never longer: every socket
// step ends by the deadline. The answers are raw; the public-address lookup checks them
// (CheckedPublicAnswer).

// UPnP IGD (IGD:1 and IGD:2): the WANIPConnection (or WANPPPConnection) service's
// GetExternalIPAddress. With an empty descriptionUrl the router is found by SSDP discovery
// on the local network (multicast 239.255.255.250:1900, TTL 2), which stops at the first
// gateway's answer; its root description is fetched only from the responder itself, and
// only when that responder is on a directly connected subnet. The URL found is remembered
// for the process's later lookups, which try it first. A descriptionUrl that the user names
// is used as it is and nothing is multicast. The description and the control reply are
// read up to 64 KiB each.
TAddressAnswer UpnpExternalAddress(const std::string& descriptionUrl, TDeadline deadline);

// NAT-PMP (RFC 6886): the public-address request to the default gateway on UDP port 5351,
// sent again after 250 ms, 500 ms, 1 s, ... until a reply comes or the deadline passes.
TAddressAnswer NatPmpExternalAddress(TDeadline deadline);
