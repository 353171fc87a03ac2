#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>

// TLS fixtures made with the openssl tool: a test certificate authority with the certificates
// it signs, and `openssl s_server` on 127.0.0.1 as a real TLS peer. Every wait is bounded; a
// fixture that cannot be made is an error, never a skip.
namespace orvane_test {

// A certificate with its private key (PEM files) and its SHA-256 fingerprint over the DER
// form, as 64 lower-case hex digits (computed here, not by the code under test).
struct TTestCertificate {
    QString CertificateFile;
    QString KeyFile;
    std::string Sha256;
};

// A fresh test CA and three server certificates (EC P-256, valid for two days), in a temporary
// folder that lives as long as the object.
class TTestCertificates {
public:
    // Runs the openssl tool; false with a reason when a step fails.
    bool Make(QString* error);

    // The test CA's certificate: a trust store of one (TTlsPeerCheck::TrustedCaFile).
    QString CaFile() const { return dir_.filePath("ca.pem"); }
    // Signed by the test CA for IP 127.0.0.1, IP ::1 and the name localhost.
    const TTestCertificate& Loopback() const { return loopback_; }
    // Signed by the test CA for the name wrong-name.invalid alone.
    const TTestCertificate& WrongName() const { return wrongName_; }
    // Signed by itself, for IP 127.0.0.1 and the name localhost.
    const TTestCertificate& SelfSigned() const { return selfSigned_; }

private:
    bool Run(const QStringList& arguments, QString* error);
    bool MakeSigned(const QString& name, const QString& subjectAltName, TTestCertificate* made,
                    QString* error);
    bool Fingerprint(TTestCertificate* certificate, QString* error);

    QTemporaryDir dir_;
    TTestCertificate loopback_;
    TTestCertificate wrongName_;
    TTestCertificate selfSigned_;
};

// `openssl s_server -rev` on 127.0.0.1 and a port of the system's choice: for each connection
// in turn it answers every line with the line reversed, and a line "CLOSE" with close_notify.
// It keeps a session cache and hands out session tickets, so clients can resume.
class TOpensslServer {
public:
    // `arguments` are added to the command line, e.g. {"-tls1_2"} or {"-no_ticket"}.
    TOpensslServer(const TTestCertificate& certificate, QStringList arguments = {});
    ~TOpensslServer();
    TOpensslServer(const TOpensslServer&) = delete;
    TOpensslServer& operator=(const TOpensslServer&) = delete;

    // Starts the server and waits (bounded) until it listens. False with a reason otherwise.
    bool Start(QString* error);
    // Kills the server by its PID at once: its connections end without close_notify.
    void Kill();
    // Stops the server by SIGSTOP: it takes no more bytes, so the client's sends fill the
    // socket buffers. Kill still ends it.
    bool Suspend();
    uint16_t Port() const { return port_; }
    // What the server has printed so far (its connection reports), for failure messages.
    QString Log() const;

private:
    TTestCertificate certificate_;
    QStringList arguments_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    uint16_t port_ = 0;
};

} // namespace orvane_test
