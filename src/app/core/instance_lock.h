#pragma once

#include "framework/folder_lock.h"

#include <chrono>
#include <optional>
#include <string>

// One instance per application folder: two lock files in the folder (TFolderLock, so that
// the lock of an ended process never stands in the way).

// The window's lock (.orvane-window.lock): held for as long as a window is open on the
// folder, so that two windows never write each other's template edits over at the close.
// Nothing when another window holds it; the window then tells WindowAlreadyOpenText and
// exits.
std::optional<TFolderLock> TakeWindowLock(const std::string& applicationDirectory);
std::string WindowAlreadyOpenText(const std::string& applicationDirectory);

// The publishing lock (.orvane-publish.lock): held by each publish, the window's "転送" and
// an unattended run (the watch's children included) from its template to its record, so that
// two runs never publish from the folder at once. Waits up to `wait` for another publish to
// end; raises Exception, saying that nothing was published, when it does not.
TFolderLock LockForPublishing(const std::string& applicationDirectory,
                              std::chrono::milliseconds wait);
