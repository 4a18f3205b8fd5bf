/*
 * Keeps the set of modifier keys held down and derives the flags from it, so each event carries
 * the flags after its press or release. reconcile and reset correct the set when the window
 * system's view differs from it.
 */
#include "ModifierKeyTracker.h"

#include "core/KeyShortcut.h"

namespace {
constexpr quint16 kCapsLockKeyCode = 57;
}

bool ModifierKeyTracker::isModifierKey(quint16 keyCode)
{
    return keyCode == kCapsLockKeyCode || KeyShortcut::modifierKey(keyCode).has_value();
}

std::optional<KeyEvent> ModifierKeyTracker::keyChanged(quint16 keyCode, bool down)
{
    if (!isModifierKey(keyCode))
        return std::nullopt;
    if (down) {
        // A key already in the set is an auto-repeat and gives no event.
        if (!m_held.insert(keyCode).second)
            return std::nullopt;
    } else {
        m_held.erase(keyCode);
    }
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, flags()};
}

void ModifierKeyTracker::reconcile(quint64 flagsHeldBefore)
{
    std::erase_if(m_held, [flagsHeldBefore](quint16 keyCode) {
        const auto key = KeyShortcut::modifierKey(keyCode);
        // A key modifierKey does not know has no flag to check and is kept; e.g. Super_R is
        // dropped when flagsHeldBefore lacks its flag.
        return key && !(key->eventFlag & flagsHeldBefore);
    });
}

void ModifierKeyTracker::reset(const std::set<quint16> &held)
{
    m_held.clear();
    for (const quint16 keyCode : held)
        if (isModifierKey(keyCode))
            m_held.insert(keyCode);
}

quint64 ModifierKeyTracker::flags() const
{
    // Caps Lock is a lock, not a held key: its flag is not tracked here.
    quint64 flags = 0;
    for (const quint16 keyCode : m_held)
        if (const auto key = KeyShortcut::modifierKey(keyCode))
            flags |= key->eventFlag;
    return flags;
}
