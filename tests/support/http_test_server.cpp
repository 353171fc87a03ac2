/*
 * Runs http_test_server.py through StartSupportScript and reads its port from the line the script
 * reports, so that Url can build addresses on 127.0.0.1. The destructor kills a server that is
 * still running.
 */
#include "support/http_test_server.h"

#include "support/ftp_test_servers.h"

namespace orvane_test {

THttpTestServer::~THttpTestServer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool THttpTestServer::Start(const QStringList& arguments, QString* error) {
    process_ = std::make_unique<QProcess>();
    const std::optional<QByteArray> line =
        StartSupportScript(*process_, "http_test_server.py", arguments, "the HTTP server", error);
    if (!line)
        return false;
    if (!line->startsWith("PORT ")) {
        *error = QStringLiteral("the HTTP server announced no port: ") + *line;
        return false;
    }
    // A line "PORT 8123" gives mid(5) "8123" and so port 8123; text that is not a number gives 0.
    port_ = static_cast<uint16_t>(line->mid(5).toUInt());
    return true;
}

QString THttpTestServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

} // namespace orvane_test
