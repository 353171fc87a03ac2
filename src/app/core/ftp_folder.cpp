#include "app/core/ftp_folder.h"

#include "net/ftp.h"

#include <exception>

namespace {

// Ends a download from inside its data event, once it has brought more than the limit.
struct TFetchLimitReached : std::exception {};

} // namespace

void TFtpFolder::Login() {
    ftp_.Login();
}

bool TFtpFolder::Connected() const {
    return ftp_.Connected;
}

void TFtpFolder::ChangeDir(const std::string& directory, bool transferFollows) {
    ftp_.ChangeDir(directory, transferFollows);
}

void TFtpFolder::Store(const std::string& name, const std::string& bytes) {
    ftp_.Stream->Clear();
    ftp_.Stream->Write(bytes.data(), bytes.size());
    ftp_.Stream->SetPosition(0);
    ftp_.URI = name;
    ftp_.Upload();
}

void TFtpFolder::Rename(const std::string& from, const std::string& to, bool transferFollows) {
    ftp_.Rename(from, to, transferFollows);
}

std::string TFtpFolder::Fetch(const std::string& name, std::optional<int64_t> size, size_t limit) {
    ftp_.URI = name;
    const TDataTransferProc previous = ftp_.OnDataReceived;
    struct TRestore {
        T_FTP& ftp;
        TDataTransferProc previous;
        ~TRestore() { ftp.OnDataReceived = std::move(previous); }
    } restore{ftp_, previous};
    ftp_.OnDataReceived = [&](TComponent* sender, t_ftp_mode mode, int32_t bytes) {
        if (previous)
            previous(sender, mode, bytes);
        if (ftp_.Stream->Size() > static_cast<int64_t>(limit))
            throw TFetchLimitReached{};
    };
    try {
        ftp_.DownloadSized(size.value_or(0));
    } catch (const TFetchLimitReached&) {
        // The bytes so far: more than the limit, which the caller tells from the page.
    }
    std::string bytes = ftp_.Stream->ToString();
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

void TFtpFolder::Delete(const std::string& name) {
    ftp_.Delete(name);
}

void TFtpFolder::Logout() {
    ftp_.Logout();
}
