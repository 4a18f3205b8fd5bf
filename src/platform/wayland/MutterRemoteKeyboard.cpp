/*
 * Types the paste keystroke through mutter's remote-desktop session interface on D-Bus. The
 * constructor creates one session, starts and stops it, and counts a successful Start as leave to
 * type. postPaste then creates a new session for each paste, presses the keys in order, releases
 * them in reverse and stops the session. Every call is asynchronous, and its reply is handled by a
 * QDBusPendingCallWatcher on the event loop.
 */
#include "MutterRemoteKeyboard.h"

#include "platform/linux/XTestKeyboard.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

constexpr quint32 kControl = 0xffe3; // Control_L
constexpr quint32 kShift = 0xffe1;   // Shift_L
constexpr quint32 kV = 0x76;         // v

} // namespace

MutterRemoteKeyboard::MutterRemoteKeyboard(std::function<QString()> frontAppID, const QDBusConnection &bus,
                                           QObject *parent)
    : QObject(parent), m_bus(bus), m_frontAppID(std::move(frontAppID))
{
    // A session started and stopped: what each paste does, short of the keys.
    const auto answer = [this](bool available, const QString &error) {
        m_available = available;
        if (!available)
            qWarning("GNOME does not let Parlo type the paste keystroke: %s", qPrintable(error));
        Q_EMIT availabilityKnown(available);
    };
    createSession([this, answer](const QString &path, const QString &error) {
        if (path.isEmpty()) {
            answer(false, error);
            return;
        }
        QDBusMessage start = QDBusMessage::createMethodCall(kService, path, kSession, QStringLiteral("Start"));
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(start), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path, answer] {
            watcher->deleteLater();
            // Stop is sent whether or not Start succeeded; only Start's result decides
            // availability.
            sessionCall(path, QStringLiteral("Stop"));
            answer(!watcher->isError(), watcher->error().message());
        });
    });
}

void MutterRemoteKeyboard::createSession(std::function<void(const QString &, const QString &)> then)
{
    QDBusMessage create = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                                         kService, QStringLiteral("CreateSession"));
    // Only a running GNOME Shell answers; nothing is to be started for it.
    create.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
        // The watcher belongs to this object and is deleted later, which releases it, and the
        // captured `then`, once the reply has been handled.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // An error reply gives an empty path, which callers take as failure, with
        // reply.errorMessage() as the reason.
        const QString path = reply.type() == QDBusMessage::ReplyMessage
                                 ? qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path()
                                 : QString();
        then(path, reply.errorMessage());
    });
}

void MutterRemoteKeyboard::sessionCall(const QString &path, const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kSession, method);
    call.setArguments(arguments);
    // Sent in order on one connection, so mutter handles them in order; no answer is awaited.
    m_bus.send(call);
}

void MutterRemoteKeyboard::postPaste()
{
    // Nothing is sent until the constructor's probe has succeeded.
    if (!m_available)
        return;
    // App ids are reverse domain names ("org.gnome.Console") or plain names, as on other
    // compositors; here they come from the accessibility bus.
    const QString appID = m_frontAppID();
    // Both the last dotted part and the whole id are looked up, lowercased; for
    // "org.gnome.Console" these are "console" and "org.gnome.console". Any answer other than
    // controlV counts as a terminal, which adds Shift. An empty id always gives Control+V.
    const bool terminal = !appID.isEmpty()
                       && XTestKeyboard::pasteKeys({appID.section(u'.', -1).toLower(), appID.toLower()})
                              != XTestKeyboard::PasteKeys::controlV;
    createSession([this, terminal](const QString &path, const QString &error) {
        if (path.isEmpty()) {
            qWarning("GNOME refused the paste keystroke: %s", qPrintable(error));
            return;
        }
        sessionCall(path, QStringLiteral("Start"));
        // For a terminal the list is Control, Shift, V; they are pressed in that order and
        // released in reverse, so V is let go before its modifiers.
        QList<quint32> keys{kControl};
        if (terminal)
            keys << kShift;
        keys << kV;
        for (const quint32 key : keys)
            sessionCall(path, QStringLiteral("NotifyKeyboardKeysym"), {key, true});
        for (auto key = keys.crbegin(); key != keys.crend(); ++key)
            sessionCall(path, QStringLiteral("NotifyKeyboardKeysym"), {*key, false});
        sessionCall(path, QStringLiteral("Stop"));
    });
}
