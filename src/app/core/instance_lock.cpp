#include "app/core/instance_lock.h"

#include "framework/exception.h"

#include <QString>

std::optional<TFolderLock> TakeWindowLock(const std::string& applicationDirectory) {
    return TFolderLock::Take(applicationDirectory + ".orvane-window.lock",
                             std::chrono::milliseconds(0));
}

std::string WindowAlreadyOpenText(const std::string& applicationDirectory) {
    return (QStringLiteral("Orvane は既にこのフォルダで開いています (") +
            QString::fromStdString(applicationDirectory) +
            QStringLiteral(")。開いているウィンドウを使ってください"))
        .toStdString();
}

TFolderLock LockForPublishing(const std::string& applicationDirectory,
                              std::chrono::milliseconds wait) {
    std::optional<TFolderLock> lock =
        TFolderLock::Take(applicationDirectory + ".orvane-publish.lock", wait);
    if (lock)
        return std::move(*lock);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    throw Exception("Another Orvane publish from " + applicationDirectory +
                    (seconds > 0 ? " did not end within " + std::to_string(seconds) + " s"
                                 : std::string(" is under way")) +
                    "; nothing was published");
}
