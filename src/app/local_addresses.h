#pragma once

#include <string>
#include <vector>

// The machine's own IPv4 addresses as dotted quads, in the order in which the lookup of its
// host name returns them, duplicates kept. Starts and cleans up the sockets library for
// itself. Any failure (no sockets library, a host name that does not fit 49 bytes, no host
// entry) gives the addresses found so far, silently: none.
//
// Test seam: when the environment variable ORVANE_TEST_ADDRESSES is set, the list is the
// non-empty lines of the file it names instead (none when it cannot be read), so that a
// test can change the machine's addresses under a running program.
std::vector<std::string> LocalAddresses();
