#include "HotkeyService.h"

#include <QPointer>

#include <algorithm>

HotkeyService::HotkeyService(GlobalHotKeys &hotKeys, KeyEventMonitoring &monitoring, KeyShortcut::KeyCapLookup caps,
                             QObject *parent)
    : QObject(parent), m_hotKeys(hotKeys), m_monitoring(monitoring), m_caps(std::move(caps))
{
    // The platform may hold the handler longer than the service lives.
    m_hotKeys.installHandler([self = QPointer<HotkeyService>(this)](GlobalHotKeys::EventKind kind) {
        if (self)
            self->hotKeyEvent(kind);
    });
    m_hotKeys.installAnswerHandler([self = QPointer<HotkeyService>(this)](GlobalHotKeys::HotKeyRef ref, bool inForce) {
        if (self)
            self->desktopAnswered(ref, inForce);
    });
    m_monitoring.installMonitorAnswerHandler(
        [self = QPointer<HotkeyService>(this)](KeyEventMonitoring::MonitorToken token, bool inForce) {
            if (self)
                self->desktopAnsweredMonitor(token, inForce);
        });
}

HotkeyService::~HotkeyService()
{
    giveUpAwaited();
    removeModifierMonitors();
    if (m_hotKeyRef)
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
}

bool HotkeyService::registerCombination(const KeyShortcut &shortcut)
{
    const auto ref = m_hotKeys.registerHotKey(shortcut.keyCode, shortcut.modifiers);
    // The one awaited still is.
    if (ref && m_awaited && m_awaited->ref == *ref)
        return false;
    giveUpAwaited();
    if (!ref) {
        setRegistrationError(unavailableMessage(shortcut));
        return false;
    }
    // The one in force already.
    if (ref == m_hotKeyRef) {
        setRegistrationError(std::nullopt);
        return true;
    }
    if (m_hotKeys.answersLater()) {
        // Whatever is in force stays so until the desktop took the new one.
        m_awaited = Awaited{*ref, shortcut};
        return false;
    }
    adopt(*ref, shortcut);
    setRegistrationError(std::nullopt);
    return true;
}

std::optional<KeyShortcut> HotkeyService::awaitedShortcut() const
{
    return m_awaited ? std::optional(m_awaited->shortcut) : std::nullopt;
}

void HotkeyService::adopt(GlobalHotKeys::HotKeyRef ref, const KeyShortcut &shortcut)
{
    // The old key goes only now that the new one is in place.
    if (m_hotKeyRef)
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
    m_hotKeyRef = ref;
    m_hotKeyShortcut = shortcut;
    removeModifierMonitors();
}

void HotkeyService::giveUpAwaited()
{
    if (m_awaited)
        m_hotKeys.unregisterHotKey(m_awaited->ref);
    m_awaited.reset();
}

void HotkeyService::desktopAnswered(GlobalHotKeys::HotKeyRef ref, bool inForce)
{
    if (m_awaited && m_awaited->ref == ref) {
        const KeyShortcut shortcut = m_awaited->shortcut;
        m_awaited.reset();
        if (inForce)
            adopt(ref, shortcut);
        setRegistrationError(inForce ? std::nullopt : std::optional(unavailableMessage(shortcut)));
        Q_EMIT answered(shortcut, inForce);
        return;
    }
    // The desktop took back the combination in force (the user gave its keys to another
    // program since): nothing of it is left.
    if (!inForce && m_hotKeyRef == ref && m_hotKeyShortcut) {
        const KeyShortcut shortcut = *m_hotKeyShortcut;
        m_hotKeyRef.reset();
        m_hotKeyShortcut.reset();
        // Its release will not come either.
        if (m_isDown)
            reportUp();
        setRegistrationError(unavailableMessage(shortcut));
        Q_EMIT answered(shortcut, false);
    }
}

void HotkeyService::desktopAnsweredMonitor(KeyEventMonitoring::MonitorToken token, bool inForce)
{
    // The key binding of a single modifier, which the desktop turned down: only Parlo's own
    // windows still see that key.
    const auto monitor = std::find(m_modifierMonitors.begin(), m_modifierMonitors.end(), token);
    if (inForce || monitor == m_modifierMonitors.end() || !m_watchedModifier)
        return;
    m_modifierMonitors.erase(monitor);
    setRegistrationError(unavailableMessage(*m_watchedModifier));
    Q_EMIT answered(*m_watchedModifier, false);
}

QString HotkeyService::unavailableMessage(const KeyShortcut &shortcut) const
{
    return shortcut.displayString(m_caps)
           + QStringLiteral(" is unavailable — another app or the system is using it. Choose a different shortcut.");
}

bool HotkeyService::registerModifierOnly(const KeyShortcut &shortcut)
{
    if (!m_monitoring.listenAccessGranted())
        m_monitoring.requestListenAccess();

    const auto key = KeyShortcut::modifierKey(shortcut.keyCode);
    if (!key)
        return false;

    giveUpAwaited();
    removeModifierMonitors();
    m_watchedModifier = shortcut;
    const quint16 keyCode = key->keyCode;
    const quint64 flag = key->eventFlag;
    const QPointer<HotkeyService> self(this);
    const auto global = m_monitoring.addGlobalKeyMonitor(keyCode, KeyEventMask::flagsChanged, [self, keyCode, flag](const KeyEvent &event) {
        if (self)
            self->flagsChanged(event, keyCode, flag);
    });
    if (global)
        m_modifierMonitors.push_back(*global);
    const auto local = m_monitoring.addLocalMonitor(KeyEventMask::flagsChanged, [self, keyCode, flag](const KeyEvent &event) {
        if (!self)
            return false;
        // The key event is still on its way to one of Parlo's windows, which the dictation's
        // start may close: the tray icon hides while recording, and Qt delivers keys to the
        // icon when an XEmbed tray gave it the focus. Reported once the delivery is over.
        QMetaObject::invokeMethod(
            self,
            [self, event, keyCode, flag] {
                if (self)
                    self->flagsChanged(event, keyCode, flag);
            },
            Qt::QueuedConnection);
        return false; // watched, never taken
    });
    if (local)
        m_modifierMonitors.push_back(*local);

    if (m_hotKeyRef) {
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
        m_hotKeyRef.reset();
        m_hotKeyShortcut.reset();
    }

    if (m_monitoring.listenAccessGranted())
        setRegistrationError(std::nullopt);
    else
        setRegistrationError(shortcut.displayString(m_caps)
                             + QStringLiteral(" needs permission to read the keyboard. Allow Parlo in your desktop's "
                                              "keyboard-access settings, then restart Parlo."));
    return true;
}

void HotkeyService::hotKeyEvent(GlobalHotKeys::EventKind kind)
{
    if (kind == GlobalHotKeys::EventKind::pressed) {
        if (!m_isDown)
            reportDown();
    } else {
        reportUp();
    }
}

void HotkeyService::flagsChanged(const KeyEvent &event, quint16 keyCode, quint64 flag)
{
    // The other key of the pair (Left Super for Right Super) and every other key are not ours.
    if (event.type != KeyEvent::Type::flagsChanged || event.keyCode != keyCode)
        return;
    // While the other key of the pair is still held the flag stays set: still down.
    if (event.modifierFlags & flag) {
        if (!m_isDown)
            reportDown();
    } else {
        reportUp();
    }
}

void HotkeyService::reportDown()
{
    if (m_suspended)
        return;
    m_isDown = true;
    Q_EMIT pressed();
}

void HotkeyService::reportUp()
{
    // Even without an earlier press: the receiver decides what a stray release means.
    m_isDown = false;
    Q_EMIT released();
}

void HotkeyService::removeModifierMonitors()
{
    for (const auto token : m_modifierMonitors)
        m_monitoring.removeMonitor(token);
    m_modifierMonitors.clear();
    m_watchedModifier.reset();
}

void HotkeyService::setRegistrationError(const std::optional<QString> &error)
{
    if (m_registrationError == error)
        return;
    m_registrationError = error;
    Q_EMIT registrationErrorChanged(m_registrationError);
}
