#pragma once

#include "settings/credential_store.h"
#include "settings/transfer_settings.h"

#include <chrono>
#include <cstdint>
#include <string>

class T_FTP;

// The settings file Orvane.INI and the FTP password's entry in the credential store: loaded
// once at start-up into the FTP component and the main window's transfer values (the window
// reads the password at its first need), written back when the user confirms the settings
// dialog.

// The host name until the user sets one: a placeholder of the reserved example domain.
inline constexpr const char* DefaultHostName = "ftp.example.com";

// ApplicationDirectory() followed by "Orvane.INI", built anew for every load and save.
std::string SettingsFilePath();

// Reads the values, missing ones as their defaults, and assigns them directly. The
// password comes from a clear-text User/Password key, else from the credential store, else
// it is empty. A clear-text key, which a save never leaves behind, is the newest password:
// it is taken and moved into the store (written there, then removed from the file); a run
// that cannot write both leaves the key for a later one. FTP/TimeoutSeconds (60 when
// missing or negative, 0: no limit) becomes the component's TimeoutSeconds; it is read
// only, never written. A store that fails to give its entry back raises
// ECredentialStoreError, but only after every other value has been loaded; its message
// stays in transfer.PasswordError, which stops every log-in until a password is saved anew.
//
// The encryption keys:
// - FTP/Encryption: "Required", "IfOffered" or "None" in any case. A file without the key
//   gives IfOffered (existing settings get encryption wherever their server offers it).
//   Any other value, an empty one included, gives Required: a mistyped name must never
//   make the password go out in clear text.
// - FTP/CertificateSha256: the SHA-256 fingerprint of the one server certificate trusted
//   (hex digits in either case, colons or blanks between them; see
//   NormalizeCertificateSha256), held as 64 lower-case hex digits; empty, blank or
//   missing: no pin, the system's trust store and the host name decide. A value that is no such
//   fingerprint is NOT ignored: the component gets the value's text as it stands, which is
//   never 64 lower-case hex digits, so no certificate matches it and every encrypted
//   connection fails on the certificate until the user corrects the pin.
// The SFTP keys, read into transfer and written by the save after the others, each only once
// it differs from its default or the file holds it (a file of an FTP set-up stays as it was):
// - FTP/Protocol: "FTP" or "SFTP" in any case. A file without the key gives FTP; any other
//   value, an empty one included, gives SFTP, so that a typo never sends the password over FTP.
//   With SFTP and no FTP/Port, the port is 22.
// - FTP/KeyFile: the private key's path for SFTP; empty: the password.
// - FTP/HostKeySha256: the pinned host key (see NormalizeHostKeySha256), held in its canonical
//   form; empty or missing: known_hosts decides. A value that is no such fingerprint is kept as
//   its text, which no key matches, as for CertificateSha256.
// The upload keys, read into transfer and never written (the dialog does not show them; a
// save leaves their lines as they are):
// - File/AtomicUpload: 0 turns the atomic replace off; any other number, and a missing key
//   or a value that is no number (the default 1), leaves it on.
// - File/PublicUrl: the page's address for visitors; empty by default.
void LoadSettings(T_FTP& ftp, TTransferSettings& transfer);
void LoadSettings(T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store);

// LoadSettings for the window, which needs the password only when the settings dialog shows
// it or a publish logs in: the credential store is not asked (asking loads libsecret and
// speaks to the Secret Service, a good part of the window's start). The password is left
// empty and transfer.PasswordPending set, unless the file holds a clear-text User/Password
// key, which is taken and moved into the store at once, as LoadSettings does.
void LoadSettingsDeferringPassword(T_FTP& ftp, TTransferSettings& transfer);

// Reads the password that LoadSettingsDeferringPassword left pending, once, from the store
// OpenCredentialStore() gives; nothing when none is pending, and nothing when a password has
// been set since the load (that one stands). A store that fails to give its entry back
// raises ECredentialStoreError after setting transfer.PasswordError, as LoadSettings does.
void LoadPendingPassword(T_FTP& ftp, TTransferSettings& transfer);

// Writes User/Name, the password, FTP/Port, FTP/HostName, FTP/Encryption,
// FTP/CertificateSha256, File/Directory, File/RemoteFile, Def/SetIpNo, FTP/Protocol,
// FTP/KeyFile and FTP/HostKeySha256 in this order; the
// password goes into the credential store and a clear-text User/Password key is then
// removed from the file; a password still pending (LoadPendingPassword: never read, so never
// shown or changed) leaves the store's entry as it is. Encryption is written by its name as
// spelled above. The pin is
// written in the display form (upper-case pairs joined by colons, as
// DisplayCertificateSha256 gives it and `openssl x509 -fingerprint -sha256` prints it),
// an empty one as an empty value, and an invalid one as its text unchanged, so that a save
// never turns it into no pin. A failing write raises and stops the save there: Exception
// "<path> に書き込めません" for the file, ECredentialStoreError for the store (the file's
// Password key then stays). A password that the store took clears transfer.PasswordError.
void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer);
void SaveSettings(const T_FTP& ftp, TTransferSettings& transfer, TCredentialStore& store);

// Stores the password for the settings file as SaveSettings does (`orvane --set-password`):
// into the credential store, then a clear-text User/Password key is removed from the file.
// Raises like SaveSettings.
void SavePassword(const std::string& password);
void SavePassword(const std::string& password, TCredentialStore& store);

// Writes Def/SetIpNo alone. Raises like SaveSettings.
void SaveAddressIndex(int32_t index);

// A port number as the settings file gives it: Port keeps the integer's low sixteen bits
// (a 32-bit value read into a 16-bit field), so that every existing file reads as before.
uint16_t PortFromInteger(int32_t value);

// How long an unattended run without a display may take when the settings file sets nothing.
inline constexpr std::chrono::seconds DefaultUnattendedDeadline{120};

// Unattended/DeadlineSeconds of the settings file: a positive number of seconds; the default
// when it is missing or not positive.
std::chrono::seconds ReadUnattendedDeadline(const std::string& settingsFile);
