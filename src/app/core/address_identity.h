#pragma once

#include "app/core/publish_session.h"

#include <string>
#include <vector>

// What an entry of the address list is, beyond its position: remembered beside the position
// (Def/SetIpEntry beside Def/SetIpNo), so that a choice survives a list that changes (an
// interface that comes up ahead of the chosen one). The text is "router" for the public
// address, whoever reported it, and "interface <name> <IPv4|IPv6> <kind> <address>" for an
// interface's address ("interface eth0 IPv6 global 2001:db8::10"); empty for an entry that
// has no identity (an address of the host name's lookup), which is chosen by position.
std::string EntryIdentity(const TAddressEntry& entry);

// The row of the entry with that identity: among the entries of the same interface, family
// and kind, the one with the same address, else the first; -1 when there is none.
int RowOfIdentity(const std::vector<TAddressEntry>& entries, const std::string& identity);

// Whether the identity is the public address's ("router").
bool ChoosesTheRouter(const std::string& identity);
