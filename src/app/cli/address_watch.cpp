#include "app/cli/address_watch.h"

#include "app/cli/child_process.h"
#include "app/cli/headless_run.h"
#include "app/core/local_addresses.h"
#include "app/core/publish_record.h"
#include "app/core/run_language.h"
#include "framework/application_dir.h"
#include "framework/translated_text.h"
#include "settings/ini_file.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace address_watch {

namespace {

constexpr std::chrono::seconds FirstBackoff{30};

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Sleeps in short slices so that a stop request ends the wait at once.
bool WaitUnlessStopped(std::chrono::seconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (stopRequested == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return stopRequested == 0;
}

void LogLine(const std::string& text) {
    const std::string line = "orvane watch: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// Runs `orvane o` from this very executable without a display: a script's unattended run,
// bounded by its deadline, that reports on stderr (which it shares with the watch).
int PublishOpenPage() {
    const child_process::TChildEnd end = child_process::RunChild(
        {"orvane", "o"}, child_process::EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}),
        std::nullopt, "/proc/self/exe");
    if (end.StartError != 0)
        LogLine(FillIn(TrText("address_watch", "could not start the unattended run: %1"),
                       {std::strerror(end.StartError)}));
    return end.ExitStatus.value_or(1);
}

} // namespace

std::chrono::seconds ReadInterval(const std::string& settingsFile) {
    const TIniFile ini(settingsFile);
    if (const int32_t seconds = ini.ReadInteger("Watch", "IntervalSeconds", 0); seconds > 0)
        return std::chrono::seconds(seconds);
    if (const int32_t minutes = ini.ReadInteger("Watch", "IntervalMinutes", 0); minutes > 0)
        return std::chrono::minutes(minutes);
    return DefaultInterval;
}

std::optional<std::string> ChosenAddress(const std::vector<std::string>& addresses,
                                         int32_t addressIndex) {
    if (addresses.empty())
        return std::nullopt;
    const size_t index = addressIndex > 0 ? static_cast<size_t>(addressIndex) : 0;
    return index < addresses.size() ? addresses[index] : addresses.front();
}

std::optional<std::string> CurrentChosenAddress(const std::string& settingsFile) {
    const TAddressSettings settings = LoadAddressSettings();
    if (settings.Discovery && settings.SelectPublic) {
        const TPublicAddressQuery query = PublicAddressQueryFor(settings);
        if (AsksAnything(query))
            return FindPublicAddress(query).Address;
    }
    const int32_t index = TIniFile(settingsFile).ReadInteger("Def", "SetIpNo", 0);
    return ChosenAddress(LocalAddresses(InterfaceAddresses()), index);
}

std::chrono::seconds BackoffAfter(int failures, std::chrono::seconds interval) {
    std::chrono::seconds wait = std::min(FirstBackoff, interval);
    for (int i = 1; i < failures && wait < interval; ++i)
        wait = std::min(wait * 2, interval);
    return wait;
}

int RunWatch(std::chrono::seconds interval, const TWatchSeams& seams) {
    int failures = 0;
    for (;;) {
        std::chrono::seconds wait = interval;
        const std::optional<std::string> address = seams.CurrentAddress();
        const std::string published = seams.LastPublishedAddress();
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
                failures = 0;
                seams.Log(FillIn(TrText("address_watch", "published %1"), {*address}));
            } else if (status == LoginRefusedExitStatus) {
                seams.Log(TrText("address_watch",
                                 "the server refused the log-in; the watch stops, since retrying "
                                 "would only lock the account. Correct the user name or password "
                                 "(設定) and start the watch again."));
                return LoginRefusedExitStatus;
            } else {
                wait = BackoffAfter(++failures, interval);
                seams.Log(FillIn(TrText("address_watch",
                                        "the publish failed (status %1); next try in %2 seconds"),
                                 {std::to_string(status), std::to_string(wait.count())}));
            }
        } else {
            failures = 0;
        }
        if (!seams.Wait(wait))
            return 0;
    }
}

int RunAddressWatch(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    const std::string directory = ProgramDirectory();
    SetApplicationDirectory(directory);
    const std::string settingsFile = directory + "Orvane.INI";
    InstallRunLanguage(settingsFile);
    const std::chrono::seconds interval = ReadInterval(settingsFile);
    InstallStopHandlers();

    TWatchSeams seams;
    seams.CurrentAddress = [&settingsFile] { return CurrentChosenAddress(settingsFile); };
    seams.LastPublishedAddress = [&directory] {
        const std::optional<TPublishRecord> record = ReadPublishRecord(directory);
        return record ? record->OpenPageAddress : std::string();
    };
    seams.Publish = PublishOpenPage;
    seams.Wait = WaitUnlessStopped;
    seams.Log = LogLine;
    LogLine(FillIn(TrText("address_watch", "watching every %1 seconds, in %2"),
                   {std::to_string(interval.count()), directory}));
    return RunWatch(interval, seams);
}

} // namespace address_watch
