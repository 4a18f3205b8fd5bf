/*
 * Learns which window is active on KWin by loading a KWin script. The script calls this object's
 * exported activeWindowChanged slot over D-Bus with the window's pid and resource class. Until the
 * first report arrives, frontmostProcessID defers to the fallback service. Reports are accepted
 * only from the current owner of the org.kde.KWin name, which a service watcher keeps up to date.
 * The destructor unregisters the object and asks KWin to unload the script.
 */
#include "KWinActiveWindow.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
// The object is registered at this path, and the generated script calls back to the same path.
const QString kPath = QStringLiteral("/ParloActiveWindow");
// One script at a time: a copy left by a Parlo that did not quit cleanly is replaced.
const QString kPluginName = QStringLiteral("parlo-active-window");

// The arguments are passed positionally to KWin's /Scripting object.
QDBusMessage scriptingCall(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kKWin, QStringLiteral("/Scripting"), kScripting, method);
    call.setArguments(arguments);
    return call;
}

} // namespace

KWinActiveWindow::KWinActiveWindow(FrontmostApplication &fallback, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_fallback(fallback), m_bus(bus)
{
    // If the bus is down or the path is taken, nothing is ever reported, so the fallback answers
    // every query.
    if (!m_bus.isConnected() || !m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
        return;
    // A KWin that restarts comes back under a new unique name.
    auto *watcher = new QDBusServiceWatcher(kKWin, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // When KWin leaves, the owner becomes empty, and the next call from D-Bus asks the bus again.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { m_kwinOwner = owner; });
    m_scriptFile.setFileTemplate(QDir::tempPath() + QStringLiteral("/parlo-kwin-XXXXXX.js"));
    // The flush puts the whole script on disk before KWin reads the file by name. If any step
    // fails, no script is loaded.
    if (!m_scriptFile.open() || m_scriptFile.write(script(m_bus.baseService(), kPath).toUtf8()) < 0
        || !m_scriptFile.flush())
        return;
    loadScript();
}

KWinActiveWindow::~KWinActiveWindow()
{
    m_bus.unregisterObject(kPath);
    // This is sent without waiting for a reply, because the object is being destroyed.
    m_bus.send(scriptingCall(QStringLiteral("unloadScript"), {kPluginName}));
}

// %1 is this connection's unique bus name and %2 the object path. The script reports the current
// window once at load, and sends empty strings when there is no window.
QString KWinActiveWindow::script(const QString &service, const QString &path)
{
    // KWin 5 names windows "clients", KWin 6 "windows".
    return QStringLiteral(R"(function report(window) {
    callDBus("%1", "%2", "app.parlo.KWinActiveWindow", "activeWindowChanged",
             window ? String(window.pid) : "", window ? String(window.resourceClass) : "");
}
if (workspace.windowActivated)
    workspace.windowActivated.connect(report);
else
    workspace.clientActivated.connect(report);
report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
)")
        .arg(service, path);
}

void KWinActiveWindow::loadScript()
{
    // Unload, load, start: each step when the one before has answered.
    const auto then = [this](const QDBusMessage &call, std::function<void(const QDBusMessage &)> next) {
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, next = std::move(next)] {
            watcher->deleteLater();
            next(watcher->reply());
        });
    };
    then(scriptingCall(QStringLiteral("unloadScript"), {kPluginName}), [this, then](const QDBusMessage &) {
        then(scriptingCall(QStringLiteral("loadScript"), {m_scriptFile.fileName(), kPluginName}),
             [this, then](const QDBusMessage &reply) {
                 // A D-Bus error, or a negative script id from loadScript, stops the chain before
                 // start.
                 if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toInt() < 0) {
                     qWarning("KWin did not load the active-window script: %s", qPrintable(reply.errorMessage()));
                     return;
                 }
                 then(scriptingCall(QStringLiteral("start"), {}), [](const QDBusMessage &) {});
             });
    });
}

std::optional<qint32> KWinActiveWindow::frontmostProcessID() const
{
    // No report yet means the fallback answers. Once a report has arrived, a report without a
    // window gives nullopt instead of the fallback.
    if (!m_reported)
        return m_fallback.frontmostProcessID();
    if (m_active)
        return m_active->pid;
    return std::nullopt;
}

bool KWinActiveWindow::calledByKWin()
{
    // Calls made directly, not through D-Bus, are accepted.
    if (!calledFromDBus())
        return true;
    if (m_kwinOwner.isEmpty()) {
        // Asked of the bus itself, which always answers; once, then the watcher keeps it.
        if (QDBusConnectionInterface *bus = m_bus.interface()) {
            const QDBusReply<QString> owner = bus->serviceOwner(kKWin);
            if (owner.isValid())
                m_kwinOwner = owner.value();
        }
    }
    // The sender's unique name must match KWin's current owner. This rejects other clients calling
    // the exported slot.
    return !m_kwinOwner.isEmpty() && message().service() == m_kwinOwner;
}

void KWinActiveWindow::activeWindowChanged(const QString &pid, const QString &appID)
{
    if (!calledByKWin()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports the active window."));
        return;
    }
    bool number = false;
    // A pid of "4321" gives 4321. An empty string, text, "0" or a negative value clears the active
    // window.
    const int id = pid.toInt(&number);
    // This is set even for a report without a window, so the fallback is no longer consulted.
    m_reported = true;
    if (number && id > 0)
        m_active = Window{id, appID};
    else
        m_active.reset();
    // The signal is emitted on every accepted report, including one naming the same window again.
    Q_EMIT changed();
}
