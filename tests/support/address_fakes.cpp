/*
 * Starts address_fakes.py under the test Python as a child process and waits for its "ready" line.
 * It keeps whatever the script prints after that line for Output(), and kills the process on
 * destruction. InTestNetworkNamespace checks an environment flag and the indices of two interfaces
 * before discovery tests run.
 */
#include "support/address_fakes.h"

#include "support/ftp_test_servers.h"

#include <QDeadlineTimer>
#include <net/if.h>

namespace orvane_test {

TAddressFake::TAddressFake(const QStringList& arguments) : process_(new QProcess) {
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(TestPython(),
                    QStringList{SupportDirectory() + "/address_fakes.py"} + arguments);
    QDeadlineTimer deadline(10000);
    QByteArray output;
    // The loop ends on the deadline, on process exit or on "ready". Output is gathered across
    // reads, so a line split between two reads still matches.
    while (!deadline.hasExpired() && process_->state() != QProcess::NotRunning &&
           !output.contains("ready\n")) {
        process_->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        output += process_->readAllStandardOutput();
    }
    ready_ = output.contains("ready\n");
    // Adding 6 skips the six bytes of "ready\n", so only what follows is kept.
    if (ready_)
        output_ = output.mid(output.indexOf("ready\n") + 6);
    else
        error_ = "address_fakes.py " + arguments.join(' ') + " did not come up";
}

QByteArray TAddressFake::Output(int waitMs) {
    process_->waitForReadyRead(waitMs);
    output_ += process_->readAllStandardOutput();
    return output_;
}

TAddressFake::~TAddressFake() {
    process_->kill();
    process_->waitForFinished(5000);
}

bool InTestNetworkNamespace(QString* why) {
    // The flag must be "1", and orv0 and rtr0 must have indices 10 and 20. if_nametoindex gives 0
    // for a missing interface, so a host without them fails this check.
    if (qgetenv("ORVANE_IN_NETNS") != "1" || if_nametoindex("orv0") != 10 ||
        if_nametoindex("rtr0") != 20) {
        *why = "not inside the network namespace of tests/support/run-in-netns.sh";
        return false;
    }
    return true;
}

} // namespace orvane_test
