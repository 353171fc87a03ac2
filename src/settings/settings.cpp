#include "settings/settings.h"

#include "framework/application_dir.h"
#include "net/certificate_fingerprint.h"
#include "net/ftp.h"
#include "net/sftp/host_key_fingerprint.h"
#include "settings/ftp_encryption_name.h"
#include "settings/ini_file.h"
#include "settings/transfer_protocol_name.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace {

constexpr const char* DefaultUserName = "tovik";
constexpr int32_t DefaultPort = 21;
constexpr uint16_t DefaultSftpPort = 22;
constexpr const char* DefaultDirectory = "public_html/";
constexpr const char* DefaultRemoteFile = "ip.html";
constexpr int32_t DefaultTimeoutSeconds = 60;

// The store names an entry by the settings file's absolute path, so that a relative
// application directory cannot make two files share one entry.
std::string StoreKey(const std::string& settingsPath) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(settingsPath, error);
    return error ? settingsPath : absolute.string();
}

// Existing files without the key get encryption wherever their server offers it; a value
// that names no choice is taken as the strictest one, so that a typo never sends the
// password in clear text.
TFtpEncryption ReadEncryption(const TIniFile& ini) {
    const std::optional<std::string> name = ini.ReadValue("FTP", "Encryption");
    if (!name)
        return TFtpEncryption::IfOffered;
    return EncryptionFromName(*name).value_or(TFtpEncryption::Required);
}

// A pin that is no fingerprint stays what it says, as a text that no certificate's
// fingerprint can equal: ignoring it would trust the system store the user meant to bypass.
std::string ReadCertificatePin(const TIniFile& ini) {
    const std::string text = ini.ReadString("FTP", "CertificateSha256", "");
    return NormalizeCertificateSha256(text).value_or(text);
}

// Files without the key publish over FTP as before. A value that names neither protocol
// counts as SFTP: a typo must not send the password over FTP, perhaps in clear text, to a
// server that the user meant to reach over SSH.
TTransferProtocol ReadProtocol(const TIniFile& ini) {
    const std::optional<std::string> name = ini.ReadValue("FTP", "Protocol");
    if (!name)
        return TTransferProtocol::Ftp;
    return ProtocolFromName(*name).value_or(TTransferProtocol::Sftp);
}

// As the certificate pin: one that is no fingerprint stays its text, which no key matches.
std::string ReadHostKeyPin(const TIniFile& ini) {
    const std::string text = ini.ReadString("FTP", "HostKeySha256", "");
    return NormalizeHostKeySha256(text).value_or(text);
}

// Moves a clear-text User/Password key into the store, as the dialog's OK does
// (SavePassword: the store first, then the key goes). A store that refuses the entry, or a
// file that cannot be rewritten, leaves the key, so that a later run that can write both
// moves it.
void MoveClearTextPassword(const std::string& password, TCredentialStore& store) {
    try {
        SavePassword(password, store);
    } catch (const Exception&) {
    }
}

// The store as a load that defers the password sees it: a read asks nothing and notes that
// the password is pending; the move of a clear-text key writes to the user's store.
class TDeferredReadStore : public TCredentialStore {
public:
    std::optional<std::string> Read(const std::string&) override {
        Pending = true;
        return std::nullopt;
    }
    void Write(const std::string& settingsPath, const std::string& password) override {
        OpenCredentialStore()->Write(settingsPath, password);
    }
    void Remove(const std::string& settingsPath) override {
        OpenCredentialStore()->Remove(settingsPath);
    }

    bool Pending = false;
};

} // namespace

std::string SettingsFilePath() {
    return ApplicationDirectory() + "Orvane.INI";
}

void LoadSettings(T_FTP& ftp, TTransferSettings& transfer) {
    const std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
    LoadSettings(ftp, transfer, *store);
}

void LoadSettings(T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store) {
    const std::string path = SettingsFilePath();
    const TIniFile ini(path);

    ftp.Username = ini.ReadString("User", "Name", DefaultUserName);

    // A clear-text key is there only because someone wrote it since the last save (which
    // removes it): it is the newest password, and it moves into the store.
    std::optional<ECredentialStoreError> storeError;
    std::optional<std::string> password = ini.ReadValue("User", "Password");
    if (password) {
        MoveClearTextPassword(*password, store);
    } else {
        try {
            password = store.Read(StoreKey(path));
        } catch (const ECredentialStoreError& error) {
            storeError = error;
        }
    }
    // Moved, not copied: no second copy of the password is left in freed memory.
    ftp.Password = std::move(password).value_or(std::string());

    ftp.Port = PortFromInteger(ini.ReadInteger("FTP", "Port", DefaultPort));
    ftp.Hostname = ini.ReadString("FTP", "HostName", DefaultHostName);
    // The limit of each FTP wait, for the window and unattended runs alike; 0: none.
    const int32_t timeout = ini.ReadInteger("FTP", "TimeoutSeconds", DefaultTimeoutSeconds);
    ftp.TimeoutSeconds = timeout >= 0 ? timeout : DefaultTimeoutSeconds;
    ftp.Encryption = ReadEncryption(ini);
    ftp.CertificateSha256 = ReadCertificatePin(ini);
    transfer.RemoteDirectory = ini.ReadString("File", "Directory", DefaultDirectory);
    transfer.RemoteFileName = ini.ReadString("File", "RemoteFile", DefaultRemoteFile);
    transfer.AddressIndex = ini.ReadInteger("Def", "SetIpNo", 0);
    transfer.AtomicUpload = ini.ReadInteger("File", "AtomicUpload", 1) != 0;
    transfer.PublicUrl = ini.ReadString("File", "PublicUrl", "");
    transfer.Protocol = ReadProtocol(ini);
    // SSH's port when the file names SFTP and no port.
    if (transfer.Protocol == TTransferProtocol::Sftp && !ini.ReadValue("FTP", "Port"))
        ftp.Port = DefaultSftpPort;
    transfer.KeyFile = ini.ReadString("FTP", "KeyFile", "");
    transfer.HostKeySha256 = ReadHostKeyPin(ini);

    transfer.PasswordError = storeError ? storeError->Message : std::string();
    transfer.PasswordPending = false;
    if (storeError)
        throw *storeError;
}

void LoadSettingsDeferringPassword(T_FTP& ftp, TTransferSettings& transfer) {
    TDeferredReadStore store;
    LoadSettings(ftp, transfer, store);
    transfer.PasswordPending = store.Pending;
}

void LoadPendingPassword(T_FTP& ftp, TTransferSettings& transfer) {
    if (!std::exchange(transfer.PasswordPending, false) || !ftp.Password.empty())
        return;
    try {
        if (std::optional<std::string> password =
                OpenCredentialStore()->Read(StoreKey(SettingsFilePath())))
            ftp.Password = std::move(*password);
    } catch (const ECredentialStoreError& error) {
        transfer.PasswordError = error.Message;
        throw;
    }
}

void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer) {
    const std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
    SaveSettings(ftp, transfer, *store);
}

void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store) {
    const std::string path = SettingsFilePath();
    TIniFile ini(path);

    ini.WriteString("User", "Name", ftp.Username);
    if (!transfer.PasswordPending) {
        store.Write(StoreKey(path), ftp.Password);
        transfer.PasswordError.clear();
        // Only now that the store holds the password may its clear-text copy go.
        ini.DeleteKey("User", "Password");
    }
    ini.WriteInteger("FTP", "Port", ftp.Port);
    ini.WriteString("FTP", "HostName", ftp.Hostname);
    ini.WriteString("FTP", "Encryption", EncryptionName(ftp.Encryption));
    // An invalid pin goes back as the text it was read from: saving must not turn it into
    // no pin.
    ini.WriteString("FTP", "CertificateSha256", DisplayCertificateSha256(ftp.CertificateSha256));
    ini.WriteString("File", "Directory", transfer.RemoteDirectory);
    ini.WriteString("File", "RemoteFile", transfer.RemoteFileName);
    ini.WriteInteger("Def", "SetIpNo", transfer.AddressIndex);
    // A file of an FTP set-up gains no SFTP keys: each is written once it is set or the file
    // has it.
    const auto writeSftpKey = [&ini](const char* key, const std::string& value,
                                     const std::string& unset) {
        if (value != unset || ini.ReadValue("FTP", key))
            ini.WriteString("FTP", key, value);
    };
    writeSftpKey("Protocol", ProtocolName(transfer.Protocol), ProtocolName(TTransferProtocol::Ftp));
    writeSftpKey("KeyFile", transfer.KeyFile, "");
    writeSftpKey("HostKeySha256", transfer.HostKeySha256, "");
}

void SavePassword(const std::string& password) {
    const std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
    SavePassword(password, *store);
}

void SavePassword(const std::string& password, TCredentialStore& store) {
    const std::string path = SettingsFilePath();
    store.Write(StoreKey(path), password);
    TIniFile(path).DeleteKey("User", "Password");
}

void SaveAddressIndex(int32_t index) {
    TIniFile ini(SettingsFilePath());
    ini.WriteInteger("Def", "SetIpNo", index);
}

uint16_t PortFromInteger(int32_t value) {
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

std::chrono::seconds ReadUnattendedDeadline(const std::string& settingsFile) {
    const int32_t seconds = TIniFile(settingsFile).ReadInteger("Unattended", "DeadlineSeconds", 0);
    return seconds > 0 ? std::chrono::seconds(seconds) : DefaultUnattendedDeadline;
}
