#pragma once

#include <QStringList>

// The keystroke each kind of window pastes on by default.
enum class PasteKeys {
    controlV,      // applications
    controlShiftV, // terminal emulators (VTE, Konsole, kitty, …): the clipboard
    shiftInsert,   // the xterm family (xterm, urxvt, …): the primary selection
};

// The paste keystroke of a window with these names: its X11 WM_CLASS (instance, class), or a
// Wayland app id and its last part.
PasteKeys pasteKeysFor(const QStringList &windowClass);
