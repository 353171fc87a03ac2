#include "app/core/ftp_folder.h"

#include "framework/memory_stream.h"
#include "net/ftp.h"

#include <algorithm>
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

void TFtpFolder::Store(const std::string& name, std::string_view bytes) {
    struct TLetGo {
        TMemoryStream& stream;
        ~TLetGo() { stream.Clear(); }
    } letGo{*ftp_.Stream};
    ftp_.Stream->Borrow(bytes);
    ftp_.URI = name;
    ftp_.Upload();
}

void TFtpFolder::Rename(const std::string& from, const std::string& to, bool transferFollows) {
    ftp_.Rename(from, to, transferFollows);
}

void TFtpFolder::Fetch(const std::string& name, size_t limit, const TFetchSink& sink) {
    ftp_.URI = name;
    const TDataTransferProc previous = ftp_.OnDataReceived;
    struct TRestore {
        T_FTP& ftp;
        TDataTransferProc previous;
        ~TRestore() {
            ftp.OnDataReceived = std::move(previous);
            ftp.Stream->Clear();
        }
    } restore{ftp_, previous};
    TMemoryStream& stream = *ftp_.Stream;
    size_t fetched = 0;
    ftp_.OnDataReceived = [&](TComponent* sender, t_ftp_mode mode, int32_t bytes) {
        if (previous)
            previous(sender, mode, bytes);
        // The chunk just received is all the Stream holds: handed on, and the room kept for
        // the next one.
        const auto size = static_cast<size_t>(stream.Size());
        const size_t taken = std::min(size, limit - fetched);
        if (taken > 0)
            sink(std::string_view(reinterpret_cast<const char*>(stream.Memory()), taken));
        fetched += taken;
        stream.SetSize(0);
        stream.SetPosition(0);
        if (taken < size)
            throw TFetchLimitReached{};
    };
    try {
        ftp_.DownloadSized(0);
    } catch (const TFetchLimitReached&) {
        // Cut off at the limit: the sink has had the bytes up to it.
    }
}

void TFtpFolder::Delete(const std::string& name) {
    ftp_.Delete(name);
}

void TFtpFolder::Logout() {
    ftp_.Logout();
}
