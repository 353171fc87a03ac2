/*
 * Captures a T_TcpIp component's trace output as ordered text and level pairs, and formats socket
 * numbers as strings for comparison.
 */
#pragma once

#include "net/tcpip.h"

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace net_test {

// Records a component's trace lines in order.
struct TraceRecorder {
    std::vector<std::pair<std::string, TTraceLevel>> lines;

    void Attach(T_TcpIp& component) {
        // The lambda captures this, so the recorder must outlive every trace the component emits.
        component.OnTrace = [this](const std::string& s, TTraceLevel level) {
            lines.emplace_back(s, level);
        };
    }
    QStringList Texts() const {
        QStringList texts;
        for (const auto& line : lines)
            texts << QString::fromStdString(line.first);
        return texts;
    }
};

inline QString Id(int socket) {
    return QString::number(socket);
}

} // namespace net_test
