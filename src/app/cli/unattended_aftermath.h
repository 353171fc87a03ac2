#pragma once

#include "app/core/publish_record.h"

#include <string>

// What follows every unattended run, published or failed: the [Unattended] AfterPublish
// command of the settings file, and, when the run failed without a display (or its page
// went out but is not served as sent), a desktop notification for a session that sees no
// stderr. Problems of either are told on stderr;
// they never change the run's exit status.
void AfterUnattendedRun(const TPublishRecord& record, const std::string& settingsFile,
                        bool headless);
