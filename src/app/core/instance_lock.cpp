/*
 * Names the publishing lock file and the window lock file by appending their names straight to the
 * application directory, so that string must already end with a separator. Both locks are taken
 * through TFolderLock::Take. A failed take is reported to the caller in two ways. For the window
 * lock the caller gets no lock back. For the publishing lock the caller gets an Exception with a
 * translated message.
 */
#include "app/core/instance_lock.h"

#include "framework/exception.h"
#include "framework/translated_text.h"

#include <QCoreApplication>
#include <QString>

// A zero wait means the call returns at once: a window never waits for another window.
std::optional<TFolderLock> TakeWindowLock(const std::string& applicationDirectory) {
    return TFolderLock::Take(applicationDirectory + ".orvane-window.lock",
                             std::chrono::milliseconds(0));
}

std::string WindowAlreadyOpenText(const std::string& applicationDirectory) {
    return QCoreApplication::translate("InstanceLock",
                                       "Orvane は既にこのフォルダで開いています (%1)。"
                                       "開いているウィンドウを使ってください")
        .arg(QString::fromStdString(applicationDirectory))
        .toStdString();
}

// The message depends on the whole seconds of the wait. A wait under one second (500 ms gives 0)
// says that another publish is under way. A wait of 30000 ms says that the publish did not end
// within 30 s.
TFolderLock LockForPublishing(const std::string& applicationDirectory,
                              std::chrono::milliseconds wait) {
    std::optional<TFolderLock> lock =
        TFolderLock::Take(applicationDirectory + ".orvane-publish.lock", wait);
    // Moves the lock out of the optional so that it is handed over, not copied.
    if (lock)
        return std::move(*lock);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    throw Exception(
        seconds > 0
            ? FillIn(TrText("InstanceLock", "Another Orvane publish from %1 did not end within "
                                            "%2 s; nothing was published"),
                     {applicationDirectory, std::to_string(seconds)})
            : FillIn(TrText("InstanceLock",
                            "Another Orvane publish from %1 is under way; nothing was published"),
                     {applicationDirectory}));
}
