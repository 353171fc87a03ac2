/*
 * Holds the process-wide Windows Sockets start-up state and the address helpers that ip_misc.h
 * declares. A namespace-scope initializer at the end of the file calls WinsockStartup during
 * static initialization. WinsockStartup records in startedFlag whether the start counts and
 * registers WinsockCleanup with atexit; WinsockCleanup and WinsockStarted only read that flag.
 * Both resolvers try a literal address first and fall back to a name lookup; a failed lookup or a
 * std::exception becomes INADDR_NONE or an empty list. IsDottedQuad and NthPos are pure scans of
 * text.
 */
#include "net/ip_misc.h"

#include "net/inet_address.h"
#include "net/sockets.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Set only by WinsockStartup; while it is false, WinsockCleanup does nothing, so a failed start is
// never cleaned up.
bool startedFlag = false;

} // namespace

// Referenced by the library's link interface (-Wl,--undefined) so that this object file,
// and with it the start-up below, is part of every program that links the net library.
extern "C" const int orvane_ip_misc_anchor;
// Its value is never read: the object only has to exist, so the linker keeps this file.
const int orvane_ip_misc_anchor = 0;

bool StartupResultCountsAsStarted(int result) {
    // For example, WSASYSNOTREADY gives false, while 0 (success) or any code not listed here gives
    // true.
    return result != winsock::WSASYSNOTREADY && result != winsock::WSAVERNOTSUPPORTED &&
           result != winsock::WSAEINVAL;
}

void WinsockStartup() {
    startedFlag = false;
    winsock::WSADATA data;
    // 0x0101 asks for version 1.1: the major version is in the low byte and the minor in the high
    // byte.
    const int result = winsock::WSAStartup(0x0101, &data);
    startedFlag = StartupResultCountsAsStarted(result);
    // The clean-up is registered even after a failed start; the flag then makes it return at once.
    std::atexit(WinsockCleanup);
}

void WinsockCleanup() {
    if (!startedFlag)
        return;
    // A blocking call that is still running is cancelled before WSACleanup tears the library down.
    winsock::WSACancelBlockingCall();
    winsock::WSACleanup();
}

bool WinsockStarted() {
    return startedFlag;
}

uint32_t ResolveHost(const std::string& host) {
    // An empty host is never looked up.
    if (host.empty())
        return INADDR_NONE;
    try {
        // inet_addr also takes a dotted quad followed by a blank and anything at all.
        if (IsDottedQuad(host))
            return winsock::inet_addr(host.c_str());
        const winsock::HOSTENT* entry = winsock::gethostbyname(host.c_str());
        // Only the first address is used, and an answer without any address counts as a failed
        // lookup.
        if (entry == nullptr || entry->h_length <= 0 || entry->h_addr_list == nullptr ||
            entry->h_addr_list[0] == nullptr)
            return INADDR_NONE;
        uint32_t address;
        // The four bytes are copied as the resolver gives them, in network order.
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        return address;
    } catch (const std::exception&) {
        return INADDR_NONE;
    }
}

std::vector<TInetAddress> ResolveHostAddresses(const std::string& host) {
    if (host.empty())
        return {};
    try {
        // ParseLiteral takes a dotted quad or an IPv6 text, bare or in brackets; every other text
        // goes to the lookup.
        if (const std::optional<TInetAddress> literal = TInetAddress::ParseLiteral(host)) {
            // All bits set is "no address" to the IPv4 interface; it is none here either.
            if (literal->V4() == INADDR_NONE && !literal->IsV6())
                return {};
            return {*literal};
        }
        std::vector<winsock::SOCKADDR_STORAGE> records;
        // Any nonzero result is a failed lookup. Records of families other than IPv4 and IPv6 are
        // skipped below, because FromRecord gives nullopt for them.
        if (winsock::GetHostAddresses(host.c_str(), records) != 0)
            return {};
        std::vector<TInetAddress> addresses;
        for (const winsock::SOCKADDR_STORAGE& record : records)
            if (const std::optional<TInetAddress> address = TInetAddress::FromRecord(record))
                addresses.push_back(*address);
        return addresses;
    } catch (const std::exception&) {
        return {};
    }
}

bool IsDottedQuad(std::string_view text) {
    int parts = 0;
    size_t at = 0;
    for (;;) {
        size_t digits = 0;
        int value = 0;
        // Reading stops at a fourth digit, so value stays small and the digits > 3 test below
        // rejects the part.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        // The result is decided at the fourth part: true only when nothing at all follows it.
        if (++parts == 4)
            return at == text.size();
        if (at >= text.size() || text[at] != '.')
            return false;
        ++at;
    }
}

uint32_t LocalHostAddress() {
    // Computed before the try, so every failure path returns the same value in network order.
    const uint32_t fallback = winsock::htonl(LocalHostFallbackHostOrder);
    try {
        // A 255-byte zero-filled buffer; c_str() then reads the name only up to its terminating
        // zero.
        std::string name(255, '\0');
        if (winsock::gethostname(name.data(), static_cast<int>(name.size())) != 0)
            return fallback;
        const winsock::HOSTENT* entry = winsock::gethostbyname(name.c_str());
        if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr)
            return fallback;
        uint32_t address;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        return address;
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string AddressToString(uint32_t address) {
    unsigned char bytes[4];
    // The bytes come out in memory order, which for a network-order value is the first octet
    // first.
    std::memcpy(bytes, &address, sizeof bytes);
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

// n > 0 gives the 1-based position of the n-th match. When there are fewer matches, it gives the
// text's length plus the number still missing: NthPos(",", "a,b", 3) finds one comma, then returns
// 3 + (3 - 1) = 5. An empty pattern finds nothing, so it gives length + n.
int32_t NthPos(std::string_view pattern, std::string_view text, int32_t n) {
    const auto length = static_cast<int64_t>(text.size());
    if (n == 0)
        return 0;
    if (n > 0) {
        int64_t found = 0;
        if (!pattern.empty()) {
            for (size_t from = 0; found < n;) {
                const size_t at = text.find(pattern, from);
                if (at == std::string_view::npos)
                    break;
                if (++found == n)
                    return static_cast<int32_t>(at + 1);
                // The next search starts one byte after the last match, so matches may overlap:
                // "aa" occurs twice in "aaa".
                from = at + 1;
            }
        }
        // Past the end: the text's length plus the occurrences still missing.
        return static_cast<int32_t>(length + (n - found));
    }
    if (pattern.empty() || pattern.size() > text.size())
        return 0;
    int64_t wanted = -static_cast<int64_t>(n);
    // The scan runs backward from the last start at which the pattern still fits: NthPos("a",
    // "banana", -1) gives 6 and -2 gives 4.
    for (size_t at = text.size() - pattern.size() + 1; at-- > 0;) {
        if (text.compare(at, pattern.size(), pattern) == 0 && --wanted == 0)
            return static_cast<int32_t>(at + 1);
    }
    // When there are too few matches from the end, the result is 0, unlike the positive case.
    return 0;
}

namespace {

// Starts the sockets library before main() runs, as the module start-up.
const bool startedAtModuleStart = (WinsockStartup(), true);

} // namespace
