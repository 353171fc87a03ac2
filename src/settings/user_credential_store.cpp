#include "settings/user_credential_store.h"

#include "framework/translated_text.h"
#include "settings/encrypted_file_store.h"
#include "settings/secret_service_store.h"

TUserCredentialStore::TUserCredentialStore(std::unique_ptr<TCredentialStore> secretService,
                                           std::unique_ptr<TCredentialStore> encryptedFile)
    : secretService_(std::move(secretService)), encryptedFile_(std::move(encryptedFile)) {}

std::optional<std::string> TUserCredentialStore::Read(const std::string& settingsPath) {
    std::optional<std::string> fromService;
    std::optional<ECredentialStoreLocked> locked;
    try {
        fromService = secretService_->Read(settingsPath);
    } catch (const ECredentialStoreLocked& error) {
        locked = error;
    } catch (const ECredentialStoreError&) {
    }
    if (!fromService) {
        std::optional<std::string> copy = encryptedFile_->Read(settingsPath);
        // A password that is there but locked away is no missing password: a log-in
        // without it would only be refused.
        if (!copy && locked)
            throw *locked;
        return copy;
    }

    std::optional<std::string> copy;
    try {
        copy = encryptedFile_->Read(settingsPath);
    } catch (const ECredentialStoreError&) {
    }
    if (copy)
        return copy; // the same password, or a newer one that the Secret Service missed
    try {
        encryptedFile_->Write(settingsPath, *fromService);
    } catch (const ECredentialStoreError&) {
        // The entry still serves this run; the next save tries the copy again.
    }
    return fromService;
}

void TUserCredentialStore::Write(const std::string& settingsPath, const std::string& password) {
    try {
        encryptedFile_->Write(settingsPath, password);
    } catch (const ECredentialStoreError& fileError) {
        throw ECredentialStoreError(TrText("TUserCredentialStore", "パスワードを保存できません.") +
                                    " " + fileError.Message);
    }
    try {
        secretService_->Write(settingsPath, password);
    } catch (const ECredentialStoreError&) {
        // The copy holds the password; reads prefer it while the two differ.
    }
}

void TUserCredentialStore::Remove(const std::string& settingsPath) {
    encryptedFile_->Remove(settingsPath);
    try {
        secretService_->Remove(settingsPath);
    } catch (const ECredentialStoreError&) {
    }
}

namespace {

TCredentialStoreFactory& Factory() {
    static TCredentialStoreFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<TCredentialStore> OpenCredentialStore() {
    if (Factory())
        return Factory()();
    return std::make_unique<TUserCredentialStore>(std::make_unique<TSecretServiceStore>(),
                                                  std::make_unique<TEncryptedFileStore>());
}

void SetCredentialStoreFactory(TCredentialStoreFactory factory) {
    Factory() = std::move(factory);
}
