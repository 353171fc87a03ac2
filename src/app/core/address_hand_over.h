#pragma once

#include "app/core/publish_session.h"

#include <optional>
#include <string>

// The address that `orvane watch` found, handed to the unattended run it starts, so that the
// run publishes what the watch logged instead of looking it up again (a router that misses
// every other answer would otherwise put another address on the page). It travels in the
// child's environment as "<address>" for one of the machine's addresses, or
// "<address> <way>" for the public address and the way that reported it ("203.0.113.7
// NAT-PMP").
inline constexpr const char* HandedAddressVariable = "ORVANE_WATCH_ADDRESS";

// The variable's value for an entry.
std::string HandOverText(const TAddressEntry& entry);

// The entry of a value; nullopt for anything else (no address, an unknown way).
std::optional<TAddressEntry> HandedAddress(const std::string& text);
