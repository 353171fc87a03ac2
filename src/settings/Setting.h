#pragma once

#include "settings/transfer_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class T_FTP;

// The connection settings dialog "接続先設定": created once at start-up, hidden, where its
// creation loads the settings, all but the password, which the first show reads from the
// credential store (LoadSettingsDeferringPassword); shown modally by the main window. A store
// that fails then shows its reason in the error box, and the show goes on. Every show fills
// the edits from the FTP component and the transfer values; OK copies them back and saves
// them; Cancel, Escape and the close box change nothing. OK refuses, with the reason and without
// applying or saving anything, a port that is no number and a certificate fingerprint that
// is neither empty nor a SHA-256 fingerprint, and a host key pin that is neither empty nor a
// SHA256 fingerprint. Choosing SFTP proposes port 22 while the port is 21 (and FTP port 21
// while it is 22); the fields of the protocol not chosen are disabled. Controls carry their
// names as objectName (OKBtn, CancelBtn, Label2..Label12, Server, Port, UserName,
// UserPassword, InitialDirectory, RemoteFile, Encryption, CertificateSha256, Protocol,
// KeyFile, HostKeySha256).
class TORVSettingDialog : public QDialog {
    Q_OBJECT
public:
    TORVSettingDialog(T_FTP& ftp, TTransferSettings& transfer, QWidget* parent = nullptr);
    ~TORVSettingDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void PressOK();
    void ProtocolChanged();
    TTransferProtocol ChosenProtocol() const;

    T_FTP& ftp_;
    TTransferSettings& transfer_;

    // In the order of their declaration in the form.
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Server = nullptr;
    QLineEdit* Port = nullptr;
    QLineEdit* UserName = nullptr;
    QLineEdit* UserPassword = nullptr;
    QLineEdit* InitialDirectory = nullptr;
    QLineEdit* RemoteFile = nullptr;
    QLabel* Label2 = nullptr;
    // Added below the form's fields: the connection's encryption and the pinned certificate.
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* Encryption = nullptr;
    QLineEdit* CertificateSha256 = nullptr;
    // Below them: the protocol, and SFTP's key file and pinned host key.
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QComboBox* Protocol = nullptr;
    QLineEdit* KeyFile = nullptr;
    QLineEdit* HostKeySha256 = nullptr;
    // [Address] SelectPublic: unattended runs and the watch publish the router's public
    // address.
    QCheckBox* SelectPublic = nullptr;
    // While FormShow fills the controls from the settings.
    bool filling_ = false;
};
