#pragma once
// Turns key presses and releases of modifier keys into flags-changed events. The window
// system reports a key, not the flags after it, so the keys held are counted here: releasing
// Right ⌘ while Left ⌘ is still held leaves the Command flag set.

#include "platform/KeyEvent.h"

#include <optional>
#include <set>

class ModifierKeyTracker
{
public:
    // Whether the key gives flags-changed events rather than key-down and key-up.
    static bool isModifierKey(quint16 keyCode);

    // A modifier key went down or up; the flags-changed event it makes, or none when nothing
    // changed (a repeated press). A release never seen pressed still reports the key up.
    std::optional<KeyEvent> keyChanged(quint16 keyCode, bool down);
    // Forget everything and start from these held keys.
    void reset(const std::set<quint16> &held = {});

    quint64 flags() const;

private:
    std::set<quint16> m_held;
};
