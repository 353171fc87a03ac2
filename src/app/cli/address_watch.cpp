/*
 * Implements `orvane watch`: a loop that looks up the address to publish and compares it with the
 * open-page address in the publish record. When the two differ, it starts an unattended child run
 * of this executable. RunWatch works only through TWatchSeams; RunAddressWatch wires the real
 * settings, record, child run, waiting, log and desktop notifications into it. Failed publishes
 * back off from 30 seconds, doubling up to the interval, and TOutageNotice keeps one desktop
 * notification per outage, replacing it as the outage goes on and ends. A refused log-in or a
 * missing configuration ends the loop with its own exit status.
 */
#include "app/cli/address_watch.h"

#include "app/cli/child_process.h"
#include "app/cli/desktop_notification.h"
#include "app/cli/headless_run.h"
#include "app/cli/watch_wait.h"
#include "app/core/address_hand_over.h"
#include "app/core/local_addresses.h"
#include "app/core/publish_record.h"
#include "app/core/publish_session.h"
#include "app/core/publishing_setup.h"
#include "app/core/run_language.h"
#include "framework/application_dir.h"
#include "framework/translated_text.h"
#include "net/ftp.h"
#include "settings/address_settings.h"
#include "settings/ini_file.h"
#include "settings/transfer_settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace address_watch {

namespace {

// This is the first wait after a failure. BackoffAfter caps it at the interval, so with a
// 20-second interval the wait is never longer than 20 seconds.
constexpr std::chrono::seconds FirstBackoff{30};

// A text of the context address_watch, logged in the run's language.
constexpr const char* NotConfiguredStop = QT_TRANSLATE_NOOP(
    "address_watch", "not configured yet; the watch stops. Open 設定 in the window, name the "
                     "FTP server and start the watch again.");

// The whole line goes to the stderr descriptor in a single write(), bypassing stdio buffering. A
// failed write is ignored.
void LogLine(const std::string& text) {
    const std::string line = "orvane watch: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// Runs `orvane o` from this very executable without a display: a script's unattended run,
// bounded by its deadline, that reports on stderr (which it shares with the watch). It
// publishes the entry the watch found (one lookup per look, not a second one in the run).
int PublishOpenPage(const TAddressEntry& chosen) {
    // DISPLAY and WAYLAND_DISPLAY are removed so that the child runs without a display. The
    // watch's own two variables are dropped first and then set afresh, so the child sees exactly
    // one of each: the notified-by-watch flag and the hand-over text of the entry this look chose.
    std::vector<std::string> environment = child_process::EnvironmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", desktop_notification::NotifiedByWatchVariable,
         HandedAddressVariable});
    environment.push_back(std::string(desktop_notification::NotifiedByWatchVariable) + "=1");
    environment.push_back(std::string(HandedAddressVariable) + "=" + HandOverText(chosen));
    // argv[0] is orvane while the file run is /proc/self/exe, so the child is this same binary.
    const child_process::TChildEnd end =
        child_process::RunChild({"orvane", "o"}, environment, std::nullopt, "/proc/self/exe");
    if (end.StartError != 0)
        LogLine(FillIn(TrText("address_watch", "could not start the unattended run: %1"),
                       {std::strerror(end.StartError)}));
    // A child that gave no exit status counts as status 1.
    return end.ExitStatus.value_or(1);
}

} // namespace

// IntervalSeconds wins over IntervalMinutes, and zero or a negative value falls through to the
// next setting. For example, IntervalSeconds=0 with IntervalMinutes=2 gives 120 seconds; with
// neither set, the result is DefaultInterval.
std::chrono::seconds ReadInterval(const std::string& settingsFile) {
    const TIniFile ini(settingsFile);
    if (const int32_t seconds = ini.ReadInteger("Watch", "IntervalSeconds", 0); seconds > 0)
        return std::chrono::seconds(seconds);
    if (const int32_t minutes = ini.ReadInteger("Watch", "IntervalMinutes", 0); minutes > 0)
        return std::chrono::minutes(minutes);
    return DefaultInterval;
}

std::optional<TAddressEntry> CurrentChosenAddress(const std::string& settingsFile) {
    // The snapshot is kept alive for the rest of the call, so it covers the lookup below.
    const TIniRunSnapshot settingsOfTheLook(settingsFile);
    // The T_FTP and the transfer settings are built only because TPublishSession needs them. Only
    // the address index is filled in, from Def/SetIpNo with a default of 0.
    T_FTP ftp{nullptr};
    TTransferSettings transfer;
    transfer.AddressIndex = TIniFile(settingsFile).ReadInteger("Def", "SetIpNo", 0);
    TPublishSession session(ftp, transfer);
    return session.AddressToPublish(LoadAddressSettings());
}

// The wait starts at the smaller of 30 seconds and the interval, and doubles once per further
// failure without ever exceeding the interval. With a 300-second interval, failures 1 to 5 wait
// 30, 60, 120, 240 and 300 seconds. The loop stops once the interval is reached, so a long run of
// failures does no further doubling. A count below 2 gives the first wait.
std::chrono::seconds BackoffAfter(int failures, std::chrono::seconds interval) {
    std::chrono::seconds wait = std::min(FirstBackoff, interval);
    for (int i = 1; i < failures && wait < interval; ++i)
        wait = std::min(wait * 2, interval);
    return wait;
}

namespace {

// The outage notification's state: the id of the one shown (0: none took it) and whether an
// outage is going on.
class TOutageNotice {
public:
    // The notice keeps a reference to the seams, which must outlive it.
    explicit TOutageNotice(const TWatchSeams& seams) : seams_(seams) {}

    // Marks an outage. Once Send has an id, each later notice replaces the one shown.
    void Failed(int status, std::chrono::seconds nextTry) {
        outage_ = true;
        const std::string summary =
            desktop_notification::FailureSummary("open", status == PublishedButNotServedExitStatus);
        Send(summary, Reason() + FillIn(TrText("address_watch", "Next try in %1 seconds."),
                                        {std::to_string(nextTry.count())}));
    }
    // The page went out, but the run did not end cleanly (status 3) or the server does not
    // serve what was sent (4). The record names the address as published, so the watch does
    // not try it again: the notification promises no next try, and the outage ends.
    void WentOut(int status) {
        const bool notServed = status == PublishedButNotServedExitStatus;
        Send(notServed ? desktop_notification::FailureSummary("open", true)
                       : TrText("address_watch",
                                "The open page went out, but the run did not end cleanly"),
             Reason() +
                 TrText("address_watch", "The watch publishes again when the address changes."));
        // Ending the outage here means a later success sends no published-again notice.
        outage_ = false;
        id_ = 0;
    }
    void Published(const std::string& address, int failedTries) {
        // A success outside an outage is not announced.
        if (!outage_)
            return;
        Send(TrText("address_watch", "The open page is published again"),
             FillIn(failedTries == 1
                        ? TrText("address_watch", "%1 is published, after 1 failed try.")
                        : TrText("address_watch", "%1 is published, after %2 failed tries."),
                    {address, std::to_string(failedTries)}));
        outage_ = false;
        id_ = 0; // the next outage gets a notification of its own
    }
    // This leaves the outage and the id as they are, because the watch returns right after. The
    // notice replaces any outage notification still shown.
    void Stopped() {
        Send(TrText("address_watch",
                    "The watch has stopped: check the user name and password in 設定"),
             Reason() + TrText("address_watch", "The server refused the log-in; start the watch "
                                                "again once they are corrected."));
    }

private:
    // The record's message becomes the first line of the body, followed by a newline only when
    // there is a message.
    std::string Reason() const {
        const std::string reason = seams_.LastFailure ? seams_.LastFailure() : std::string();
        return reason.empty() ? std::string() : reason + "\n";
    }
    // Nothing is sent when no Notify is set. A returned id of 0 keeps the old id, so a later
    // notice still replaces the one last shown.
    void Send(const std::string& summary, const std::string& body) {
        if (!seams_.Notify)
            return;
        if (const uint32_t id = seams_.Notify(summary, body, id_); id != 0)
            id_ = id;
    }

    const TWatchSeams& seams_;
    uint32_t id_ = 0;
    bool outage_ = false;
};

} // namespace

int RunWatch(std::chrono::seconds interval, const TWatchSeams& seams) {
    // NotConfigured is optional. When it is set and gives a reason, both lines are logged and
    // nothing is looked up or published.
    if (seams.NotConfigured) {
        if (const std::optional<std::string> reason = seams.NotConfigured()) {
            seams.Log(*reason);
            seams.Log(TrText("address_watch", NotConfiguredStop));
            return NotConfiguredExitStatus;
        }
    }
    // This counts failed publishes in a row. It is reset by a success, by a page that went out, or
    // by a look with nothing new to publish.
    int failures = 0;
    TOutageNotice notice(seams);
    for (;;) {
        // Only an ordinary failure shortens the wait to the back-off; every other outcome waits
        // the full interval.
        std::chrono::seconds wait = interval;
        const std::optional<std::string> address = seams.CurrentAddress();
        const std::string published = seams.LastPublishedAddress();
        // No address (an empty list, or a public lookup that found none) means nothing to publish.
        // An empty last-published address (no record) differs from any address, so the first look
        // publishes.
        if (address && *address != published) {
            seams.Log(
                published.empty()
                    ? FillIn(TrText("address_watch", "the address is %1; publishing the open page"),
                             {*address})
                    : FillIn(TrText("address_watch", "the address is %1 (published: %2); "
                                                     "publishing the open page"),
                             {*address, published}));
            const int status = seams.Publish();
            if (status == 0) {
                seams.Log(FillIn(TrText("address_watch", "published %1"), {*address}));
                // The notice is given the failure count before the reset, so it can say how many
                // tries failed.
                notice.Published(*address, failures);
                failures = 0;
            } else if (status == LoginRefusedExitStatus) {
                seams.Log(TrText("address_watch",
                                 "the server refused the log-in; the watch stops, since retrying "
                                 "would only lock the account. Correct the user name or password "
                                 "(設定) and start the watch again."));
                notice.Stopped();
                // The watch returns here instead of retrying, so refused log-ins are not repeated.
                return LoginRefusedExitStatus;
            } else if (status == NotConfiguredExitStatus) {
                seams.Log(TrText("address_watch", NotConfiguredStop));
                return NotConfiguredExitStatus;
            } else if (status == PublishedWithFailureExitStatus ||
                       status == PublishedButNotServedExitStatus) {
                seams.Log(FillIn(status == PublishedButNotServedExitStatus
                                     ? TrText("address_watch",
                                              "the open page with %1 went out, but the server "
                                              "does not serve it as sent (status %2); the watch "
                                              "publishes again when the address changes")
                                     : TrText("address_watch",
                                              "the open page with %1 went out, but the run did "
                                              "not end cleanly (status %2); the watch publishes "
                                              "again when the address changes"),
                                 {*address, std::to_string(status)}));
                notice.WentOut(status);
                failures = 0;
            } else {
                // The pre-increment makes the first failure count as 1, the count BackoffAfter
                // expects. The first failure therefore waits 30 seconds, or the interval if that
                // is shorter.
                wait = BackoffAfter(++failures, interval);
                seams.Log(FillIn(TrText("address_watch",
                                        "the publish failed (status %1); next try in %2 seconds"),
                                 {std::to_string(status), std::to_string(wait.count())}));
                notice.Failed(status, wait);
            }
        } else {
            failures = 0;
        }
        // A false return from Wait is the only way the loop ends with status 0.
        if (!seams.Wait(wait))
            return 0;
    }
}

int RunAddressWatch(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    const std::string directory = ProgramDirectory();
    SetApplicationDirectory(directory);
    const std::string settingsFile = directory + "Orvane.INI";
    // The settings are read once for the start and once per look (CurrentChosenAddress).
    std::chrono::seconds interval{};
    {
        // The snapshot covers the start's reads and is dropped with the block, so later looks read
        // the file afresh.
        const TIniRunSnapshot startSettings(settingsFile);
        InstallRunLanguage(settingsFile);
        interval = ReadInterval(settingsFile);
    }
    // TWatchWait is given the machine's local address list as a callback.
    TWatchWait wait([] { return LocalAddresses(InterfaceAddresses()); });

    TWatchSeams seams;
    // The lambdas capture locals by reference. They remain valid because RunWatch returns before
    // this function does.
    seams.NotConfigured = [&directory] { return NotConfiguredReason(directory); };
    // This is shared by CurrentAddress and Publish. Publish is called only right after
    // CurrentAddress gave an address, so chosen then holds the entry from that same look, and the
    // child publishes it without a second lookup.
    std::optional<TAddressEntry> chosen; // of the newest look, which the publish hands over
    seams.CurrentAddress = [&settingsFile, &chosen] {
        chosen = CurrentChosenAddress(settingsFile);
        return chosen ? std::optional(chosen->Address) : std::nullopt;
    };
    seams.LastPublishedAddress = [&directory] {
        const std::optional<TPublishRecord> record = ReadPublishRecord(directory);
        return record ? record->OpenPageAddress : std::string();
    };
    seams.Publish = [&chosen] { return PublishOpenPage(*chosen); };
    seams.Wait = [&wait](std::chrono::seconds duration) { return wait.Wait(duration); };
    seams.Log = LogLine;
    seams.Notify = [](const std::string& summary, const std::string& body, uint32_t replacesId) {
        return desktop_notification::Notify(summary, body, replacesId);
    };
    // The notice's reason is the record's message, read afresh each time a notice is sent.
    seams.LastFailure = [&directory] {
        const std::optional<TPublishRecord> record = ReadPublishRecord(directory);
        return record ? record->Message : std::string();
    };
    LogLine(FillIn(TrText("address_watch", "watching every %1 seconds, in %2"),
                   {std::to_string(interval.count()), directory}));
    return RunWatch(interval, seams);
}

} // namespace address_watch
