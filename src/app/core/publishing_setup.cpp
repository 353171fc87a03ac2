#include "app/core/publishing_setup.h"

#include "settings/ini_file.h"
#include "settings/settings.h"

#include <QString>
#include <sys/stat.h>

namespace {

std::string NotConfiguredText(const QString& why) {
    return (QStringLiteral("まだ設定されていません (") + why +
            QStringLiteral(")。先に「設定」を開いて、転送先の FTP サーバーを入力してください"))
        .toStdString();
}

} // namespace

std::optional<std::string> NotConfiguredReason(const std::string& applicationDirectory) {
    const std::string path = applicationDirectory + "Orvane.INI";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return NotConfiguredText(QString::fromStdString(path) + QStringLiteral(" がありません"));
    const QString host =
        QString::fromStdString(TIniFile(path).ReadString("FTP", "HostName", DefaultHostName))
            .trimmed();
    if (host.isEmpty())
        return NotConfiguredText(QStringLiteral("ホストが空です"));
    if (host.compare(QLatin1String(DefaultHostName), Qt::CaseInsensitive) == 0)
        return NotConfiguredText(QStringLiteral("ホスト ") + host +
                                 QStringLiteral(" は仮の値です"));
    return std::nullopt;
}

void RequirePublishingSetUp(const std::string& applicationDirectory) {
    if (const std::optional<std::string> reason = NotConfiguredReason(applicationDirectory))
        throw ENotConfigured(*reason);
}
