#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A desktop notification (org.freedesktop.Notifications on the session bus), with which
// an unattended run that failed, and the address watch, tell the user of a desktop session,
// who sees no stderr. The call over Qt D-Bus lives in a helper module (helper_module.h), so
// that runs that notify nobody never load Qt D-Bus and the libraries under it.
//
// Every notification has normal urgency and expires after ExpiryTime: a failure that later
// runs mend must not stay on the screen for ever, as critical ones do.
namespace desktop_notification {

// How long the notification service may take to answer.
constexpr std::chrono::milliseconds ReplyTimeLimit{2000};
// How long the service shows a notification (its expire_timeout).
constexpr std::chrono::milliseconds ExpiryTime{5 * 60 * 1000};

// The variable that the address watch sets for its child runs: the watch notifies for them,
// one notification per outage, so a child run sends none of its own.
inline constexpr char NotifiedByWatchVariable[] = "ORVANE_NOTIFIED_BY_WATCH";

// The summary for a run that failed: "The open page was not published", or, when the page
// went out but a check found it not served as sent, "The open page went out, but the server
// does not serve it as sent", in the run's language. `page` is "open" or "close".
std::string FailureSummary(const std::string& page, bool pageWentOut);

// Sends the notification when a session bus answers and a notification service is on it,
// in place of the notification `replacesId` when that is not 0 (and still shown). Returns
// the id the service gave it, 0 when none took it; without a session bus nothing is tried
// (a boot script has none), so this never blocks such a run, and nothing is loaded. A
// module that cannot be loaded is told on stderr.
uint32_t Notify(const std::string& summary, const std::string& body, uint32_t replacesId = 0,
                std::chrono::milliseconds timeLimit = ReplyTimeLimit);

// The helper module: its file and its one entry, a plain C symbol that sends over the
// session bus that the environment names.
inline constexpr char ModuleName[] = "orvane-desktop-notify.so";
inline constexpr char EntryName[] = "orvane_notify";
using TEntry = uint32_t (*)(const std::string& summary, const std::string& body,
                            uint32_t replacesId, int expiryMs, int timeLimitMs);

} // namespace desktop_notification
