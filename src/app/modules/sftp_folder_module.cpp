// The helper module of publishing over SFTP (sftp_folder.h): MakeSftpFolder behind a plain C
// symbol, so that dlsym finds it by its name. The folder's own operations raise their errors to
// the caller as they would linked in (the exception classes match by name).
#include "app/modules/sftp_folder.h"

#include <exception>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) TRemoteFolder*
orvane_new_sftp_folder(const T_FTP& ftp, const TTransferSettings& transfer, std::string& fault) {
    // No exception crosses into the loader's frames through a C entry.
    try {
        return MakeSftpFolder(ftp, transfer).release();
    } catch (const std::exception& failure) {
        fault = failure.what();
        return nullptr;
    }
}

// The entry's type as the loader expects it.
static_assert(std::is_same_v<decltype(&orvane_new_sftp_folder), TSftpFolderEntry>);
