// Throughput of T_FTP against a local FTP server (vsftpd unless named), beside curl doing
// the same transfers against the same server in the same run, and the component's peak
// memory.
//
//   ftp_transfer_bench [megabytes=200] [rounds=5] [vsftpd|proftpd|pyftpdlib]
//
// Each round uploads and downloads the stream once with T_FTP (passive, synchronous, no
// trace) and once with curl; the best round of each counts. The goal: T_FTP at 0.9 of curl's
// throughput or better, peak memory at most the stream's size plus 64 MB.
#include "net/ftp.h"
#include "support/ftp_test_servers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A field of /proc/self/status in kB (VmHWM: the peak resident size, VmRSS: the current).
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stol(line.substr(length + 1));
    return -1;
}

// A checksum over every byte, to tell a download from its source.
uint64_t Checksum(const TMemoryStream& stream) {
    uint64_t checksum = 1469598103934665603ull;
    const uint8_t* bytes = stream.Memory();
    for (int64_t i = 0; i < stream.Size(); ++i)
        checksum = (checksum ^ bytes[i]) * 1099511628211ull;
    return checksum;
}

// Fills the stream in blocks, so that no second copy of it exists.
void FillStream(TMemoryStream& stream, size_t size) {
    const std::string block = orvane_test::PatternBytes(1 << 20, 5);
    stream.Clear();
    stream.Reserve(static_cast<int64_t>(size));
    for (size_t written = 0; written < size;) {
        const size_t offset = written % 4099; // no two blocks alike
        const size_t n = std::min(block.size() - offset, size - written);
        stream.Write(block.data() + offset, n);
        written += n;
    }
}

// Runs curl and returns its wall time, or a negative value when it failed.
double RunCurl(const QStringList& arguments) {
    QProcess curl;
    const Clock::time_point start = Clock::now();
    curl.start("curl", arguments);
    if (!curl.waitForFinished(300000) || curl.exitStatus() != QProcess::NormalExit ||
        curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return Seconds(start);
}

void PrintRow(const char* what, double bytes, double ours, double theirs) {
    const double mbOurs = bytes / ours / 1e6;
    const double mbTheirs = bytes / theirs / 1e6;
    std::printf("%-9s T_FTP %8.1f MB/s (%.3f s)   curl %8.1f MB/s (%.3f s)   ratio %.2f\n", what,
                mbOurs, ours, mbTheirs, theirs, mbOurs / mbTheirs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    const size_t size = megabytes * 1000 * 1000;

    auto kind = orvane_test::TRealServerKind::Vsftpd;
    for (auto known : orvane_test::AllRealServerKinds)
        if (argc > 3 && orvane_test::ServerKindName(known) == argv[3])
            kind = known;
    orvane_test::TRealFtpServer server(kind);
    QString error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(orvane_test::ServerKindName(kind)),
                     qPrintable(error));
        return 1;
    }
    QTemporaryDir scratch;
    const QString source = scratch.path() + "/source.bin";
    const QString base = QString("ftp://127.0.0.1:%1/upload/").arg(server.Port());

    const long baselineKb = StatusKilobytes("VmRSS");
    T_FTP ftp(nullptr);
    ftp.Hostname = "127.0.0.1";
    ftp.Port = server.Port();
    ftp.Username = server.Username();
    ftp.Password = server.Password();
    FillStream(*ftp.Stream, size);
    const uint64_t expected = Checksum(*ftp.Stream);
    ftp.Stream->SaveToFile(source.toStdString()); // curl uploads the same bytes from a file

    // curl's download goes to /dev/null; the component keeps every byte in memory, so curl
    // writing into a memory file (/dev/shm) is shown beside it for a like-for-like view.
    const QString memoryFile = QString("/dev/shm/orvane-bench-%1.bin").arg(getpid());
    double bestUpload = 1e9, bestDownload = 1e9, bestCurlUpload = 1e9, bestCurlDownload = 1e9;
    double bestCurlToMemory = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "orvane-" + std::to_string(round) + ".bin";
        ftp.Login();
        ftp.ChangeDir("upload");

        ftp.URI = name;
        Clock::time_point start = Clock::now();
        ftp.Upload();
        bestUpload = std::min(bestUpload, Seconds(start));
        if (QFileInfo(QString::fromStdString(server.Root() + "/upload/" + name)).size() !=
            static_cast<qint64>(size)) {
            std::fprintf(stderr, "the uploaded file has the wrong size\n");
            return 1;
        }

        ftp.Stream->Clear();
        start = Clock::now();
        ftp.Download();
        bestDownload = std::min(bestDownload, Seconds(start));
        if (ftp.Stream->Size() != static_cast<int64_t>(size) || Checksum(*ftp.Stream) != expected) {
            std::fprintf(stderr, "the downloaded bytes differ\n");
            return 1;
        }
        ftp.Logout();

        const QString curlName = QString("curl-%1.bin").arg(round);
        const double curlUpload = RunCurl({"-s", "-S", "-T", source, base + curlName});
        const double curlDownload =
            RunCurl({"-s", "-S", "-o", "/dev/null", base + QString::fromStdString(name)});
        const double curlToMemory =
            RunCurl({"-s", "-S", "-o", memoryFile, base + QString::fromStdString(name)});
        QFile::remove(memoryFile);
        if (curlUpload < 0 || curlDownload < 0 || curlToMemory < 0)
            return 1;
        bestCurlToMemory = std::min(bestCurlToMemory, curlToMemory);
        bestCurlUpload = std::min(bestCurlUpload, curlUpload);
        bestCurlDownload = std::min(bestCurlDownload, curlDownload);
        QFile::remove(QString::fromStdString(server.Root()) + "/upload/" + curlName);
        QFile::remove(QString::fromStdString(server.Root() + "/upload/" + name));
    }

    const long peakKb = StatusKilobytes("VmHWM");
    std::printf("stream %zu bytes, best of %d rounds against vsftpd on loopback\n", size, rounds);
    PrintRow("upload", double(size), bestUpload, bestCurlUpload);
    PrintRow("download", double(size), bestDownload, bestCurlDownload);
    PrintRow("(to shm)", double(size), bestDownload, bestCurlToMemory);
    std::printf("peak resident %.1f MB (before the component: %.1f MB; stream + 64 MB = %.1f "
                "MB)\n",
                peakKb / 1024.0, baselineKb / 1024.0, size / 1048576.0 + 64);
    return 0;
}
