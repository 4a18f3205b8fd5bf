#pragma once
// Which implementation serves each platform service in a Wayland session, from what the
// session offers beyond the core protocol. Kept apart from the services so the choice can be
// read (and tested) as one table.

#include "platform/ShortcutMechanism.h"

class QString;

// What the session offers, found out once at start.
struct WaylandOffer
{
    bool swayIpc = false;         // sway's IPC socket answered
    bool kdeSession = false;      // the desktop is Plasma, whose compositor is KWin
    bool portalShortcuts = false; // a desktop portal serves global shortcuts to this desktop
    bool dataControl = false;     // the compositor offers wlr data control (the clipboard)
    bool layerShell = false;      // the compositor offers wlr layer shell (the HUD)
};

struct WaylandChoices
{
    enum class WindowInFront {
        swayTree,         // sway's IPC tree
        kwinScript,       // a KWin script reporting the active window
        accessibilityBus, // the focused application on the accessibility bus
    };

    WindowInFront windowInFront = WindowInFront::accessibilityBus;
    ShortcutMechanism shortcuts;
    // The clipboard through data control (the primary selection stays XWayland's); else Qt's
    // clipboard, which is XWayland's for Parlo's X11 windows.
    bool dataControlClipboard = false;
    // The HUD as a layer-shell surface; else an ordinary window where the compositor puts it.
    bool layerShellOverlay = false;
};

WaylandChoices chooseWaylandServices(const WaylandOffer &offer);

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names Plasma.
bool isKdeDesktop(const QString &currentDesktops);
