// The helper module that sends desktop notifications over Qt D-Bus (desktop_notification.h).
#include "app/cli/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <type_traits>

// Normal urgency (1): a critical notification (2) never expires.
constexpr uchar NormalUrgency = 1;

extern "C" __attribute__((visibility("default"))) uint32_t
orvane_notify(const std::string& summary, const std::string& body, uint32_t replacesId,
              int expiryMs, int timeLimitMs) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return 0;
    // Asking a name that nobody owns would let the bus try to start a service for it.
    if (!bus.interface()->isServiceRegistered(service).value())
        return 0;

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    call << QStringLiteral("Orvane") << uint{replacesId} << QStringLiteral("org.orvane.Orvane")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(NormalUrgency)},
                        {QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.Orvane")}}
         << int32_t{expiryMs};
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().toUInt();
}

// The entry's type as the loader expects it.
static_assert(std::is_same_v<decltype(&orvane_notify), desktop_notification::TEntry>);
