/*
 * Gathers the machine's addresses from one of three sources, in this order. An environment
 * variable can name a test file, whose lines replace everything else. Otherwise the publishable
 * interface addresses are used. When those are absent or empty, the host name is looked up through
 * the winsock wrappers.
 */
#include "app/core/local_addresses.h"

#include "net/sockets.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// The name buffer holds 50 bytes; 49 are offered, so names of up to 48 characters fit.
constexpr int HostNameBufferSize = 50;
// Passing one byte less than the zeroed buffer holds keeps a terminating zero at the end even when
// gethostname fills everything it was offered.
constexpr int HostNameQueryLength = 49;

std::vector<std::string> AddressesFromFile(const char* path) {
    std::vector<std::string> addresses;
    std::ifstream file(path);
    // getline removes the LF, and the CR check below handles files with CR LF lines. Empty lines
    // are skipped, and a file that cannot be opened gives no lines.
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            addresses.push_back(line);
    }
    return addresses;
}

} // namespace

std::vector<std::string> HostNameAddresses() {
    std::vector<std::string> addresses;
    // When startup fails, the function returns at once; there is no matching WSACleanup to make.
    winsock::WSADATA data;
    if (winsock::WSAStartup(0x0101, &data) != 0)
        return addresses;

    char hostName[HostNameBufferSize] = {};
    if (winsock::gethostname(hostName, HostNameQueryLength) == 0) {
        const winsock::HOSTENT* entry = winsock::gethostbyname(hostName);
        if (entry != nullptr && entry->h_addr_list != nullptr) {
            for (char** item = entry->h_addr_list; *item != nullptr; ++item) {
                uint32_t address = 0;
                // Copies four bytes from each entry and does not read through it as a uint32_t
                // pointer, so the entry's alignment does not matter.
                std::memcpy(&address, *item, sizeof address);
                addresses.emplace_back(winsock::inet_ntoa(address));
            }
        }
    }
    // Pairs with the successful startup on every path, including a failed gethostname.
    winsock::WSACleanup();
    return addresses;
}

std::vector<std::string>
LocalAddresses(const std::optional<std::vector<TInterfaceAddress>>& interfaces) {
    // The test file wins even when interface addresses were given.
    if (const char* testList = std::getenv("ORVANE_TEST_ADDRESSES"))
        return AddressesFromFile(testList);
    if (interfaces) {
        std::vector<std::string> addresses = PublishableAddresses(*interfaces);
        // An empty publishable list falls through to the host-name lookup in the same way as an
        // absent one.
        if (!addresses.empty())
            return addresses;
    }
    return HostNameAddresses();
}
