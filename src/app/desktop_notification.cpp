#include "app/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

namespace desktop_notification {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");

// A session bus can answer only when its address is named or a runtime folder holds it.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (address != nullptr && *address != '\0') || (runtime != nullptr && *runtime != '\0');
}

} // namespace

bool Notify(const std::string& summary, const std::string& body,
            std::chrono::milliseconds timeLimit) {
    if (!SessionBusNamed())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    // Asking a name that nobody owns would let the bus try to start a service for it.
    if (!bus.interface()->isServiceRegistered(Service).value())
        return false;

    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/Notifications"),
                                       Service, QStringLiteral("Notify"));
    call << QStringLiteral("Orvane") << 0u << QStringLiteral("org.orvane.Orvane")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
                        {QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.Orvane")}}
         << int32_t{-1};
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeLimit.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace desktop_notification
