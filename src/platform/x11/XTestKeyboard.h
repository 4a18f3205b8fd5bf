#pragma once

#include "platform/SyntheticKeyboard.h"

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
    PasteSource pasteSource() override;
    void postPaste() override;

private:
    X11ActiveWindow &m_activeWindow;
    bool m_available = false;
};
