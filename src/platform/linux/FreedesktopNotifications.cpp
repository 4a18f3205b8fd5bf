/*
 * Builds one org.freedesktop.Notifications Notify call per notification and sends it on the
 * session bus. With 0 as the id to replace, each call asks for a new notification rather than
 * updating an earlier one.
 */
#include "FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void FreedesktopNotifications::notify(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's)
    call << QStringLiteral("Parlo") << quint32(0) << QStringLiteral("parlo") << title << body << QStringList()
         << QVariantMap() << qint32(-1);
    QDBusConnection::sessionBus().send(call);
}
