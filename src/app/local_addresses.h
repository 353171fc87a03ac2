#pragma once

#include <string>
#include <vector>

// The machine's own IPv4 addresses as dotted quads, in the order in which the lookup of its
// host name returns them, duplicates kept. Starts and cleans up the sockets library for
// itself. Any failure (no sockets library, a host name that does not fit 49 bytes, no host
// entry) gives the addresses found so far, silently: none.
std::vector<std::string> LocalAddresses();
