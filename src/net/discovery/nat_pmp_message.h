#pragma once

#include "net/discovery/address_lookup.h"

#include <string>
#include <string_view>

// NAT-PMP (RFC 6886) public-address messages, as pure functions.

// The 2-byte request: version 0, opcode 0.
std::string NatPmpPublicAddressRequest();

// The address in a gateway's reply to that request: 12 bytes (version 0, opcode 128, result
// code, seconds since start of epoch, the address), result code 0. Anything shorter, another
// opcode or a failure code gives no address and the reason. The address itself is unchecked.
TAddressAnswer NatPmpPublicAddress(std::string_view reply);
