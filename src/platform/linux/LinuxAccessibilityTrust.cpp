/*
 * Trust on Linux means that the XTest keyboard can post keystrokes. Asking for trust sends a D-Bus
 * property write that switches the accessibility bus on, then reports the keyboard's answer again,
 * which that write does not change.
 */
#include "LinuxAccessibilityTrust.h"

#include "XTestKeyboard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

// The lambda holds the keyboard by reference, so each isTrusted call asks the live keyboard.
LinuxAccessibilityTrust::LinuxAccessibilityTrust(XTestKeyboard &keyboard)
    : m_canPostKeys([&keyboard] { return keyboard.isAvailable(); })
{
}

bool LinuxAccessibilityTrust::isTrusted()
{
    return m_canPostKeys();
}

bool LinuxAccessibilityTrust::requestTrust()
{
    // Sent without waiting for the answer: a missing or busy bus only means nothing changes.
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Set"));
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    enable.setAutoStartService(true);
    QDBusConnection::sessionBus().send(enable);
    // The bus message only affects applications started later, so the result is the same check as
    // isTrusted.
    return isTrusted();
}
