#include "FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus) : m_bus(bus) {}

void FreedesktopNotifications::notify(const QString &title, const QString &body)
{
    if (m_markup) {
        send(title, body, *m_markup);
        return;
    }
    m_waiting.append({title, body});
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        m_asking = false;
        // No answer: no server now (one that starts later is asked then). The notifications are
        // still sent, as before the question, escaped in case a server takes them after all.
        const bool escape = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        if (!reply.isError())
            m_markup = escape;
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &[title, body] : waiting)
            send(title, body, escape);
    });
}

void FreedesktopNotifications::send(const QString &title, const QString &body, bool escape)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // app name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's).
    // The summary is plain text for every server.
    call << QStringLiteral("Parlo") << quint32(0) << QStringLiteral("parlo") << title
         << (escape ? body.toHtmlEscaped() : body) << QStringList() << QVariantMap() << qint32(-1);
    m_bus.send(call);
}
