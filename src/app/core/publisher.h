#pragma once

#include "app/core/public_page_check.h"
#include "app/core/publish_record.h"
#include "app/core/remote_folder.h"
#include "framework/application.h"
#include "framework/exception.h"

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class T_FTP;
struct TTransferSettings;

// The page of one publish as its generation wrote it to ip.html: the upload and the checks
// send and compare these bytes, so that what goes out is what ip.html holds without the
// file being read again; the generation's owner (the window's PageLines) may share them.
// Address is the address that the page shows (its %I value).
struct TGeneratedPage {
    std::shared_ptr<const std::string> Bytes;
    std::string Address;
};

// The page went out, but the server does not serve what was sent: the read-back over (S)FTP
// or the fetch from the public address found another page, or none.
class EPublishCheckError : public Exception {
public:
    using Exception::Exception;
};

// The transfer of one page, as "転送" does it: log in, change to the remote directory,
// generate the page into ip.html, upload it under the remote file name, check what the
// server now serves, log out, with the status line's text at each step. The window's "転送"
// and the unattended runs (with and without a display) all publish through it; it needs no
// widget, no font and no display.
//
// The upload (AtomicUpload, the default) goes to a temporary name in the remote folder
// (TemporaryRemoteName) and is then renamed (RNFR/RNTO; over SFTP posix-rename) to the remote
// file name, so that visitors see the old page or the new one, never half of one; a refused
// rename deletes the temporary file and fails the publish. Without AtomicUpload the page is
// stored under its name directly. After the upload the page is read back (RETR, or an SFTP
// read, without a SIZE before it: one round trip less) and compared byte for byte with
// ip.html as the bytes arrive (read_back_compare.h), none of them kept; a server that sends
// more than the page is cut off one byte past it. An FTP server that offers a file's SHA-256
// on the control connection (HASH, XSHA256: see HashMemory) is asked for it instead, which
// spares the data connection; its reply is compared with the page's SHA-256, and a refused
// or unusable reply falls back to reading the file. With a
// PublicUrl the page is then fetched as visitors fetch it (public_page_check.h), after the
// log-out.
//
// The FTP component keeps its own settings (host, port, user, password) and its trace; the
// transfer settings name the remote directory and file. The publisher processes no events
// itself: a window that wants to repaint while a step waits does so in the component's
// OnWaiting hook, without letting user input in.
class TPublisher {
public:
    // The transfer's Protocol chooses the remote folder of each publish: FTP (and FTPS)
    // through the component itself, or SFTP with the component's host, port, user name,
    // password, time limit and trace (remote_folder.h).
    TPublisher(T_FTP& ftp, const TTransferSettings& transfer);
    ~TPublisher();

    // Gives a new FTP component the defaults that a publish starts from before the settings
    // are loaded: anonymous user, synchronous upload, named "Ftp".
    static void PrepareComponent(T_FTP& ftp);

    // The temporary name of an atomic upload for the remote file name: in the same folder,
    // "." + the name + ".orvane-" + `unique` + ".tmp" (a name visitors do not ask for).
    static std::string TemporaryRemoteName(const std::string& remoteFileName,
                                           const std::string& unique);

    // The `unique` part that every publish of this machine (its machine-id), this local page
    // and this remote file (protocol, host, port, user, folder, name) uses: 8 hex digits of a
    // hash (pure). A run killed midway thus leaves at most one temporary file, which the next
    // run's upload replaces, with no listing needed; runs of one folder publish one at a time
    // (the folder's lock), and two machines or folders never share the name.
    static std::string TemporaryRemoteUnique(std::string_view machine, std::string_view pagePath,
                                             std::string_view protocol, std::string_view host,
                                             uint16_t port, std::string_view user,
                                             std::string_view directory,
                                             std::string_view remoteFileName);

    // Receives the status line's text (UTF-8) of each step; may be empty.
    std::function<void(const std::string& text)> OnStatus;
    // Receives a warning for the user, one line; by default stderr's. Each publish whose
    // log-in went on in clear text because the server refused TLS (Encryption IfOffered)
    // gives ClearTextWarning once, and its last status is ClearTextSentStatus instead of
    // "転送しました.".
    std::function<void(const std::string& text)> OnWarning = WriteWarningToStandardError;
    // Both are texts of the context TPublisher, given in the run's language.
    static constexpr const char* ClearTextWarning = QT_TRANSLATE_NOOP(
        "TPublisher", "the server refused TLS (AUTH TLS), so the password and the page went in "
                      "clear text (Encryption=IfOffered); set Encryption=Required once the server "
                      "speaks TLS");
    static constexpr const char* ClearTextSentStatus =
        QT_TRANSLATE_NOOP("TPublisher", "転送しました. (暗号化なし)");
    // Fetches the page from the PublicUrl. The module keeps Qt Network out of runs that
    // check nothing; a program or test that links orvane_page_fetch may use FetchPage.
    TPageFetcher FetchPublicPage = FetchPageThroughModule;
    // Opens the SFTP folder. The module keeps libssh out of FTP runs; a program or test that
    // links orvane_sftp_folder may use MakeSftpFolder.
    TSftpFolderOpener OpenSftpFolder = OpenSftpFolderThroughModule;

    // Publishes the page that generatePage writes to pagePath and returns; the address that
    // it shows is what the public check looks for. Raises
    // at once, sending nothing, when the transfer settings hold a password error. Once the
    // log-in has succeeded the log-out always runs; an earlier failure is raised after it,
    // and the log-out's own failure only when nothing failed before. A check that finds the page
    // not served as sent raises EPublishCheckError (then Published and CheckFailed both hold). An
    // empty remote file name sends no page and checks nothing.
    void Publish(const std::string& pagePath, const std::function<TGeneratedPage()>& generatePage);

    // Whether the last Publish put the page under its remote name (also when a check or the
    // log-out then failed).
    bool Published() const { return published_; }
    // Whether the last Publish's page went out but a check found it not served as sent.
    bool CheckFailed() const { return checkFailed_; }

    // The record's memory of what an FTP server offers for a file's SHA-256; set before
    // Publish. When it holds nothing for this server and connection kind less than a day old
    // (RememberedHashCommand), the read-back asks FEAT first.
    TServerHashing HashMemory;
    // The memory that the last Publish leaves: nothing when it asked nothing (HashMemory
    // holds, with its time), else what this publish found: FEAT's answer, or None from now
    // when the server's hash command failed.
    const std::optional<TServerHashing>& HashMemoryAfter() const { return hashMemoryAfter_; }

private:
    void Status(const std::string& text);
    // Stores the page under the remote file name, directly or atomically.
    void Upload(const std::string& remoteFileName, std::string_view page);
    void UploadAtomically(const std::string& remoteFileName, std::string_view page);
    // Deletes what a failed atomic upload left; its own failure is told, never raised.
    std::string DeleteLeftover(const std::string& name);
    // The server's SHA-256 of the published file where it tells one (ReadBackByHash), else
    // its bytes (RETR over FTP, without a SIZE first), compared with the page's as they
    // arrive.
    void ReadBack(const std::string& remoteFileName, std::string_view page);
    // The read-back by the server's SHA-256 of the published file, where the server offers
    // one: true when it matched the page's; false when the file must be read instead (no hash
    // command, or the server's reply was no hash of the whole file). A differing hash fails
    // the check.
    bool ReadBackByHash(const std::string& remoteFileName, std::string_view page);
    // Whether the read-back is known to read the file over a data connection (the server is
    // remembered to offer no hash command), so that the rename may send its passive command
    // along.
    bool ReadBackTransfers() const;
    [[noreturn]] void FailCheck(const std::string& message);

    T_FTP& ftp_;
    const TTransferSettings& transfer_;
    std::unique_ptr<TRemoteFolder> folder_;
    bool published_ = false;
    bool checkFailed_ = false;
    std::optional<TServerHashing> hashMemoryAfter_;
    // The page of the publish under way, which names its temporary remote file.
    std::string pagePath_;
};
