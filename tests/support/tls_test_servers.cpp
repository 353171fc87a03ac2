/*
 * Makes test certificates with the openssl program and runs openssl s_server with one of them.
 * Make first creates a CA in a temporary folder, then two certificates signed by it (one for the
 * loopback addresses, one for a wrong name) and a self-signed one, recording each file pair with
 * its SHA-256 fingerprint. TOpensslServer starts s_server on a loopback port the system chooses,
 * reads that port from the server's log, and can freeze the server with SIGSTOP or kill it.
 */
#include "support/tls_test_servers.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace orvane_test {

namespace {

constexpr int ToolTimeoutMs = 20000;
constexpr int StartTimeoutMs = 15000;
constexpr int StopTimeoutMs = 5000;

// The program path is fixed at build time through ORVANE_TEST_OPENSSL.
const QString OpensslProgram = QStringLiteral(ORVANE_TEST_OPENSSL);
// A key per certificate; P-256 is quick to make and any TLS peer takes it.
const QStringList NewKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

QString ProcessFailure(QProcess& process, const QString& what) {
    return what + QStringLiteral(": ") + process.errorString() + QStringLiteral("; stderr: ") +
           QString::fromUtf8(process.readAllStandardError());
}

bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    // Fails on a short write as well as on a failed open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

bool TTestCertificates::Run(const QStringList& arguments, QString* error) {
    QProcess tool;
    // Relative names such as ca.pem and loopback.csr resolve inside the temporary folder.
    tool.setWorkingDirectory(dir_.path());
    tool.start(OpensslProgram, arguments);
    // A tool that never starts also ends up here, because waitForFinished returns false for it.
    if (!tool.waitForFinished(ToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        *error = ProcessFailure(tool, "openssl " + arguments.join(' '));
        tool.kill();
        tool.waitForFinished(StopTimeoutMs);
        return false;
    }
    return true;
}

bool TTestCertificates::Fingerprint(TTestCertificate* certificate, QString* error) {
    QFile file(certificate->CertificateFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + certificate->CertificateFile;
        return false;
    }
    QByteArray pem = file.readAll();
    // Only the first certificate block in the file is hashed.
    const qsizetype begin = pem.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = pem.indexOf("-----END CERTIFICATE-----");
    if (begin < 0 || end < begin) {
        *error = "no certificate in " + certificate->CertificateFile;
        return false;
    }
    // 27 is the length of the BEGIN line, so the slice is the base64 body. simplified turns the
    // line breaks into single spaces, which are then removed.
    const QByteArray base64 = pem.mid(begin + 27, end - begin - 27).simplified().replace(' ', "");
    const QByteArray der = QByteArray::fromBase64(base64);
    certificate->Sha256 =
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().toStdString();
    return true;
}

bool TTestCertificates::MakeSigned(const QString& name, const QString& subjectAltName,
                                   TTestCertificate* made, QString* error) {
    made->CertificateFile = dir_.filePath(name + ".pem");
    made->KeyFile = dir_.filePath(name + ".key");
    const QString extensions = dir_.filePath(name + ".ext");
    if (!WriteText(extensions, ("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                                "subjectAltName=" +
                                subjectAltName + "\n")
                                   .toUtf8())) {
        *error = "cannot write " + extensions;
        return false;
    }
    // The counter is shared by all calls in the process and incremented before use, so the first
    // signed certificate gets serial 2 and each later one a new number.
    static int serial = 1;
    // Three steps, each run only if the previous one succeeded: a key and request, the signature
    // with ca.pem and ca.key, then the fingerprint.
    return Run(QStringList{"req", "-new"} + NewKey +
                   QStringList{"-keyout", made->KeyFile, "-out", name + ".csr", "-subj",
                               "/CN=Orvane test " + name},
               error) &&
           Run({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-set_serial", QString::number(++serial), "-days", "2", "-extfile", extensions,
                "-out", made->CertificateFile},
               error) &&
           Fingerprint(made, error);
}

bool TTestCertificates::Make(QString* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder for the certificates";
        return false;
    }
    selfSigned_.CertificateFile = dir_.filePath("self-signed.pem");
    selfSigned_.KeyFile = dir_.filePath("self-signed.key");
    // The CA comes first because both MakeSigned calls sign with ca.pem and ca.key.
    return Run(QStringList{"req", "-x509"} + NewKey +
                   QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                               "/CN=Orvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                               "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
               error) &&
           MakeSigned("loopback", "IP:127.0.0.1,IP:::1,DNS:localhost", &loopback_, error) &&
           MakeSigned("wrong-name", "DNS:wrong-name.invalid", &wrongName_, error) &&
           Run(QStringList{"req", "-x509"} + NewKey +
                   QStringList{"-keyout", selfSigned_.KeyFile, "-out", selfSigned_.CertificateFile,
                               "-days", "2", "-subj", "/CN=localhost", "-addext",
                               "subjectAltName=IP:127.0.0.1,DNS:localhost"},
               error) &&
           Fingerprint(&selfSigned_, error);
}

TOpensslServer::TOpensslServer(const TTestCertificate& certificate, QStringList arguments)
    : certificate_(certificate), arguments_(std::move(arguments)) {}

TOpensslServer::~TOpensslServer() {
    Kill();
}

bool TOpensslServer::Start(QString* error) {
    if (!dir_.isValid()) {
        *error = "no temporary folder for the server's log";
        return false;
    }
    process_ = std::make_unique<QProcess>();
    // A server left behind by a test process that died would run for good.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Its reports go to a file: nobody reads a pipe while the test talks to the server.
    process_->setStandardOutputFile(dir_.filePath("server.log"));
    // Both streams share server.log; stderr appends so that it does not truncate the file opened
    // for stdout.
    process_->setStandardErrorFile(dir_.filePath("server.log"), QIODevice::Append);
    // Port 0 lets the system pick a free port, which the loop below reads back from the log.
    process_->start(OpensslProgram, QStringList{"s_server", "-accept", "127.0.0.1:0", "-cert",
                                                certificate_.CertificateFile, "-key",
                                                certificate_.KeyFile, "-rev"} +
                                        arguments_);
    if (!process_->waitForStarted(StartTimeoutMs)) {
        *error = ProcessFailure(*process_, "openssl s_server did not start");
        process_.reset();
        return false;
    }
    // Polls the log every 20 ms until the ACCEPT line appears, the timeout passes or the server
    // exits.
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < StartTimeoutMs && process_->state() == QProcess::Running) {
        const QRegularExpressionMatch match = accept.match(Log());
        if (match.hasMatch()) {
            port_ = static_cast<uint16_t>(match.captured(1).toUInt());
            return true;
        }
        QThread::msleep(20);
    }
    *error = "openssl s_server does not listen: " + Log();
    // Kill also resets process_, so a failed Start leaves nothing running.
    Kill();
    return false;
}

void TOpensslServer::Kill() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // SIGKILL also ends a server that Suspend has stopped.
        process_->kill();
        process_->waitForFinished(StopTimeoutMs);
    }
    process_.reset();
}

bool TOpensslServer::Suspend() {
    // False when the server never started, has already exited, or the signal failed.
    return process_ && process_->state() == QProcess::Running &&
           ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP) == 0;
}

QString TOpensslServer::Log() const {
    QFile file(dir_.filePath("server.log"));
    // Empty until Start has created the log.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace orvane_test
