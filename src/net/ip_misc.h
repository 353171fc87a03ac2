#pragma once

// Process-wide start of the sockets library and the small address helpers of the network
// code. None of these functions raises or shows anything.
//
// The start-up runs from a static initializer in ip_misc.cpp, before main(); the clean-up
// runs at exit. The net library's link interface adds -Wl,--undefined for an anchor symbol
// of ip_misc.cpp, so every program that links orvane_net keeps that object file (and so
// its initializer) even when it calls none of these functions itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TInetAddress;

// "No address": all bits set. <netinet/in.h> defines a macro of this name; it is included
// here first so that its include guard keeps the macro, once removed, from coming back.
#include <netinet/in.h>

#ifdef INADDR_NONE
#undef INADDR_NONE
#endif
inline constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;

// Starts Windows Sockets 1.1 for the process and registers WinsockCleanup to run at exit.
void WinsockStartup();
// Cancels a blocking call still in progress and cleans up, when the start-up succeeded.
void WinsockCleanup();
// Whether the process-wide start-up succeeded.
bool WinsockStarted();
// The start-up rule: only the three start-up failures of Windows Sockets 1.1 mean "not
// started"; success and every other result count as started.
bool StartupResultCountsAsStarted(int result);

// A dotted quad converted directly, otherwise the first address of a name lookup; INADDR_NONE
// for an empty text, a failed lookup or any error. Only a text that is a dotted quad and
// nothing else counts as one ("127.0.0.1 junk" goes to the lookup, which decides).
uint32_t ResolveHost(const std::string& host);

// Every address to try for a host, in order: an address literal alone (a dotted quad, or an
// IPv6 address, bare or in brackets), otherwise the answers of a name lookup, IPv6 and IPv4
// in the resolver's order. Empty for an empty text, 255.255.255.255, a failed lookup or any
// error.
std::vector<TInetAddress> ResolveHostAddresses(const std::string& host);

// Exactly four decimal numbers of one to three digits, each at most 255, separated by
// single dots: no blanks, signs, other bases or text around them.
bool IsDottedQuad(std::string_view text);

// The first address of the machine's own name, or 7.0.0.1 (host order 0x07000001) in
// network order when the name or its lookup fails.
uint32_t LocalHostAddress();
inline constexpr uint32_t LocalHostFallbackHostOrder = 0x07000001u;

// The four bytes of a network-order address as a dotted quad, first byte first.
std::string AddressToString(uint32_t address);

// 1-based position of the n-th occurrence of pattern in text (overlapping occurrences
// count); n < 0 counts from the end, n == 0 gives 0. See ip_misc.cpp for the results past
// the last occurrence.
int32_t NthPos(std::string_view pattern, std::string_view text, int32_t n);
