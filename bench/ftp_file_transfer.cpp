// One transfer as the program makes it, as a whole process: a file loaded into the FTP
// component's stream and uploaded (as "転送" does with ip.html), or downloaded into the
// stream and saved to a file.
//
//   ftp_file_transfer up|down <host> <port> <user> <password> <remote path> <local file>
//                     [pin=<sha256>] [save=plain]
//
// pin=: explicit FTPS (Encryption Required) with the server certificate's SHA-256
// fingerprint pinned. save=plain: a download is written to the file without the crash-safe
// save's flush to disk (as curl -o writes), to tell that flush's share of the time.
// Passive, synchronous, no trace. Exit status 0 on success, else 1 with the error on stderr.
#include "framework/memory_stream.h"
#include "net/ftp.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void SaveWithoutFlush(const TMemoryStream& stream, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: ftp_file_transfer up|down host port user password "
                             "remote-path local-file [pin=<sha256>] [save=plain]\n");
        return 2;
    }
    const QCoreApplication application(argc, argv);
    const std::string direction = argv[1];
    T_FTP ftp(nullptr);
    ftp.Hostname = argv[2];
    ftp.Port = static_cast<uint16_t>(std::stoi(argv[3]));
    ftp.Username = argv[4];
    ftp.Password = argv[5];
    ftp.URI = argv[6];
    ftp.Async = false;
    bool plainSave = false;
    for (int i = 8; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option.starts_with("pin=")) {
            ftp.Encryption = TFtpEncryption::Required;
            ftp.CertificateSha256 = option.substr(4);
        } else if (option == "save=plain") {
            plainSave = true;
        } else {
            std::fprintf(stderr, "ftp_file_transfer: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        ftp.Login();
        if (direction == "up") {
            ftp.Stream->LoadFromFile(argv[7]);
            ftp.Upload();
        } else {
            ftp.Download();
            if (plainSave)
                SaveWithoutFlush(*ftp.Stream, argv[7]);
            else
                ftp.Stream->SaveToFile(argv[7]);
        }
        ftp.Logout();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ftp_file_transfer: %s\n", error.what());
        return 1;
    }
    return 0;
}
