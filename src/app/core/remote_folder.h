#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class T_FTP;
struct TTransferSettings;

// The remote folder that the publisher puts the page into, whatever the protocol: FTP and
// FTPS through T_FTP (ftp_folder.h), SFTP through TSftpClient (app/modules/sftp_folder.h). Each
// implementation traces its steps through the trace callback it was given (the FTP
// component's OnTrace) and raises ETcpIpError and its subclasses, as its client does.
class TRemoteFolder {
public:
    virtual ~TRemoteFolder() = default;

    // Connects and logs in; EProtocolError with code 530 when the server refuses the log-in.
    virtual void Login() = 0;
    virtual bool Connected() const = 0;
    // Changes to the folder that the following names are taken in. transferFollows: the next
    // step is a transfer (Store or Fetch), which the folder may start preparing meanwhile.
    virtual void ChangeDir(const std::string& directory, bool transferFollows) = 0;
    // Stores the bytes under the name, creating or replacing the file.
    virtual void Store(const std::string& name, const std::string& bytes) = 0;
    // Renames `from` over `to`, replacing a file there; transferFollows as ChangeDir's.
    virtual void Rename(const std::string& from, const std::string& to, bool transferFollows) = 0;
    // The file's bytes, at most `limit` of them (a longer file gives its first `limit`
    // bytes); `size`, when known, is the size to expect (it sizes the first reservation).
    virtual std::string Fetch(const std::string& name, std::optional<int64_t> size,
                              size_t limit) = 0;
    virtual void Delete(const std::string& name) = 0;
    // Logs out and closes the connection.
    virtual void Logout() = 0;
};

// Opens the SFTP folder for the component's connection settings and the transfer's key file
// and pin; raises when it cannot.
using TSftpFolderOpener =
    std::function<std::unique_ptr<TRemoteFolder>(const T_FTP& ftp, const TTransferSettings&)>;

// The SFTP folder of the helper module orvane-sftp.so, loaded on the first call; raises
// Exception naming the module when it cannot be loaded.
std::unique_ptr<TRemoteFolder> OpenSftpFolderThroughModule(const T_FTP& ftp,
                                                           const TTransferSettings& transfer);
