#pragma once
// A keyboard event as the shortcut code sees it, whatever the window system: the stored
// key-code numbering of KeyShortcut and device-independent modifier flags.

#include <QtGlobal>

struct KeyEvent
{
    enum class Type {
        keyDown = 10,
        keyUp = 11,
        flagsChanged = 12, // a modifier key went down or up
    };

    Type type = Type::keyDown;
    quint16 keyCode = 0;
    // The KeyEventFlag bits in force after the event: a flags-changed event of a modifier
    // key carries its flag while any key of its class is held.
    quint64 modifierFlags = 0;

    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

namespace KeyEventFlag {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 function = 0x800000;
} // namespace KeyEventFlag

// Event masks for monitors: one bit per event type.
namespace KeyEventMask {
inline constexpr quint32 keyDown = 1u << 10;
inline constexpr quint32 keyUp = 1u << 11;
inline constexpr quint32 flagsChanged = 1u << 12;
} // namespace KeyEventMask
