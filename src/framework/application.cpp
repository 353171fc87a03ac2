/*
 * Holds the process-wide error reporting and stderr output. ShowException forms a title and text
 * and hands them to the hook that SetErrorBoxHook stored, or to stderr while none is set, and
 * RunHandler ends a handler's exceptions there. Lines for stderr pass through VisibleText and go
 * out in one buffer. The title comes from the program file's name, or from a fixed name before the
 * application object exists.
 */
#include "framework/application.h"

#include "framework/ascii.h"
#include "framework/visible_text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace {

// A function-local static, so the hook exists before any caller uses it and starts empty.
TErrorBoxHook& ErrorBoxHook() {
    static TErrorBoxHook hook;
    return hook;
}

} // namespace

void WriteLineToStandardError(std::string_view line) {
    std::string text = VisibleText(line);
    text += '\n';
    WriteToStandardError(text);
}

void WriteToStandardError(std::string_view bytes) {
    std::string_view rest = bytes;
    // A write interrupted by a signal is retried, a partial one continues with the rest, and an
    // error or zero return stops silently.
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

void WriteErrorToStandardError(const std::string& title, const std::string& text) {
    std::string name = title;
    for (char& c : name)
        c = AsciiLower(c);
    WriteLineToStandardError(name + ": " + text);
}

void ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::string ApplicationTitle(std::string_view programFileName) {
    // "orvane.bin" gives "orvane", then "Orvane"; a name without "." is taken whole, since find
    // returns npos.
    std::string title(programFileName.substr(0, programFileName.find('.')));
    if (!title.empty())
        title[0] = AsciiUpper(title[0]);
    for (size_t i = 1; i < title.size(); ++i)
        title[i] = AsciiLower(title[i]);
    return title;
}

std::string ApplicationTitle() {
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("Orvane");
    return ApplicationTitle(program.toStdString());
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Compares unsigned bytes: "!" or ")" (below ".") and "." itself get nothing, while a letter
    // or a UTF-8 byte gets "."; "Failed" becomes "Failed.".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void WriteWarningToStandardError(const std::string& text) {
    WriteLineToStandardError(ProgramName() + ": " + text);
}

std::string ProgramName() {
    std::string name = ApplicationTitle();
    for (char& c : name)
        c = AsciiLower(c);
    return name;
}

void SetErrorBoxHook(TErrorBoxHook hook) {
    ErrorBoxHook() = std::move(hook);
}

void ShowException(const std::exception& error) {
    const std::string title = ApplicationTitle();
    const std::string text = ErrorBoxText(error.what());
    if (ErrorBoxHook())
        ErrorBoxHook()(title, text);
    else
        WriteErrorToStandardError(title, text);
}

bool RunHandler(const std::function<void()>& handler,
                const std::function<void(const std::string& text)>& shown) {
    // Each error goes to `shown` first, then to the box or stderr; any other thrown value is shown
    // as "Unknown error".
    const auto show = [&shown](const std::exception& error) {
        if (shown)
            shown(ErrorBoxText(error.what()));
        ShowException(error);
    };
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        show(error);
    } catch (...) {
        show(std::runtime_error("Unknown error"));
    }
    return false;
}
