#pragma once

#include "app/core/remote_folder.h"

class T_FTP;

// The remote folder over FTP and FTPS: each operation is the FTP component's own (Login,
// ChangeDir, Upload of Stream under URI, Rename, DownloadSized, Delete, Logout),
// with its settings, events and trace unchanged.
class TFtpFolder : public TRemoteFolder {
public:
    explicit TFtpFolder(T_FTP& ftp) : ftp_(ftp) {}

    void Login() override;
    bool Connected() const override;
    // transferFollows: the transfer's passive command goes out with the CWD or the rename.
    void ChangeDir(const std::string& directory, bool transferFollows) override;
    void Store(const std::string& name, const std::string& bytes) override;
    void Rename(const std::string& from, const std::string& to, bool transferFollows) override;
    // A server that sends more than `limit` bytes is cut off there rather than read to an end
    // that may never come.
    std::string Fetch(const std::string& name, std::optional<int64_t> size, size_t limit) override;
    void Delete(const std::string& name) override;
    void Logout() override;

private:
    T_FTP& ftp_;
};
