#pragma once

#include "settings/credential_store.h"

#include <memory>

// The store that the settings load and save use: the Secret Service entry and, beside it,
// an encrypted copy for runs that find no Secret Service (a connection script at boot, with
// nobody logged in and no session bus).
//
// A write goes to the encrypted copy first and then to the Secret Service; a failing copy
// stops the write before the Secret Service is touched, and a Secret Service that fails or
// cannot be asked leaves the copy as the only holder of the new password. The two can
// therefore differ only after a write that the Secret Service missed, and the copy is then
// the newer one. A read asks the Secret Service first: when it answers with an entry, that
// entry is taken unless the copy holds a different password; a missing or unreadable copy
// is written anew from it (entries saved before the copy was kept, a damaged file). When
// the Secret Service cannot be asked or holds nothing, the copy is read; when the Secret
// Service's entry is locked (ECredentialStoreLocked) and there is no copy, the read raises
// that error rather than giving no password.
class TUserCredentialStore : public TCredentialStore {
public:
    TUserCredentialStore(std::unique_ptr<TCredentialStore> secretService,
                         std::unique_ptr<TCredentialStore> encryptedFile);

    // ECredentialStoreError when the Secret Service gives no entry and the copy cannot be
    // read; ECredentialStoreLocked when the entry is locked and there is no copy.
    std::optional<std::string> Read(const std::string& settingsPath) override;
    // ECredentialStoreError when the copy cannot be written; both keep their old entries
    // then. A Secret Service that fails afterwards is passed over.
    void Write(const std::string& settingsPath, const std::string& password) override;
    // Removes the copy (ECredentialStoreError when that fails, before the Secret Service is
    // asked), then the Secret Service entry; a Secret Service that cannot be asked is passed
    // over.
    void Remove(const std::string& settingsPath) override;

private:
    std::unique_ptr<TCredentialStore> secretService_;
    std::unique_ptr<TCredentialStore> encryptedFile_;
};
