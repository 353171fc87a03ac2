#pragma once

#include "app/core/remote_folder.h"
#include "net/sftp/sftp_client.h"

#include <memory>

class T_FTP;
struct TTransferSettings;

// The remote folder over SFTP. The FTP component lends the connection's settings (host, port,
// user name, password, time limit) and its trace callback; the transfer settings add the key
// file and the pinned host key.
//
// libssh brings Kerberos and its crypto with it, which only SFTP runs need. So the folder is
// built into the helper module SftpModuleName, which the publisher loads on the first SFTP
// publish (OpenSftpFolderThroughModule, remote_folder.h), and into the library
// orvane_sftp_folder, which the tests link to call MakeSftpFolder directly.
class TSftpFolder : public TRemoteFolder {
public:
    TSftpFolder(const T_FTP& ftp, const TTransferSettings& transfer);

    void Login() override { client_.Login(); }
    bool Connected() const override { return client_.Connected(); }
    void ChangeDir(const std::string& directory, bool /*transferFollows*/) override {
        client_.ChangeDir(directory);
    }
    void Store(const std::string& name, std::string_view bytes) override {
        client_.Store(name, bytes);
    }
    void Rename(const std::string& from, const std::string& to, bool /*transferFollows*/) override {
        client_.Rename(from, to);
    }
    void Fetch(const std::string& name, size_t limit, const TFetchSink& sink) override {
        client_.Fetch(name, limit, sink);
    }
    void Delete(const std::string& name) override { client_.Delete(name); }
    void Logout() override { client_.Logout(); }

private:
    TSftpClient client_;
};

std::unique_ptr<TRemoteFolder> MakeSftpFolder(const T_FTP& ftp, const TTransferSettings& transfer);

// The helper module (helper_module.h): its file and its one entry, a plain C symbol that
// returns a new TSftpFolder (the caller owns it), or nullptr with the reason in `fault`.
inline constexpr char SftpModuleName[] = "orvane-sftp.so";
inline constexpr char SftpEntryName[] = "orvane_new_sftp_folder";
using TSftpFolderEntry = TRemoteFolder* (*)(const T_FTP& ftp, const TTransferSettings& transfer,
                                            std::string& fault);
