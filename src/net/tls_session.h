#pragma once

#include "net/sockets.h"
#include "net/tcpip_errors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// A TLS failure on a connection: the handshake was refused (no common protocol version, an
// alert from the server), a record was broken, or the connection failed or ended in the
// middle of the handshake. The message says which step failed and why, with the TLS
// library's reason text ("unsupported protocol"); it never holds data of the connection.
class ETlsError : public ETcpIpError {
public:
    using ETcpIpError::ETcpIpError;
};

// The server's certificate was not accepted, so nothing was sent after the handshake began
// (but the alert that ends it). The message gives the reason, the certificate's fingerprint
// (colon form, see DisplayCertificateSha256) and how to trust it: the settings dialog's
// certificate field or CertificateSha256=<fingerprint> under [FTP] in Orvane.INI. A wrong pin
// names both the expected and the received fingerprint.
class ECertificateError : public ETlsError {
public:
    ECertificateError(const std::string& reason, const std::string& receivedSha256,
                      const std::string& expectedSha256 = {});
    // Why: the verification's reason ("self-signed certificate", "hostname mismatch", "IP
    // address mismatch", ...) or, with a pin, that the fingerprint differs.
    std::string Reason;
    // The server's leaf certificate, 64 lower-case hex digits; empty when the server sent none.
    std::string ReceivedSha256;
    // The pinned fingerprint that did not match, in canonical form; empty without a pin.
    std::string ExpectedSha256;
};

// What a TLS step needs before it can go on, on a non-blocking socket: poll the socket for
// this direction, then call the same step again. A step that is done leaves Nothing.
enum class TTlsWant : uint8_t {
    Nothing,
    Read,  // wait until the socket is readable (POLLIN)
    Write, // wait until the socket is writable (POLLOUT)
};

// How the server ended its side of the connection, once Read has returned 0.
enum class TTlsClose : uint8_t {
    Open,        // not ended yet
    CloseNotify, // a TLS close_notify alert: the data are known to be complete
    PlainEof,    // the TCP connection ended without close_notify (many FTP servers do so);
                 // only the protocol above (the FTP final reply) can confirm the data
};

// How the server is checked, decided once per control connection and used by each of its
// data connections too.
struct TTlsPeerCheck {
    // The name or address the user connected to. A name is sent as SNI and, without a pin,
    // must match the certificate; an address literal (127.0.0.1, ::1, [::1]) is not sent and,
    // without a pin, must match an IP entry of the certificate.
    std::string HostName;
    // The pinned fingerprint of the server's leaf certificate: 64 hex digits in any form that
    // NormalizeCertificateSha256 reads (the settings keep the canonical one). When set, only
    // the pin decides: any certificate with this fingerprint is accepted (self-signed,
    // expired, another name), any other refused. Empty or blank: the trust store and the host
    // name decide. Anything else is refused when the session is made.
    std::string CertificateSha256;
    // A PEM file of certificate authorities to trust instead of the system's store; empty:
    // the system's store (OpenSSL's default paths, which SSL_CERT_FILE / SSL_CERT_DIR can
    // move). Meant for tests and closed networks.
    std::string TrustedCaFile;
};

class TTlsConnection;

// The client side of TLS (1.2 or later, the TLS library's default ciphers and security level)
// on a connected socket of the sockets layer, for the FTP control connection and each of its
// data connections.
//
// The session never owns the socket: the caller connects it before, and closes it after the
// session is gone. The socket may be blocking (each step runs to its end) or non-blocking
// (each step may report the direction it waits for, see TTlsWant), and it may carry a
// WSAAsyncSelect registration: every byte moves through winsock::send / winsock::recv, so the
// notifications re-arm as they would for plain data. Sends never raise SIGPIPE.
//
// Failures raise ETlsError (ECertificateError for the peer check). After a failure the
// session sends nothing more; the caller drops the session and closes the socket.
//
// The TLS library (libssl, libcrypto) is loaded by the first session a process makes, so that
// runs without TLS never load it: from the helper module orvane-tls.so, or linked into the
// program (orvane_tls_openssl, which tests and tools link). A module that cannot be loaded
// makes the constructor raise ETlsError "TLS could not be set up (<reason>)".
class TTlsSession {
public:
    // A control connection's session: checks the server by `check`. Raises ETlsError when the
    // TLS library cannot be set up (e.g. TrustedCaFile unreadable), when the pin is no
    // fingerprint, and when `check` has neither a host name nor a pin (any trusted certificate
    // would pass). Nothing is sent yet.
    TTlsSession(winsock::SOCKET socket, const TTlsPeerCheck& check);
    // A data connection's session under `control`: the same peer check, and it offers a TLS
    // session the control connection (or an earlier data connection of it) has received, so
    // that the server can resume it (servers such as vsftpd with require_ssl_reuse refuse
    // data connections that do not): the newest one no data connection has offered yet, since
    // a server may take a TLS 1.3 ticket only once, else the one offered last. `control` may
    // be destroyed first. Nothing is sent yet.
    TTlsSession(winsock::SOCKET socket, const TTlsSession& control);
    // Frees the session; sends nothing (call Shutdown first for a close_notify) and leaves
    // the socket open.
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // Runs the handshake, or the next part of it: Nothing once it is complete (at once when
    // it already was), Read or Write when a non-blocking socket must wait first. A blocking
    // socket returns Nothing or raises (unless a send or receive time limit of the socket,
    // SO_SNDTIMEO / SO_RCVTIMEO, runs out: that is reported as a wait too). The peer is
    // checked inside the handshake, before the client's last handshake message, so a refused
    // server receives no more than an alert. Raises ECertificateError when the check fails,
    // ETlsError for any other failure (including a connection that ends or fails during the
    // handshake).
    TTlsWant Handshake();
    bool HandshakeDone() const;

    // Reads up to `length` bytes of application data, running the handshake first if it is
    // not done: the count read (> 0); 0 when the server has ended the connection (Closed()
    // says how, and every later Read returns 0 again); -1 when a non-blocking socket has
    // nothing yet (Want() says which way to wait; call Read again). TLS 1.3 session tickets
    // that arrive here are kept for the data connections. Reading goes on after Shutdown, for
    // what the server still sends (a ticket, its close_notify). Raises ETlsError (a reset, a
    // broken record, a failed check while the handshake runs here).
    int Read(char* data, int length);
    // Sends up to `length` bytes, running the handshake first if it is not done: the count
    // taken (> 0; it may be less than `length`, on any socket, as a call may stop after one
    // TLS record of up to 16 KiB: send the rest next), or -1 when a non-blocking socket
    // cannot take any now (Want() says which way to wait), after which the next Write must
    // offer the same bytes again (the same count; the buffer may move). `length` 0 returns 0.
    // Raises ETlsError, also when the server has gone (connection reset, broken pipe) or after
    // Shutdown.
    int Write(const char* data, int length);

    // The direction the last step that could not go on was waiting for; Nothing after a step
    // that went through.
    TTlsWant Want() const;
    // Want() as poll events: POLLIN, POLLOUT, or 0.
    short PollEvents() const;
    // Application bytes already decrypted inside the session, which a Read returns at once
    // although poll() sees nothing on the socket. Check it before waiting for readability.
    int Pending() const;
    // How the server ended the connection (Open until Read has returned 0).
    TTlsClose Closed() const;

    // Sends close_notify, without waiting for the server's. Never blocks, on a blocking socket
    // too: Write when the socket cannot take it now (wait for POLLOUT and call again to go on;
    // not calling again gives it up); Nothing when it has gone out, or when it cannot be sent
    // (no handshake, a failure, a socket error, a server that ended the connection without
    // close_notify). Finish a Write that waits first. Never raises; later Writes raise. The
    // socket stays open for the caller to close. (Servers such as vsftpd count an upload as
    // complete only after the close_notify; FTP servers send the final reply after the close.)
    TTlsWant Shutdown() noexcept;

    // After the handshake: whether it resumed an earlier session (a data connection that the
    // server accepted as belonging to the control connection).
    bool Resumed() const;
    // After the handshake: the protocol ("TLSv1.3"), the cipher ("TLS_AES_256_GCM_SHA384") and
    // the server leaf certificate's fingerprint (64 lower-case hex digits; empty when unknown,
    // e.g. after a resumption without the certificate). For traces.
    std::string Protocol() const;
    std::string Cipher() const;
    std::string PeerCertificateSha256() const;

    winsock::SOCKET Socket() const { return socket_; }

private:
    winsock::SOCKET socket_;
    std::unique_ptr<TTlsConnection> connection_;
};

// For a run that will speak TLS whatever the server says (Encryption=Required): loads the TLS
// library's side on a thread of its own while the run goes on to connect, so that the first
// TTlsSession finds it loaded instead of loading it between AUTH TLS and the handshake. A
// session made meanwhile waits for the load. The destructor waits for the load to end; a
// load that fails is reported by the first session, as without this. Does nothing when
// `wanted` is false or the program has the TLS library linked in.
class TTlsPreload {
public:
    explicit TTlsPreload(bool wanted);
    ~TTlsPreload();
    TTlsPreload(const TTlsPreload&) = delete;
    TTlsPreload& operator=(const TTlsPreload&) = delete;

private:
    std::thread thread_;
};
