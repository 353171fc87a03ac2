/*
 * Runs fake_ftp_peer.py with a script. Start launches the process and reads the port from the
 * first line it announces. Finish waits for the process to end, parses the last line of its
 * standard output as a JSON report, and fills the public fields from it. Finish needs a successful
 * Start first. Without one it reports that the peer never started.
 */
#include "support/fake_ftp_peer.h"

#include "support/ftp_test_servers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvane_test {

namespace {

// The peer bounds each of its steps and its whole script (60 s); this only backs that up.
constexpr int FinishTimeoutMs = 75000;

} // namespace

TFakeFtpPeer::~TFakeFtpPeer() {
    // The peer is killed only if still running, because Finish may already have waited for it to
    // end.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool TFakeFtpPeer::Start(const QString& script, QString* error) {
    process_ = std::make_unique<QProcess>();
    const std::optional<QByteArray> line = StartSupportScript(
        *process_, "fake_ftp_peer.py", {}, "the fake peer", error, script.toUtf8());
    if (!line)
        return false;
    if (!line->startsWith("PORT ")) {
        *error = QStringLiteral("the fake peer announced no port: ") + *line;
        return false;
    }
    // For the line "PORT 2121", mid(5) gives "2121". toUInt returns 0 for text that is not a
    // number.
    port_ = static_cast<uint16_t>(line->mid(5).toUInt());
    return true;
}

bool TFakeFtpPeer::Finish(QString* error) {
    if (!process_) {
        *error = QStringLiteral("the fake peer never started");
        return false;
    }
    // An event loop that ran meanwhile (a test waiting for the program) may have seen the
    // peer end already: waitForFinished would then say false.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(FinishTimeoutMs)) {
        process_->kill();
        process_->waitForFinished(5000);
        *error = QStringLiteral("the fake peer did not end");
        return false;
    }
    const QByteArray output = process_->readAllStandardOutput().trimmed();
    // Only the last line is the report. If there is no output, splitting gives a single empty
    // line, which is not a JSON object, so the error carries the peer's standard error.
    const QJsonDocument document = QJsonDocument::fromJson(output.split('\n').last());
    if (!document.isObject()) {
        *error = QStringLiteral("the fake peer gave no report: ") +
                 QString::fromUtf8(process_->readAllStandardError());
        return false;
    }
    const QJsonObject report = document.object();
    // Each list is cleared before it is filled, so calling Finish again replaces the earlier
    // report instead of adding to it.
    Errors.clear();
    for (const auto& value : report["errors"].toArray())
        Errors << value.toString();
    Commands.clear();
    for (const auto& value : report["commands"].toArray())
        Commands << value.toString();
    Pipelined.clear();
    for (const auto& value : report["pipelined"].toArray())
        Pipelined << value.toString();
    PortArgument = report["port_argument"].toString();
    Data.clear();
    for (const auto& value : report["data"].toArray()) {
        const QJsonObject record = value.toObject();
        // JSON numbers are read as doubles, so the size is converted back to an integer.
        Data.push_back(
            {static_cast<int64_t>(record["size"].toDouble()), record["sha256"].toString()});
    }
    ForeignClosed = report["foreign_closed"].toBool();
    DataPeer = report["data_peer"].toString();
    TlsRefused = report["tls_refused"].toString();
    return true;
}

// Hashes the raw bytes without copying them and returns the digest as lowercase hexadecimal.
QString Sha256Hex(const std::string& bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
            QCryptographicHash::Sha256)
            .toHex());
}

} // namespace orvane_test
