#pragma once

#include "settings/credential_store.h"
#include "settings/transfer_settings.h"

#include <cstdint>
#include <string>

class T_FTP;

// The settings file Orvane.INI and the FTP password's entry in the credential store: loaded
// once at start-up into the FTP component and the main window's transfer values, written
// back when the user confirms the settings dialog.

// The host name until the user sets one: a placeholder of the reserved example domain.
inline constexpr const char* DefaultHostName = "ftp.example.com";

// ApplicationDirectory() followed by "Orvane.INI", built anew for every load and save.
std::string SettingsFilePath();

// Reads the seven values, missing ones as their defaults, and assigns them directly. The
// password comes from the credential store, else from a clear-text User/Password key, else
// it is empty. FTP/TimeoutSeconds (60 when missing or negative, 0: no limit) becomes the
// component's TimeoutSeconds; it is read only, never written. A store that fails to give its
// entry back raises ECredentialStoreError, but only after every other value has been loaded;
// its message stays in transfer.PasswordError, which stops every log-in until a password is
// saved anew.
void LoadSettings(T_FTP& ftp, TTransferSettings& transfer);
void LoadSettings(T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store);

// Writes the seven values in order; the password goes into the credential store and a
// clear-text User/Password key is then removed from the file. A failing write raises and
// stops the save there: Exception "<path> に書き込めません" for the file,
// ECredentialStoreError for the store (the file's Password key then stays). A password
// that the store took clears transfer.PasswordError.
void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer);
void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store);

// Writes Def/SetIpNo alone. Raises like SaveSettings.
void SaveAddressIndex(int32_t index);
