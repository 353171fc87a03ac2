#pragma once

#include <chrono>
#include <string>

// A desktop notification (org.freedesktop.Notifications on the session bus), with which
// an unattended run that failed tells the user of a desktop session, who sees no stderr.
// The call over Qt D-Bus lives in a helper module (helper_module.h), so that runs that
// notify nobody never load Qt D-Bus and the libraries under it.
namespace desktop_notification {

// How long the notification service may take to answer.
constexpr std::chrono::milliseconds ReplyTimeLimit{2000};

// Sends the notification when a session bus answers and a notification service is on it.
// Returns whether the service accepted it; without a session bus nothing is tried (a boot
// script has none), so this never blocks such a run, and nothing is loaded. A module that
// cannot be loaded is told on stderr.
bool Notify(const std::string& summary, const std::string& body,
            std::chrono::milliseconds timeLimit = ReplyTimeLimit);

// The helper module: its file and its one entry, a plain C symbol that sends over the
// session bus that the environment names.
inline constexpr char ModuleName[] = "orvane-desktop-notify.so";
inline constexpr char EntryName[] = "orvane_notify";
using TEntry = bool (*)(const std::string& summary, const std::string& body, int timeLimitMs);

} // namespace desktop_notification
