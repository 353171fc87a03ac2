#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane_test {

// The recording relay (recording_relay.py): listens on ListenHost at each of the ports and
// carries every connection to the same port on TargetHost, recording all bytes of both
// directions, so that a test can look at what went over the wire. Started by the test,
// stopped by its PID.
class TRecordingRelay {
public:
    TRecordingRelay(QString listenHost, QString targetHost, std::vector<uint16_t> ports);
    ~TRecordingRelay();
    TRecordingRelay(const TRecordingRelay&) = delete;
    TRecordingRelay& operator=(const TRecordingRelay&) = delete;

    // Starts the relay and waits (bounded) until it listens. False with a reason otherwise.
    bool Start(QString* error);
    // Every byte carried since the start or the last Clear.
    QByteArray Recorded() const;
    void Clear();

private:
    QString listenHost_;
    QString targetHost_;
    std::vector<uint16_t> ports_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
};

// `count` distinct ports that nothing listened on a moment ago on 127.0.0.1 (for a server's
// passive ports); fewer when the system keeps handing out the same ones.
std::vector<uint16_t> FreeLoopbackPorts(size_t count);

} // namespace orvane_test
