/*
 * Implements the Winsock-style calls on POSIX sockets. Each call checks its arguments and converts
 * Winsock address records to the platform's sockaddr forms and back. It then makes the system call
 * and maps any errno onto a Winsock number, kept per thread for WSAGetLastError. A start count
 * shared by all threads gates the calls that check it, and a table of blocking modes, set by
 * socket, accept, WSAAsyncSelect and closesocket, lets send and connect choose between waiting and
 * returning at once. Calls that change a socket's state (connect, listen, accept, send, recv,
 * closesocket) tell async_select, and name lookups go to getaddrinfo unless a test override, read
 * under a mutex, supplies the answer.
 */
#include "net/sockets.h"

#include "net/async_select.h"
#include "net/socket_wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace winsock {

namespace {

// Per thread, as Winsock's last error is: a failure on one thread never overwrites the code
// another thread is about to read.
thread_local int lastError = 0;
// Depth of WSAStartup calls not yet matched by WSACleanup; atomic because any thread may start or
// clean up.
std::atomic<int> startCount{0};

// Function-local statics are built on first use, so the mutex and the override exist whatever the
// order of static initialisation across files.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by OverrideMutex; readers copy the member they need under the lock and call it after
// releasing it.
THostLookupOverride& LookupOverride() {
    static THostLookupOverride lookupOverride;
    return lookupOverride;
}

// Fails a call with a Winsock error; returns -1 for the caller to pass on.
int Fail(int error) {
    lastError = error;
    return SOCKET_ERROR;
}

// Maps the current errno, so it must run before anything else that may change errno.
int FailFromErrno() {
    return Fail(WinsockErrorFromErrno(errno));
}

// True while at least one WSAStartup is unmatched; otherwise it sets WSANOTINITIALISED for the
// caller to report and returns false.
bool Started() {
    if (startCount.load() > 0)
        return true;
    lastError = WSANOTINITIALISED;
    return false;
}

// Only the family is translated (Winsock's 2 to the platform's AF_INET; any other value passes
// through). Port and address are already in network order and are copied as they are.
sockaddr_in ToPlatform(const SOCKADDR_IN& record) {
    sockaddr_in address{};
    address.sin_family = record.sin_family == WSA_AF_INET ? AF_INET : record.sin_family;
    address.sin_port = record.sin_port;
    address.sin_addr.s_addr = record.sin_addr;
    return address;
}

// The reverse of ToPlatform above; sin_zero stays all zero from the record's defaults.
SOCKADDR_IN FromPlatform(const sockaddr_in& address) {
    SOCKADDR_IN record;
    record.sin_family = address.sin_family == AF_INET ? WSA_AF_INET : address.sin_family;
    record.sin_port = address.sin_port;
    record.sin_addr = address.sin_addr.s_addr;
    return record;
}

// The platform's record of either family for ours; its length, 0 when the family is neither
// (error set) or the length given is short of the family's record.
socklen_t ToPlatform(const SOCKADDR_STORAGE& record, int length, sockaddr_storage& address) {
    // Zeroed first, so the bytes past the family's record, and the whole record on failure, are
    // zero.
    address = sockaddr_storage{};
    if (record.ss_family == WSA_AF_INET) {
        SOCKADDR_IN v4;
        // Example: a storage passed with length 16 holding family 23 fails here, since an IPv6
        // record needs 28 bytes; family 2 with length 16 passes.
        if (length < static_cast<int>(sizeof v4)) {
            lastError = WSAEFAULT;
            return 0;
        }
        // memcpy rather than a pointer cast reads the smaller record out of the storage without
        // breaking aliasing rules.
        std::memcpy(static_cast<void*>(&v4), &record, sizeof v4);
        const sockaddr_in platform = ToPlatform(v4);
        std::memcpy(&address, &platform, sizeof platform);
        return sizeof platform;
    }
    if (record.ss_family == WSA_AF_INET6) {
        SOCKADDR_IN6 v6;
        if (length < static_cast<int>(sizeof v6)) {
            lastError = WSAEFAULT;
            return 0;
        }
        std::memcpy(static_cast<void*>(&v6), &record, sizeof v6);
        sockaddr_in6 platform{};
        platform.sin6_family = AF_INET6;
        platform.sin6_port = v6.sin6_port;
        platform.sin6_flowinfo = v6.sin6_flowinfo;
        std::memcpy(platform.sin6_addr.s6_addr, v6.sin6_addr, sizeof v6.sin6_addr);
        platform.sin6_scope_id = v6.sin6_scope_id;
        std::memcpy(&address, &platform, sizeof platform);
        return sizeof platform;
    }
    lastError = WSAEAFNOSUPPORT;
    return 0;
}

// Ours for the platform's record; family 0 for a family that is neither IPv4 nor IPv6.
SOCKADDR_STORAGE FromPlatform(const sockaddr_storage& address) {
    // The default members leave family 0 and all data zero, which is what a family other than IPv4
    // or IPv6 returns.
    SOCKADDR_STORAGE record;
    if (address.ss_family == AF_INET) {
        sockaddr_in platform;
        std::memcpy(static_cast<void*>(&platform), &address, sizeof platform);
        const SOCKADDR_IN v4 = FromPlatform(platform);
        std::memcpy(static_cast<void*>(&record), &v4, sizeof v4);
    } else if (address.ss_family == AF_INET6) {
        sockaddr_in6 platform;
        std::memcpy(static_cast<void*>(&platform), &address, sizeof platform);
        SOCKADDR_IN6 v6;
        // v6's own family defaults to WSA_AF_INET6, so only the other fields are copied.
        v6.sin6_port = platform.sin6_port;
        v6.sin6_flowinfo = platform.sin6_flowinfo;
        std::memcpy(v6.sin6_addr, platform.sin6_addr.s6_addr, sizeof v6.sin6_addr);
        v6.sin6_scope_id = platform.sin6_scope_id;
        std::memcpy(static_cast<void*>(&record), &v6, sizeof v6);
    }
    return record;
}

// An IPv4 socket's record; an IPv6 one gives its family and port and no address.
SOCKADDR_IN FromPlatformV4(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        sockaddr_in platform;
        std::memcpy(static_cast<void*>(&platform), &address, sizeof platform);
        return FromPlatform(platform);
    }
    // For IPv6, SOCKADDR_IN6 keeps the port right after the family, as SOCKADDR_IN does, so the
    // first two bytes of ss_data are the port and the address field stays 0. Any other family
    // gives family 0 and port 0.
    SOCKADDR_IN record;
    const SOCKADDR_STORAGE either = FromPlatform(address);
    record.sin_family = either.ss_family;
    std::memcpy(&record.sin_port, either.ss_data, sizeof record.sin_port);
    return record;
}

// The length a caller is told: 28 for family WSA_AF_INET6, 16 for anything else, family 0
// included.
int RecordLengthOf(const SOCKADDR_STORAGE& record) {
    return record.ss_family == WSA_AF_INET6 ? static_cast<int>(sizeof(SOCKADDR_IN6))
                                            : static_cast<int>(sizeof(SOCKADDR_IN));
}

// Each socket's blocking mode as this layer set it, so that send() and connect() need no
// fcntl call to learn it. Only WSAAsyncSelect makes a socket non-blocking, and nothing
// makes it blocking again; a new socket (socket, accept) starts blocking. Descriptors past
// the table are asked with fcntl.
class TBlockingModes {
public:
    // Descriptors 0 to 65535 read the table; a relaxed load suffices because each entry is a lone
    // flag with no other data published through it.
    bool IsNonBlocking(int fd) const {
        if (fd >= 0 && static_cast<size_t>(fd) < nonBlocking_.size())
            return nonBlocking_[static_cast<size_t>(fd)].load(std::memory_order_relaxed);
        // Outside the table, negative numbers included, the kernel's flags decide; an fcntl
        // failure reads as blocking.
        const int flags = ::fcntl(fd, F_GETFL);
        return flags != -1 && (flags & O_NONBLOCK) != 0;
    }
    // Descriptors outside the table are ignored here, so their mode is always read back from
    // fcntl.
    void Set(int fd, bool nonBlocking) {
        if (fd >= 0 && static_cast<size_t>(fd) < nonBlocking_.size())
            nonBlocking_[static_cast<size_t>(fd)].store(nonBlocking, std::memory_order_relaxed);
    }

private:
    // One flag per descriptor number, zero-initialised, so a descriptor in range that was never
    // set reads as blocking.
    std::array<std::atomic<bool>, 65536> nonBlocking_{};
};

// Built on first use and shared by every thread.
TBlockingModes& BlockingModes() {
    static TBlockingModes modes;
    return modes;
}

bool IsNonBlocking(int fd) {
    return BlockingModes().IsNonBlocking(fd);
}

// The entry gethostbyname hands out: per thread, valid until the thread's next call.
struct HostEntryStorage {
    std::string name;
    std::vector<uint32_t> addresses;
    std::vector<char*> pointers;
    HOSTENT entry;

    // addresses is moved in before pointers is built, because each pointer addresses an element of
    // that vector; a later Fill on the same thread rebuilds both, so pointers handed out before no
    // longer hold.
    HOSTENT* Fill(const std::string& hostName, std::vector<uint32_t> found) {
        name = hostName;
        addresses = std::move(found);
        pointers.clear();
        for (uint32_t& address : addresses)
            pointers.push_back(reinterpret_cast<char*>(&address));
        // The null entry ends h_addr_list.
        pointers.push_back(nullptr);
        // h_name points into name, so it stays valid only until this thread's next Fill.
        entry.h_name = name.c_str();
        entry.h_addrtype = WSA_AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = pointers.data();
        return &entry;
    }
};

// Example: 0x1234 becomes 0x3412 on a little-endian machine; on a big-endian one network order is
// native and the value comes back unchanged. if constexpr drops the unused branch at compile time.
uint16_t SwapOnLittleEndian(uint16_t value) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    return value;
}

uint32_t SwapOnLittleEndian(uint32_t value) {
    if constexpr (std::endian::native == std::endian::little)
        return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) |
               (value << 24);
    return value;
}

// EAI_SYSTEM reports its cause in errno, which is mapped as for any system call; every code not
// listed reads as a host that was not found.
int ErrorFromResolver(int code) {
    switch (code) {
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        return WinsockErrorFromErrno(errno);
    default: // EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY, ...
        return WSAHOST_NOT_FOUND;
    }
}

} // namespace

// Several platform codes share one Winsock number, for example EPIPE with ECONNRESET and ENOMEM
// with ENOBUFS.
int WinsockErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    // A bad descriptor is reported as not a socket, not as WSAEBADF.
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    // The #if above keeps a duplicate case label out where EAGAIN and EWOULDBLOCK are the same
    // number.
    case EAGAIN:
    case EINPROGRESS: // a non-blocking connect under way is Winsock's would-block
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETOOMANYREFS:
        return WSAETOOMANYREFS;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ELOOP:
        return WSAELOOP;
    case ENAMETOOLONG:
        return WSAENAMETOOLONG;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    // Any errno not listed becomes WSAEINVAL rather than passing a platform number through.
    default:
        return WSAEINVAL;
    }
}

int WSAStartup(uint16_t versionRequested, WSADATA* data) {
    // Version 1.1 is the lowest there is; a request below it cannot be served.
    const int major = versionRequested & 0xFF;
    // Winsock packs the major version in the low byte and the minor in the high byte. Example:
    // 0x0101 is 1.1 and passes; 0x0001 is 1.0 and fails; 0x0002 is 2.0 and passes, served as 1.1.
    const int minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    // A failed version check returns the error directly and leaves the start count unchanged, so
    // no WSACleanup is owed for it.
    if (data != nullptr) {
        *data = WSADATA{};
        // Always 1.1, whatever higher version was asked for.
        data->wVersion = 0x0101;
        data->wHighVersion = 0x0101;
        std::snprintf(data->szDescription, sizeof data->szDescription, "Orvane POSIX sockets");
        std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
        data->iMaxSockets = 0xFFFF;
        data->iMaxUdpDg = 0;
    }
    // Only a successful start counts, and each needs its own WSACleanup.
    startCount.fetch_add(1);
    return 0;
}

int WSACleanup() {
    // Compare-exchange loop: it decrements only while the count it saw is still current and above
    // zero, so two threads cleaning up at once cannot drive it below zero; a failed exchange
    // reloads count.
    int count = startCount.load();
    while (count > 0 && !startCount.compare_exchange_weak(count, count - 1)) {
    }
    // count holds the value before the decrement; zero or less means there was no start to undo.
    if (count <= 0)
        return Fail(WSANOTINITIALISED);
    return 0;
}

int WSACancelBlockingCall() {
    // Always fails with WSAEINVAL.
    return Fail(WSAEINVAL);
}

int WSAGetLastError() {
    return lastError;
}

void WSASetLastError(int error) {
    lastError = error;
}

int WSAAsyncSelect(SOCKET s, TNotifyWindow* window, uint32_t msg, long events) {
    if (!Started())
        return SOCKET_ERROR;
    // A negative socket number never names a descriptor.
    if (s < 0)
        return Fail(WSAENOTSOCK);
    // Turning notifications off (events 0) needs no window; asking for events without one is
    // rejected before the socket is touched.
    if (events != 0 && window == nullptr)
        return Fail(WSAEINVAL);
    // The socket is made non-blocking even when events is 0, and the table follows, so send and
    // connect stop waiting for it from here on.
    const int flags = ::fcntl(s, F_GETFL);
    if (flags == -1 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == -1)
        return FailFromErrno();
    BlockingModes().Set(s, true);
    // Registration comes last, once the socket is non-blocking; its Winsock error, 0 for success,
    // becomes the last error.
    const int error = async_select::Register(s, window, msg, events);
    return error == 0 ? 0 : Fail(error);
}

int gethostname(char* name, int len) {
    if (!Started())
        return SOCKET_ERROR;
    if (name == nullptr || len <= 0)
        return Fail(WSAEFAULT);
    std::string hostName;
    // The override is copied out so that it may itself call into this layer.
    const auto overrideName = [] {
        std::lock_guard lock(OverrideMutex());
        return LookupOverride().HostName;
    }();
    if (overrideName) {
        const std::optional<std::string> given = overrideName();
        if (!given)
            return Fail(WSAENETDOWN);
        hostName = *given;
    } else {
        // One byte beyond HOST_NAME_MAX, plus the forced terminator below, keeps the buffer
        // terminated even if the platform truncates without one.
        char buffer[HOST_NAME_MAX + 1] = {};
        if (::gethostname(buffer, sizeof buffer) != 0)
            return FailFromErrno();
        buffer[HOST_NAME_MAX] = '\0';
        hostName = buffer;
    }
    // The caller's buffer must hold the name plus its terminator. Example: "host" needs 5 bytes;
    // len 4 fails with WSAEFAULT and writes nothing.
    if (hostName.size() + 1 > static_cast<size_t>(len))
        return Fail(WSAEFAULT);
    std::memcpy(name, hostName.c_str(), hostName.size() + 1);
    return 0;
}

HOSTENT* gethostbyname(const char* name) {
    // One entry per thread, created on the thread's first call; it is declared before the start
    // check but filled only on success.
    static thread_local HostEntryStorage storage;
    if (!Started())
        return nullptr;
    if (name == nullptr) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    // Copied out under the lock, as in gethostname, so the override runs unlocked.
    const auto overrideLookup = [] {
        std::lock_guard lock(OverrideMutex());
        return LookupOverride().Lookup;
    }();
    if (overrideLookup) {
        // nullopt means no such host; an empty vector still gives an entry with an empty address
        // list.
        std::optional<std::vector<uint32_t>> found = overrideLookup(name);
        if (!found) {
            lastError = WSAHOST_NOT_FOUND;
            return nullptr;
        }
        return storage.Fill(name, std::move(*found));
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one answer per address, not one per socket type
    addrinfo* answers = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &answers);
    if (result != 0) {
        lastError = ErrorFromResolver(result);
        return nullptr;
    }
    // Only IPv4 answers that carry an address are kept, in network order as the resolver gave
    // them.
    std::vector<uint32_t> found;
    for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
        if (answer->ai_family == AF_INET && answer->ai_addr != nullptr)
            found.push_back(reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr);
    }
    ::freeaddrinfo(answers);
    // The resolver succeeding with no usable address is WSANO_DATA, not a missing host.
    if (found.empty()) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return storage.Fill(name, std::move(found));
}

int GetHostAddresses(const char* name, std::vector<SOCKADDR_STORAGE>& found) {
    found.clear();
    // Started has already set WSANOTINITIALISED; the same code is returned.
    if (!Started())
        return lastError;
    // The assignment's value is returned, so the return value and the last error always match.
    if (name == nullptr)
        return lastError = WSAEFAULT;
    const auto [overrideAny, overrideV4] = [] {
        std::lock_guard lock(OverrideMutex());
        return std::make_pair(LookupOverride().LookupAny, LookupOverride().Lookup);
    }();
    // LookupAny takes precedence when both are set; a Lookup answer is turned into IPv4 records.
    if (overrideAny || overrideV4) {
        std::optional<std::vector<SOCKADDR_STORAGE>> given;
        if (overrideAny) {
            given = overrideAny(name);
        } else if (std::optional<std::vector<uint32_t>> v4 = overrideV4(name)) {
            given.emplace();
            for (uint32_t address : *v4) {
                // The record's defaults give family WSA_AF_INET and port 0, so only the address is
                // filled; copying it into a default storage keeps the bytes past 16 zero.
                SOCKADDR_IN record;
                record.sin_addr = address;
                SOCKADDR_STORAGE either;
                std::memcpy(static_cast<void*>(&either), &record, sizeof record);
                given->push_back(either);
            }
        }
        // Either override returning nullopt is a missing host.
        if (!given)
            return lastError = WSAHOST_NOT_FOUND;
        found = std::move(*given);
        // Override answers are taken as given, without the duplicate filter applied to resolver
        // answers.
        return found.empty() ? (lastError = WSANO_DATA) : 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; // one answer per address, not one per socket type
    addrinfo* answers = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &answers);
    if (result != 0)
        return lastError = ErrorFromResolver(result);
    for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
        // Answers of another family, or with an address larger than the platform storage, are
        // skipped, so the memcpy below always fits.
        if (answer->ai_addr == nullptr ||
            (answer->ai_family != AF_INET && answer->ai_family != AF_INET6) ||
            answer->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage platform{};
        std::memcpy(&platform, answer->ai_addr, answer->ai_addrlen);
        const SOCKADDR_STORAGE record = FromPlatform(platform);
        // The duplicate check compares all 128 bytes; every record starts from zeroed defaults, so
        // two equal addresses compare equal.
        const bool seen = std::any_of(found.begin(), found.end(), [&](const SOCKADDR_STORAGE& r) {
            return std::memcmp(&r, &record, sizeof record) == 0;
        });
        if (!seen)
            found.push_back(record);
    }
    ::freeaddrinfo(answers);
    return found.empty() ? (lastError = WSANO_DATA) : 0;
}

// A null text gives 0xFFFFFFFF, the same value as a text that is not an address.
uint32_t inet_addr(const char* text) {
    if (text == nullptr)
        return 0xFFFFFFFFu;
    // The classic forms Winsock accepts too: a.b.c.d, a.b.c, a.b, a, each part decimal,
    // octal (leading 0) or hexadecimal (0x).
    return ::inet_addr(text);
}

const char* inet_ntoa(uint32_t address) {
    static thread_local char text[16];
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// The names are parenthesised: <arpa/inet.h> may define them as macros in this file.
uint16_t(htons)(uint16_t value) {
    // A byte swap is its own inverse, so both directions use the same function.
    return SwapOnLittleEndian(value);
}
uint32_t(htonl)(uint32_t value) {
    return SwapOnLittleEndian(value);
}
uint16_t(ntohs)(uint16_t value) {
    return SwapOnLittleEndian(value);
}
uint32_t(ntohl)(uint32_t value) {
    return SwapOnLittleEndian(value);
}

SOCKET socket(int family, int type, int protocol) {
    if (!Started())
        return INVALID_SOCKET;
    // Only the Winsock family numbers 2 and 23 are accepted; a platform family number that differs
    // from them fails.
    if (family != WSA_AF_INET && family != WSA_AF_INET6)
        return Fail(WSAEAFNOSUPPORT);
    // Stream sockets only.
    if (type != WSA_SOCK_STREAM)
        return Fail(WSAESOCKTNOSUPPORT);
    // SOCK_CLOEXEC sets close-on-exec as the descriptor is created.
    const int fd =
        ::socket(family == WSA_AF_INET6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd == -1)
        return FailFromErrno();
    if (family == WSA_AF_INET6) {
        // A listening IPv6 socket must not take IPv4 connections in mapped form: its peers
        // are compared with an IPv6 control peer.
        const int on = 1;
        if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == -1) {
            // close may change errno, so the setsockopt error is saved first; the socket is closed
            // so that the failed call leaves no descriptor behind.
            const int savedErrno = errno;
            ::close(fd);
            return Fail(WinsockErrorFromErrno(savedErrno));
        }
    }
    // The entry is set whatever it held before, so a new socket always reads as blocking.
    BlockingModes().Set(fd, false);
    return fd;
}

namespace {

int ConnectTo(SOCKET s, const sockaddr* target, socklen_t targetLength) {
    if (::connect(s, target, targetLength) == 0) {
        // An immediate success is reported to the notifiers as a completed connection right away.
        async_select::ConnectCompleted(s);
        return 0;
    }
    // A connect interrupted by a signal goes on in the kernel, and calling connect again would
    // fail with EALREADY, so the outcome is collected instead.
    if (errno == EINTR) {
        // The connection goes on in the background; a blocking socket waits for its outcome.
        if (IsNonBlocking(s)) {
            async_select::ConnectStarted(s);
            return Fail(WSAEWOULDBLOCK);
        }
        pollfd entry{s, POLLOUT, 0};
        // POLLOUT marks the end of the attempt either way; SO_ERROR then tells success (0) from
        // the reason it failed.
        socket_wait::Poll(&entry, 1, -1);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == -1)
            return FailFromErrno();
        return error == 0 ? 0 : Fail(WinsockErrorFromErrno(error));
    }
    // Arming the notifiers may touch errno; the connect's own error is what the caller gets.
    const int connectErrno = errno;
    // EINPROGRESS on a non-blocking socket maps to WSAEWOULDBLOCK, and the notifiers are told the
    // connection is under way.
    if (connectErrno == EINPROGRESS)
        async_select::ConnectStarted(s);
    return Fail(WinsockErrorFromErrno(connectErrno));
}

} // namespace

// The length must cover a whole 16-byte record; anything shorter fails with WSAEFAULT before the
// socket is touched.
int connect(SOCKET s, const SOCKADDR_IN* address, int length) {
    if (address == nullptr || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    const sockaddr_in target = ToPlatform(*address);
    return ConnectTo(s, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

int connect(SOCKET s, const SOCKADDR_STORAGE* address, int length) {
    if (address == nullptr)
        return Fail(WSAEFAULT);
    sockaddr_storage target;
    const socklen_t targetLength = ToPlatform(*address, length, target);
    // ToPlatform has already set WSAEFAULT or WSAEAFNOSUPPORT, so only the return value is given
    // here.
    if (targetLength == 0)
        return SOCKET_ERROR;
    return ConnectTo(s, reinterpret_cast<const sockaddr*>(&target), targetLength);
}

int bind(SOCKET s, const SOCKADDR_IN* address, int length) {
    if (address == nullptr || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    const sockaddr_in local = ToPlatform(*address);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
        return 0;
    return FailFromErrno();
}

int bind(SOCKET s, const SOCKADDR_STORAGE* address, int length) {
    if (address == nullptr)
        return Fail(WSAEFAULT);
    sockaddr_storage local;
    const socklen_t localLength = ToPlatform(*address, length, local);
    if (localLength == 0)
        return SOCKET_ERROR;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), localLength) == 0)
        return 0;
    return FailFromErrno();
}

// async_select is told only after listen has succeeded.
int listen(SOCKET s, int backlog) {
    if (::listen(s, backlog) == -1)
        return FailFromErrno();
    async_select::ListenStarted(s);
    return 0;
}

namespace {

// accept, getpeername and getsockname into the platform's record of either family.
SOCKET AcceptInto(SOCKET s, sockaddr_storage& address) {
    address = sockaddr_storage{};
    socklen_t size = sizeof address;
    int fd;
    // accept4 sets close-on-exec as the descriptor is created; an interrupted accept is retried.
    do {
        fd = ::accept4(s, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    // errno is saved before the table and the notifiers run, since either may change it. Set
    // ignores fd -1, which lies outside the table, and Accepted is called even after a failure.
    const int savedErrno = errno;
    BlockingModes().Set(fd, false); // until Accepted passes the listener's registration on
    async_select::Accepted(s, fd);
    if (fd == -1)
        return Fail(WinsockErrorFromErrno(savedErrno));
    return fd;
}

// peer picks getpeername, otherwise getsockname; size starts at the full storage so either family
// fits.
int NameInto(SOCKET s, bool peer, sockaddr_storage& address) {
    address = sockaddr_storage{};
    socklen_t size = sizeof address;
    const int result = peer ? ::getpeername(s, reinterpret_cast<sockaddr*>(&address), &size)
                            : ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    return result == -1 ? FailFromErrno() : 0;
}

// A null length gives no size to check, so the record is written regardless.
template <typename Record> bool RoomFor(const int* length) {
    return length == nullptr || *length >= static_cast<int>(sizeof(Record));
}

int LengthOf(const SOCKADDR_IN&) {
    return sizeof(SOCKADDR_IN);
}

int LengthOf(const SOCKADDR_STORAGE& record) {
    return RecordLengthOf(record);
}

// Fills what the caller asked for: the record when it gave room, the length when it gave one.
template <typename Record> void Give(const Record& record, Record* target, int* length) {
    if (target != nullptr)
        *target = record;
    // The length written is the record's own size, 16, or 28 for IPv6, not the caller's buffer
    // size.
    if (length != nullptr)
        *length = LengthOf(record);
}

} // namespace

SOCKET accept(SOCKET s, SOCKADDR_IN* peer, int* length) {
    // Checked before accepting, so a short buffer never takes a pending connection off the queue.
    if (peer != nullptr && !RoomFor<SOCKADDR_IN>(length))
        return Fail(WSAEFAULT);
    sockaddr_storage address;
    const SOCKET fd = AcceptInto(s, address);
    // The peer is reported only for a socket that was accepted.
    if (fd != INVALID_SOCKET)
        Give(FromPlatformV4(address), peer, length);
    return fd;
}

SOCKET accept(SOCKET s, SOCKADDR_STORAGE* peer, int* length) {
    // Room for the larger IPv6 record is required even when the peer turns out to be IPv4.
    if (peer != nullptr && !RoomFor<SOCKADDR_IN6>(length))
        return Fail(WSAEFAULT);
    sockaddr_storage address;
    const SOCKET fd = AcceptInto(s, address);
    if (fd != INVALID_SOCKET)
        Give(FromPlatform(address), peer, length);
    return fd;
}

int getpeername(SOCKET s, SOCKADDR_IN* peer, int* length) {
    sockaddr_storage address;
    if (NameInto(s, true, address) != 0)
        return SOCKET_ERROR;
    // An IPv6 peer comes back with only its family and port, as FromPlatformV4 gives.
    Give(FromPlatformV4(address), peer, length);
    return 0;
}

int getpeername(SOCKET s, SOCKADDR_STORAGE* peer, int* length) {
    sockaddr_storage address;
    if (NameInto(s, true, address) != 0)
        return SOCKET_ERROR;
    Give(FromPlatform(address), peer, length);
    return 0;
}

int getsockname(SOCKET s, SOCKADDR_IN* local, int* length) {
    sockaddr_storage address;
    if (NameInto(s, false, address) != 0)
        return SOCKET_ERROR;
    Give(FromPlatformV4(address), local, length);
    return 0;
}

int getsockname(SOCKET s, SOCKADDR_STORAGE* local, int* length) {
    sockaddr_storage address;
    if (NameInto(s, false, address) != 0)
        return SOCKET_ERROR;
    Give(FromPlatform(address), local, length);
    return 0;
}

int send(SOCKET s, const char* data, int length, int flags) {
    // A zero length with a null pointer is allowed and sends nothing.
    if (length < 0 || (data == nullptr && length > 0))
        return Fail(WSAEFAULT);
    // Read once: the mode holds for the whole call.
    const bool blocking = !IsNonBlocking(s);
    int sent = 0;
    // A blocking socket takes the whole block: keep going after a signal cut it short.
    do {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back as EPIPE,
        // which maps to WSAECONNRESET.
        const ssize_t n =
            ::send(s, data + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<int>(n);
            // A non-blocking socket returns after its first send, however much that took.
            if (!blocking)
                break;
        } else if (errno != EINTR) {
            const int sendErrno = errno; // arming FD_WRITE may touch errno
            // The notifiers learn that the socket is full before the error is returned.
            if (sendErrno == EAGAIN || sendErrno == EWOULDBLOCK)
                async_select::SendBlocked(s);
            // Once some bytes have gone, their count is returned and the error is not reported.
            if (sent > 0)
                break;
            return Fail(WinsockErrorFromErrno(sendErrno));
        }
    } while (sent < length);
    // Example: non-blocking, length 1000, the kernel takes 600: the loop breaks, SendBlocked is
    // called and 600 is returned for the caller to send the rest later.
    if (!blocking && sent < length)
        async_select::SendBlocked(s);
    return sent;
}

int recv(SOCKET s, char* data, int length, int flags) {
    if (length < 0 || (data == nullptr && length > 0))
        return Fail(WSAEFAULT);
    ssize_t n;
    do {
        n = ::recv(s, data, static_cast<size_t>(length), flags);
    } while (n == -1 && errno == EINTR);
    // errno is saved before Received runs; Received is called after every recv, whether it
    // succeeded or not.
    const int savedErrno = errno;
    async_select::Received(s);
    if (n == -1)
        return Fail(WinsockErrorFromErrno(savedErrno));
    // 0 means the peer closed its side in an orderly way.
    return static_cast<int>(n);
}

int shutdown(SOCKET s, int how) {
    // Computed before the range check, but used only once how is known to be 0, 1 or 2.
    const int platformHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (how < SD_RECEIVE || how > SD_BOTH)
        return Fail(WSAEINVAL);
    if (::shutdown(s, platformHow) == -1)
        return FailFromErrno();
    return 0;
}

int ioctlsocket(SOCKET s, long command, uint32_t* argument) {
    if (command != WSA_FIONBIO)
        return Fail(WSAEINVAL);
    if (argument == nullptr)
        return Fail(WSAEFAULT);
    const int flags = ::fcntl(s, F_GETFL);
    if (flags == -1)
        return FailFromErrno();
    // Only O_NONBLOCK changes; the socket's other status flags are written back as they were read.
    const int wanted = *argument != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (::fcntl(s, F_SETFL, wanted) == -1)
        return FailFromErrno();
    return 0;
}

int closesocket(SOCKET s) {
    if (s < 0)
        return Fail(WSAENOTSOCK);
    // The registration is dropped while the number still names this socket, before close lets the
    // kernel hand it out again.
    async_select::Drop(s);
    // The table entry goes back to blocking, the mode a reused number starts in.
    BlockingModes().Set(s, false);
    // No retry on EINTR: Linux releases the descriptor whatever close reports.
    if (::close(s) == -1 && errno != EINTR)
        return FailFromErrno();
    return 0;
}

// Replaced under the lock the readers copy under, so GetHostAddresses, which copies two members
// under one lock, never pairs an old member with a new one.
void SetHostLookupOverride(THostLookupOverride lookupOverride) {
    std::lock_guard lock(OverrideMutex());
    LookupOverride() = std::move(lookupOverride);
}

} // namespace winsock
