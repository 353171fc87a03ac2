#include "app/cli/set_password.h"

#include "app/core/exit_status.h"
#include "app/core/run_language.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/translated_text.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace set_password {

namespace {

// Turns the terminal's echo off for the life of the object, when standard input is one.
class TEchoOff {
public:
    TEchoOff() {
        if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (active_)
            std::fputs(TrText("set_password", "FTP password: ").c_str(), stderr);
    }
    ~TEchoOff() {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fputc('\n', stderr);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// The first line of standard input without its line break ("\n" or "\r\n"); nothing when
// the input ends before a byte came.
std::optional<std::string> ReadFirstLine() {
    const TEchoOff echoOff;
    std::string line;
    bool any = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any ? std::optional<std::string>(line) : std::nullopt;
}

} // namespace

int RunSetPassword(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    SetApplicationDirectory(ProgramDirectory());
    InstallRunLanguage(ProgramDirectory() + "Orvane.INI");
    const std::optional<std::string> password = ReadFirstLine();
    if (!password || password->empty()) {
        WriteLineToStandardError(
            "orvane: " +
            TrText("set_password", "no password on standard input; nothing was stored."));
        return FailedExitStatus;
    }
    try {
        SavePassword(*password);
    } catch (const Exception& error) {
        WriteLineToStandardError("orvane: " + error.Message);
        return FailedExitStatus;
    }
    WriteLineToStandardError(
        "orvane: " +
        FillIn(TrText("set_password", "the FTP password for %1 is stored."), {SettingsFilePath()}));
    return 0;
}

} // namespace set_password
