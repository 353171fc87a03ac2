#pragma once

#include <chrono>
#include <string>

// A desktop notification (org.freedesktop.Notifications on the session bus), with which
// an unattended run that failed tells the user of a desktop session, who sees no stderr.
namespace desktop_notification {

// How long the notification service may take to answer.
constexpr std::chrono::milliseconds ReplyTimeLimit{2000};

// Sends the notification when a session bus answers and a notification service is on it.
// Returns whether the service accepted it; without a session bus nothing is tried (a boot
// script has none), so this never blocks such a run.
bool Notify(const std::string& summary, const std::string& body,
            std::chrono::milliseconds timeLimit = ReplyTimeLimit);

} // namespace desktop_notification
