#pragma once

#include "net/sockets.h"
#include "net/tls_session.h"

#include <memory>
#include <string>

// Where TTlsSession (tls_session.h, in every program) meets the TLS library's side of it
// (tls_openssl.h), which holds libssl and libcrypto. That side is built into the helper
// module TlsModuleName, loaded by the first TLS session of a run, and into the library
// orvane_tls_openssl, which programs and tests may link to have it in-process instead.

// The sockets layer of the program that made the session: every byte of a TLS connection
// moves through the program's own winsock::send and winsock::recv (and its last error), whose
// WSAAsyncSelect registrations a module's copy of the layer would not know.
struct TTlsSocketCalls {
    int (*Send)(winsock::SOCKET socket, const char* data, int length, int flags);
    int (*Receive)(winsock::SOCKET socket, char* data, int length, int flags);
    int (*LastError)();
};

// One connection's TLS. Each member keeps the contract of TTlsSession's member of that name
// (raising ETlsError and ECertificateError alike).
class TTlsConnection {
public:
    virtual ~TTlsConnection() = default;

    virtual TTlsWant Handshake() = 0;
    virtual bool HandshakeDone() const = 0;
    virtual int Read(char* data, int length) = 0;
    virtual int Write(const char* data, int length) = 0;
    virtual TTlsWant Want() const = 0;
    virtual int Pending() const = 0;
    virtual TTlsClose Closed() const = 0;
    virtual TTlsWant Shutdown() noexcept = 0;
    virtual bool Resumed() const = 0;
    virtual std::string Protocol() const = 0;
    virtual std::string Cipher() const = 0;
    virtual std::string PeerCertificateSha256() const = 0;

    // A data connection's TLS on `socket` under this control connection, as TTlsSession's
    // constructor of a data connection.
    virtual std::unique_ptr<TTlsConnection> NewDataConnection(winsock::SOCKET socket) = 0;
};

// The TLS library's side as a whole: makes a control connection's TLS, as TTlsSession's
// constructor of a control connection.
class TTlsLibrary {
public:
    virtual std::unique_ptr<TTlsConnection>
    NewControlConnection(winsock::SOCKET socket, const TTlsPeerCheck& check,
                         const TTlsSocketCalls& calls) const = 0;

protected:
    ~TTlsLibrary() = default;
};

// The helper module (framework/helper_module.h) and its one entry, a plain C symbol that
// returns the library, which lives as long as the process.
constexpr const char* TlsModuleName = "orvane-tls.so";
constexpr const char* TlsEntryName = "orvane_tls_library";
using TTlsLibraryEntry = const TTlsLibrary* (*)();
