#pragma once

#include "framework/memory_stream.h"
#include "framework/string_list.h"
#include "net/tcpip.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

// The kind of an FTP transfer.
enum t_ftp_mode : uint8_t {
    tftp_download = 0, // fetch the remote file URI into Stream
    tftp_upload = 1,   // store Stream as the remote file URI
    tftp_getdir = 2,   // list a remote directory into DirectoryList
};

class T_FTP;

// Fired after every receive on the data connection: bytes is the count received, 0 at the
// end of the data, -1 after a receive error.
using TDataTransferProc = std::function<void(TComponent* Sender, t_ftp_mode mode, int32_t bytes)>;
// Fired when a transfer has finished (while Busy is still set).
using TFTPActionCompleteProc = std::function<void(TComponent* Sender, t_ftp_mode mode)>;

// Posted to WindowHandle for events of the data connection in notification mode.
inline constexpr uint32_t WM_DATA_NOTIFY = WM_USER + 0x101;

// The FTP client (RFC 959): a control connection for commands and replies, and one data
// connection per transfer, passive (PASV) or active (PORT), driven synchronously or, with
// Async set, by socket notifications while the component waits for the final reply.
//
// Failures raise ETcpIpError and its subclasses. Every operation that needs the server
// refuses to start while a transfer is running (EProtocolBusy) and logs in when the
// component is not connected.
class T_FTP : public T_TcpIp {
public:
    // The password sent for an anonymous log-in until the user sets one.
    static constexpr const char* AnonymousPassword = "guest@orvane.x";
    // The longest reply line read; a longer one ends the connection (code 999).
    static constexpr size_t MaxReplyLineLength = 64 * 1024;
    // The largest SIZE reply that a download reserves memory for in advance.
    static constexpr int32_t MaxReservedDownloadSize = 1024 * 1024 * 1024;

    explicit T_FTP(TComponent* owner);
    ~T_FTP() override;

    // --- properties (Hostname and OnTrace come from T_TcpIp) ---
    std::string URI;
    std::string Password = AnonymousPassword;
    std::string Username = "ftp";
    bool Passive = true;
    uint16_t Port = 21;
    t_ftp_mode Mode = tftp_download;
    TDataTransferProc OnDataReceived;
    TFTPActionCompleteProc OnActionComplete;
    bool Async = false;

    // --- read access ---
    int32_t ReplyCode() const { return replyCode_; }
    const std::string& ReplyText() const { return replyText_; }
    int32_t Size() const { return size_; }
    const TStringList& DirectoryList() const { return *directoryList_; }
    bool Busy() const { return busy_; }
    t_ftp_mode TransferKind() const { return transferKind_; }
    winsock::SOCKET ControlSocket() const { return controlSocket_; }

    // --- control connection ---
    // Connects to Hostname at Port and logs in: greeting, USER, PASS, TYPE I. A connected
    // component first logs out (QUIT).
    void Login() override;
    // Ends a running transfer (Abort), sends QUIT and closes both connections.
    void Logout() override;
    // One command line on the control connection, traced at ttrace_command.
    void SendCommand(const std::string& text) override;
    // Reads one (possibly multi-line) reply into ReplyCode and ReplyText; a code of 400 or
    // more, or a line without a code, raises EProtocolError.
    void ReadReply();
    void ChangeDir(const std::string& directory);
    // Ends a transfer whose data phase is still marked as running (ABOR).
    void Abort();

    // --- data transfers ---
    void Download();
    void Upload();
    void GetDirectory(const std::string& mask);
    // Login, the transfer that Mode names, Logout.
    void Action() override;
    // WM_DATA_NOTIFY drives the data connection in notification mode.
    void WndProc(TMessage& message) override;

private:
    void ApplyBusyRule();
    void LoginOnDemand();
    // The start of every transfer: the busy rule, the argument's check, log-in on demand.
    // False when the argument is empty, so that nothing more is sent.
    bool PrepareTransfer(const std::string& argument, const char* what);
    // After the transfer command's preliminary reply: the accept of synchronous active mode,
    // then the data phase under way.
    void BeginDataPhase(t_ftp_mode kind);
    void RequireNoLineBreak(const std::string& argument, const char* what);
    std::string ReadReplyLine();
    [[noreturn]] void FailOverlongReply();
    void DropConnections();

    uint32_t ControlPeerAddress();
    uint32_t ControlLocalAddress();
    uint16_t AddressPort(winsock::SOCKET socket);
    bool IsFromServer(const winsock::SOCKADDR_IN& peer);
    void RegisterData(long events);
    void RegisterControl(long events);
    void OpenDataConnection();
    void OpenPassiveDataConnection();
    void OpenActiveDataConnection();
    bool AcceptFromServer();
    void AcceptDataConnection();
    void AcceptPendingDataConnection();
    bool WaitForDataConnection();
    void RethrowDeferredError();
    void ShutdownAndCloseData();
    void CloseDataQuietly();

    bool SendChunk();
    bool ReceiveChunk();
    void ReceiveUntilFinalReply();
    void FinishDownload();
    void FinishUpload();
    void FinishListing();

    int32_t replyCode_ = 0;
    std::string replyText_;
    winsock::SOCKET controlSocket_ = winsock::INVALID_SOCKET;
    t_ftp_mode transferKind_ = tftp_download;
    std::unique_ptr<TStringList> directoryList_;
    int32_t size_ = 0;
    bool busy_ = false;
    std::unique_ptr<TMemoryStream> listingStream_;

    // Notification mode: a failure inside WndProc, raised when the transfer's wait ends.
    std::exception_ptr deferredError_;
    // Notification mode: a chunk is being written (FD_WRITE must not start another), and
    // the data connection has reported its end (further read notifications are moot).
    bool sendingChunk_ = false;
    bool dataEnded_ = false;
    // The control connection is registered for read notifications (a reply wait may then
    // let messages through instead of blocking).
    bool controlNotifies_ = false;
};
