// The window program: the main window, the hidden settings dialog (whose creation loads the
// settings), the first show with its unattended run, the event loop. `orvane` starts it
// whenever a display is there, and the menu entry starts it directly (window_launch.h). The
// sockets library is started for the process by the net layer before main() runs.
#include "app/cli/unattended_aftermath.h"
#include "app/cli/window_launch.h"
#include "app/core/exit_status.h"
#include "app/core/run_language.h"
#include "app/window/Main.h"
#include "app/window/font_configuration.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/qt_diagnostics.h"
#include "framework/run_as_folder_owner.h"
#include "framework/secret_memory.h"
#include "settings/Setting.h"
#include "settings/ini_file.h"

#include <QApplication>
#include <QMessageBox>
#include <optional>
#include <string>
#include <utility>

namespace {

// The default error box: modal, error icon, one OK button, the application's title.
void ShowErrorBox(const std::string& title, const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title),
                          QString::fromStdString(text), QMessageBox::Ok);
}

} // namespace

int main(int argc, char** argv) {
    TakeLaunchersApplicationFolder(); // when started directly, as the menu entry does
    RefuseCoreDumps();                // the window holds the password
    // Before any file of the application folder is read (run_as_folder_owner.h).
    if (const std::optional<TIdentityRefusal> refusal = TakeApplicationFolderOwnersIdentity()) {
        // In the locale's language, as for --help: the run stops before Orvane.INI is read.
        const QCoreApplication application(argc, argv);
        InstallLocaleLanguage();
        WriteLineToStandardError("orvane: " + refusal->Text() + ".");
        return FailedExitStatus;
    }
    // Wayland shells find the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    // Before the application object, whose start warns about a missing runtime folder.
    QuietenQtDiagnostics();
    TFontConfigurationLoad fontConfiguration; // meanwhile the window system is connected
    QApplication application(argc, argv);
    const std::string settingsFile = ProgramDirectory() + "Orvane.INI";
    // The start reads the settings once (language, dialog, address list, an unattended run
    // and its AfterPublish); once the window is up, every read reads the file anew.
    std::optional<TIniRunSnapshot> settingsOfTheStart(std::in_place, settingsFile);
    InstallRunLanguage(settingsFile);
    SetErrorBoxHook(ShowErrorBox);
    fontConfiguration.Wait(); // the window's first control resolves its font

    TMainForm MainForm;
    MainForm.Arguments = application.arguments().mid(1);
    TORVSettingDialog ORVSettingDialog(MainForm.Ftp, MainForm);
    MainForm.SettingDialog = &ORVSettingDialog;
    if (!MainForm.TakeFolder())
        return FailedExitStatus; // another window is open on the folder: it was said

    const bool windowOpen = MainForm.ShowForm();
    if (const std::optional<TPublishResult>& run = MainForm.UnattendedResult())
        AfterUnattendedRun(run->Record, settingsFile, false);
    settingsOfTheStart.reset();
    if (windowOpen)
        application.exec();
    return MainForm.ExitStatus();
}
