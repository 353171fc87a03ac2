#include "app/cli/set_password.h"

#include "app/core/exit_status.h"
#include "app/core/run_language.h"
#include "framework/application.h"
#include "framework/application_dir.h"
#include "framework/translated_text.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <cstdio>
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

// The longest password taken; a longer line (standard input from /dev/zero, a file named by
// mistake) is refused, and no more of it than this is ever held.
constexpr size_t MaxPasswordBytes = 4096;

struct TFirstLine {
    bool TooLong = false; // the line holds more than MaxPasswordBytes
    std::string Text;     // without its line break ("\n" or "\r\n")
};

TFirstLine ReadFirstLine() {
    const TEchoOff echoOff;
    TFirstLine line;
    // One byte more than the longest password, and its "\r".
    for (int c = std::getchar(); c != EOF && line.Text.size() < MaxPasswordBytes + 2;
         c = std::getchar()) {
        if (c == '\n')
            break;
        line.Text.push_back(static_cast<char>(c));
    }
    if (!line.Text.empty() && line.Text.back() == '\r')
        line.Text.pop_back();
    line.TooLong = line.Text.size() > MaxPasswordBytes;
    return line;
}

} // namespace

int RunSetPassword(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    SetApplicationDirectory(ProgramDirectory());
    InstallRunLanguage(ProgramDirectory() + "Orvane.INI");
    const TFirstLine password = ReadFirstLine();
    if (password.TooLong) {
        WriteLineToStandardError(
            "orvane: " + FillIn(TrText("set_password", "the password on standard input is longer "
                                                       "than %1 bytes; nothing was stored."),
                                {std::to_string(MaxPasswordBytes)}));
        return FailedExitStatus;
    }
    if (password.Text.empty()) {
        WriteLineToStandardError(
            "orvane: " +
            TrText("set_password", "no password on standard input; nothing was stored."));
        return FailedExitStatus;
    }
    try {
        SavePassword(password.Text);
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
