#include "support/recording_relay.h"

#include "support/ftp_test_servers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace orvane_test {

namespace {

constexpr int StartTimeoutMs = 15000;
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
    QStringList ports;
    for (uint16_t port : ports_)
        ports << QString::number(port);
    process_ = std::make_unique<QProcess>();
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(TestPython(), {SupportDirectory() + "/recording_relay.py", "--listen-host",
                                   listenHost_, "--target-host", targetHost_, "--ports",
                                   ports.join(','), "--record", dir_.filePath("record")});
    if (!process_->waitForStarted(StartTimeoutMs)) {
        *error = QStringLiteral("the relay did not start: ") + process_->errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!process_->canReadLine() && timer.elapsed() < StartTimeoutMs &&
           process_->state() != QProcess::NotRunning)
        process_->waitForReadyRead(200);
    if (process_->readLine().trimmed() != "READY") {
        *error = QStringLiteral("the relay does not listen: ") +
                 QString::fromUtf8(process_->readAllStandardError());
        return false;
    }
    return true;
}

QByteArray TRecordingRelay::Recorded() const {
    QFile file(dir_.filePath("record"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TRecordingRelay::Clear() {
    QFile file(dir_.filePath("record"));
    if (file.open(QIODevice::ReadWrite))
        file.resize(0);
}

std::vector<uint16_t> FreeLoopbackPorts(size_t count) {
    std::vector<uint16_t> ports;
    for (int attempt = 0; attempt < 100 && ports.size() < count; ++attempt) {
        const uint16_t port = FreeLoopbackPort();
        if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    return ports;
}

} // namespace orvane_test
