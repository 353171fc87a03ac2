#pragma once

#include <QProcess>
#include <QStringList>
#include <memory>

// The fake address services of address_fakes.py (a UPnP router, a NAT-PMP gateway, a STUN
// server, an address page), each a process that the test starts and stops by its PID. Only
// for tests that run inside the namespace of run-in-netns.sh, whose addresses they bind.
namespace orvane_test {

class TAddressFake {
public:
    // Starts `address_fakes.py <arguments>` and waits (at most 10 s) for its "ready" line.
    explicit TAddressFake(const QStringList& arguments);
    ~TAddressFake();
    TAddressFake(const TAddressFake&) = delete;
    TAddressFake& operator=(const TAddressFake&) = delete;

    // Whether the fake came up; when not, Error() says why.
    bool Ready() const { return ready_; }
    QString Error() const { return error_; }
    // What the fake has printed since "ready" (its "request PATH" lines), after waiting up to
    // waitMs for more.
    QByteArray Output(int waitMs = 200);

private:
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    bool ready_ = false;
    QString error_;
};

// Whether this process runs in the namespace that run-in-netns.sh sets up: the tests that
// send discovery packets check this first, so that they never run on a real network.
bool InTestNetworkNamespace(QString* why);

} // namespace orvane_test
