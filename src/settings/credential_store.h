#pragma once

#include "framework/exception.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Where the FTP password is kept: one entry per settings file, named by the settings file's
// full path. Never the settings file itself, never clear text.

// A store that cannot be asked or written, or an entry that cannot be read back.
class ECredentialStoreError : public Exception {
public:
    using Exception::Exception;
};

// The entry is there but locked, and nobody can be asked to unlock it (a keyring without a
// display to show its prompt on).
class ECredentialStoreLocked : public ECredentialStoreError {
public:
    using ECredentialStoreError::ECredentialStoreError;
};

class TCredentialStore {
public:
    virtual ~TCredentialStore() = default;

    // The password kept for the settings file, or nothing when the store holds none.
    // ECredentialStoreError when the store cannot be asked or the entry cannot be read.
    virtual std::optional<std::string> Read(const std::string& settingsPath) = 0;
    // Creates or replaces the entry. ECredentialStoreError when it cannot be written; the
    // old entry, if any, then stays as it was.
    virtual void Write(const std::string& settingsPath, const std::string& password) = 0;
    // Removes the entry; a missing entry is no error. ECredentialStoreError on failure.
    virtual void Remove(const std::string& settingsPath) = 0;
};

// The user's store as the settings load and save use it: the Secret Service entry with an
// encrypted copy beside it for runs without a session (user_credential_store.h).
std::unique_ptr<TCredentialStore> OpenCredentialStore();

// Replaces what OpenCredentialStore() returns (tests); an empty factory restores the default.
using TCredentialStoreFactory = std::function<std::unique_ptr<TCredentialStore>()>;
void SetCredentialStoreFactory(TCredentialStoreFactory factory);
