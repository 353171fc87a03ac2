#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// STUN Binding messages (RFC 5389), as pure functions: the request a client sends and the
// mapped address read from the server's success response.

using TStunTransactionId = std::array<unsigned char, 12>;

// The 20-byte Binding request with the given transaction id and no attributes.
std::string StunBindingRequest(const TStunTransactionId& id);

// The address (dotted quad or IPv6 text) of a Binding success response to the request with
// this transaction id: XOR-MAPPED-ADDRESS, else the classic MAPPED-ADDRESS. nullopt for
// anything else (another message, another transaction, a truncated attribute).
std::optional<std::string> StunMappedAddress(std::string_view response,
                                             const TStunTransactionId& id);
