#pragma once

#include "net/discovery/interface_addresses.h"
#include "net/discovery/public_address.h"
#include "settings/address_settings.h"

#include <optional>
#include <string>
#include <vector>

// The machine's own addresses for the address list: the publishable addresses of its
// network interfaces (PublishableAddresses: IPv4 first, then stable IPv6, loopback only when
// there is nothing else). When the interfaces give none (or cannot be listed), the lookup of
// the machine's host name is the fallback, see HostNameAddresses.
//
// Test seam: when the environment variable ORVANE_TEST_ADDRESSES is set, the list is the
// non-empty lines of the file it names instead (none when it cannot be read), so that a
// test can change the machine's addresses under a running program.
std::vector<std::string>
LocalAddresses(const std::optional<std::vector<TInterfaceAddress>>& interfaces);

// The IPv4 addresses of the machine's host name as dotted quads, in the order in which the
// lookup returns them, duplicates kept. Starts and cleans up the sockets library for itself.
// Any failure (no sockets library, a host name that does not fit 49 bytes, no host entry)
// gives the addresses found so far, silently: none.
std::vector<std::string> HostNameAddresses();
