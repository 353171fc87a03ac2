#include "app/core/publisher.h"

#include "app/core/ftp_folder.h"
#include "app/core/public_page_check.h"
#include "app/core/read_back_compare.h"
#include "framework/translated_text.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"

#include <QCryptographicHash>
#include <exception>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

// This machine's identity, stable across boots: systemd's machine-id, else the host name.
std::string MachineIdentity() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (file && std::getline(file, id) && !id.empty())
            return id;
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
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

std::string TPublisher::TemporaryRemoteUnique(std::string_view machine, std::string_view pagePath,
                                              std::string_view protocol, std::string_view host,
                                              uint16_t port, std::string_view user,
                                              std::string_view directory,
                                              std::string_view remoteFileName) {
    // FNV-1a over the parts, each ended by a NUL so that no two lists of parts run together.
    uint32_t hash = 2166136261u;
    const auto add = [&hash](std::string_view part) {
        for (const char c : part)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        hash = (hash ^ 0u) * 16777619u;
    };
    for (const std::string_view part : {machine, pagePath, protocol, host})
        add(part);
    add(std::to_string(port));
    for (const std::string_view part : {user, directory, remoteFileName})
        add(part);
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (char& digit : text) {
        digit = digits[hash >> 28];
        hash <<= 4;
    }
    return text;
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
                         const std::function<TGeneratedPage()>& generatePage) {
    published_ = false;
    checkFailed_ = false;
    hashMemoryAfter_.reset();
    pagePath_ = pagePath;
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
        OnWarning(TrText("TPublisher", ClearTextWarning));
    const std::string sent = clearText ? TrText("TPublisher", ClearTextSentStatus)
                                       : TrText("TPublisher", "転送しました.");

    const std::string& remote = transfer_.RemoteFileName;
    const bool checkPublicPage = !remote.empty() && !transfer_.PublicUrl.empty();
    TGeneratedPage page;
    std::exception_ptr failure;
    try {
        Status(TrText("TPublisher", "ディレクトリ移動中..") + transfer_.RemoteDirectory);
        // An empty remote name sends nothing, so no transfer follows the CWD.
        folder_->ChangeDir(transfer_.RemoteDirectory, !remote.empty());
        Status(TrText("TPublisher", "アップロード中..") + remote);
        page = generatePage();
        Upload(remote, *page.Bytes);
        published_ = true;
        if (!remote.empty())
            ReadBack(remote, *page.Bytes);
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
        if (const std::optional<std::string> fault =
                PublicPageFault(transfer_.PublicUrl, *page.Bytes, page.Address, ftp_.TimeoutSeconds,
                                FetchPublicPage))
            FailCheck(*fault);
        Status(sent);
    }
}

void TPublisher::Upload(const std::string& remoteFileName, std::string_view page) {
    if (!transfer_.AtomicUpload || remoteFileName.empty()) {
        folder_->Store(remoteFileName, page);
        return;
    }
    UploadAtomically(remoteFileName, page);
}

void TPublisher::UploadAtomically(const std::string& remoteFileName, std::string_view page) {
    const std::string temporary = TemporaryRemoteName(
        remoteFileName,
        TemporaryRemoteUnique(MachineIdentity(), pagePath_,
                              transfer_.Protocol == TTransferProtocol::Sftp ? "sftp" : "ftp",
                              ftp_.Hostname, ftp_.Port, ftp_.Username, transfer_.RemoteDirectory,
                              remoteFileName));
    try {
        folder_->Store(temporary, page);
    } catch (const std::exception&) {
        // A transfer cut off midway leaves part of the page behind.
        DeleteLeftover(temporary);
        throw;
    }
    Status(TrText("TPublisher", "名前変更中..") + remoteFileName);
    try {
        folder_->Rename(temporary, remoteFileName, ReadBackTransfers());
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

bool TPublisher::ReadBackTransfers() const {
    return transfer_.Protocol != TTransferProtocol::Ftp ||
           RememberedHashCommand(HashMemory, ServerKeyOf(ftp_.Hostname, ftp_.Port),
                                 ftp_.Encrypted(), QDateTime::currentDateTimeUtc()) ==
               ftp_parsing::TFtpHashCommand::None;
}

bool TPublisher::ReadBackByHash(const std::string& remoteFileName, std::string_view page) {
    using ftp_parsing::TFtpHashCommand;
    if (transfer_.Protocol != TTransferProtocol::Ftp)
        return false;
    const std::string server = ServerKeyOf(ftp_.Hostname, ftp_.Port);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<TFtpHashCommand> command =
        RememberedHashCommand(HashMemory, server, ftp_.Encrypted(), now);
    std::optional<ftp_parsing::TFileHashReply> reply;
    try {
        if (!command) {
            const std::optional<std::vector<std::string>> features = ftp_.Features();
            command =
                features ? ftp_parsing::ParseFeatureHashCommand(*features) : TFtpHashCommand::None;
            hashMemoryAfter_ = TServerHashing{server, ftp_.Encrypted(), *command, now};
        }
        // A name the command cannot carry is read back the long way; the memory holds.
        if (!ftp_parsing::HashCommandTakesName(*command, remoteFileName))
            return false;
        reply = ftp_.FileSha256(remoteFileName, *command);
    } catch (const std::exception& error) {
        FailCheck(FillIn(TrText("TPublisher", "The page on the server could not be read back (%1)"),
                         {error.what()}));
    }
    // Only a hash of the whole page tells: anything else is read the long way, and for a
    // day the server is read back so (a command that fails costs its round trips each time).
    if (!reply || (reply->First &&
                   (*reply->First != 0 || *reply->End != static_cast<int64_t>(page.size())))) {
        hashMemoryAfter_ = TServerHashing{server, ftp_.Encrypted(), TFtpHashCommand::None, now};
        return false;
    }
    const std::string sha256 =
        QCryptographicHash::hash(QByteArrayView(page.data(), static_cast<qsizetype>(page.size())),
                                 QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    if (reply->Hex != sha256)
        FailCheck(FillIn(TrText("TPublisher", "The page on the server differs from ip.html (%1 "
                                              "bytes published, the server reports another "
                                              "SHA-256: %2)"),
                         {std::to_string(page.size()), reply->Hex}));
    return true;
}

void TPublisher::ReadBack(const std::string& remoteFileName, std::string_view page) {
    Status(TrText("TPublisher", "確認中..") + remoteFileName);
    if (ReadBackByHash(remoteFileName, page))
        return;
    const std::string published = std::to_string(page.size());
    TReadBackCompare compare(page);
    try {
        // No SIZE first, which would cost a round trip: the bytes themselves are compared,
        // and a server that sends more than the page does not serve it: one byte more tells.
        folder_->Fetch(remoteFileName, compare.Limit(),
                       [&compare](std::string_view chunk) { compare.Feed(chunk); });
    } catch (const std::exception& error) {
        FailCheck(FillIn(TrText("TPublisher", "The page on the server could not be read back (%1)"),
                         {error.what()}));
    }
    if (compare.Longer())
        FailCheck(FillIn(TrText("TPublisher", "The page on the server differs from "
                                              "ip.html (%1 bytes published, more than "
                                              "that read back)"),
                         {published}));
    if (!compare.Matches())
        FailCheck(FillIn(TrText("TPublisher", "The page on the server differs from ip.html (%1 "
                                              "bytes published, %2 bytes read back)"),
                         {published, std::to_string(compare.Received())}));
}

void TPublisher::FailCheck(const std::string& message) {
    checkFailed_ = true;
    throw EPublishCheckError(message);
}
