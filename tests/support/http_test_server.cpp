#include "support/http_test_server.h"

#include "support/ftp_test_servers.h"

#include <QElapsedTimer>
#include <csignal>
#include <sys/prctl.h>

namespace orvane_test {

namespace {

constexpr int StartTimeoutMs = 15000;

} // namespace

THttpTestServer::~THttpTestServer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool THttpTestServer::Start(const QStringList& arguments, QString* error) {
    process_ = std::make_unique<QProcess>();
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(TestPython(),
                    QStringList{SupportDirectory() + "/http_test_server.py"} + arguments);
    if (!process_->waitForStarted(StartTimeoutMs)) {
        *error = QStringLiteral("the HTTP server did not start: ") + process_->errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!process_->canReadLine() && timer.elapsed() < StartTimeoutMs &&
           process_->state() != QProcess::NotRunning)
        process_->waitForReadyRead(200);
    const QByteArray line = process_->readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("the HTTP server announced no port: ") +
                 QString::fromUtf8(process_->readAllStandardError());
        return false;
    }
    port_ = static_cast<uint16_t>(line.mid(5).toUInt());
    return true;
}

QString THttpTestServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

} // namespace orvane_test
