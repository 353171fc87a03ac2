#pragma once

#include "net/sockets.h"

#include <cstdint>

// Addresses and address records of the sockets layer, as the net tests build them.
namespace net_test {

// 127.0.0.1 in network byte order.
inline uint32_t Loopback() {
    return winsock::inet_addr("127.0.0.1");
}

// The 16-byte Internet address record for address (network order) and port (host order).
inline winsock::SOCKADDR_IN Record(uint32_t address, uint16_t port) {
    winsock::SOCKADDR_IN record;
    record.sin_addr = address;
    record.sin_port = winsock::htons(port);
    return record;
}

} // namespace net_test
