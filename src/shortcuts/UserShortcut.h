#pragma once
// The user's dictation shortcut as the settings and the tray see it: registered with the
// hotkey service and stored only once it is in force, the reason when it is not, and its
// name in the keyboard layout in force.

#include "core/KeyShortcut.h"
#include "platform/ShortcutMechanism.h"

#include <QObject>
#include <QStringList>

#include <optional>

class AppSettings;
class HotkeyService;
class KeyboardLayout;

class UserShortcut : public QObject
{
    Q_OBJECT

public:
    // layout: names the keys (none: the keys' US names); it tells of its changes here.
    UserShortcut(AppSettings &settings, HotkeyService &hotkey, KeyboardLayout *layout, ShortcutMechanism mechanism,
                 QObject *parent = nullptr);

    // The layout's key caps as the shortcut's texts take them; none without a layout.
    static KeyShortcut::KeyCapLookup keyCaps(KeyboardLayout *layout);

    // Registers the shortcut; stores it only when the hotkey service accepted it. Where the
    // desktop answers later, false for now: the shortcut is stored when the desktop takes it,
    // and a refusal lands in error() and refusedLater.
    bool apply(const KeyShortcut &shortcut);
    // Registers Ctrl+Alt+Space as a combination, without the validity test; stores it only
    // when that succeeded. Either way the hotkey service's message becomes error().
    bool restoreDefault();
    const std::optional<QString> &error() const { return m_error; }

    // How the shortcut reaches Parlo in this session.
    const ShortcutMechanism &mechanism() const { return m_mechanism; }
    // What the user reads about it: the mechanism, then a warning when the stored shortcut
    // cannot reach Parlo this way.
    QString deliveryText() const;
    std::optional<QString> deliveryWarning() const;

    // The shortcut as the user reads it, its key named by the keyboard layout in force.
    QString text(const KeyShortcut &shortcut) const;
    // The same, one label per keycap.
    QStringList keycaps(const KeyShortcut &shortcut) const;

Q_SIGNALS:
    void errorChanged(const std::optional<QString> &error);
    // The layout in force changed: shortcuts shown by text and keycaps are to be named anew.
    void keyboardLayoutChanged();
    // The desktop turned the shortcut down some time after it was registered, wherever the
    // user is by then; error() holds the message.
    void refusedLater();

private:
    void setError(const std::optional<QString> &error);
    void answered(const KeyShortcut &shortcut, bool inForce);

    AppSettings &m_settings;
    HotkeyService &m_hotkey;
    KeyShortcut::KeyCapLookup m_keyCaps; // none without a readable layout
    ShortcutMechanism m_mechanism;
    std::optional<QString> m_error;
};
