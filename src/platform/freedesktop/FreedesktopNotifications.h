#pragma once

#include "platform/DesktopNotifying.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>

#include <optional>

// Notifications through the session bus's org.freedesktop.Notifications service (every
// Linux desktop's notification daemon offers it). The call is sent without waiting for
// the answer.
//
// Bodies often carry text from outside (a server's error, a device's name). A server that
// offers "body-markup" would render tags in them, links and images included, so for such a
// server the body is escaped; one without shows the text as it is anyway. The capabilities are
// asked once, without waiting; notifications raised before the answer follow it.
class FreedesktopNotifications : public DesktopNotifying
{
public:
    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus());
    void notify(const QString &title, const QString &body) override;

private:
    void send(const QString &title, const QString &body, bool escape);

    QDBusConnection m_bus;
    QObject m_context; // owns the capability query's watcher
    std::optional<bool> m_markup;
    bool m_asking = false;
    QList<QPair<QString, QString>> m_waiting;
};
