/*
 * Installs a Qt message handler that drops debug, info and warning messages and writes critical
 * and fatal ones, formatted by Qt, to standard error.
 */
#include "framework/qt_diagnostics.h"

#include "framework/application.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>

namespace {

void PassCriticalOnly(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        WriteLineToStandardError(qFormatLogMessage(type, context, message).toStdString());
}

} // namespace

void QuietenQtDiagnostics() {
    if (const char* debug = std::getenv("ORVANE_DEBUG"); debug != nullptr && *debug != '\0')
        return;
    qInstallMessageHandler(PassCriticalOnly);
}
