#include "net/tls_session.h"

#include "framework/helper_module.h"
#include "framework/translated_text.h"
#include "net/tls_engine.h"

#include <poll.h>

// Defined when the program links orvane_tls_openssl (tls_openssl.h); then no module is loaded.
extern "C" const TTlsLibrary* orvane_tls_library() __attribute__((weak));

namespace {

// The module's entry, loading the module on the first call (HelperModuleEntry serialises the
// calls, so a call during TTlsPreload's load waits for it); nullptr with the reason.
TTlsLibraryEntry ModuleEntry(std::string& reason) {
    return reinterpret_cast<TTlsLibraryEntry>(
        HelperModuleEntry(TlsModuleName, TlsEntryName, reason));
}

// The TLS library's side: linked in, or from its helper module on the first call. A module
// that cannot be loaded is reported by every session a run tries.
const TTlsLibrary& Library() {
    if (orvane_tls_library != nullptr)
        return *orvane_tls_library();
    std::string reason;
    const TTlsLibraryEntry entry = ModuleEntry(reason);
    if (entry == nullptr)
        throw ETlsError(FillIn(TrText("TTlsSession", "TLS could not be set up (%1)"), {reason}));
    return *entry();
}

constexpr TTlsSocketCalls ProgramSockets{winsock::send, winsock::recv, winsock::WSAGetLastError};

} // namespace

TTlsSession::TTlsSession(winsock::SOCKET socket, const TTlsPeerCheck& check)
    : socket_(socket), connection_(Library().NewControlConnection(socket, check, ProgramSockets)) {}

TTlsSession::TTlsSession(winsock::SOCKET socket, const TTlsSession& control)
    : socket_(socket), connection_(control.connection_->NewDataConnection(socket)) {}

TTlsSession::~TTlsSession() = default;

TTlsWant TTlsSession::Handshake() {
    return connection_->Handshake();
}

bool TTlsSession::HandshakeDone() const {
    return connection_->HandshakeDone();
}

int TTlsSession::Read(char* data, int length) {
    return connection_->Read(data, length);
}

int TTlsSession::Write(const char* data, int length) {
    return connection_->Write(data, length);
}

TTlsWant TTlsSession::Want() const {
    return connection_->Want();
}

short TTlsSession::PollEvents() const {
    const TTlsWant want = connection_->Want();
    return want == TTlsWant::Read ? POLLIN : want == TTlsWant::Write ? POLLOUT : 0;
}

int TTlsSession::Pending() const {
    return connection_->Pending();
}

TTlsClose TTlsSession::Closed() const {
    return connection_->Closed();
}

TTlsWant TTlsSession::Shutdown() noexcept {
    return connection_->Shutdown();
}

bool TTlsSession::Resumed() const {
    return connection_->Resumed();
}

std::string TTlsSession::Protocol() const {
    return connection_->Protocol();
}

std::string TTlsSession::Cipher() const {
    return connection_->Cipher();
}

std::string TTlsSession::PeerCertificateSha256() const {
    return connection_->PeerCertificateSha256();
}

TTlsPreload::TTlsPreload(bool wanted) {
    if (wanted && orvane_tls_library == nullptr)
        thread_ = std::thread([] {
            std::string reason;
            if (const TTlsLibraryEntry entry = ModuleEntry(reason))
                entry(); // the library's own set-up too
        });
}

TTlsPreload::~TTlsPreload() {
    if (thread_.joinable())
        thread_.join();
}
