#include "app/cli/unattended_aftermath.h"

#include "app/cli/after_publish_hook.h"
#include "app/cli/desktop_notification.h"
#include "framework/application.h"
#include "framework/translated_text.h"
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
        const bool open = record.Page == TPublishedPage::Open;
        std::string summary;
        if (record.Published)
            summary = open ? TrText("unattended_aftermath",
                                    "The open page went out, but the server does not "
                                    "serve it as sent")
                           : TrText("unattended_aftermath",
                                    "The close page went out, but the server does not "
                                    "serve it as sent");
        else
            summary = open ? TrText("unattended_aftermath", "The open page was not published")
                           : TrText("unattended_aftermath", "The close page was not published");
        desktop_notification::Notify(summary, record.Message);
    }
}
