#pragma once

#include "net/ftp.h"
#include "support/fake_ftp_peer.h"
#include "support/ftp_test_servers.h"

#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the FTP client's tests share: a component with its trace recorded, and the login
// dialogue that most scripts of the fake peer begin with.
namespace ftp_test {

struct TFtpUnderTest {
    std::unique_ptr<T_FTP> ftp = std::make_unique<T_FTP>(nullptr);
    std::vector<std::pair<std::string, TTraceLevel>> traces;

    TFtpUnderTest() {
        ftp->OnTrace = [this](const std::string& s, TTraceLevel level) {
            traces.emplace_back(s, level);
        };
    }

    void Target(uint16_t port) {
        ftp->Hostname = "127.0.0.1";
        ftp->Port = port;
    }

    QStringList Traced(TTraceLevel level) const {
        QStringList lines;
        for (const auto& [text, traced] : traces)
            if (traced == level)
                lines << QString::fromStdString(text);
        return lines;
    }
    QStringList TracedSocketLinesStarting(const QString& prefix) const {
        QStringList lines;
        for (const QString& line : Traced(ttrace_socket))
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }
    bool TraceMentions(const std::string& text) const {
        for (const auto& entry : traces)
            if (entry.first.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Every transfer case runs once synchronously and once driven by socket notifications.
inline void AddModeRows() {
    QTest::addColumn<bool>("async");
    QTest::newRow("synchronous") << false;
    QTest::newRow("notification mode") << true;
}

// The greeting, USER ftp, PASS with the placeholder password and TYPE I.
inline QString LoginScript() {
    return QStringLiteral("reply 220 Fake server ready\n"
                          "expect USER ftp\n"
                          "reply 331 Password please\n"
                          "expect PASS guest@orvane.x\n"
                          "reply 230 Logged in\n"
                          "expect TYPE I\n"
                          "reply 200 Binary it is\n");
}

inline QString LogoutScript() {
    return QStringLiteral("expect QUIT\n"
                          "reply 221 Bye\n"
                          "wait-close\n");
}

} // namespace ftp_test

// Starts the fake peer with a script and points the component at it.
#define FTP_START_PEER(peer, harness, script)                                                      \
    do {                                                                                           \
        QString startError;                                                                        \
        QVERIFY2((peer).Start((script), &startError), qPrintable(startError));                     \
        (harness).Target((peer).Port());                                                           \
    } while (false)

// Waits for the peer's script to end and fails the test on any of its complaints.
#define FTP_FINISH_PEER(peer)                                                                      \
    do {                                                                                           \
        QString finishError;                                                                       \
        QVERIFY2((peer).Finish(&finishError), qPrintable(finishError));                            \
        QVERIFY2((peer).Errors.isEmpty(), qPrintable((peer).Errors.join("; ") + " | commands: " +  \
                                                     (peer).Commands.join(" / ")));                \
    } while (false)
