#include "app/cli/unattended_aftermath.h"

#include "app/cli/after_publish_hook.h"
#include "app/cli/desktop_notification.h"
#include "framework/application.h"
#include "settings/ini_file.h"

#include <iostream>

void AfterUnattendedRun(const TPublishRecord& record, const std::string& settingsFile,
                        bool headless) {
    const std::string command = TIniFile(settingsFile).ReadString("Unattended", "AfterPublish", "");
    if (!command.empty()) {
        if (const std::optional<std::string> problem = after_publish::RunHook(command, record))
            std::cerr << ApplicationTitle() << ": " << *problem << ".\n";
    }
    if (headless && (!record.Published || record.CheckFailed)) {
        const std::string page = record.Page == TPublishedPage::Open ? "open" : "close";
        desktop_notification::Notify(
            "The " + page +
                (record.Published ? " page went out, but the server does not serve it as sent"
                                  : " page was not published"),
            record.Message);
    }
}
