#pragma once

#include "net/discovery/address_lookup.h"

#include <string_view>

// The one check that every way's answer to "what is the public IPv4 address" passes before
// it counts: a dotted quad, of a kind that a router's outside can have. Public addresses,
// and the private, shared (CGNAT), DS-Lite and benchmarking ones that a router behind
// another NAT reports (kept, the address list labels their kind), pass; IPv6, "this
// network" (0.0.0.0/8), loopback, link-local, multicast, reserved and broadcast addresses
// and anything that is no address are refused with the reason, prefixed by the way's name.
TAddressAnswer CheckedPublicAnswer(std::string_view way, const TAddressAnswer& answer);
