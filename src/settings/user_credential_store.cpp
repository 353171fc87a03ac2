#include "settings/user_credential_store.h"

#include "settings/encrypted_file_store.h"
#include "settings/secret_service_store.h"

TUserCredentialStore::TUserCredentialStore(std::unique_ptr<TCredentialStore> secretService,
                                           std::unique_ptr<TCredentialStore> encryptedFile)
    : secretService_(std::move(secretService)), encryptedFile_(std::move(encryptedFile)) {}

std::optional<std::string> TUserCredentialStore::Read(const std::string& settingsPath) {
    if (std::optional<std::string> password = encryptedFile_->Read(settingsPath))
        return password;
    try {
        return secretService_->Read(settingsPath);
    } catch (const ECredentialStoreError&) {
        return std::nullopt;
    }
}

void TUserCredentialStore::Write(const std::string& settingsPath, const std::string& password) {
    try {
        secretService_->Write(settingsPath, password);
    } catch (const ECredentialStoreError& serviceError) {
        try {
            encryptedFile_->Write(settingsPath, password);
            return;
        } catch (const ECredentialStoreError& fileError) {
            throw ECredentialStoreError("パスワードを保存できません. " + serviceError.Message +
                                        ". " + fileError.Message);
        }
    }
    encryptedFile_->Remove(settingsPath);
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
