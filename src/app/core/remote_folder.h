#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
    // Stores the bytes under the name, creating or replacing the file. The bytes are sent
    // from where they are, not copied.
    virtual void Store(const std::string& name, std::string_view bytes) = 0;
    // Renames `from` over `to`, replacing a file there; transferFollows as ChangeDir's.
    virtual void Rename(const std::string& from, const std::string& to, bool transferFollows) = 0;
    // Hands the file's bytes to the sink in the order they arrive, a chunk at a time, and
    // holds none of them: at most `limit` in all (a longer file is cut off there rather than
    // read to an end that may never come).
    using TFetchSink = std::function<void(std::string_view chunk)>;
    virtual void Fetch(const std::string& name, size_t limit, const TFetchSink& sink) = 0;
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
