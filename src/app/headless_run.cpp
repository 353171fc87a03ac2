/*
 * Helpers for a run without a window. They choose the offscreen platform, drop a runtime-directory
 * variable that points nowhere, quieten Qt's lesser diagnostics, and write lines prefixed with the
 * program name to stderr. TDeadlineWatch starts a thread on construction that waits for its
 * destructor's signal. If the deadline passes first, the thread writes a message and ends the
 * process with DeadlineExitStatus.
 */
#include "app/headless_run.h"

#include "framework/application.h"
#include "settings/ini_file.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace headless {

namespace {

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset.
    return value != nullptr && *value != '\0';
}

// Writes the whole line with one call, so it cannot interleave with another thread's output.
void WriteLineToStandardError(const std::string& line) {
    const std::string text = line + '\n';
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        // A partial write is resumed from where it stopped. An error or a zero-byte write drops
        // the rest of the line silently.
        if (n <= 0)
            return;
        written += static_cast<size_t>(n);
    }
}

// A line on stderr begins with the program's name as typed ("orvane"), as other tools' do.
std::string ProgramName(std::string title) {
    for (char& c : title) {
        // Only ASCII capitals are lowered, so "Orvane" becomes "orvane", and other bytes are kept.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return title;
}

} // namespace

bool DisplayAvailable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

void UseOffscreenPlatform() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void ForgetMissingRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // A set variable naming a missing path or a non-directory is removed. An unset one is left
    // alone.
    if (runtime != nullptr && (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)))
        ::unsetenv("XDG_RUNTIME_DIR");
}

void QuietenQtDiagnostics() {
    // A non-empty ORVANE_DEBUG keeps all of Qt's diagnostics.
    if (EnvironmentSet("ORVANE_DEBUG"))
        return;
    // passOn is static because a QtMessageHandler is a plain function pointer, so the lambda
    // cannot capture the previous handler.
    static QtMessageHandler passOn = nullptr;
    passOn = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // Only critical and fatal messages reach the previous handler. Debug, info and warning
            // messages are dropped.
            if ((type == QtCriticalMsg || type == QtFatalMsg) && passOn != nullptr)
                passOn(type, context, message);
        });
}

void WriteErrorToStandardError(const std::string& title, const std::string& text) {
    WriteLineToStandardError(ProgramName(title) + ": " + text);
}

void WriteWarningToStandardError(const std::string& text) {
    WriteLineToStandardError(ProgramName(ApplicationTitle()) + ": " + text);
}

std::chrono::seconds ReadDeadline(const std::string& settingsFile) {
    const int32_t seconds = TIniFile(settingsFile).ReadInteger("Unattended", "DeadlineSeconds", 0);
    // Zero, a negative value or a missing key falls back to DefaultDeadline.
    return seconds > 0 ? std::chrono::seconds(seconds) : DefaultDeadline;
}

TDeadlineWatch::TDeadlineWatch(std::chrono::seconds deadline) {
    // The message is built here on the calling thread, so the watcher needs nothing more once the
    // deadline passes.
    const std::string message = ProgramName(ApplicationTitle()) +
                                ": the unattended run did not finish within " +
                                std::to_string(deadline.count()) +
                                " seconds (Unattended/DeadlineSeconds in Orvane.INI); giving up.";
    watcher_ = std::thread([this, deadline, message] {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a notification sent before the wait. True
        // means the destructor set done_ in time.
        if (finished_.wait_for(lock, deadline, [this] { return done_; }))
            return;
        WriteLineToStandardError(message);
        // _Exit ends the process at once, without destructors or atexit handlers, so a hung run
        // cannot block its own exit.
        std::_Exit(DeadlineExitStatus);
    });
}

TDeadlineWatch::~TDeadlineWatch() {
    {
        std::lock_guard lock(mutex_);
        // done_ is set under the mutex, so the watcher cannot miss it between its check and its
        // wait.
        done_ = true;
    }
    finished_.notify_one();
    // Joining keeps the thread from outliving the members it uses.
    watcher_.join();
}

} // namespace headless
