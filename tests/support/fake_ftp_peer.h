#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane_test {

// The scripted FTP peer (fake_ftp_peer.py): one behaviour is one small script of replies to
// give and commands to expect. Start() hands it the script and learns its port; Finish()
// waits (bounded) for the script to end and reads its report.
class TFakeFtpPeer {
public:
    struct TDataRecord {
        int64_t Size = 0;
        QString Sha256;
    };

    TFakeFtpPeer() = default;
    ~TFakeFtpPeer();

    TFakeFtpPeer(const TFakeFtpPeer&) = delete;
    TFakeFtpPeer& operator=(const TFakeFtpPeer&) = delete;

    bool Start(const QString& script, QString* error);
    uint16_t Port() const { return port_; }

    // Waits for the script's end and reads the report. False when the peer gave none.
    bool Finish(QString* error);

    // The report.
    QStringList Errors;
    QStringList Commands;
    // The commands that came before the reply to the one before (watch-pipelining).
    QStringList Pipelined;
    QString PortArgument;
    std::vector<TDataRecord> Data;
    bool ForeignClosed = false;
    QString DataPeer;
    // Why the client broke off a tls-refused handshake, as the peer's TLS library saw it.
    QString TlsRefused;

private:
    std::unique_ptr<QProcess> process_;
    uint16_t port_ = 0;
};

// The SHA-256 of the bytes, in lower-case hex, as the peer reports it.
QString Sha256Hex(const std::string& bytes);

} // namespace orvane_test
