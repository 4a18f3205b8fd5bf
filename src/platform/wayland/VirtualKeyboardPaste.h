#pragma once
// The paste keystroke on a Wayland compositor, typed on Parlo's virtual keyboard.

#include "platform/SyntheticKeyboard.h"

#include <QString>

#include <functional>

class VirtualKeyboard;

class VirtualKeyboardPaste : public SyntheticKeyboard
{
public:
    // The keyboard must outlive the service; frontAppID names the application in front
    // (its Wayland app_id), empty when unknown.
    VirtualKeyboardPaste(VirtualKeyboard &keyboard, std::function<QString()> frontAppID)
        : m_keyboard(keyboard), m_frontAppID(std::move(frontAppID))
    {
    }

    // The compositor gives the virtual keyboard modifier state of its own, apart from the
    // user's keyboard: the user's held keys never combine with the keystroke.
    bool modifiersHeld() override { return false; }
    // The keys follow the window, not the session: an xterm on XWayland reads Control+Shift+V
    // as ^V (the next character taken literally) and pastes the primary selection on
    // Shift+Insert, as on X11.
    PasteSource pasteSource() override;
    // Control+V; Control+Shift+V in a terminal emulator; Shift+Insert in the xterm family.
    void postPaste() override;
    bool canPostPaste() override;

private:
    VirtualKeyboard &m_keyboard;
    std::function<QString()> m_frontAppID;
};
