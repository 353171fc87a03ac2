// The helper module that sends desktop notifications over Qt D-Bus (desktop_notification.h).
#include "app/cli/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool
orvane_notify(const std::string& summary, const std::string& body, int timeLimitMs) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    // Asking a name that nobody owns would let the bus try to start a service for it.
    if (!bus.interface()->isServiceRegistered(service).value())
        return false;

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    call << QStringLiteral("Orvane") << 0u << QStringLiteral("org.orvane.Orvane")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
                        {QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.Orvane")}}
         << int32_t{-1};
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The entry's type as the loader expects it.
static_assert(std::is_same_v<decltype(&orvane_notify), desktop_notification::TEntry>);
