#pragma once

// Keystrokes posted as if typed by the user, received by the focused window.
class SyntheticKeyboard
{
public:
    // Where the active window takes pasted text from when it receives its paste keystroke.
    enum class PasteSource {
        clipboard,        // the desktop's clipboard
        primarySelection, // the selection (terminals of the xterm family paste it on Shift+Insert)
    };

    virtual ~SyntheticKeyboard() = default;
    // Whether any modifier key (Shift, Control, Alt, Super, …) is held down right now. A
    // synthetic keystroke posted meanwhile would combine with it.
    virtual bool modifiersHeld() = 0;
    // What postPaste would paste from in the active window.
    virtual PasteSource pasteSource() = 0;
    // Posts the paste keystroke of the active window, down and up at once.
    virtual void postPaste() = 0;
    // Whether postPaste reaches other applications at all: a Wayland compositor may give
    // a client no way to type (GNOME's offers none).
    virtual bool canPostPaste() { return true; }
};
