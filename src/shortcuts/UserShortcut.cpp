/*
 * Validates the user's shortcut, hands it to HotkeyService as a combination or a single modifier,
 * and stores it only once the service reports it in force, at once or through answered(). The
 * service's message is mirrored into error(), signalled only on change, and layout changes are
 * passed on.
 */
#include "UserShortcut.h"

#include "HotkeyService.h"
#include "ShortcutDelivery.h"
#include "core/AppSettings.h"
#include "platform/KeyboardLayout.h"

#include <QPointer>

UserShortcut::UserShortcut(AppSettings &settings, HotkeyService &hotkey, KeyboardLayout *layout,
                           ShortcutMechanism mechanism, QObject *parent)
    : QObject(parent), m_settings(settings), m_hotkey(hotkey), m_keyCaps(keyCaps(layout)),
      m_mechanism(std::move(mechanism))
{
    // The guard keeps a change reported after this object is gone from reaching it.
    if (layout)
        layout->setChangeHandler([self = QPointer<UserShortcut>(this)] {
            if (self)
                Q_EMIT self->keyboardLayoutChanged();
        });
    connect(&m_hotkey, &HotkeyService::answered, this, &UserShortcut::answered);
}

KeyShortcut::KeyCapLookup UserShortcut::keyCaps(KeyboardLayout *layout)
{
    if (!layout)
        return {};
    return [layout](quint32 keyCode) { return layout->keyCap(keyCode); };
}

void UserShortcut::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged(error);
}

bool UserShortcut::apply(const KeyShortcut &shortcut)
{
    bool registered = false;
    if (shortcut.modifiers != 0) {
        // A nonzero value with no modifier bit, such as only bits outside modifierMask, is
        // refused.
        if (!(shortcut.modifiers & KeyShortcut::modifierMask)) {
            setError(KeyShortcut::invalidMessage());
            return false;
        }
        // The grab would be granted, yet the key never comes: the server switches consoles.
        if (shortcut.isReserved()) {
            setError(KeyShortcut::reservedMessage(text(shortcut)));
            return false;
        }
        registered = m_hotkey.registerCombination(shortcut);
    } else {
        // Modifiers 0 is a single-modifier shortcut only when the key is itself a modifier: a bare
        // letter is refused.
        if (!KeyShortcut::modifierKey(shortcut.keyCode)) {
            setError(KeyShortcut::invalidMessage());
            return false;
        }
        registered = m_hotkey.registerModifierOnly(shortcut);
    }
    // Validation failures returned earlier without touching the service, so the previous shortcut
    // stays in force and stored.
    if (registered)
        m_settings.setShortcut(shortcut);
    setError(m_hotkey.registrationError());
    return registered;
}

void UserShortcut::answered(const KeyShortcut &shortcut, bool inForce)
{
    // A refusal leaves the stored shortcut as it was.
    if (inForce)
        m_settings.setShortcut(shortcut);
    setError(m_hotkey.registrationError());
    if (!inForce)
        Q_EMIT refusedLater();
}

bool UserShortcut::restoreDefault()
{
    const bool registered = m_hotkey.registerCombination(KeyShortcut::defaultShortcut());
    if (registered)
        m_settings.setShortcut(KeyShortcut::defaultShortcut());
    setError(m_hotkey.registrationError());
    return registered;
}

QString UserShortcut::deliveryText() const
{
    return ShortcutDelivery::description(m_mechanism);
}

std::optional<QString> UserShortcut::deliveryWarning() const
{
    // Warns about the stored shortcut, not one the desktop has yet to answer for.
    return ShortcutDelivery::warning(m_mechanism, m_settings.shortcut());
}

QString UserShortcut::text(const KeyShortcut &shortcut) const
{
    return shortcut.displayString(m_keyCaps);
}

QStringList UserShortcut::keycaps(const KeyShortcut &shortcut) const
{
    return shortcut.keycapLabels(m_keyCaps);
}
