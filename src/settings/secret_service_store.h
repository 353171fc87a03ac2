#pragma once

#include "settings/credential_store.h"

// The password in the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC...), as
// an item of the schema "org.orvane.Orvane.FtpPassword" whose attribute "settings-file"
// holds the settings file's full path, in the default collection.
//
// Only a process with a display (DISPLAY or WAYLAND_DISPLAY) lets the Secret Service ask the
// user to unlock a locked keyring. Without one, a read searches without unlocking and
// raises ECredentialStoreLocked (an ECredentialStoreError) at once when the entry is locked;
// a write to a locked default collection and a removal of a locked entry raise it too. The
// user's store then falls back to the encrypted copy (user_credential_store.h). Every other
// failure (no bus, no default collection) raises ECredentialStoreError itself.
class TSecretServiceStore : public TCredentialStore {
public:
    static constexpr const char* SchemaName = "org.orvane.Orvane.FtpPassword";
    static constexpr const char* PathAttribute = "settings-file";

    // Whether a session bus can be reached at all. Without one, libsecret would try to
    // autolaunch a bus, which a settings load must never do.
    static bool SessionBusConfigured();

    std::optional<std::string> Read(const std::string& settingsPath) override;
    void Write(const std::string& settingsPath, const std::string& password) override;
    void Remove(const std::string& settingsPath) override;
};
