/*
 * Sends one Notify call over the session bus and returns at once, or does nothing without a bus
 * connection.
 */
#include "app/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

void ShowDesktopNotice(const QString& title, const QString& text, int timeoutMilliseconds) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Order and types must match the Notify signature: 0u replaces no earlier notice, and the
    // empty list and map mean no actions and no hints.
    call << QStringLiteral("Volumetra") << 0u << QStringLiteral("dialog-information") << title
         << text << QStringList() << QVariantMap() << timeoutMilliseconds;
    // No answer is awaited: the window never blocks on the desktop.
    bus.send(call);
}
