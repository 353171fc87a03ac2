#pragma once

#include "settings/credential_store.h"

#include <string>

// The password where no Secret Service answers: encrypted with XSalsa20-Poly1305
// (libsodium crypto_secretbox) under a random 32-byte key of the user's own.
//
// In the store's folder (mode 0700):
// - "ftp-password.key": the key, mode 0600, created at the first write;
// - "ftp-password-<32 hex digits>.bin": one entry per settings file, mode 0600, named by a
//   BLAKE2b-128 hash of the settings file's full path. It holds "ORVPWD01", the 24-byte
//   nonce and the sealed box of (settings path, NUL, password), so an entry copied over
//   another one is recognised.
class TEncryptedFileStore : public TCredentialStore {
public:
    // $XDG_CONFIG_HOME/orvane/ (an absolute XDG_CONFIG_HOME only), else ~/.config/orvane/.
    static std::string DefaultFolder();

    explicit TEncryptedFileStore(std::string folder = DefaultFolder());

    const std::string& Folder() const { return folder_; }
    std::string KeyFilePath() const;
    std::string EntryFilePath(const std::string& settingsPath) const;

    std::optional<std::string> Read(const std::string& settingsPath) override;
    void Write(const std::string& settingsPath, const std::string& password) override;
    void Remove(const std::string& settingsPath) override;

private:
    std::string folder_; // with its trailing "/"
};
