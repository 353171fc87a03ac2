/*
 * Opens an SFTP folder through the helper module's entry point, so libssh is loaded only when SFTP
 * is used. A failure to load the entry and the entry's own refusal both raise the same translated
 * message, carrying their reason.
 */
#include "app/core/remote_folder.h"

#include "app/modules/sftp_folder.h"
#include "framework/exception.h"
#include "framework/helper_module.h"
#include "framework/translated_text.h"

std::unique_ptr<TRemoteFolder> OpenSftpFolderThroughModule(const T_FTP& ftp,
                                                           const TTransferSettings& transfer) {
    std::string loadError;
    const auto entry = reinterpret_cast<TSftpFolderEntry>(
        HelperModuleEntry(SftpModuleName, SftpEntryName, loadError));
    if (entry == nullptr)
        throw Exception(
            FillIn(TrText("TRemoteFolder", "Publishing over SFTP cannot start: %1"), {loadError}));
    std::string fault;
    // The unique_ptr takes ownership of the raw pointer the entry returns; a null result is a
    // refusal, with its reason in fault.
    std::unique_ptr<TRemoteFolder> folder(entry(ftp, transfer, fault));
    if (!folder)
        throw Exception(
            FillIn(TrText("TRemoteFolder", "Publishing over SFTP cannot start: %1"), {fault}));
    return folder;
}
