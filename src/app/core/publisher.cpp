#include "app/core/publisher.h"

#include "app/core/ftp_folder.h"
#include "app/core/public_page_check.h"
#include "framework/memory_stream.h"
#include "framework/translated_text.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"

#include <QRandomGenerator>
#include <exception>
#include <optional>

namespace {

// Eight random hex digits: unique per run, so that two runs never share a temporary file.
std::string RandomHex() {
    static const char digits[] = "0123456789abcdef";
    uint32_t value = QRandomGenerator::system()->generate();
    std::string text(8, '0');
    for (char& digit : text) {
        digit = digits[value & 0xf];
        value >>= 4;
    }
    return text;
}

} // namespace

TPublisher::TPublisher(T_FTP& ftp, const TTransferSettings& transfer)
    : ftp_(ftp), transfer_(transfer) {}

TPublisher::~TPublisher() = default;

void TPublisher::PrepareComponent(T_FTP& ftp) {
    ftp.Name = "Ftp";
    ftp.Username = "ftp";
    ftp.Password = T_FTP::AnonymousPassword;
    ftp.Mode = tftp_upload;
    ftp.Async = false;
}

std::string TPublisher::TemporaryRemoteName(const std::string& remoteFileName,
                                            const std::string& unique) {
    // A remote name with a folder keeps it: the rename must not move the file elsewhere.
    const size_t slash = remoteFileName.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return remoteFileName.substr(0, base) + "." + remoteFileName.substr(base) + ".orvane-" +
           unique + ".tmp";
}

void TPublisher::Status(const std::string& text) {
    if (OnStatus)
        OnStatus(text);
}

void TPublisher::Publish(const std::string& pagePath,
                         const std::function<std::string()>& generatePage) {
    published_ = false;
    checkFailed_ = false;
    // A password that the store could not give back is no empty password: nothing is sent.
    if (!transfer_.PasswordError.empty())
        throw Exception(
            FillIn(TrText("TPublisher", "%1; nothing was sent"), {transfer_.PasswordError}));
    // The folder of the transfer's protocol, opened for this publish.
    if (transfer_.Protocol == TTransferProtocol::Sftp)
        folder_ = OpenSftpFolder(ftp_, transfer_);
    else
        folder_ = std::make_unique<TFtpFolder>(ftp_);
    Status(TrText("TPublisher", "ログイン中"));
    folder_->Login();
    const bool clearText = transfer_.Protocol == TTransferProtocol::Ftp &&
                           ftp_.Encryption == TFtpEncryption::IfOffered && !ftp_.Encrypted();
    if (clearText && OnWarning)
        OnWarning(ClearTextWarning);
    const std::string sent = clearText ? TrText("TPublisher", ClearTextSentStatus)
                                       : TrText("TPublisher", "転送しました.");

    const std::string& remote = transfer_.RemoteFileName;
    const bool checkPublicPage = !remote.empty() && !transfer_.PublicUrl.empty();
    std::string page;
    std::string address;
    std::exception_ptr failure;
    try {
        Status(TrText("TPublisher", "ディレクトリ移動中..") + transfer_.RemoteDirectory);
        folder_->ChangeDir(transfer_.RemoteDirectory);
        Status(TrText("TPublisher", "アップロード中..") + remote);
        address = generatePage();
        TMemoryStream file;
        file.LoadFromFile(pagePath);
        page = file.ToString();
        Upload(remote, page);
        published_ = true;
        if (!remote.empty())
            ReadBack(remote, page);
        // Published and checked: the status says so before the log-out, which a server may
        // still fail (the run's status then tells that part).
        if (!checkPublicPage)
            Status(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        folder_->Logout();
    } catch (...) {
        // A server that failed a step may well hang up on QUIT too; the step's failure is
        // the cause to report.
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
    // Visitors' view comes last: the FTP server is not kept waiting meanwhile.
    if (checkPublicPage) {
        Status(TrText("TPublisher", "公開ページを確認中..") + transfer_.PublicUrl);
        if (const std::optional<std::string> fault = PublicPageFault(
                transfer_.PublicUrl, page, address, ftp_.TimeoutSeconds, FetchPublicPage))
            FailCheck(*fault);
        Status(sent);
    }
}

void TPublisher::Upload(const std::string& remoteFileName, const std::string& page) {
    if (!transfer_.AtomicUpload || remoteFileName.empty()) {
        folder_->Store(remoteFileName, page);
        return;
    }
    UploadAtomically(remoteFileName, page);
}

void TPublisher::UploadAtomically(const std::string& remoteFileName, const std::string& page) {
    const std::string temporary = TemporaryRemoteName(remoteFileName, RandomHex());
    try {
        folder_->Store(temporary, page);
    } catch (const std::exception&) {
        // A transfer cut off midway leaves part of the page behind.
        DeleteLeftover(temporary);
        throw;
    }
    Status(TrText("TPublisher", "名前変更中..") + remoteFileName);
    try {
        folder_->Rename(temporary, remoteFileName);
    } catch (const std::exception& error) {
        const std::string deleted = DeleteLeftover(temporary);
        throw Exception(FillIn(TrText("TPublisher", "The page was uploaded as %1, but renaming it "
                                                    "to %2 failed (%3); %4; nothing was published"),
                               {temporary, remoteFileName, error.what(), deleted}));
    }
}

std::string TPublisher::DeleteLeftover(const std::string& name) {
    // A connection that is gone cannot delete anything; a new log-in for it could hang as
    // long again.
    if (!folder_->Connected())
        return FillIn(TrText("TPublisher", "the temporary file %1 may be left on the server"),
                      {name});
    try {
        folder_->Delete(name);
        return TrText("TPublisher", "the temporary file was deleted");
    } catch (const std::exception& error) {
        return FillIn(TrText("TPublisher", "deleting the temporary file %1 failed too (%2)"),
                      {name, error.what()});
    }
}

void TPublisher::ReadBack(const std::string& remoteFileName, const std::string& page) {
    Status(TrText("TPublisher", "確認中..") + remoteFileName);
    const std::string published = std::to_string(page.size());
    std::string served;
    try {
        // No SIZE first, which would cost a round trip: the bytes themselves are compared,
        // and a server that sends more than the page does not serve it: one byte more tells.
        const size_t limit = page.size() + 1;
        served = folder_->Fetch(remoteFileName, static_cast<int64_t>(limit), limit);
        if (served.size() > page.size())
            FailCheck(FillIn(TrText("TPublisher", "The page on the server differs from "
                                                  "ip.html (%1 bytes published, more than "
                                                  "that read back)"),
                             {published}));
    } catch (const EPublishCheckError&) {
        throw;
    } catch (const std::exception& error) {
        FailCheck(FillIn(TrText("TPublisher", "The page on the server could not be read back (%1)"),
                         {error.what()}));
    }
    if (served != page)
        FailCheck(FillIn(TrText("TPublisher", "The page on the server differs from ip.html (%1 "
                                              "bytes published, %2 bytes read back)"),
                         {published, std::to_string(served.size())}));
}

void TPublisher::FailCheck(const std::string& message) {
    checkFailed_ = true;
    throw EPublishCheckError(message);
}
