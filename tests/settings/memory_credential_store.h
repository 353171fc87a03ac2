#pragma once

#include "settings/credential_store.h"

#include <map>
#include <memory>
#include <string>

// A credential store in memory whose every operation can be made to fail: a stand-in for a
// Secret Service that does not answer or a store that cannot be written.
struct TMemoryCredentialStore : public TCredentialStore {
    struct State {
        std::map<std::string, std::string> entries;
        bool failReads = false;
        bool locked = false; // reads raise ECredentialStoreLocked
        bool failWrites = false;
        bool failRemoves = false;
        int writes = 0;
        int reads = 0;
    };

    // The state outlives the store, so that a test can look at it after the code under test
    // has dropped its store.
    explicit TMemoryCredentialStore(std::shared_ptr<State> state = std::make_shared<State>())
        : state_(std::move(state)) {}

    std::optional<std::string> Read(const std::string& settingsPath) override {
        ++state_->reads;
        if (state_->failReads)
            throw ECredentialStoreError("memory store: read refused");
        if (state_->locked)
            throw ECredentialStoreLocked("memory store: locked");
        const auto found = state_->entries.find(settingsPath);
        if (found == state_->entries.end())
            return std::nullopt;
        return found->second;
    }
    void Write(const std::string& settingsPath, const std::string& password) override {
        if (state_->failWrites)
            throw ECredentialStoreError("memory store: write refused");
        state_->entries[settingsPath] = password;
        ++state_->writes;
    }
    void Remove(const std::string& settingsPath) override {
        if (state_->failRemoves)
            throw ECredentialStoreError("memory store: remove refused");
        state_->entries.erase(settingsPath);
    }

    std::shared_ptr<State> state_;
};
