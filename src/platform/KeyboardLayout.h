#pragma once
// The user's keyboard layout: what it prints on each physical key. Stored shortcuts name
// physical keys; this lets them be shown with the letters the user sees on the keyboard.

#include "core/KeyShortcut.h"

#include <functional>
#include <optional>

class KeyboardLayout
{
public:
    virtual ~KeyboardLayout() = default;
    // The cap of the key with the stored code in the layout in force now; none when the key
    // is not on this keyboard or the layout cannot be read.
    virtual std::optional<KeyShortcut::KeyCap> keyCap(quint32 keyCode) = 0;
    // handler runs on the main thread after the layout in force changed (another layout
    // chosen, the keymap replaced), so that shown shortcuts can be named anew. One handler;
    // a layout that cannot tell never calls it.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};
