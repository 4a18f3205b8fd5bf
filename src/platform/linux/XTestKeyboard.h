#pragma once

#include "platform/SyntheticKeyboard.h"

#include <QStringList>

class X11ActiveWindow;

// Keystrokes through the XTest extension, as if typed on the keyboard: they go to the window
// with the input focus.
class XTestKeyboard : public SyntheticKeyboard
{
public:
    // Shares the active-window service's connection, which must outlive the keyboard.
    explicit XTestKeyboard(X11ActiveWindow &activeWindow);

    // Whether the display offers XTest: without it no keystroke can be posted.
    bool isAvailable() const { return m_available; }

    // The keystroke each kind of window pastes on by default.
    enum class PasteKeys {
        controlV,      // applications
        controlShiftV, // terminal emulators (VTE, Konsole, kitty, …): the clipboard
        shiftInsert,   // the xterm family (xterm, urxvt, …): the primary selection
    };

    bool modifiersHeld() override;
    PasteSource pasteSource() override;
    void postPaste() override;

    // The paste keystroke of a window with this WM_CLASS (instance, class).
    static PasteKeys pasteKeys(const QStringList &windowClass);

private:
    X11ActiveWindow &m_activeWindow;
    bool m_available = false;
};
