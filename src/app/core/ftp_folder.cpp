/*
 * Adapts the FTP component to TRemoteFolder, and most operations just forward to it. Store lends
 * the caller's bytes to the component's Stream. Fetch installs a DownloadSink that stops the
 * download at the limit. Each of these two changes is undone by a local guard's destructor, so the
 * component is restored even when the call throws.
 */
#include "app/core/ftp_folder.h"

#include "framework/memory_stream.h"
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

void TFtpFolder::Store(const std::string& name, std::string_view bytes) {
    // Clears Stream whether or not Upload throws. The borrowed bytes therefore only need to
    // outlive this call.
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
    struct TRestore {
        T_FTP& ftp;
        // Resets the sink on every exit, so a later download never calls a lambda that refers to
        // this frame's locals.
        ~TRestore() { ftp.DownloadSink = nullptr; }
    } restore{ftp_};
    size_t fetched = 0;
    ftp_.DownloadSink = [&](std::string_view bytes) {
        // fetched never exceeds limit, so the subtraction cannot wrap. For example, with a limit
        // of 100 and chunks of 60 and 60, the second chunk passes 40 bytes and then throws.
        const std::string_view taken = bytes.substr(0, limit - fetched);
        if (!taken.empty())
            sink(taken);
        fetched += taken.size();
        if (taken.size() < bytes.size())
            throw TFetchLimitReached{};
    };
    // Only the limit's own exception is swallowed; any other failure of the download reaches the
    // caller.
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
