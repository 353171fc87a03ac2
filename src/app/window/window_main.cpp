// The window program: the main window, the hidden settings dialog (whose creation loads the
// settings), the first show with its unattended run, the event loop. `orvane` starts it
// whenever a display is there (window_launch.h). The sockets library is started for the
// process by the net layer before main() runs.
#include "app/cli/command_line.h"
#include "app/cli/unattended_aftermath.h"
#include "app/core/exit_status.h"
#include "app/core/run_language.h"
#include "app/window/Main.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/run_as_folder_owner.h"
#include "settings/Setting.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// The default error box: modal, error icon, one OK button, the application's title.
void ShowErrorBox(const std::string& title, const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title),
                          QString::fromStdString(text), QMessageBox::Ok);
}

// The record of an unattended run: its transfer's, or a failure when none was started
// (a close template that cannot be loaded), written then like a transfer's.
TPublishRecord UnattendedRecord(const TMainForm& form, TPageRequest request,
                                const std::string& lastError) {
    if (form.LastPublish) {
        TPublishRecord record = *form.LastPublish;
        if (record.Message.empty())
            record.Message = lastError; // a failure after the upload, such as the template save
        return record;
    }
    TPublishRecord record;
    record.Time = QDateTime::currentDateTimeUtc();
    record.Page = request == TPageRequest::ClosePage ? TPublishedPage::Close : TPublishedPage::Open;
    record.Message = lastError;
    WritePublishRecord(ApplicationDirectory(), record);
    return record;
}

} // namespace

int main(int argc, char** argv) {
    // Before any file of the application folder is read (run_as_folder_owner.h).
    if (const std::optional<std::string> refusal = TakeFolderOwnersIdentity(ProgramDirectory())) {
        WriteLineToStandardError("orvane: " + *refusal + ".");
        return FailedExitStatus;
    }
    // Wayland shells find the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    QApplication application(argc, argv);
    InstallRunLanguage(ProgramDirectory() + "Orvane.INI");
    // The last error's text goes into the publish record and the AfterPublish command.
    std::string lastError;
    SetErrorBoxHook([&lastError](const std::string& title, const std::string& text) {
        lastError = text;
        ShowErrorBox(title, text);
    });

    TMainForm MainForm;
    MainForm.Arguments = application.arguments().mid(1);
    TORVSettingDialog ORVSettingDialog(MainForm.Ftp, MainForm);
    MainForm.SettingDialog = &ORVSettingDialog;

    const bool windowOpen = MainForm.ShowForm();
    const TPageRequest request = command_line::PageRequestedBy(argc, argv);
    if (request != TPageRequest::None)
        AfterUnattendedRun(UnattendedRecord(MainForm, request, lastError),
                           ProgramDirectory() + "Orvane.INI", false);
    if (windowOpen)
        application.exec();
    return MainForm.ExitStatus();
}
