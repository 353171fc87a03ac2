#pragma once

#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace orvane_test {

// A small HTTP server on 127.0.0.1 (http_test_server.py) for the check of a published
// page: it serves a folder, a fixed body, an error status or nothing at all, as its
// arguments say. Started by the test, stopped by its PID.
class THttpTestServer {
public:
    THttpTestServer() = default;
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    // Starts the server with the script's arguments ("--serve", root, ...) and waits
    // (bounded) for its port. False with a reason otherwise.
    bool Start(const QStringList& arguments, QString* error);
    uint16_t Port() const { return port_; }
    // http://127.0.0.1:<port> + path.
    QString Url(const QString& path) const;

private:
    std::unique_ptr<QProcess> process_;
    uint16_t port_ = 0;
};

} // namespace orvane_test
