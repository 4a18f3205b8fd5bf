#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface (KDE Plasma 5.27 on,
// GNOME 48 on). Each registered combination gets a portal session of its own holding one
// shortcut with the combination as its preferred trigger (registering it again while it is
// held gives back the same reference); the portal's Activated and Deactivated signals are the
// key going down and up. Plasma 5.27 binds the shortcuts given
// when the session is created, and only opens its settings on BindShortcuts; later portals
// bind on BindShortcuts, after the user confirmed in the desktop's dialog. Everything is
// asked without waiting: a combination the portal does not take is dropped when it answers,
// and so is one it describes with no keys or with others than asked for, then or later
// (ShortcutsChanged: the user gave the keys to something else).
// A modifier key alone is no trigger the portal knows. Keys typed into Parlo's own windows are
// watched by the application-wide key monitor.

#include "platform/GlobalHotKeys.h"
#include "platform/KeyEventMonitoring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ApplicationKeyMonitor;
struct PortalShortcut;

class PortalShortcuts : public QObject, public GlobalHotKeys, public KeyEventMonitoring
{
    Q_OBJECT

public:
    explicit PortalShortcuts(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalShortcuts() override;

    // Whether a portal back-end meant for one of the desktops named (XDG_CURRENT_DESKTOP, "KDE",
    // "ubuntu:GNOME") offers global shortcuts, from the back-ends' descriptions in portalsDir:
    // the choice the portal itself makes, read without asking it.
    static bool offeredFor(const QString &currentDesktops,
                           const QString &portalsDir = QStringLiteral("/usr/share/xdg-desktop-portal/portals"));
    // The combination as a trigger of the shortcuts format ("CTRL+ALT+space", "SHIFT+LOGO+k"),
    // or none for a key without a keysym or a modifier key alone.
    static std::optional<QString> trigger(quint32 keyCode, quint32 modifiers);

    void installHandler(Handler handler) override;
    std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(HotKeyRef ref) override;
    // The portal answers as bound() and refused() below.
    bool answersLater() const override { return true; }
    void installAnswerHandler(AnswerHandler handler) override { m_answer = std::move(handler); }

    bool listenAccessGranted() const override { return true; }
    void requestListenAccess() override {}
    // The portal hands out combinations, never the keyboard stream nor a modifier alone.
    std::optional<MonitorToken> addGlobalMonitor(quint32, GlobalHandler) override { return std::nullopt; }
    std::optional<MonitorToken> addGlobalKeyMonitor(quint16, quint32, GlobalHandler) override { return std::nullopt; }
    std::optional<MonitorToken> addLocalMonitor(quint32 mask, LocalHandler handler) override;
    void removeMonitor(MonitorToken token) override;

Q_SIGNALS:
    // The portal took the combination: the desktop shows it as triggerDescription.
    void bound(HotKeyRef ref, const QString &triggerDescription);
    // The portal did not take it (refused, taken, or no answer); the registration is gone.
    void refused(HotKeyRef ref);

private Q_SLOTS:
    void shortcutSignal(const QDBusMessage &message);
    void shortcutsChanged(const QDBusMessage &message);

private:
    struct Binding
    {
        QString trigger;
        QString shortcutID;
        QString session; // the session's object path, once the portal created it
    };

    // Calls a GlobalShortcuts method whose answer comes as the Response of a request object;
    // done(true, results) on success, done(false, {}) otherwise.
    void request(const QString &method, QList<QVariant> arguments, QVariantMap options,
                 std::function<void(bool, const QVariantMap &)> done);
    void created(HotKeyRef ref, const QVariantMap &results);
    void bindShortcuts(HotKeyRef ref);
    // The shortcut's trigger as the portal describes it in a response (or a list of
    // shortcuts), or none when it does not list it.
    std::optional<QString> boundTrigger(HotKeyRef ref, const QVariantMap &results) const;
    std::optional<QString> boundTrigger(HotKeyRef ref, const QList<PortalShortcut> &shortcuts) const;
    // The portal's word on the shortcut's keys.
    void answered(HotKeyRef ref, const QString &description);
    void confirmBound(HotKeyRef ref, const QString &description);
    // Asks KDE's global shortcuts service whether the shortcut, filed under the first of
    // components, holds the keys; bound() when it does or knows no such shortcut.
    void askGlobalAccel(HotKeyRef ref, const QString &description, QKeyCombination keys, QStringList components);
    void refuse(HotKeyRef ref);
    void closeSession(const QString &session);

    QDBusConnection m_bus;
    Handler m_handler;
    AnswerHandler m_answer;
    std::map<HotKeyRef, Binding> m_bindings;
    // The triggers of bindings given up before their session arrived.
    QHash<HotKeyRef, QString> m_givenUpTriggers;
    quint64 m_nextID = 0;
    std::unique_ptr<ApplicationKeyMonitor> m_local;
};
