#pragma once
// How the desktop session delivers Parlo's shortcut while another application is in front,
// so the user can be told.

struct ShortcutMechanism
{
    enum class Kind {
        x11KeyGrab,            // an X11 key grab (and raw key events for a single modifier)
        swayBinding,           // key bindings Parlo adds to sway while it runs
        globalShortcutsPortal, // the desktop's GlobalShortcuts portal
        desktopCommand,        // none: the user binds `parlo --toggle` in the desktop's settings
    };

    Kind kind = Kind::x11KeyGrab;
    // Whether a single modifier key (Right Super alone) reaches Parlo this way.
    bool deliversSingleModifier = true;
};
