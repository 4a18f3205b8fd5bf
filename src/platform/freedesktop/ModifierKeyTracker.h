#pragma once
// Turns key presses and releases of modifier keys into flags-changed events. The window
// system reports a key, not the flags after it, so the keys held are counted here: releasing
// Right Super while Left Super is still held leaves the Super flag set.

#include "core/KeyEvent.h"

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
    // The window system says which modifier classes were held just before an event: a key
    // whose class was not held is not held (its release went elsewhere, e.g. to another
    // window or to a grab). Of a pair, a stale key is kept while the other one holds the class.
    void reconcile(quint64 flagsHeldBefore);
    // Forget everything and start from these held keys.
    void reset(const std::set<quint16> &held = {});

    quint64 flags() const;

private:
    std::set<quint16> m_held;
};
