#pragma once

// Keystrokes posted as if typed by the user, received by the focused window.
class SyntheticKeyboard
{
public:
    virtual ~SyntheticKeyboard() = default;
    // Whether any modifier key (Shift, Control, Alt, Super, …) is held down right now. A
    // synthetic keystroke posted meanwhile would combine with it.
    virtual bool modifiersHeld() = 0;
    // Posts the paste keystroke of the active window, down and up at once.
    virtual void postPaste() = 0;
};
