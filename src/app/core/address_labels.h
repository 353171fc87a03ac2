#pragma once

#include "net/discovery/address_kind.h"
#include "net/discovery/public_address.h"

#include <QString>
#include <optional>
#include <string>

// What the address list tells the user about an entry, without changing the entry's text
// (which %I publishes bare): its kind, who reported it, and whether visitors can reach it.

// Where an entry of the address list came from.
struct TAddressOrigin {
    // Set for the router's (or a named service's) public address; unset for the machine's
    // own addresses.
    std::optional<TPublicAddressSource> PublicSource;
    // For an address of one of the machine's interfaces: the interface's name; empty
    // otherwise (an address of the host name's lookup).
    std::string InterfaceName;
};

// The entry's label for the window (tooltip and status line) and for stderr, in the run's
// language: for example "プライベート アドレス (RFC 1918)" or "ルーターの公開アドレス (UPnP)";
// in English "private address, RFC 1918" or "router's public address, UPnP".
QString AddressLabel(const std::string& address, const TAddressOrigin& origin);

// Whether visitors from the Internet can reach the address: false for loopback, link-local,
// private, shared (CGNAT), DS-Lite, benchmarking, unique-local and special addresses, and for "???"
// (no address).
bool ReachableAddress(const std::string& address);

// The warning for an address that visitors cannot reach, naming its kind, in the run's
// language: "警告: <address> には外部から届きません (<kind>)", in English "warning: <address>
// cannot be reached from the Internet (<kind>)".
QString UnreachableWarning(const std::string& address, const TAddressOrigin& origin);

// The same in UTF-8, for stderr.
std::string UnreachableWarningText(const std::string& address, const TAddressOrigin& origin);

// The note, for the status line and for stderr, when the ways of the public-address lookup
// gave different addresses: which came from where and which was taken (DisagreementText, in
// the run's language). Empty when they agree.
QString DisagreementLabel(const TPublicAddressResult& result);
