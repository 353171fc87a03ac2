// Saves connection settings as a user does: the settings dialog of the real program on the
// offscreen platform, the edits typed into, OK clicked. The settings file is the one of
// the application directory (ORVANE_DIR); the password goes wherever the real credential
// store puts it. Meant to run inside tests/support/run-with-keyring.sh.
//
//   save_settings_through_dialog HOST PORT USER PASSWORD DIRECTORY REMOTE-FILE
//
// Exits 0 once the dialog has saved and the Secret Service holds the password; 1 with the
// reason on stderr otherwise.
#include "framework/application.h"
#include "framework/application_dir.h"
#include "net/ftp.h"
#include "settings/Setting.h"
#include "settings/secret_service_store.h"
#include "settings/settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <iostream>

namespace {

int Fail(const std::string& reason) {
    std::cerr << "save_settings_through_dialog: " << reason << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        return Fail("usage: HOST PORT USER PASSWORD DIRECTORY REMOTE-FILE");
    QApplication application(argc, argv);
    bool errorShown = false;
    SetErrorBoxHook([&errorShown](const std::string& title, const std::string& text) {
        std::cerr << title << ": " << text << '\n';
        errorShown = true;
    });
    SetApplicationDirectory(ProgramDirectory());

    T_FTP ftp(nullptr);
    TTransferSettings transfer;
    TORVSettingDialog dialog(ftp, transfer);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return Fail("the dialog did not show");

    const char* edits[] = {"Server",           "Port",      "UserName", "UserPassword",
                           "InitialDirectory", "RemoteFile"};
    for (int i = 0; i < 6; ++i) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(edits[i]));
        if (!edit)
            return Fail(std::string("no edit ") + edits[i]);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLocal8Bit(argv[i + 1]));
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
    if (errorShown || dialog.isVisible())
        return Fail("the dialog did not save");

    const std::string settingsPath = std::filesystem::absolute(SettingsFilePath()).string();
    try {
        if (TSecretServiceStore().Read(settingsPath) != std::optional<std::string>(argv[4]))
            return Fail("the Secret Service does not hold the password of " + settingsPath);
    } catch (const ECredentialStoreError& error) {
        return Fail(error.Message);
    }
    return 0;
}
