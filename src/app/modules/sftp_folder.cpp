#include "app/modules/sftp_folder.h"

#include "net/ftp.h"
#include "settings/transfer_settings.h"

// Builds the SFTP client from a copy of the component's connection settings and the transfer's key
// settings; MakeSftpFolder hands it out as a TRemoteFolder. The trace callback keeps a reference
// to ftp, which must outlive the folder.
TSftpFolder::TSftpFolder(const T_FTP& ftp, const TTransferSettings& transfer) {
    client_.Hostname = ftp.Hostname;
    client_.Port = ftp.Port;
    client_.Username = ftp.Username;
    client_.Password = ftp.Password;
    client_.TimeoutSeconds = ftp.TimeoutSeconds;
    client_.KeyFile = transfer.KeyFile;
    client_.HostKeySha256 = transfer.HostKeySha256;
    // The component's callback as it is when each line comes.
    client_.OnTrace = [&ftp](const std::string& line, TTraceLevel level) {
        if (ftp.OnTrace)
            ftp.OnTrace(line, level);
    };
}

std::unique_ptr<TRemoteFolder> MakeSftpFolder(const T_FTP& ftp, const TTransferSettings& transfer) {
    return std::make_unique<TSftpFolder>(ftp, transfer);
}
