#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Unattended runs from connection scripts, which often have no display and no one to click
// an error box: the program then runs on Qt's offscreen platform, writes each error to
// stderr in the error box's words, and ends with a non-zero status instead of waiting.
namespace headless {

// Exit status of a run that the deadline ended (as coreutils' timeout uses).
constexpr int DeadlineExitStatus = 124;
// Exit status of an unattended run whose log-in the server refused (530), set apart from
// other failures because retrying it only locks the account (sysexits' EX_NOPERM).
constexpr int LoginRefusedExitStatus = 77;
// Exit status of a start without a display that asks for no unattended run.
constexpr int NoDisplayExitStatus = 2;
// How long an unattended run without a display may take when Orvane.INI sets nothing.
constexpr std::chrono::seconds DefaultDeadline{120};

// Whether a window system is there to show windows on (X11 or Wayland).
bool DisplayAvailable();

// Makes Qt use its offscreen platform. Must run before the application object is made.
void UseOffscreenPlatform();

// Forgets XDG_RUNTIME_DIR when it names no folder, as a hook's /run/user/<uid> at boot
// does before the user's session has made it: no session bus lives there, and Qt, which
// would try to create it, reports the refusal on stderr as a critical message. Must run
// before the application object is made.
void ForgetMissingRuntimeDirectory();

// Keeps Qt's own diagnostics (warnings about the missing desktop session and the like) off
// stderr, which a connection script reads for Orvane's errors; critical and fatal messages
// still pass. ORVANE_DEBUG=1 lets everything through.
void QuietenQtDiagnostics();

// The error hook of a run without a display: one line on stderr per error.
void WriteErrorToStandardError(const std::string& title, const std::string& text);

// A warning of an unattended run on stderr, with or without a display: one line, prefixed
// with the application's title.
void WriteWarningToStandardError(const std::string& text);

// The deadline of a run without a display: `Unattended`/`DeadlineSeconds` in the settings
// file, a positive number of seconds; the default when it is missing or not positive.
std::chrono::seconds ReadDeadline(const std::string& settingsFile);

// Ends the process when the run has not finished in time. The window thread may be blocked
// in a socket call that only the server could end, so the watch runs on a thread of its own
// and ends the process from there, after telling why on stderr. Make it after the
// application object, whose program name titles the message.
class TDeadlineWatch {
public:
    explicit TDeadlineWatch(std::chrono::seconds deadline);
    ~TDeadlineWatch();

    TDeadlineWatch(const TDeadlineWatch&) = delete;
    TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

} // namespace headless
