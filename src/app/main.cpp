// Program start: the main window, the hidden settings dialog (whose creation loads the
// settings), the first show with its unattended run, the event loop. The sockets library is
// started for the process by the net layer before main() runs.
//
// Without a display (a connection script), only unattended runs are possible: they run on
// the offscreen platform, report errors on stderr and end with a non-zero status instead of
// leaving a window for the user, within a deadline.
#include "app/Main.h"

#include "app/command_line.h"
#include "app/headless_run.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "settings/Setting.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <optional>

namespace {

// The default error box: modal, error icon, one OK button, the application's title.
void ShowErrorBox(const std::string& title, const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(title),
                          QString::fromStdString(text), QMessageBox::Ok);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<std::string> text = command_line::InformationRequested(argc, argv)) {
        const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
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
    std::optional<headless::TDeadlineWatch> deadline;
    if (headless) {
        SetErrorBoxHook(headless::WriteErrorToStandardError);
        deadline.emplace(headless::ReadDeadline(ProgramDirectory() + "Orvane.INI"));
    } else {
        SetErrorBoxHook(ShowErrorBox);
    }

    TMainForm MainForm;
    MainForm.Arguments = application.arguments().mid(1);
    TORVSettingDialog ORVSettingDialog(MainForm.Ftp, MainForm);
    MainForm.SettingDialog = &ORVSettingDialog;

    const bool windowOpen = MainForm.ShowForm();
    if (headless) {
        // The window stays open only when the unattended run or its close failed; nobody
        // is there to use it.
        return windowOpen ? 1 : MainForm.ExitStatus();
    }
    if (windowOpen)
        application.exec();
    return MainForm.ExitStatus();
}
