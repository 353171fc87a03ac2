#include "net/tls_session.h"

#include <poll.h>

// First cut: the contract compiles; the TLS library comes in next.
struct TTlsConfig {};
struct TTlsSession::TState {};

ECertificateError::ECertificateError(const std::string& reason, const std::string& receivedSha256,
                                     const std::string& expectedSha256)
    : ETlsError("The server's certificate was not accepted (" + reason + ")"), Reason(reason),
      ReceivedSha256(receivedSha256), ExpectedSha256(expectedSha256) {}

TTlsSession::TTlsSession(winsock::SOCKET socket, std::shared_ptr<TTlsConfig> config)
    : socket_(socket), config_(std::move(config)), state_(std::make_unique<TState>()) {}

TTlsSession::TTlsSession(winsock::SOCKET socket, const TTlsPeerCheck&)
    : TTlsSession(socket, std::make_shared<TTlsConfig>()) {}

TTlsSession::TTlsSession(winsock::SOCKET socket, const TTlsSession& control)
    : TTlsSession(socket, control.config_) {}

TTlsSession::~TTlsSession() = default;

TTlsWant TTlsSession::Handshake() {
    throw ETlsError("TLS is not available yet");
}

bool TTlsSession::HandshakeDone() const {
    return false;
}

int TTlsSession::Read(char*, int) {
    throw ETlsError("TLS is not available yet");
}

int TTlsSession::Write(const char*, int) {
    throw ETlsError("TLS is not available yet");
}

short TTlsSession::PollEvents() const {
    return want_ == TTlsWant::Read ? POLLIN : want_ == TTlsWant::Write ? POLLOUT : 0;
}

int TTlsSession::Pending() const {
    return 0;
}

void TTlsSession::Shutdown() noexcept {}

bool TTlsSession::Resumed() const {
    return false;
}

std::string TTlsSession::Protocol() const {
    return {};
}

std::string TTlsSession::Cipher() const {
    return {};
}

std::string TTlsSession::PeerCertificateSha256() const {
    return {};
}
