// Program start: the main window, the hidden settings dialog (whose creation loads the
// settings), the first show with its unattended run, the event loop. The sockets library is
// started for the process by the net layer before main() runs.
//
// Without a display (a connection script), only unattended runs are possible: they run on
// the offscreen platform, report errors on stderr and end with a non-zero status instead of
// leaving a window for the user, within a deadline.
#include "app/Main.h"

#include "app/address_watch.h"
#include "app/command_line.h"
#include "app/headless_run.h"
#include "app/unattended_aftermath.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "settings/Setting.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

// The default error box: modal, error icon, one OK button, the application's title.
void ShowErrorBox(const std::string& title, const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title),
                          QString::fromStdString(text), QMessageBox::Ok);
}

// The record of an unattended run: its transfer's, or a failure when none was started
// (a close template that cannot be loaded), written then like a transfer's.
TPublishRecord UnattendedRecord(const TMainForm& form, command_line::TPageRequest request,
                                const std::string& lastError) {
    if (form.LastPublish) {
        TPublishRecord record = *form.LastPublish;
        if (record.Message.empty())
            record.Message = lastError; // a failure after the upload, such as the template save
        return record;
    }
    TPublishRecord record;
    record.Time = QDateTime::currentDateTimeUtc();
    record.Page = request == command_line::TPageRequest::ClosePage ? TPublishedPage::Close
                                                                   : TPublishedPage::Open;
    record.Message = lastError;
    WritePublishRecord(ApplicationDirectory(), record);
    return record;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<std::string> text = command_line::InformationRequested(argc, argv)) {
        const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "watch")
        return address_watch::RunAddressWatch();
    const bool headless = !headless::DisplayAvailable();
    if (headless) {
        if (!command_line::AsksForUnattendedRun(argc, argv)) {
            std::cerr << "orvane: no display (DISPLAY and WAYLAND_DISPLAY are unset). Without "
                         "one, only unattended runs work: orvane o (open page) or orvane c "
                         "(close page); orvane --help tells more.\n";
            return headless::NoDisplayExitStatus;
        }
        headless::UseOffscreenPlatform();
        headless::ForgetMissingRuntimeDirectory();
        headless::QuietenQtDiagnostics();
    }

    // Wayland shells find the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    QApplication application(argc, argv);
    const std::string settingsFile = ProgramDirectory() + "Orvane.INI";
    std::optional<headless::TDeadlineWatch> deadline;
    if (headless)
        deadline.emplace(headless::ReadDeadline(settingsFile));
    // The last error's text goes into the publish record and the AfterPublish command.
    std::string lastError;
    SetErrorBoxHook([headless, &lastError](const std::string& title, const std::string& text) {
        lastError = text;
        if (headless)
            headless::WriteErrorToStandardError(title, text);
        else
            ShowErrorBox(title, text);
    });

    TMainForm MainForm;
    MainForm.Arguments = application.arguments().mid(1);
    TORVSettingDialog ORVSettingDialog(MainForm.Ftp, MainForm);
    MainForm.SettingDialog = &ORVSettingDialog;

    const bool windowOpen = MainForm.ShowForm();
    if (command_line::AsksForUnattendedRun(argc, argv)) {
        // The run is over; the AfterPublish command has a time limit of its own.
        deadline.reset();
        AfterUnattendedRun(
            UnattendedRecord(MainForm, command_line::PageRequestedBy(argv[1]), lastError),
            settingsFile, headless);
    }
    if (headless) {
        // The window stays open only when the unattended run or its close failed; nobody
        // is there to use it. A failed transfer tells its own status (a refused log-in).
        const int status = MainForm.ExitStatus();
        return windowOpen && status == 0 ? TMainForm::FailedExitStatus : status;
    }
    if (windowOpen)
        application.exec();
    return MainForm.ExitStatus();
}
