#include "HotkeyService.h"

#include <QPointer>

HotkeyService::HotkeyService(GlobalHotKeys &hotKeys, KeyEventMonitoring &monitoring, KeyShortcut::KeyCapLookup caps,
                             QObject *parent)
    : QObject(parent), m_hotKeys(hotKeys), m_monitoring(monitoring), m_caps(std::move(caps))
{
    // The platform may hold the handler longer than the service lives.
    m_hotKeys.installHandler([self = QPointer<HotkeyService>(this)](GlobalHotKeys::EventKind kind) {
        if (self)
            self->hotKeyEvent(kind);
    });
}

HotkeyService::~HotkeyService()
{
    removeModifierMonitors();
    if (m_hotKeyRef)
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
}

bool HotkeyService::registerCombination(const KeyShortcut &shortcut)
{
    const auto ref = m_hotKeys.registerHotKey(shortcut.keyCode, shortcut.modifiers);
    if (!ref) {
        setRegistrationError(shortcut.displayString(m_caps)
                             + QStringLiteral(" is unavailable — another app or the system is using it. "
                                              "Choose a different shortcut."));
        return false;
    }
    // The old key goes only now that the new one is in place.
    if (m_hotKeyRef)
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
    m_hotKeyRef = ref;
    removeModifierMonitors();
    setRegistrationError(std::nullopt);
    return true;
}

bool HotkeyService::registerModifierOnly(const KeyShortcut &shortcut)
{
    if (!m_monitoring.listenAccessGranted())
        m_monitoring.requestListenAccess();

    const auto key = KeyShortcut::modifierKey(shortcut.keyCode);
    if (!key)
        return false;

    removeModifierMonitors();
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
        if (self)
            self->flagsChanged(event, keyCode, flag);
        return false; // watched, never taken
    });
    if (local)
        m_modifierMonitors.push_back(*local);

    if (m_hotKeyRef) {
        m_hotKeys.unregisterHotKey(*m_hotKeyRef);
        m_hotKeyRef.reset();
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
    if (onPress)
        onPress();
}

void HotkeyService::reportUp()
{
    // Even without an earlier press: the receiver decides what a stray release means.
    m_isDown = false;
    if (onRelease)
        onRelease();
}

void HotkeyService::removeModifierMonitors()
{
    for (const auto token : m_modifierMonitors)
        m_monitoring.removeMonitor(token);
    m_modifierMonitors.clear();
}

void HotkeyService::setRegistrationError(const std::optional<QString> &error)
{
    if (m_registrationError == error)
        return;
    m_registrationError = error;
    Q_EMIT registrationErrorChanged(m_registrationError);
}
