/*
 * Decides whether the application directory is ready to publish from: it checks that Orvane.INI
 * exists, then reads FTP/HostName and refuses an empty host or the default one. The result is the
 * user-facing text of the first refusal, and RequirePublishingSetUp turns that text into
 * ENotConfigured.
 */
#include "app/core/publishing_setup.h"

#include "settings/ini_file.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QString>
#include <sys/stat.h>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("PublishingSetup", text);
}

std::string NotConfiguredText(const QString& why) {
    return Tr(QT_TRANSLATE_NOOP("PublishingSetup",
                                "まだ設定されていません (%1)。先に「設定」を開いて、"
                                "転送先の FTP サーバーを入力してください"))
        .arg(why)
        .toStdString();
}

} // namespace

std::optional<std::string> NotConfiguredReason(const std::string& applicationDirectory) {
    // The directory is joined without a separator, so it must already end in "/".
    const std::string path = applicationDirectory + "Orvane.INI";
    struct stat info {};
    // Any stat failure counts as a missing settings file, and the host is not read then.
    if (::stat(path.c_str(), &info) != 0)
        return NotConfiguredText(Tr(QT_TRANSLATE_NOOP("PublishingSetup", "%1 がありません"))
                                     .arg(QString::fromStdString(path)));
    // Trimmed, so a host of only blanks counts as empty.
    const QString host =
        QString::fromStdString(TIniFile(path).ReadString("FTP", "HostName", DefaultHostName))
            .trimmed();
    if (host.isEmpty())
        return NotConfiguredText(Tr(QT_TRANSLATE_NOOP("PublishingSetup", "ホストが空です")));
    // The default host in any letter case still counts as unset.
    if (host.compare(QLatin1String(DefaultHostName), Qt::CaseInsensitive) == 0)
        return NotConfiguredText(
            Tr(QT_TRANSLATE_NOOP("PublishingSetup", "ホスト %1 は仮の値です")).arg(host));
    return std::nullopt;
}

void RequirePublishingSetUp(const std::string& applicationDirectory) {
    if (const std::optional<std::string> reason = NotConfiguredReason(applicationDirectory))
        throw ENotConfigured(*reason);
}
