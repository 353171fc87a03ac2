/*
 * Runs the settings file's AfterPublish command after an unattended run, then, for a run without a
 * display, raises a desktop notification when the page was not published or its check failed,
 * unless the watch notifies for this run.
 */
#include "app/cli/unattended_aftermath.h"

#include "app/cli/after_publish_hook.h"
#include "app/cli/desktop_notification.h"
#include "framework/application.h"
#include "framework/translated_text.h"
#include "settings/ini_file.h"

#include <cstdlib>

void AfterUnattendedRun(const TPublishRecord& record, const std::string& settingsFile,
                        bool headless) {
    // A missing key reads as the empty default, so no command runs.
    const std::string command = TIniFile(settingsFile).ReadString("Unattended", "AfterPublish", "");
    if (!command.empty()) {
        if (const std::optional<std::string> problem = after_publish::RunHook(command, record))
            WriteLineToStandardError(ApplicationTitle() + ": " + *problem + ".");
    }
    // The watch notifies for its child runs, once per outage (address_watch.h).
    const bool watchNotifies = std::getenv(desktop_notification::NotifiedByWatchVariable);
    // A published run whose check passed raises nothing; record.Published also picks which of the
    // two FailureSummary texts is shown.
    if (headless && !watchNotifies && (!record.Published || record.CheckFailed)) {
        const std::string page = record.Page == TPublishedPage::Open ? "open" : "close";
        desktop_notification::Notify(desktop_notification::FailureSummary(page, record.Published),
                                     record.Message);
    }
}
