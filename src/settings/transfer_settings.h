#pragma once

#include <cstdint>
#include <string>

// How the page goes to the server: FTP (and FTPS) through T_FTP, or SFTP (SSH).
enum class TTransferProtocol : uint8_t { Ftp, Sftp };

// The values of an upload that are not the FTP component's own. The main window
// holds them; the settings load, save and dialog read and write them directly.
struct TTransferSettings {
    std::string RemoteDirectory;
    std::string RemoteFileName;
    int32_t AddressIndex = 0;
    // Upload under a temporary name in the remote folder, then rename it to RemoteFileName,
    // so that visitors see the old page or the new one, never half of one.
    bool AtomicUpload = true;
    // Where visitors fetch the page (http:// or https://); empty: the published page is only
    // read back over FTP, not fetched as visitors fetch it.
    std::string PublicUrl;
    // Why the FTP password could not be read from the credential store (a damaged entry, a
    // wrong key); empty when it was read or none was kept. While it is set, no transfer may
    // log in: the password would go out empty. A password saved anew clears it.
    std::string PasswordError;
    // The settings were loaded without asking the credential store for the password
    // (LoadSettingsDeferringPassword): LoadPendingPassword reads it at its first need.
    bool PasswordPending = false;
    // The transfer's protocol. For SFTP the FTP component's host, port, user name, password
    // and time limit serve the SSH connection too.
    TTransferProtocol Protocol = TTransferProtocol::Ftp;
    // SFTP: the private key to log in with (the password, when set, is its passphrase);
    // empty: the password.
    std::string KeyFile;
    // SFTP: the pinned host key fingerprint ("SHA256:...", NormalizeHostKeySha256's form);
    // empty: ~/.ssh/known_hosts decides.
    std::string HostKeySha256;
};
