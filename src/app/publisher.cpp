/*
 * Uploads the generated page: log in, change to the remote folder, generate the page file, load it
 * into the component's stream and upload it, then log out. A failure after the log-in still logs
 * out before it is raised again.
 */
#include "app/publisher.h"

#include "framework/application.h"
#include "framework/exception.h"
#include "net/ftp.h"
#include "settings/transfer_settings.h"

#include <exception>

TPublisher::TPublisher(T_FTP& ftp, const TTransferSettings& transfer)
    : ftp_(ftp), transfer_(transfer) {}

// Defaults for an anonymous, blocking upload.
void TPublisher::PrepareComponent(T_FTP& ftp) {
    ftp.Name = "Ftp";
    ftp.Username = "ftp";
    ftp.Password = T_FTP::AnonymousPassword;
    ftp.Mode = tftp_upload;
    ftp.Async = false;
}

void TPublisher::Status(const std::string& text) {
    if (OnStatus)
        OnStatus(text);
    // Lets the window show the status before the next blocking step.
    ProcessMessages();
}

void TPublisher::Publish(const std::string& pagePath, const std::function<void()>& generatePage) {
    // Reset first, so it stays false after any failure, including a refused log-in, which is
    // raised without a logout.
    published_ = false;
    // A password that the store could not give back is no empty password: nothing is sent.
    if (!transfer_.PasswordError.empty())
        throw Exception(transfer_.PasswordError + "; nothing was sent");
    Status("ログイン中");
    ftp_.Login();

    std::exception_ptr failure;
    try {
        Status("ディレクトリ移動中.." + transfer_.RemoteDirectory);
        ftp_.ChangeDir(transfer_.RemoteDirectory);
        ftp_.URI = transfer_.RemoteFileName;
        Status("アップロード中.." + transfer_.RemoteFileName);
        generatePage();
        ftp_.Stream->LoadFromFile(pagePath);
        ftp_.Upload();
        published_ = true;
        if (OnStatus)
            OnStatus("転送しました.");
    } catch (...) {
        failure = std::current_exception();
    }
    ftp_.Logout();
    if (failure)
        std::rethrow_exception(failure);
}
