#pragma once

// The Windows Sockets 1.1 calls the network code is written against, provided on POSIX
// sockets. Everything lives in namespace winsock so that the names never meet the
// platform's own (::socket, ::gethostname, ...). Errors are reported as Winsock numbers
// through WSAGetLastError(); a call that fails returns -1 (SOCKET_ERROR / INVALID_SOCKET)
// or a null pointer, as its Winsock counterpart does.
//
// glibc's <netinet/in.h> defines htons & co as macros when optimising, which would turn
// winsock::htons(x) into nonsense. It is included here, once, and the macros removed; its
// include guard keeps them from coming back in files that include it again later.

#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <vector>

#ifdef htons
#undef htons
#endif
#ifdef htonl
#undef htonl
#endif
#ifdef ntohs
#undef ntohs
#endif
#ifdef ntohl
#undef ntohl
#endif

class TNotifyWindow;

namespace winsock {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// Winsock's AF_INET, SOCK_STREAM and INADDR_ANY are macros on POSIX, hence the prefix.
inline constexpr uint16_t WSA_AF_INET = 2;
inline constexpr uint16_t WSA_AF_INET6 = 23;
inline constexpr int WSA_SOCK_STREAM = 1;
inline constexpr uint32_t WSA_INADDR_ANY = 0;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;
// ioctlsocket's command that switches a socket between blocking (argument 0) and
// non-blocking (non-zero); FIONBIO itself is a macro on POSIX.
inline constexpr long WSA_FIONBIO = 0x8004667E;

// Events of WSAAsyncSelect, in the low 16 bits of a notification's second parameter.
inline constexpr long FD_READ = 1;
inline constexpr long FD_WRITE = 2;
inline constexpr long FD_OOB = 4;
inline constexpr long FD_ACCEPT = 8;
inline constexpr long FD_CONNECT = 16;
inline constexpr long FD_CLOSE = 32;

// The notification's second parameter: event in the low half, error code in the high half.
constexpr uint32_t WSAMakeSelectReply(uint32_t event, uint32_t error) {
    return (event & 0xFFFF) | ((error & 0xFFFF) << 16);
}
constexpr uint16_t WSAGetSelectEvent(uint32_t lParam) {
    return lParam & 0xFFFF;
}
constexpr uint16_t WSAGetSelectError(uint32_t lParam) {
    return lParam >> 16;
}

// Winsock error numbers. Platform errors are mapped onto these (see sockets.cpp).
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Maps a platform errno value onto its Winsock number (0 stays 0).
int WinsockErrorFromErrno(int errnoValue);

// The 16-byte Internet address record: family 2, port and address in network byte order,
// eight zero bytes.
struct SOCKADDR_IN {
    uint16_t sin_family = WSA_AF_INET;
    uint16_t sin_port = 0;
    uint32_t sin_addr = 0;
    uint8_t sin_zero[8] = {};
};
static_assert(sizeof(SOCKADDR_IN) == 16, "the Internet address record is 16 bytes");

// The 28-byte IPv6 address record: family 23, port in network byte order, flow label, the
// 16 address bytes in network order and the scope (the interface of a link-local address).
struct SOCKADDR_IN6 {
    uint16_t sin6_family = WSA_AF_INET6;
    uint16_t sin6_port = 0;
    uint32_t sin6_flowinfo = 0;
    uint8_t sin6_addr[16] = {};
    uint32_t sin6_scope_id = 0;
};
static_assert(sizeof(SOCKADDR_IN6) == 28, "the IPv6 address record is 28 bytes");

// Room for a record of either family: ss_family says which (WSA_AF_INET: a SOCKADDR_IN,
// WSA_AF_INET6: a SOCKADDR_IN6, copied in from its start).
struct SOCKADDR_STORAGE {
    uint16_t ss_family = 0;
    uint8_t ss_data[126] = {};
};
static_assert(sizeof(SOCKADDR_STORAGE) == 128, "the address storage is 128 bytes");

// A host entry: the length of one address and a null-ended list of pointers to addresses
// in network byte order, in the resolver's order (duplicates kept).
struct HOSTENT {
    const char* h_name = nullptr;
    int16_t h_addrtype = WSA_AF_INET;
    int16_t h_length = 4;
    char** h_addr_list = nullptr;
};

// What WSAStartup fills in; the callers look at none of it.
struct WSADATA {
    uint16_t wVersion = 0;
    uint16_t wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
    uint16_t iMaxSockets = 0;
    uint16_t iMaxUdpDg = 0;
};

// Starts nest: the library stays usable until the last WSACleanup. Socket calls made while
// it is not started fail with WSANOTINITIALISED.
int WSAStartup(uint16_t versionRequested, WSADATA* data);
int WSACleanup();
// Blocking calls here are plain system calls on the calling thread; there is never another
// one in progress on it, so this only reports that nothing was cancelled.
int WSACancelBlockingCall();
int WSAGetLastError();
void WSASetLastError(int error);

// From this call on the socket is non-blocking and `window` receives `msg` with
// WParam = socket and LParam = WSAMakeSelectReply(event, error) for each of `events`.
// events == 0 ends the notifications. The notifications are delivered by the event loop
// of the thread that makes this call.
int WSAAsyncSelect(SOCKET s, TNotifyWindow* window, uint32_t msg, long events);

// The machine's host name, zero-terminated; fails (WSAEFAULT) when name plus zero does not
// fit `len` bytes.
int gethostname(char* name, int len);
// An IPv4 (getaddrinfo AF_INET) lookup: one address per resolver answer, in order, with
// duplicates kept. The entry belongs to the library and stays valid until the next call
// on the same thread. Null on failure.
HOSTENT* gethostbyname(const char* name);

// Dotted quad to network-order address; 0xFFFFFFFF when the text is no dotted quad.
uint32_t inet_addr(const char* text);
// Network-order address to dotted quad, in a per-thread buffer valid until the next call.
const char* inet_ntoa(uint32_t address);

uint16_t htons(uint16_t value);
uint32_t htonl(uint32_t value);
uint16_t ntohs(uint16_t value);
uint32_t ntohl(uint32_t value);

// Every address of a name, IPv6 and IPv4 (getaddrinfo AF_UNSPEC), in the resolver's order
// with duplicates dropped, as records with port 0. 0, or a Winsock error (also set as the
// last error): WSAHOST_NOT_FOUND, WSANO_DATA (no address), WSATRY_AGAIN, ...
int GetHostAddresses(const char* name, std::vector<SOCKADDR_STORAGE>& found);

// A new blocking socket (close-on-exec) of family WSA_AF_INET or WSA_AF_INET6, or
// INVALID_SOCKET. An IPv6 socket speaks IPv6 only (no IPv4-mapped addresses).
SOCKET socket(int family, int type, int protocol);
// A non-blocking socket whose connection is still under way fails with WSAEWOULDBLOCK.
// The record of either family: SOCKADDR_IN (IPv4 only) or SOCKADDR_STORAGE holding one.
int connect(SOCKET s, const SOCKADDR_IN* address, int length);
int connect(SOCKET s, const SOCKADDR_STORAGE* address, int length);
int bind(SOCKET s, const SOCKADDR_IN* address, int length);
int bind(SOCKET s, const SOCKADDR_STORAGE* address, int length);
int listen(SOCKET s, int backlog);
// The new socket carries the listening socket's WSAAsyncSelect registration. The
// SOCKADDR_IN forms suit IPv4 sockets; the SOCKADDR_STORAGE forms take either family.
SOCKET accept(SOCKET s, SOCKADDR_IN* peer, int* length);
SOCKET accept(SOCKET s, SOCKADDR_STORAGE* peer, int* length);
int getpeername(SOCKET s, SOCKADDR_IN* peer, int* length);
int getpeername(SOCKET s, SOCKADDR_STORAGE* peer, int* length);
int getsockname(SOCKET s, SOCKADDR_IN* local, int* length);
int getsockname(SOCKET s, SOCKADDR_STORAGE* local, int* length);
// Never raises SIGPIPE. A blocking socket takes the whole block.
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* data, int length, int flags);
int shutdown(SOCKET s, int how);
// WSA_FIONBIO only: a non-zero *argument makes the socket non-blocking, zero blocking.
int ioctlsocket(SOCKET s, long command, uint32_t* argument);
// Ends any WSAAsyncSelect registration first, then releases the handle.
int closesocket(SOCKET s);

// Test seam for the machine's name and address list. Each member, when set, replaces the
// platform's answer: HostName for gethostname (nullopt: the call fails), Lookup for
// gethostbyname (nullopt: no host entry) and, unless LookupAny is set, for GetHostAddresses;
// LookupAny for GetHostAddresses, records of either family. Production code never sets it;
// pass {} to restore.
struct THostLookupOverride {
    std::function<std::optional<std::string>()> HostName;
    std::function<std::optional<std::vector<uint32_t>>(const std::string& name)> Lookup;
    std::function<std::optional<std::vector<SOCKADDR_STORAGE>>(const std::string& name)> LookupAny;
};
void SetHostLookupOverride(THostLookupOverride lookupOverride);

} // namespace winsock
