#pragma once
// Turns the user's shortcut into pressed and released events, whichever application is in
// front. A key combination is a system-wide hot key; a single modifier key cannot be one,
// so it is watched through two monitors of modifier changes (other applications' events
// and Parlo's own). Only one of the two mechanisms is active at a time, and a failed
// registration leaves the previous one in force. Where the desktop answers a registration
// only later, the previous one stays in force until the desktop took the new one.
//
// Everything runs on the main thread; pressed and released are emitted there, at once for
// the hot key and the other applications' keys, just after the delivery for the keys of
// Parlo's own windows.

#include "core/KeyShortcut.h"
#include "platform/GlobalHotKeys.h"
#include "platform/KeyEventMonitoring.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class HotkeyService : public QObject
{
    Q_OBJECT

public:
    // The platform services must outlive the service. Installs the hot-key handler;
    // nothing is registered yet. caps, when given, names keys in messages as the user's
    // keyboard layout prints them.
    HotkeyService(GlobalHotKeys &hotKeys, KeyEventMonitoring &monitoring, KeyShortcut::KeyCapLookup caps = {},
                  QObject *parent = nullptr);
    // Gives back the hot key and the monitors.
    ~HotkeyService() override;

    // Registers a key combination in place of whatever was registered; true when it is in
    // force now. On failure the previous registration stays and registrationError says why.
    // Where the desktop answers later, false with awaitedShortcut() set: answered() follows.
    // A newer registration gives up one still awaited.
    bool registerCombination(const KeyShortcut &shortcut);
    // Starts watching a single modifier key in place of whatever was registered; false,
    // with nothing changed, for a key that is not a single-modifier key.
    bool registerModifierOnly(const KeyShortcut &shortcut);

    // While suspended (the shortcut recorder is listening) presses are not reported, so the
    // keys typed there start no dictation; releases still are, so a dictation already held
    // down is never left hanging.
    void setSuspended(bool suspended) { m_suspended = suspended; }
    bool isSuspended() const { return m_suspended; }

    // The combination the desktop has yet to answer for.
    std::optional<KeyShortcut> awaitedShortcut() const;
    // The message of the last registration attempt; none after a clean one.
    const std::optional<QString> &registrationError() const { return m_registrationError; }
    // Between a reported press and the next release.
    bool isDown() const { return m_isDown; }
    const std::optional<GlobalHotKeys::HotKeyRef> &hotKeyRef() const { return m_hotKeyRef; }
    const std::vector<KeyEventMonitoring::MonitorToken> &modifierMonitors() const { return m_modifierMonitors; }

Q_SIGNALS:
    // The user's shortcut went down, and came up again.
    void pressed();
    void released();
    void registrationErrorChanged(const std::optional<QString> &error);
    // The desktop's later answer for a shortcut: in force (and the previous one gone), or
    // refused (the previous one stays, registrationError says why). A refused single-modifier
    // key, or a combination in force that the desktop takes back, leaves nothing in force.
    void answered(const KeyShortcut &shortcut, bool inForce);

private:
    void hotKeyEvent(GlobalHotKeys::EventKind kind);
    void desktopAnswered(GlobalHotKeys::HotKeyRef ref, bool inForce);
    void desktopAnsweredMonitor(KeyEventMonitoring::MonitorToken token, bool inForce);
    // The new combination replaces whatever was in force.
    void adopt(GlobalHotKeys::HotKeyRef ref, const KeyShortcut &shortcut);
    void giveUpAwaited();
    QString unavailableMessage(const KeyShortcut &shortcut) const;
    void flagsChanged(const KeyEvent &event, quint16 keyCode, quint64 flag);
    void reportDown();
    void reportUp();
    void removeModifierMonitors();
    void setRegistrationError(const std::optional<QString> &error);

    GlobalHotKeys &m_hotKeys;
    KeyEventMonitoring &m_monitoring;
    KeyShortcut::KeyCapLookup m_caps;
    std::optional<QString> m_registrationError;
    std::optional<GlobalHotKeys::HotKeyRef> m_hotKeyRef;
    std::optional<KeyShortcut> m_hotKeyShortcut; // the combination of m_hotKeyRef
    std::vector<KeyEventMonitoring::MonitorToken> m_modifierMonitors;
    std::optional<KeyShortcut> m_watchedModifier; // the single-modifier shortcut of the monitors
    struct Awaited
    {
        GlobalHotKeys::HotKeyRef ref;
        KeyShortcut shortcut;
    };
    std::optional<Awaited> m_awaited;
    bool m_isDown = false;
    bool m_suspended = false;
};
