#include "settings/settings.h"

#include "framework/application_dir.h"
#include "net/ftp.h"
#include "settings/ini_file.h"

#include <filesystem>
#include <optional>

namespace {

constexpr const char* DefaultUserName = "tovik";
constexpr int32_t DefaultPort = 21;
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

uint16_t LowSixteenBits(int32_t value) {
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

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

    std::optional<ECredentialStoreError> storeError;
    std::optional<std::string> password;
    try {
        password = store.Read(StoreKey(path));
    } catch (const ECredentialStoreError& error) {
        storeError = error;
    }
    if (!password)
        password = ini.ReadValue("User", "Password");
    ftp.Password = password.value_or(std::string());

    ftp.Port = LowSixteenBits(ini.ReadInteger("FTP", "Port", DefaultPort));
    ftp.Hostname = ini.ReadString("FTP", "HostName", DefaultHostName);
    // The limit of each FTP wait, for the window and unattended runs alike; 0: none.
    const int32_t timeout = ini.ReadInteger("FTP", "TimeoutSeconds", DefaultTimeoutSeconds);
    ftp.TimeoutSeconds = timeout >= 0 ? timeout : DefaultTimeoutSeconds;
    transfer.RemoteDirectory = ini.ReadString("File", "Directory", DefaultDirectory);
    transfer.RemoteFileName = ini.ReadString("File", "RemoteFile", DefaultRemoteFile);
    transfer.AddressIndex = ini.ReadInteger("Def", "SetIpNo", 0);

    transfer.PasswordError = storeError ? storeError->Message : std::string();
    if (storeError)
        throw *storeError;
}

void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer) {
    const std::unique_ptr<TCredentialStore> store = OpenCredentialStore();
    SaveSettings(ftp, transfer, *store);
}

void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store) {
    const std::string path = SettingsFilePath();
    TIniFile ini(path);

    ini.WriteString("User", "Name", ftp.Username);
    store.Write(StoreKey(path), ftp.Password);
    transfer.PasswordError.clear();
    // Only now that the store holds the password may its clear-text copy go.
    ini.DeleteKey("User", "Password");
    ini.WriteInteger("FTP", "Port", ftp.Port);
    ini.WriteString("FTP", "HostName", ftp.Hostname);
    ini.WriteString("File", "Directory", transfer.RemoteDirectory);
    ini.WriteString("File", "RemoteFile", transfer.RemoteFileName);
    ini.WriteInteger("Def", "SetIpNo", transfer.AddressIndex);
}

void SaveAddressIndex(int32_t index) {
    TIniFile ini(SettingsFilePath());
    ini.WriteInteger("Def", "SetIpNo", index);
}
