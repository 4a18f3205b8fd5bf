/*
 * Reports trust from the injected key-posting check, and requests it by switching on the
 * accessibility bus's IsEnabled property, then checking again.
 */
#include "DesktopAccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

bool DesktopAccessibilityTrust::isTrusted()
{
    return m_canPostKeys();
}

bool DesktopAccessibilityTrust::requestTrust()
{
    // Sent without waiting for the answer: a missing or busy bus only means nothing changes.
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Set"));
    // Properties.Set takes the interface, the property name and the new value wrapped as a D-Bus
    // variant.
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    // Lets the bus start the org.a11y.Bus service if it is not yet running.
    enable.setAutoStartService(true);
    QDBusConnection::sessionBus().send(enable);
    // The answer comes from the key-posting check, not from the message just sent.
    return isTrusted();
}
