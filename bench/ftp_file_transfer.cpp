// One transfer as the program makes it, as a whole process: a file loaded into the FTP
// component's stream and uploaded (as "転送" does with ip.html), or downloaded into the
// stream and saved to a file.
//
//   ftp_file_transfer up|down <host> <port> <user> <password> <remote path> <local file>
//                     [tls <pinned SHA-256>]
//
// Passive, synchronous, no trace; with "tls", encryption required and the server's
// certificate pinned. Exit status 0 on success, else 1 with the error on stderr.
#include "framework/memory_stream.h"
#include "net/ftp.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if ((argc != 8 && argc != 10) || (argc == 10 && std::string(argv[8]) != "tls")) {
        std::fprintf(stderr, "usage: ftp_file_transfer up|down host port user password "
                             "remote-path local-file [tls sha256]\n");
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
    if (argc == 10) {
        ftp.Encryption = TFtpEncryption::Required;
        ftp.CertificateSha256 = argv[9];
    }
    try {
        ftp.Login();
        if (direction == "up") {
            ftp.Stream->LoadFromFile(argv[7]);
            ftp.Upload();
        } else {
            ftp.Download();
            ftp.Stream->SaveToFile(argv[7]);
        }
        ftp.Logout();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ftp_file_transfer: %s\n", error.what());
        return 1;
    }
    return 0;
}
