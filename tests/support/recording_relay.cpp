/*
 * Runs recording_relay.py as a child process, passing the listen host, the target host, the ports
 * and a record file inside the relay's own temporary folder. While the relay runs, Recorded reads
 * that file and Clear empties it. The destructor stops a running relay with SIGTERM first and
 * falls back to SIGKILL. FreeLoopbackPorts gathers distinct ports for a relay or a server.
 */
#include "support/recording_relay.h"

#include "support/ftp_test_servers.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

namespace orvane_test {

namespace {

constexpr int StopTimeoutMs = 5000;

} // namespace

TRecordingRelay::TRecordingRelay(QString listenHost, QString targetHost,
                                 std::vector<uint16_t> ports)
    : listenHost_(std::move(listenHost)), targetHost_(std::move(targetHost)),
      ports_(std::move(ports)) {}

TRecordingRelay::~TRecordingRelay() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(StopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(StopTimeoutMs);
        }
    }
}

bool TRecordingRelay::Start(QString* error) {
    // Ports {2121, 40000} become the single argument "2121,40000".
    QStringList ports;
    for (uint16_t port : ports_)
        ports << QString::number(port);
    process_ = std::make_unique<QProcess>();
    const std::optional<QByteArray> line = StartSupportScript(
        *process_, "recording_relay.py",
        {"--listen-host", listenHost_, "--target-host", targetHost_, "--ports", ports.join(','),
         "--record", dir_.filePath("record")},
        "the relay", error);
    if (!line)
        return false;
    // Any other line, such as an error the script printed, fails the start and is quoted in the
    // reason.
    if (*line != "READY") {
        *error = QStringLiteral("the relay does not listen: ") + *line;
        return false;
    }
    return true;
}

QByteArray TRecordingRelay::Recorded() const {
    QFile file(dir_.filePath("record"));
    // Empty until the relay has written its record file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TRecordingRelay::Clear() {
    QFile file(dir_.filePath("record"));
    // ReadWrite creates the file when it is missing, so Clear also works before anything was
    // recorded.
    if (file.open(QIODevice::ReadWrite))
        file.resize(0);
}

std::vector<uint16_t> FreeLoopbackPorts(size_t count) {
    std::vector<uint16_t> ports;
    // At most 100 tries. A port of 0 or a repeat is skipped, so the result can hold fewer than
    // count.
    for (int attempt = 0; attempt < 100 && ports.size() < count; ++attempt) {
        const uint16_t port = FreeLoopbackPort();
        if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    return ports;
}

} // namespace orvane_test
