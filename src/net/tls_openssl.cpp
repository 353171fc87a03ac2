#include "net/tls_openssl.h"

#include "framework/translated_text.h"
#include "net/certificate_fingerprint.h"

#include <arpa/inet.h>
#include <deque>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// What the control connection and its data connections share: the TLS library's context with
// the peer check, and the sessions the server has handed out, which the data connections offer
// for resumption.
struct TTlsConfig {
    SSL_CTX* Context = nullptr;
    TTlsPeerCheck Check;
    TTlsSocketCalls Calls{};
    bool HostIsAddress = false;
    std::string Host; // HostName without the brackets of an IPv6 literal
    // Sessions no connection has offered yet, oldest first. A server may accept a TLS 1.3
    // ticket only once (OpenSSL's server-side session cache does: vsftpd, ProFTPD), and a
    // resumed data connection that only uploads may never read the ticket it is given, so
    // every ticket counts: each is offered once while unoffered ones remain.
    std::deque<SSL_SESSION*> Unoffered;
    // The session offered last, offered again once no unoffered one remains (a TLS 1.2
    // session, or a ticket the server keeps no record of, resumes any number of times).
    SSL_SESSION* LastOffered = nullptr;

    TTlsConfig() = default;
    TTlsConfig(const TTlsConfig&) = delete;
    TTlsConfig& operator=(const TTlsConfig&) = delete;
    ~TTlsConfig() {
        for (SSL_SESSION* session : Unoffered)
            SSL_SESSION_free(session);
        SSL_SESSION_free(LastOffered);
        SSL_CTX_free(Context);
    }

    // The session the next data connection offers (owned by this config), or nullptr.
    SSL_SESSION* TakeSessionToOffer() {
        if (!Unoffered.empty()) {
            SSL_SESSION_free(LastOffered);
            LastOffered = Unoffered.back(); // the newest lives longest
            Unoffered.pop_back();
        }
        return LastOffered;
    }
};

// One connection's TLS library object and what its transport and peer check found.
struct TTlsState {
    SSL* Ssl = nullptr;
    winsock::SOCKET Socket = winsock::INVALID_SOCKET;
    TTlsConfig* Config = nullptr;
    bool HandshakeDone = false;
    bool Failed = false;
    bool ShutdownStarted = false; // no application data after it
    bool ShutdownDone = false;    // close_notify sent or given up
    // While Shutdown runs, sends must not wait for room on a blocking socket.
    bool SendWithoutWaiting = false;
    // The last socket error the transport met (a Winsock number), 0 for none.
    int SocketError = 0;
    // What the peer check found, for the error it raises.
    std::string PeerSha256;
    bool PinMismatch = false;
    long VerifyError = X509_V_OK;

    ~TTlsState() { SSL_free(Ssl); }
};

// --- transport: the sockets layer under TLS ---

// Every byte goes through the program's winsock::send / winsock::recv (TTlsSocketCalls): send
// never raises SIGPIPE (MSG_NOSIGNAL), and both keep a WSAAsyncSelect registration armed as
// plain data would.
TTlsState* TransportState(BIO* bio) {
    return static_cast<TTlsState*>(BIO_get_data(bio));
}

int TransportWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    auto* state = TransportState(bio);
    const int flags = state->SendWithoutWaiting ? MSG_DONTWAIT : 0;
    const int sent = state->Config->Calls.Send(state->Socket, data, length, flags);
    if (sent >= 0)
        return sent;
    const int error = state->Config->Calls.LastError();
    if (error == winsock::WSAEWOULDBLOCK) {
        BIO_set_retry_write(bio);
        return -1;
    }
    state->SocketError = error;
    return -1;
}

int TransportRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    auto* state = TransportState(bio);
    const int received = state->Config->Calls.Receive(state->Socket, data, length, 0);
    if (received >= 0)
        return received;
    const int error = state->Config->Calls.LastError();
    if (error == winsock::WSAEWOULDBLOCK) {
        BIO_set_retry_read(bio);
        return -1;
    }
    state->SocketError = error;
    return -1;
}

long TransportControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0; // sends are not buffered here
}

int TransportCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* TransportMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvane socket");
        if (m != nullptr) {
            BIO_meth_set_write(m, TransportWrite);
            BIO_meth_set_read(m, TransportRead);
            BIO_meth_set_ctrl(m, TransportControl);
            BIO_meth_set_create(m, TransportCreate);
        }
        return m;
    }();
    return method;
}

// --- texts ---

// The reason of the TLS library's first queued error ("unsupported protocol"), or `fallback`.
std::string LibraryReason(const std::string& fallback) {
    const unsigned long code = ERR_peek_error();
    if (code == 0)
        return fallback;
    if (const char* reason = ERR_reason_error_string(code))
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string SetUpFailure(const std::string& reason) {
    return FillIn(TrText("TTlsSession", "TLS could not be set up (%1)"), {reason});
}

std::string Sha256Of(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0xF];
    }
    return text;
}

std::string CertificateMessage(const std::string& reason, const std::string& received,
                               const std::string& expected) {
    const std::string refused =
        FillIn(TrText("TTlsSession", "The server's certificate was not accepted (%1)."), {reason});
    if (received.empty())
        return refused;
    const std::string shown = DisplayCertificateSha256(received);
    if (!expected.empty())
        return refused + " " +
               FillIn(TrText("TTlsSession",
                             "Expected the fingerprint %1, received %2. If the server's "
                             "certificate has changed and you trust the new one, enter that "
                             "fingerprint in the certificate field of the settings dialog, or "
                             "set CertificateSha256=%2 under [FTP] in Orvane.INI."),
                      {DisplayCertificateSha256(expected), shown});
    return refused + " " +
           FillIn(TrText("TTlsSession",
                         "Its SHA-256 fingerprint is %1. If you trust this certificate, enter "
                         "that fingerprint in the certificate field of the settings dialog, or "
                         "set CertificateSha256=%1 under [FTP] in Orvane.INI."),
                  {shown});
}

// --- peer check ---

// Replaces the chain check of the handshake, so that the decision falls before the client
// sends its last handshake message: with a pin, the leaf's fingerprint alone; otherwise the
// trust store and the host name (set on the connection's verify parameters).
int CheckPeer(X509_STORE_CTX* store, void*) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state = static_cast<TTlsState*>(SSL_get_app_data(ssl));
    state->PeerSha256 = Sha256Of(X509_STORE_CTX_get0_cert(store));
    const std::string& pin = state->Config->Check.CertificateSha256;
    if (!pin.empty()) {
        if (!state->PeerSha256.empty() && state->PeerSha256 == pin) {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        state->PinMismatch = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    if (X509_verify_cert(store) == 1)
        return 1;
    state->VerifyError = X509_STORE_CTX_get_error(store);
    if (state->VerifyError == X509_V_OK) // a failure without a reason must still fail
        state->VerifyError = X509_V_ERR_UNSPECIFIED;
    return 0;
}

// Keeps each resumable session the server hands out on any connection of the group (TLS 1.3
// sends its tickets after the handshake, often two at a time, and on every resumed connection).
int KeepSession(SSL* ssl, SSL_SESSION* session) {
    constexpr size_t MostUnoffered = 8; // bounds memory against a server sending endless tickets
    auto* config = static_cast<TTlsConfig*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (config == nullptr || SSL_SESSION_is_resumable(session) != 1)
        return 0;
    if (config->Unoffered.size() == MostUnoffered) {
        SSL_SESSION_free(config->Unoffered.front());
        config->Unoffered.pop_front();
    }
    config->Unoffered.push_back(session);
    return 1; // the reference is ours now
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::shared_ptr<TTlsConfig> MakeConfig(const TTlsPeerCheck& check, const TTlsSocketCalls& calls) {
    auto config = std::make_shared<TTlsConfig>();
    config->Check = check;
    config->Calls = calls;
    // A pin typed into the INI file by hand may be in the colon form the messages show.
    const std::optional<std::string> pin = NormalizeCertificateSha256(check.CertificateSha256);
    if (!pin)
        throw ETlsError(FillIn(TrText("TTlsSession", "TLS cannot check the server: the certificate "
                                                     "fingerprint \"%1\" is no SHA-256 fingerprint "
                                                     "(64 hex digits)"),
                               {check.CertificateSha256}));
    config->Check.CertificateSha256 = *pin;
    config->Host = check.HostName;
    if (config->Host.size() > 2 && config->Host.front() == '[' && config->Host.back() == ']')
        config->Host = config->Host.substr(1, config->Host.size() - 2);
    config->HostIsAddress = IsAddressLiteral(config->Host);
    if (config->Check.CertificateSha256.empty() && config->Host.empty())
        throw ETlsError(TrText("TTlsSession", "TLS cannot check the server: no host name and no "
                                              "certificate fingerprint"));

    ERR_clear_error();
    config->Context = SSL_CTX_new(TLS_client_method());
    if (config->Context == nullptr)
        throw ETlsError(SetUpFailure(LibraryReason("out of memory")));
    SSL_CTX* context = config->Context;
    SSL_CTX_set_app_data(context, config.get());
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1)
        throw ETlsError(SetUpFailure(LibraryReason("TLS 1.2")));
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, CheckPeer, nullptr);
    SSL_CTX_set_session_cache_mode(context,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, KeepSession);
    if (config->Check.CertificateSha256.empty()) {
        const bool loaded =
            check.TrustedCaFile.empty()
                ? SSL_CTX_set_default_verify_paths(context) == 1
                : SSL_CTX_load_verify_locations(context, check.TrustedCaFile.c_str(), nullptr) == 1;
        if (!loaded)
            throw ETlsError(FillIn(
                check.TrustedCaFile.empty()
                    ? TrText("TTlsSession", "TLS could not read the trusted certificates (%1)")
                    : TrText("TTlsSession",
                             "TLS could not read the trusted certificates in %2 (%1)"),
                {LibraryReason("no certificates"), check.TrustedCaFile}));
    }
    ERR_clear_error();
    return config;
}

} // namespace

ECertificateError::ECertificateError(const std::string& reason, const std::string& receivedSha256,
                                     const std::string& expectedSha256)
    : ETlsError(CertificateMessage(reason, receivedSha256, expectedSha256)), Reason(reason),
      ReceivedSha256(receivedSha256), ExpectedSha256(expectedSha256) {}

namespace {

// A step that the TLS library could not finish: whether it waits for the socket, or why it
// failed.
struct TStepOutcome {
    TTlsWant Want = TTlsWant::Nothing;
    bool Ended = false; // the peer ended the connection (close_notify or plain end)
    bool CloseNotify = false;
};

TStepOutcome Classify(SSL* ssl, int result, const TTlsState& state) {
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return {TTlsWant::Read, false, false};
    case SSL_ERROR_WANT_WRITE:
        return {TTlsWant::Write, false, false};
    case SSL_ERROR_ZERO_RETURN:
        return {TTlsWant::Nothing, true, true};
    case SSL_ERROR_SYSCALL:
        // Without a socket error this is the connection's end without close_notify.
        return {TTlsWant::Nothing, state.SocketError == 0, false};
    case SSL_ERROR_SSL:
        return {TTlsWant::Nothing,
                state.SocketError == 0 &&
                    ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING,
                false};
    default:
        return {};
    }
}

// What one SSL_read or SSL_write came to: the count moved, or why nothing was.
struct TDataStep {
    int Count = 0; // > 0 when bytes moved
    TStepOutcome Outcome;
};

// Runs one read or write (`call`) on a session whose handshake is done.
template <typename Call> TDataStep RunDataCall(TTlsState& state, const char* step, Call call) {
    if (state.Failed)
        throw ETlsError(FillIn(TrText("TTlsSession", "TLS %1 after a failure; the connection is "
                                                     "unusable"),
                               {TrText("TTlsSession", step)}));
    state.SocketError = 0;
    ERR_clear_error();
    const int result = call(state.Ssl);
    if (result > 0)
        return {result, {}};
    return {0, Classify(state.Ssl, result, state)};
}

[[noreturn]] void RaiseStepFailure(const char* step, const TTlsState& state, bool ended) {
    std::string reason;
    if (state.SocketError != 0)
        reason = SocketErrorReason(state.SocketError);
    else if (ended)
        reason = TrText("TTlsSession", "the server closed the connection");
    else
        reason = LibraryReason("unknown failure");
    ERR_clear_error();
    throw ETlsError(
        FillIn(TrText("TTlsSession", "TLS %1 failed (%2)"), {TrText("TTlsSession", step), reason}));
}

// One connection: the TLS library's object on the socket, with what its transport and peer
// check found, under the configuration its control connection made.
class TOpenSslConnection final : public TTlsConnection {
public:
    TOpenSslConnection(winsock::SOCKET socket, std::shared_ptr<TTlsConfig> config)
        : config_(std::move(config)), state_(std::make_unique<TTlsState>()) {
        state_->Socket = socket;
        state_->Config = config_.get();
        ERR_clear_error();
        SSL* ssl = SSL_new(config_->Context);
        BIO* transport = TransportMethod() != nullptr ? BIO_new(TransportMethod()) : nullptr;
        if (ssl == nullptr || transport == nullptr) {
            SSL_free(ssl);
            BIO_free(transport);
            throw ETlsError(SetUpFailure(LibraryReason("out of memory")));
        }
        state_->Ssl = ssl;
        BIO_set_data(transport, state_.get());
        SSL_set_bio(ssl, transport, transport); // the connection owns the transport now
        SSL_set_app_data(ssl, state_.get());

        const TTlsConfig& c = *config_;
        bool named = true;
        if (!c.HostIsAddress && !c.Host.empty())
            named = SSL_set_tlsext_host_name(ssl, c.Host.c_str()) == 1; // SNI: names only
        if (named && c.Check.CertificateSha256.empty()) {
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            named = c.HostIsAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, c.Host.c_str()) == 1
                                    : X509_VERIFY_PARAM_set1_host(param, c.Host.c_str(), 0) == 1;
        }
        if (!named)
            throw ETlsError(
                FillIn(TrText("TTlsSession", "TLS could not be set up for the host %1 (%2)"),
                       {c.Host, LibraryReason("invalid host name")}));
        SSL_set_connect_state(ssl);
    }

    std::unique_ptr<TTlsConnection> NewDataConnection(winsock::SOCKET socket) override {
        auto data = std::make_unique<TOpenSslConnection>(socket, config_);
        if (SSL_SESSION* offered = config_->TakeSessionToOffer())
            SSL_set_session(data->state_->Ssl, offered); // takes a reference of its own
        return data;
    }

    TTlsWant Handshake() override {
        if (state_->HandshakeDone)
            return want_ = TTlsWant::Nothing;
        if (state_->Failed)
            throw ETlsError(
                TrText("TTlsSession", "TLS handshake failed before; the connection is unusable"));
        state_->SocketError = 0;
        ERR_clear_error();
        const int result = SSL_connect(state_->Ssl);
        if (result == 1) {
            state_->HandshakeDone = true;
            return want_ = TTlsWant::Nothing;
        }
        const TStepOutcome outcome = Classify(state_->Ssl, result, *state_);
        if (outcome.Want != TTlsWant::Nothing)
            return want_ = outcome.Want;
        state_->Failed = true;
        want_ = TTlsWant::Nothing;
        if (state_->PinMismatch) {
            ERR_clear_error();
            throw ECertificateError(TrText("TTlsSession", "certificate fingerprint differs from "
                                                          "the pinned one"),
                                    state_->PeerSha256, config_->Check.CertificateSha256);
        }
        if (state_->VerifyError != X509_V_OK) {
            ERR_clear_error();
            throw ECertificateError(X509_verify_cert_error_string(state_->VerifyError),
                                    state_->PeerSha256);
        }
        RaiseStepFailure(QT_TRANSLATE_NOOP("TTlsSession", "handshake"), *state_, outcome.Ended);
    }

    bool HandshakeDone() const override { return state_->HandshakeDone; }

    int Read(char* data, int length) override {
        if (closed_ != TTlsClose::Open || length <= 0)
            return 0;
        if (!state_->HandshakeDone && Handshake() != TTlsWant::Nothing)
            return -1;
        const TDataStep step = RunDataCall(*state_, QT_TRANSLATE_NOOP("TTlsSession", "read"),
                                           [&](SSL* ssl) { return SSL_read(ssl, data, length); });
        want_ = step.Outcome.Want;
        if (step.Count > 0)
            return step.Count;
        if (want_ != TTlsWant::Nothing)
            return -1;
        if (step.Outcome.Ended) {
            ERR_clear_error();
            closed_ = step.Outcome.CloseNotify ? TTlsClose::CloseNotify : TTlsClose::PlainEof;
            return 0;
        }
        state_->Failed = true;
        RaiseStepFailure(QT_TRANSLATE_NOOP("TTlsSession", "read"), *state_, false);
    }

    int Write(const char* data, int length) override {
        if (length <= 0)
            return 0;
        if (state_->ShutdownStarted)
            throw ETlsError(TrText("TTlsSession", "TLS write after the connection was closed"));
        if (!state_->HandshakeDone && Handshake() != TTlsWant::Nothing)
            return -1;
        const TDataStep step = RunDataCall(*state_, QT_TRANSLATE_NOOP("TTlsSession", "write"),
                                           [&](SSL* ssl) { return SSL_write(ssl, data, length); });
        want_ = step.Outcome.Want;
        if (step.Count > 0)
            return step.Count;
        if (want_ != TTlsWant::Nothing)
            return -1;
        state_->Failed = true; // a write has no sound end: the server went away mid-send
        RaiseStepFailure(QT_TRANSLATE_NOOP("TTlsSession", "write"), *state_, step.Outcome.Ended);
    }

    TTlsWant Want() const override { return want_; }
    int Pending() const override { return SSL_pending(state_->Ssl); }
    TTlsClose Closed() const override { return closed_; }

    TTlsWant Shutdown() noexcept override {
        state_->ShutdownStarted = true;
        // After a failure, or once the peer has simply gone, there is nothing sound to send.
        if (!state_->HandshakeDone || state_->Failed || state_->ShutdownDone ||
            closed_ == TTlsClose::PlainEof)
            return want_ = TTlsWant::Nothing;
        state_->SendWithoutWaiting = true;
        state_->SocketError = 0;
        ERR_clear_error();
        const int result = SSL_shutdown(state_->Ssl);
        const int error = result < 0 ? SSL_get_error(state_->Ssl, result) : SSL_ERROR_NONE;
        ERR_clear_error();
        state_->SendWithoutWaiting = false;
        if (error == SSL_ERROR_WANT_WRITE)
            return want_ = TTlsWant::Write;
        state_->ShutdownDone = true; // sent, or it cannot be
        return want_ = TTlsWant::Nothing;
    }

    bool Resumed() const override {
        return state_->HandshakeDone && SSL_session_reused(state_->Ssl) == 1;
    }

    std::string Protocol() const override {
        return state_->HandshakeDone ? SSL_get_version(state_->Ssl) : "";
    }

    std::string Cipher() const override {
        if (!state_->HandshakeDone)
            return {};
        const char* name = SSL_get_cipher_name(state_->Ssl);
        return name != nullptr ? name : "";
    }

    std::string PeerCertificateSha256() const override {
        if (!state_->PeerSha256.empty())
            return state_->PeerSha256;
        return state_->HandshakeDone ? Sha256Of(SSL_get0_peer_certificate(state_->Ssl)) : "";
    }

private:
    std::shared_ptr<TTlsConfig> config_;
    std::unique_ptr<TTlsState> state_;
    TTlsWant want_ = TTlsWant::Nothing;
    TTlsClose closed_ = TTlsClose::Open;
};

class TOpenSslLibrary final : public TTlsLibrary {
public:
    // The library's global state lives as long as the process: its clean-up at exit would
    // only free memory that the process gives back anyway.
    TOpenSslLibrary() { OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr); }

    std::unique_ptr<TTlsConnection>
    NewControlConnection(winsock::SOCKET socket, const TTlsPeerCheck& check,
                         const TTlsSocketCalls& calls) const override {
        return std::make_unique<TOpenSslConnection>(socket, MakeConfig(check, calls));
    }
};

} // namespace

const TTlsLibrary* orvane_tls_library() {
    static const TOpenSslLibrary library;
    return &library;
}
