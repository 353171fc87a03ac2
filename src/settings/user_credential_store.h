#pragma once

#include "settings/credential_store.h"

#include <memory>

// The store that the settings load and save use: the Secret Service first, the encrypted
// file store where no Secret Service answers.
//
// A write goes to the Secret Service and, when that succeeds, removes any encrypted copy;
// only when the Secret Service fails does it go to the encrypted file. An encrypted entry
// therefore exists only while it is newer than whatever the Secret Service holds, so a read
// takes it first, and asks the Secret Service when there is none. (Asking the Secret Service
// first would bring back an old password after a save made while it was away.)
class TUserCredentialStore : public TCredentialStore {
public:
    TUserCredentialStore(std::unique_ptr<TCredentialStore> secretService,
                         std::unique_ptr<TCredentialStore> encryptedFile);

    // A Secret Service that cannot be asked counts as holding nothing.
    std::optional<std::string> Read(const std::string& settingsPath) override;
    // ECredentialStoreError when neither store could take the password; both keep their old
    // entries then.
    void Write(const std::string& settingsPath, const std::string& password) override;
    // Removes the entry from both; a Secret Service that cannot be asked is passed over.
    void Remove(const std::string& settingsPath) override;

private:
    std::unique_ptr<TCredentialStore> secretService_;
    std::unique_ptr<TCredentialStore> encryptedFile_;
};
