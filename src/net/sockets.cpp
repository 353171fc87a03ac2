#include "net/sockets.h"

#include "net/async_select.h"
#include "net/socket_wait.h"

#include <arpa/inet.h>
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

thread_local int lastError = 0;
std::atomic<int> startCount{0};

std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

THostLookupOverride& LookupOverride() {
    static THostLookupOverride lookupOverride;
    return lookupOverride;
}

// Fails a call with a Winsock error; returns -1 for the caller to pass on.
int Fail(int error) {
    lastError = error;
    return SOCKET_ERROR;
}

int FailFromErrno() {
    return Fail(WinsockErrorFromErrno(errno));
}

bool Started() {
    if (startCount.load() > 0)
        return true;
    lastError = WSANOTINITIALISED;
    return false;
}

sockaddr_in ToPlatform(const SOCKADDR_IN& record) {
    sockaddr_in address{};
    address.sin_family = record.sin_family == WSA_AF_INET ? AF_INET : record.sin_family;
    address.sin_port = record.sin_port;
    address.sin_addr.s_addr = record.sin_addr;
    return address;
}

SOCKADDR_IN FromPlatform(const sockaddr_in& address) {
    SOCKADDR_IN record;
    record.sin_family = address.sin_family == AF_INET ? WSA_AF_INET : address.sin_family;
    record.sin_port = address.sin_port;
    record.sin_addr = address.sin_addr.s_addr;
    return record;
}

bool IsNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) != 0;
}

// The entry gethostbyname hands out: per thread, valid until the thread's next call.
struct HostEntryStorage {
    std::string name;
    std::vector<uint32_t> addresses;
    std::vector<char*> pointers;
    HOSTENT entry;

    HOSTENT* Fill(const std::string& hostName, std::vector<uint32_t> found) {
        name = hostName;
        addresses = std::move(found);
        pointers.clear();
        for (uint32_t& address : addresses)
            pointers.push_back(reinterpret_cast<char*>(&address));
        pointers.push_back(nullptr);
        entry.h_name = name.c_str();
        entry.h_addrtype = WSA_AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = pointers.data();
        return &entry;
    }
};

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

int WinsockErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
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
    default:
        return WSAEINVAL;
    }
}

int WSAStartup(uint16_t versionRequested, WSADATA* data) {
    // Version 1.1 is the lowest there is; a request below it cannot be served.
    const int major = versionRequested & 0xFF;
    const int minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    if (data != nullptr) {
        *data = WSADATA{};
        data->wVersion = 0x0101;
        data->wHighVersion = 0x0101;
        std::snprintf(data->szDescription, sizeof data->szDescription, "Orvane POSIX sockets");
        std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
        data->iMaxSockets = 0xFFFF;
        data->iMaxUdpDg = 0;
    }
    startCount.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = startCount.load();
    while (count > 0 && !startCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0)
        return Fail(WSANOTINITIALISED);
    return 0;
}

int WSACancelBlockingCall() {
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
    if (s < 0)
        return Fail(WSAENOTSOCK);
    if (events != 0 && window == nullptr)
        return Fail(WSAEINVAL);
    const int flags = ::fcntl(s, F_GETFL);
    if (flags == -1 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == -1)
        return FailFromErrno();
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
        char buffer[HOST_NAME_MAX + 1] = {};
        if (::gethostname(buffer, sizeof buffer) != 0)
            return FailFromErrno();
        buffer[HOST_NAME_MAX] = '\0';
        hostName = buffer;
    }
    if (hostName.size() + 1 > static_cast<size_t>(len))
        return Fail(WSAEFAULT);
    std::memcpy(name, hostName.c_str(), hostName.size() + 1);
    return 0;
}

HOSTENT* gethostbyname(const char* name) {
    static thread_local HostEntryStorage storage;
    if (!Started())
        return nullptr;
    if (name == nullptr) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    const auto overrideLookup = [] {
        std::lock_guard lock(OverrideMutex());
        return LookupOverride().Lookup;
    }();
    if (overrideLookup) {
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
    std::vector<uint32_t> found;
    for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
        if (answer->ai_family == AF_INET && answer->ai_addr != nullptr)
            found.push_back(reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr);
    }
    ::freeaddrinfo(answers);
    if (found.empty()) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    return storage.Fill(name, std::move(found));
}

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
    if (family != WSA_AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    if (type != WSA_SOCK_STREAM)
        return Fail(WSAESOCKTNOSUPPORT);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    return fd == -1 ? FailFromErrno() : fd;
}

int connect(SOCKET s, const SOCKADDR_IN* address, int length) {
    if (address == nullptr || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    const sockaddr_in target = ToPlatform(*address);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        async_select::ConnectCompleted(s);
        return 0;
    }
    if (errno == EINTR) {
        // The connection goes on in the background; a blocking socket waits for its outcome.
        if (IsNonBlocking(s)) {
            async_select::ConnectStarted(s);
            return Fail(WSAEWOULDBLOCK);
        }
        pollfd entry{s, POLLOUT, 0};
        socket_wait::Poll(&entry, 1, -1);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == -1)
            return FailFromErrno();
        return error == 0 ? 0 : Fail(WinsockErrorFromErrno(error));
    }
    // Arming the notifiers may touch errno; the connect's own error is what the caller gets.
    const int connectErrno = errno;
    if (connectErrno == EINPROGRESS)
        async_select::ConnectStarted(s);
    return Fail(WinsockErrorFromErrno(connectErrno));
}

int bind(SOCKET s, const SOCKADDR_IN* address, int length) {
    if (address == nullptr || length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    const sockaddr_in local = ToPlatform(*address);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
        return 0;
    return FailFromErrno();
}

int listen(SOCKET s, int backlog) {
    if (::listen(s, backlog) == -1)
        return FailFromErrno();
    async_select::ListenStarted(s);
    return 0;
}

SOCKET accept(SOCKET s, SOCKADDR_IN* peer, int* length) {
    if (peer != nullptr && length != nullptr && *length < static_cast<int>(sizeof(SOCKADDR_IN)))
        return Fail(WSAEFAULT);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int fd;
    do {
        fd = ::accept4(s, reinterpret_cast<sockaddr*>(&address), &size, SOCK_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    const int savedErrno = errno;
    async_select::Accepted(s, fd);
    if (fd == -1)
        return Fail(WinsockErrorFromErrno(savedErrno));
    if (peer != nullptr)
        *peer = FromPlatform(address);
    if (length != nullptr)
        *length = sizeof(SOCKADDR_IN);
    return fd;
}

int getpeername(SOCKET s, SOCKADDR_IN* peer, int* length) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&address), &size) == -1)
        return FailFromErrno();
    if (peer != nullptr)
        *peer = FromPlatform(address);
    if (length != nullptr)
        *length = sizeof(SOCKADDR_IN);
    return 0;
}

int getsockname(SOCKET s, SOCKADDR_IN* local, int* length) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == -1)
        return FailFromErrno();
    if (local != nullptr)
        *local = FromPlatform(address);
    if (length != nullptr)
        *length = sizeof(SOCKADDR_IN);
    return 0;
}

int send(SOCKET s, const char* data, int length, int flags) {
    if (length < 0 || (data == nullptr && length > 0))
        return Fail(WSAEFAULT);
    const bool blocking = !IsNonBlocking(s);
    int sent = 0;
    // A blocking socket takes the whole block: keep going after a signal cut it short.
    do {
        const ssize_t n =
            ::send(s, data + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<int>(n);
            if (!blocking)
                break;
        } else if (errno != EINTR) {
            const int sendErrno = errno; // arming FD_WRITE may touch errno
            if (sendErrno == EAGAIN || sendErrno == EWOULDBLOCK)
                async_select::SendBlocked(s);
            if (sent > 0)
                break;
            return Fail(WinsockErrorFromErrno(sendErrno));
        }
    } while (sent < length);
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
    const int savedErrno = errno;
    async_select::Received(s);
    if (n == -1)
        return Fail(WinsockErrorFromErrno(savedErrno));
    return static_cast<int>(n);
}

int shutdown(SOCKET s, int how) {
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
    const int wanted = *argument != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (::fcntl(s, F_SETFL, wanted) == -1)
        return FailFromErrno();
    return 0;
}

int closesocket(SOCKET s) {
    if (s < 0)
        return Fail(WSAENOTSOCK);
    async_select::Drop(s);
    // No retry on EINTR: Linux releases the descriptor whatever close reports.
    if (::close(s) == -1 && errno != EINTR)
        return FailFromErrno();
    return 0;
}

void SetHostLookupOverride(THostLookupOverride lookupOverride) {
    std::lock_guard lock(OverrideMutex());
    LookupOverride() = std::move(lookupOverride);
}

} // namespace winsock
