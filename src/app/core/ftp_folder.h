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
    // The component's Stream reads the bytes where they are (TMemoryStream::Borrow) for the
    // upload and lets go of them afterwards.
    void Store(const std::string& name, std::string_view bytes) override;
    void Rename(const std::string& from, const std::string& to, bool transferFollows) override;
    // RETR without a SIZE first; each chunk goes to the sink as it arrives (the component's
    // DownloadSink), and the component's Stream holds none of it. A server that sends more
    // than `limit` is cut off with ABOR.
    void Fetch(const std::string& name, size_t limit, const TFetchSink& sink) override;
    void Delete(const std::string& name) override;
    void Logout() override;

private:
    T_FTP& ftp_;
};
