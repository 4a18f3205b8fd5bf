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

    bool modifiersHeld() override;
    // Control+V; Control+Shift+V in a terminal emulator, where Control+V is a literal
    // character.
    void postPaste() override;

    // Whether a window with this WM_CLASS (instance, class) belongs to a terminal emulator.
    static bool isTerminal(const QStringList &windowClass);

private:
    X11ActiveWindow &m_activeWindow;
    bool m_available = false;
};
